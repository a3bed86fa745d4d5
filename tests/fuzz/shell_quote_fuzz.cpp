// The shell command line built for a unit: a POSIX shell must see exactly the arguments
// given and nothing it could read as syntax. The check splits the line with a strict
// splitter written here: blanks separate words, single quotes keep bytes literally, a
// backslash keeps the next byte; anything else outside quotes must be a plain character.
// (The unit tests run such lines through a real sh; this runs in-process to be fast.)
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adb/client.h"
#include "fuzz_check.h"

namespace {

bool isPlain(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// The words of line; nullopt when a shell would do more than split it (an unquoted
// metacharacter, newline, glob or expansion, a double quote, an open quote).
std::optional<std::vector<std::string>> strictSplit(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) return std::nullopt;
            word.append(line, i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == '\\') {
            if (i + 1 >= line.size() || line[i + 1] == '\n') return std::nullopt;
            word += line[++i];
            inWord = true;
        } else if (isPlain(c)) {
            word += c;
            inWord = true;
        } else {
            return std::nullopt;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> args(in.ConsumeIntegralInRange<std::size_t>(0, 5));
    for (auto& a : args) a = in.ConsumeRandomLengthString(64);
    if (in.remaining_bytes() > 0) args.push_back(in.ConsumeRemainingBytesAsString());

    auto line = adb::buildCommandLine("echo", args);
    bool refusable = false;
    for (const auto& a : args) refusable |= a.find_first_of(std::string("\"\0", 2)) != std::string::npos;
    FUZZ_CHECK(line.ok() != refusable);
    if (!line) return 0;

    FUZZ_CHECK(line->find('\0') == std::string::npos);
    auto words = strictSplit(*line);
    FUZZ_CHECK(words.has_value());
    // An empty argument leaves only its separating blank, so the shell sees no word for it.
    std::vector<std::string> want{"echo"};
    for (const auto& a : args)
        if (!a.empty()) want.push_back(a);
    FUZZ_CHECK(*words == want);
    return 0;
}
