// The shell command line sent to a unit. Arguments often hold text the unit itself printed
// (package and permission names), so anything the shell could read as syntax is quoted.
#include <string>

#include "adb/client.h"

namespace adb {
namespace {

bool isPlain(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '@' || c == '%' || c == '+' || c == '=' || c == ':' || c == ',' ||
           c == '.' || c == '/' || c == '-';
}

bool needsQuotes(const std::string& arg) {
    for (char c : arg)
        if (!isPlain(c)) return true;
    return false;
}

// Inside single quotes the shell takes every byte literally; a single quote itself is
// written as close-quote, escaped quote, reopen-quote.
void appendQuoted(std::string& out, const std::string& arg) {
    out += '\'';
    for (char c : arg) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
}

}  // namespace

Result<std::string> buildCommandLine(const std::string& command, const std::vector<std::string>& args) {
    if (command.find_first_not_of(" \t\n\v\f\r") == std::string::npos)
        return Error{"blank command word"};
    // The service request is a C string on the unit: a NUL would cut the line short.
    if (command.find('\0') != std::string::npos) return Error{"command word holds a NUL byte"};
    std::string line = command;
    for (const auto& arg : args) {
        if (arg.find('"') != std::string::npos)
            return Error{"argument holds a double quote: " + arg};
        if (arg.find('\0') != std::string::npos) return Error{"argument holds a NUL byte"};
        line += ' ';
        // An empty argument adds nothing after the separating blank, as callers expect.
        if (needsQuotes(arg)) appendQuoted(line, arg);
        else line += arg;
    }
    return line;
}

}  // namespace adb
