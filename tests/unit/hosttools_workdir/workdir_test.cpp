// The working folder check over real file-system states, and where the program file is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "hosttools/exe_path.h"
#include "hosttools/workdir.h"
#include "sequence/globals.h"

namespace {

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// One start state: the reported program path, the start folder if known, whether a path should
// result, the expected path and the working folder derived from it.
struct PathCase {
    std::string report;
    std::optional<std::string> startDir;
    bool resolved;
    std::string exePath;
    std::string workDir;
};

// A relative report is joined to the start folder without cleaning, and only the working folder is
// cleaned. For example, "../b/tool" from /Users/a gives /Users/a/../b/tool, whose folder cleans to
// /Users/b. An absolute report ignores the start folder. A relative report without a start folder,
// or an empty report, stays unresolved.
TEST(ExecutablePath, ResolvedFromTheStartValuesAlone) {
    const PathCase cases[] = {
        {"/abs/tool", "/elsewhere", true, "/abs/tool", "/abs/velmora_perm_tmp/"},
        {"/abs/tool", std::nullopt, true, "/abs/tool", "/abs/velmora_perm_tmp/"},
        {"./tool", "/Users/a", true, "/Users/a/tool", "/Users/a/velmora_perm_tmp/"},
        {"tool", "/Users/a", true, "/Users/a/tool", "/Users/a/velmora_perm_tmp/"},
        {"bin/../tool", "/Users/a", true, "/Users/a/bin/../tool", "/Users/a/velmora_perm_tmp/"},
        {"../b/tool", "/Users/a", true, "/Users/a/../b/tool", "/Users/b/velmora_perm_tmp/"},
        {"/x//y/./tool", "/", true, "/x//y/./tool", "/x/y/velmora_perm_tmp/"},
        {"/tool", "/", true, "/tool", "/velmora_perm_tmp/"},
        {"./", "/Users/a", true, "/Users/a/./", "/Users/a/velmora_perm_tmp/"},
        {"tool", std::nullopt, false, "", ""},
        {"", "/Users/a", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        vlm::setStartInfo(c.report, c.startDir);
        const auto [path, ok] = vlm::getSelfExename();
        EXPECT_EQ(ok, c.resolved);
        EXPECT_EQ(path, c.exePath);
        if (ok) {
            EXPECT_EQ(vlm::workDirPathFor(path), c.workDir);
        }
    }
}

// The start folder is taken when captureStartInfo runs, so moving to / afterwards must not change
// the result. The path is built from getcwd's answer after chdir, not from the template. The old
// directory is restored before any expectation so that a failure does not leave the process in /.
TEST(ExecutablePath, CurrentDirectoryAtCallTimeDoesNotCount) {
    char tmpl[] = "/tmp/vlm-start-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(tmpl), 0);
    char started[4096];
    ASSERT_NE(::getcwd(started, sizeof started), nullptr);
    vlm::captureStartInfo("./tool");
    ASSERT_EQ(::chdir("/"), 0);
    const auto [path, ok] = vlm::getSelfExename();
    ASSERT_EQ(::chdir(before), 0);
    ::rmdir(tmpl);
    EXPECT_TRUE(ok);
    EXPECT_EQ(path, std::string(started) + "/tool");
}

// cleanPath works on text alone. An empty path becomes ".", repeated slashes and "." parts go, and
// ".." removes the part before it. At the root ".." is dropped, and in a relative path with
// nothing left to remove it is kept.
TEST(CleanPath, LexicalRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "."},          {"/", "/"},           {"/a//b/./c/..", "/a/b"}, {"/..", "/"},
        {"/../a", "/a"},    {"a/../../b", "../b"}, {"a/b/", "a/b"},          {"./", "."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(vlm::cleanPath(in), out) << in;
}

// One file-system state beside a program at <base>/tool, and what the check makes of it.
struct FolderCase {
    const char* name;
    // Builds the case's state under the freshly emptied base folder before the check runs.
    std::function<void(const std::string& base)> prepare;
    bool unprivileged;  // run as a user whom permission bits bind
    std::int64_t error;  // 0: success
};

// Each test gets its own temp folder. TearDown restores owner rights first so that rm can enter
// folders a case made read-only.
class WorkingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vlm-workdir-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        base_ = tmpl;
    }
    void TearDown() override {
        std::system(("chmod -R u+rwx '" + base_ + "' 2>/dev/null; rm -rf '" + base_ + "'").c_str());
    }

    // Runs the check in a child process (dropping to user nobody when asked and running as
    // root); returns gError, or -1 when the child could not drop its privileges.
    std::int64_t runCheck(bool unprivileged) {
        // The fork keeps the check's globals, start info and any dropped privileges out of the
        // test process, so every case starts clean and setuid never affects the parent.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group is changed before the user, because after setuid the process can no longer
            // change its group.
            if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
            vlm::resetGlobalsForTest();
            vlm::setStartInfo("./tool", base_);
            const int rc = vlm::CheckWritePermission();
            // The child also checks that the return value, gError and tmpDirPath agree: success
            // means gError 0 and the folder path set, and failure means an empty path.
            const bool consistent = (rc == 0) == (vlm::gError == 0) &&
                                    (rc == 0 ? vlm::tmpDirPath == base_ + "/velmora_perm_tmp/" : vlm::tmpDirPath.empty());
            ::_exit(consistent ? static_cast<int>(rc == 0 ? 0 : vlm::gError - 8000) : 254);
        }
        int status = 0;
        // An exit status only carries 0 to 255, so errors travel as gError minus 8000 (8012
        // becomes 12) and are added back here. 254 and 255 are kept for the child's own signals.
        // -2 means fork or wait failed, or the child did not exit normally.
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
        const int code = WEXITSTATUS(status);
        if (code == 255) return -1;
        if (code == 254) return -3;  // result, gError and tmpDirPath disagree
        return code == 0 ? 0 : 8000 + code;
    }

    std::string base_;
};

