#pragma once
// Splits a command line into words the way a POSIX shell does before it runs anything:
// blanks separate words; single quotes keep everything literally; double quotes keep
// everything but let a backslash escape $ ` " \ and newline; an unquoted backslash keeps
// the next character (and removes a backslash-newline). Nothing is expanded.
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct ShellWords {
    std::vector<std::string> words;
    // An unquoted ; & | < > ( ) * ? [ ~ { } or comment, or a $ or ` outside single quotes
    // was seen: a real shell would have done more than split this line.
    bool unquotedMeta = false;
};

// Empty when a quote is left open.
std::optional<ShellWords> splitShellWords(const std::string& line);

}  // namespace sim
