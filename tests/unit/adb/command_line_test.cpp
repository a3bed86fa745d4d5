/*
 * Tests adb::buildCommandLine: exact output text for a table of inputs, refusal of bad input, and
 * a real /bin/sh run. The last test passes shell-special arguments to printf and checks that the
 * shell hands back each one unchanged and that a marker file was never created.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "adb/client.h"
#include "unit/adb/temp_dir.h"

namespace {

using adb::buildCommandLine;

TEST(CommandLine, ExactText) {
    struct Case {
        std::string command;
        std::vector<std::string> args;
        std::string want;
    };
    // From these rows: plain words are joined with single spaces; words with blanks or shell
    // characters are single-quoted; an embedded quote becomes '\'' ; the characters in the last
    // row stay bare.
    const Case table[] = {
        {"pm", {"grant", "com.a", "android.permission.CAMERA"}, "pm grant com.a android.permission.CAMERA"},
        {"pm", {"list", "packages", "--user", "21473"}, "pm list packages --user 21473"},
        {"getprop", {}, "getprop"},
        {"pm", {"grant", "com.a", ""}, "pm grant com.a "},  // an empty argument stays empty
        {"rm", {"-f", "/data/local/tmp/a b.apk"}, "rm -f '/data/local/tmp/a b.apk'"},
        {"echo", {"it's"}, "echo 'it'\\''s'"},
        {"echo", {"$(id)"}, "echo '$(id)'"},
        {"echo", {"a_@%+=:,./-Z9"}, "echo a_@%+=:,./-Z9"},
    };
    for (const auto& c : table) {
        auto r = buildCommandLine(c.command, c.args);
        ASSERT_TRUE(r.ok()) << c.want << ": " << r.error();
        EXPECT_EQ(*r, c.want);
    }
}

// Refused: an empty or all-blank command, and a double quote or NUL anywhere in an argument; each
// refusal carries error text.
TEST(CommandLine, RefusesBlankWordDoubleQuoteAndNul) {
    EXPECT_FALSE(buildCommandLine("", {}).ok());
    EXPECT_FALSE(buildCommandLine(" \t", {"x"}).ok());
    EXPECT_FALSE(buildCommandLine("pm", {"grant", "a\"b"}).ok());
    EXPECT_FALSE(buildCommandLine("pm", {"grant", std::string("a\0b", 3)}).ok());
    EXPECT_FALSE(buildCommandLine("pm", {"\""}).error().empty());
}

// Runs the line through /bin/sh -c, as the unit's shell would, with each argument printed
// NUL-terminated so that blanks and newlines inside arguments stay visible.
std::vector<std::string> shellArgv(const std::string& line) {
    // popen runs the line through /bin/sh -c; output is read to EOF in 4096-byte blocks.
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    std::vector<std::string> argv;
    std::size_t start = 0;
    // Splits the output on NUL; bytes after the last NUL would be dropped, but printf ends every
    // argument with one.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] == '\0') {
            argv.push_back(out.substr(start, i - start));
            start = i + 1;
        }
    return argv;
}

TEST(CommandLine, ShellSeesExactlyTheArgumentsAndRunsNothing) {
    adbtest::TempDir dir;
    const std::string marker = dir.file("ran");
    const std::string touch = "touch " + marker;
    // Each entry tries one shell feature: substitution, separators, pipes, redirection, quoting,
    // backslashes, variables, globs, braces, odd whitespace, process substitution, raw bytes,
    // option-like words and format directives.
    const std::vector<std::string> hostile = {
        "$(" + touch + ")",
        "`" + touch + "`",
        "; " + touch,
        "x;" + touch,
        "x|" + touch,
        "x&&" + touch,
        "x&" + touch + "&",
        "x||" + touch,
        "> " + marker,
        "x\n" + touch,
        "'; " + touch + "; echo '",
        "a'$(" + touch + ")'b",
        "'",
        "''",
        "\\",
        "\\'",
        "$HOME ${PATH} $1 $@ $$",
        "* ? [a] ~ ~root",
        "{a,b} #not-a-comment !x",
        "tab\there  and\vvt",
        "trailing\n",
        " lead",
        "(subshell)",
        "<(" + touch + ")",
        "\xd0\x9a\xd0\xbe\xd1\x80 \x01\x7f",
        "--user",
        "-n",
        "%s\\0",
    };
    // The command word passes through unquoted, so the shell sees printf with the format '%s\0'.
    // printf repeats that format for every argument, so each one comes back NUL-terminated.
    auto line = buildCommandLine("printf '%s\\0'", hostile);
    ASSERT_TRUE(line.ok()) << line.error();
    auto seen = shellArgv(*line);
    // Equal counts show that no argument was split or merged; the marker check shows that no
    // embedded touch ran, e.g. the "x;" entry.
    ASSERT_EQ(seen.size(), hostile.size()) << *line;
    for (std::size_t i = 0; i < hostile.size(); ++i) EXPECT_EQ(seen[i], hostile[i]) << i;
    EXPECT_FALSE(adbtest::exists(marker)) << "the shell ran part of: " << *line;
}

}  // namespace