// From the table: 8010 means the parent is not writable. 8011 means an old test file cannot be
// removed, either as a non-empty folder or inside a read-only folder. 8012 means the folder is
// unusable, either a plain file in its place or read-only with nothing in it.
TEST_F(WorkingFolder, StatesBesideTheProgram) {
    const FolderCase cases[] = {
        {"fresh", [](const std::string&) {}, false, 0},
        {"reused, old test file and other files stay",
         [](const std::string& b) {
             ::mkdir((b + "/velmora_perm_tmp").c_str(), 0755);
             writeFile(b + "/velmora_perm_tmp/testkey.k5", "old");
             writeFile(b + "/velmora_perm_tmp/adb", "tool");
         },
         false, 0},
        {"old test file is an empty folder", [](const std::string& b) {
             ::mkdir((b + "/velmora_perm_tmp").c_str(), 0755);
             ::mkdir((b + "/velmora_perm_tmp/testkey.k5").c_str(), 0755);
         },
         false, 0},
        {"plain file in the folder's place", [](const std::string& b) { writeFile(b + "/velmora_perm_tmp", "x"); },
         false, 8012},
        {"old test file is a non-empty folder",
         [](const std::string& b) {
             ::mkdir((b + "/velmora_perm_tmp").c_str(), 0755);
             ::mkdir((b + "/velmora_perm_tmp/testkey.k5").c_str(), 0755);
             writeFile(b + "/velmora_perm_tmp/testkey.k5/inner", "x");
         },
         false, 8011},
        {"parent not writable", [](const std::string& b) { ::chmod(b.c_str(), 0555); }, true, 8010},
        {"read-only folder with an old test file",
         [](const std::string& b) {
             ::mkdir((b + "/velmora_perm_tmp").c_str(), 0755);
             writeFile(b + "/velmora_perm_tmp/testkey.k5", "old");
             ::chmod((b + "/velmora_perm_tmp").c_str(), 0555);
         },
         true, 8011},
        {"read-only folder without a test file",
         [](const std::string& b) {
             ::mkdir((b + "/velmora_perm_tmp").c_str(), 0555);
             ::chmod((b + "/velmora_perm_tmp").c_str(), 0555);
         },
         true, 8012},
    };
    std::string unshown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // chmod -R u+rwx comes first so rm can enter folders an earlier case left read-only.
        std::system(("chmod -R u+rwx '" + base_ + "'; rm -rf '" + base_ + "'/*").c_str());
        ::chmod(base_.c_str(), 0755);
        c.prepare(base_);
        const std::int64_t error = runCheck(c.unprivileged);
        // Cases whose permission bits bind nobody are only collected, so the remaining cases still
        // run before the skip below.
        if (error == -1) {
            unshown += std::string(" \"") + c.name + "\"";
            continue;
        }
        EXPECT_EQ(error, c.error);
        const std::string testFile = base_ + "/velmora_perm_tmp/testkey.k5";
        // On success the test file must have kTestFileSize bytes and must not start with the old
        // content, which shows it was rewritten.
        if (c.error == 0) {
            EXPECT_EQ(readFile(testFile).size(), vlm::kTestFileSize);
            EXPECT_NE(readFile(testFile).substr(0, 3), "old");
        }
        // Only the reused case puts an unrelated file in the folder, and that file must be left
        // untouched.
        if (std::string(c.name).rfind("reused", 0) == 0) {
            EXPECT_EQ(readFile(base_ + "/velmora_perm_tmp/adb"), "tool");
        }
    }
    if (!unshown.empty()) {
        GTEST_SKIP() << "running as root without the right to become user nobody, so permission bits bind "
                        "no one; not shown:" << unshown;
    }
}

// Two runs in a row must each write 1024 bytes that differ from each other and are not all zero
// bytes.
TEST_F(WorkingFolder, TestFileIsFreshRandomEachTime) {
    ASSERT_EQ(runCheck(false), 0);
    const std::string first = readFile(base_ + "/velmora_perm_tmp/testkey.k5");
    ASSERT_EQ(runCheck(false), 0);
    const std::string second = readFile(base_ + "/velmora_perm_tmp/testkey.k5");
    ASSERT_EQ(first.size(), 1024u);
    EXPECT_NE(first, second);
    EXPECT_NE(first, std::string(1024, '\0'));
}

// An empty reported path cannot be resolved, so the check returns 1 with gError 8009 and leaves
// tmpDirPath empty.
TEST_F(WorkingFolder, UnresolvedProgramPath) {
    vlm::resetGlobalsForTest();
    vlm::setStartInfo("", base_);
    EXPECT_EQ(vlm::CheckWritePermission(), 1);
    EXPECT_EQ(vlm::gError, 8009);
    EXPECT_TRUE(vlm::tmpDirPath.empty());
}

}  // namespace
