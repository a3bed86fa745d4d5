/*
 * Loads a named text file from the source tree's tests/fixtures/dumpsys folder for the parsing
 * tests, and throws when the file cannot be opened.
 */
#pragma once
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// A captured "dumpsys package" text from tests/fixtures/dumpsys.
inline std::string readDumpsysFixture(const std::string& name) {
    const std::string path = std::string(VLM_SOURCE_DIR) + "/tests/fixtures/dumpsys/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
