/*
 * Checks sim::splitShellWords against a table of command lines, each paired with the words it
 * should give and whether an unquoted shell metacharacter is left in it. The first test runs every
 * row. The second feeds lines that end inside an open quote and expects no result. The third
 * writes each row that has words and no metacharacter into a printf script and has the system sh
 * print the words it splits. kCases is shared, so a new row is also checked against sh unless meta
 * is true or it has no words.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell_words.h"

namespace {

using Words = std::vector<std::string>;

// One table row: the input line, the words it must split into, and whether an unquoted
// metacharacter must be reported.
struct Case {
    std::string line;
    Words words;
    bool meta;
};

// "echo a\\;b" escapes the semicolon, so meta stays false. A # inside a word, as in "a#b", is
// literal. After a blank, as in "a #b c", it starts a comment that drops the rest and sets meta.
const std::vector<Case> kCases = {
    {"pm grant com.a android.permission.CAMERA", {"pm", "grant", "com.a", "android.permission.CAMERA"}, false},
    {"  getprop\t ro.build.product  ", {"getprop", "ro.build.product"}, false},
    {"echo 'a b'  \"c d\"", {"echo", "a b", "c d"}, false},
    {"echo ''", {"echo", ""}, false},
    {"echo \"\"x", {"echo", "x"}, false},
    {"echo 'it'\\''s'", {"echo", "it's"}, false},
    {"echo a\\ b c", {"echo", "a b", "c"}, false},
    {"echo \"a\\\"b\\\\c\\d\"", {"echo", "a\"b\\c\\d"}, false},
    {"echo 'x\"y' \"p'q\"", {"echo", "x\"y", "p'q"}, false},
    {"echo '$(reboot)' '`id`' ';|&><'", {"echo", "$(reboot)", "`id`", ";|&><"}, false},
    {"echo a;reboot", {"echo", "a;reboot"}, true},
    {"echo \"$(id)\"", {"echo", "$(id)"}, true},
    {"echo `id`", {"echo", "`id`"}, true},
    {"echo a\\;b", {"echo", "a;b"}, false},
    {"echo a#b c", {"echo", "a#b", "c"}, false},
    {"echo a #b c", {"echo", "a"}, true},
    {"rm -f /data/local/tmp/*", {"rm", "-f", "/data/local/tmp/*"}, true},
    {"echo '*' \"~{a,b}\"", {"echo", "*", "~{a,b}"}, false},
    {"", {}, false},
};

TEST(ShellWords, SplitsAsAPosixShellDoes) {
    for (const Case& c : kCases) {
        auto got = sim::splitShellWords(c.line);
        // A null result is what open quotes give, so it fails the row before the words are
        // compared.
        ASSERT_TRUE(got) << c.line;
        EXPECT_EQ(got->words, c.words) << c.line;
        EXPECT_EQ(got->unquotedMeta, c.meta) << c.line;
    }
}

TEST(ShellWords, OpenQuotesAreRejected) {
    // The third line ends in a backslash-escaped quote, so its double quote never closes.
    for (const char* line : {"echo 'abc", "echo \"abc", "echo \"a\\\""})
        EXPECT_FALSE(sim::splitShellWords(line)) << line;
}

// The lines that a shell would only split (no operators, no expansion) must split exactly as
// /bin/sh splits them.
TEST(ShellWords, AgreesWithTheSystemShell) {
    char dir[] = "/tmp/sim-words-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string script = std::string(dir) + "/s.sh";
    for (const Case& c : kCases) {
        // Rows with meta would run operators or expand globs in the real shell, and the empty row
        // has nothing to print, so both are left out.
        if (c.meta || c.words.empty()) continue;
        {
            // The stream lives only in this block, so the script is flushed and closed before sh
            // reads it.
            std::ofstream f(script);
            // The line is pasted unquoted, so sh splits it and printf wraps each word in angle
            // brackets; "echo ''" prints "<echo><>", which makes an empty word visible.
            f << "printf '<%s>' " << c.line << "\n";
        }
        FILE* p = popen(("sh " + script).c_str(), "r");
        ASSERT_TRUE(p);
        std::string out;
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
        std::string expect;
        for (const std::string& w : c.words) expect += "<" + w + ">";
        EXPECT_EQ(out, expect) << c.line;
    }
    // The script file is removed first, so rmdir finds the folder empty.
    std::remove(script.c_str());
    rmdir(dir);
}

}  // namespace
