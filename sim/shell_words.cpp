/*
 * Splits a command line in one pass, building the current word and pushing it at each unquoted
 * blank and at the end of the line. A quoted span is read by an inner step that moves the index to
 * its closing quote, so quotes can join text into one word without breaking it. Each character a
 * real shell would act on sets unquotedMeta as it is read. An unclosed quote makes the result
 * empty.
 */
#include "shell_words.h"

namespace sim {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Unquoted, these make the car's shell (mksh) do more than split: operators, expansions,
// globs and braces.
bool isMeta(char c) {
    switch (c) {
        case ';': case '&': case '|': case '<': case '>': case '(': case ')':
        case '$': case '`': case '*': case '?': case '[': case '~': case '{': case '}':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<ShellWords> splitShellWords(const std::string& line) {
    ShellWords out;
    std::string word;
    bool inWord = false;  // distinguishes an empty quoted word ('') from no word
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (c == '\'') {
            // No escapes exist inside single quotes, so the next quote always closes the span; for
            // example a'b c'd gives the single word "ab cd".
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) return std::nullopt;
            word.append(line, i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == '"') {
            inWord = true;
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= n) return std::nullopt;
                const char d = line[j];
                if (d == '"') break;
                if (d == '\\' && j + 1 < n) {
                    const char e = line[j + 1];
                    if (e == '$' || e == '`' || e == '"' || e == '\\') {
                        word += e;
                        ++j;
                        continue;
                    }
                    if (e == '\n') {
                        ++j;
                        continue;
                    }
                }
                // Inside double quotes $ and ` still expand in a shell, so they count as meta; an
                // escaped \$ took the branch above and is not flagged.
                if (d == '$' || d == '`') out.unquotedMeta = true;
                word += d;
            }
            i = j;
        } else if (c == '\\') {
            // A backslash before a newline removes both without starting a word; before anything
            // else it keeps that character literally, so \; is not flagged as meta.
            if (i + 1 < n) {
                if (line[i + 1] != '\n') {
                    word += line[i + 1];
                    inWord = true;
                }
                ++i;
            }
            // A trailing lone backslash is dropped, as sh -c does.
        } else if (isBlank(c)) {
            if (inWord) {
                out.words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else if (c == '#' && !inWord) {
            // A comment: the shell ignores the rest of the line.
            out.unquotedMeta = true;
            break;
        } else {
            if (isMeta(c)) out.unquotedMeta = true;
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.words.push_back(std::move(word));
    return out;
}

}  // namespace sim
