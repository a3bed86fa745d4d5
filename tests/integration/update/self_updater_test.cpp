// The self-update against a local HTTPS endpoint: the download, its proof by digest and the
// write over a stand-in program file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "hosttools/exe_path.h"
#include "https_server.h"
#include "sequence/clock.h"
#include "sequence/globals.h"
#include "ui/status.h"
#include "update/self_updater.h"
#include "update_test_support.h"

namespace {

using vlmtest::Reply;

// The event opened before the update and the event that the update itself closes.
const char* const kDownloadEvent = "Загрузка обновления корректирующего скрипта";
const char* const kUpdateEvent = "Обновление корректирующего скрипта";

std::string newProgram() {
    // 300 KiB (307200 bytes) of varying bytes, so a download that is truncated or mixed up changes
    // the digest.
    std::string data(300 * 1024, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return data;
}

// One redraw snapshot of the ongoing event: its progress, its total and its scale type.
struct Shown {
    std::uint64_t progress;
    std::uint64_t full;
    int scale;
};

// Sorted names of a folder's entries without . and ..; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SelfUpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki_ = vlmtest::makeTestPki(); }

    void SetUp() override {
        ASSERT_FALSE(pki_.caFile.empty()) << "the openssl command could not make the test CA";
        vlm::resetGlobalsForTest();
        vlm::resetStatusForTest();
        vlm::HostOS = "Linux x64";
        root_ = vlmtest::makeTempFolder();
        ASSERT_FALSE(root_.empty());
        programDir_ = root_ + "/bin";
        ::mkdir(programDir_.c_str(), 0755);
        // The program starts with mode 0750, which every outcome must leave unchanged.
        program_ = programDir_ + "/tool";
        vlmtest::writeFile(program_, "the old program", 0750);
        vlm::setStartInfo("./tool", programDir_);
        workDir_ = root_ + "/work/";
        ::mkdir(workDir_.c_str(), 0777);
        // Trailing slash, because file names are appended to this path.
        vlm::tmpDirPath = workDir_;
        // The waits of the update pass in a moment; the progress task still polls at a pace.
        vlm::setSleepFunction([](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
        // Snapshots the ongoing event on each redraw request under the status lock, the same lock
        // that shownCount reads under.
        vlm::setRedrawRequester([this] {
            std::lock_guard lock(vlm::statusMutex());
            shown_.push_back({vlm::OngoingEvent.infoProgress, vlm::OngoingEvent.infoProgressTFull,
                              vlm::OngoingEvent.infoScaleType});
        });
        // Opens the download event before SelfUpdater runs; the tests check that it stays open on
        // failure and closes OK on success.
        vlm::addEventData(kDownloadEvent, 0, 10, vlm::InfoScaleType_secondsticker);
    }

    void TearDown() override {
        vlm::setRedrawRequester(nullptr);
        vlm::setSleepFunction(nullptr);
        // Permissions are restored first because one test leaves the program folder at 0555, which
        // would stop rm from deleting inside it.
        std::system(("chmod -R u+rwx '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'").c_str());
    }

    vlm::UpdateEndpoint endpointOf(const vlmtest::HttpsServer& server) const {
        return {server.url("/installer/"), pki_.caFile};
    }

    std::size_t shownCount() {
        std::lock_guard lock(vlm::statusMutex());
        return shown_.size();
    }

    static vlmtest::TestPki pki_;
    std::string root_, programDir_, program_, workDir_;
    std::vector<Shown> shown_;  // guarded by the status lock
};

vlmtest::TestPki SelfUpdaterTest::pki_;

// Serves `body` as the installer at /installer/<name>, redirecting there from /old/ paths.
vlmtest::Handler installerAt(const std::string& body, bool withLength = true) {
    return [body, withLength](const std::string&, const std::string& path) {
        // Any path that starts with /installer/ gets the body with a 200; every other path gets a
        // 404.
        if (path.rfind("/installer/", 0) == 0) return Reply{200, {}, body, withLength};
        return Reply{404, {}, "no such file"};
    };
}

TEST_F(SelfUpdaterTest, VerifiedDownloadReplacesTheProgramAndKeepsItsPermissionBits) {
    const std::string fresh = newProgram();
    vlmtest::HttpsServer server(pki_, installerAt(fresh));
    ASSERT_TRUE(server.started());

    // The remote digest is that of the served bytes, so verification passes; on failure gError is
    // printed.
    ASSERT_EQ(vlm::SelfUpdater(vlmtest::md5Text(fresh), endpointOf(server)), 0) << vlm::gError;

    EXPECT_EQ(vlmtest::readFile(program_), fresh);
    EXPECT_EQ(vlmtest::modeOf(program_), 0750u);
    EXPECT_EQ(namesIn(programDir_), std::vector<std::string>{"tool"});  // no temporary or .bak left
    // On a Linux host a HEAD for vlm-perms-linux comes before the GET of its body.
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"HEAD /installer/vlm-perms-linux", "GET /installer/vlm-perms-linux"}));
    ASSERT_EQ(vlm::InfoEvents.size(), 2u);
    EXPECT_EQ(vlm::InfoEvents[0].infoName, kDownloadEvent);
    EXPECT_EQ(vlm::InfoEvents[0].infoResult, "OK");
    EXPECT_EQ(vlm::InfoEvents[0].infoLevel, vlm::InfoNormal);
    EXPECT_EQ(vlm::InfoEvents[1].infoName, kUpdateEvent);
    EXPECT_EQ(vlm::InfoEvents[1].infoResult, "УСПЕШНО");
    EXPECT_EQ(vlm::InfoEvents[1].infoLevel, vlm::InfoNormal);
    // The final banner took the working folder with the download in it.
    EXPECT_NE(::access(workDir_.c_str(), F_OK), 0);

    // Progress in bytes of the total: the progress task's polls (never below 1), then the
    // complete download.
    const std::uint64_t total = fresh.size();
    // shown_[0] is left out; from index 1 progress must not go down until one snapshot shows the
    // whole total, e.g. 307200 of 307200.
    ASSERT_GE(shown_.size(), 3u);
    EXPECT_GE(shown_[1].progress, 1u);
    EXPECT_EQ(shown_[1].full, total);
    EXPECT_EQ(shown_[1].scale, vlm::InfoScaleType_megabytes);
    bool sawComplete = false;
    for (std::size_t i = 1; i < shown_.size() && !sawComplete; ++i) {
        EXPECT_GE(shown_[i].progress, shown_[i - 1].progress);
        sawComplete = shown_[i].progress == total && shown_[i].full == total;
    }
    EXPECT_TRUE(sawComplete);
}

// host is set as HostOS, handler builds the endpoint from the served bytes, rightDigest chooses
// the remote digest, result and error are the expected return value and gError.
struct OutcomeCase {
    const char* name;
    const char* host;
    std::function<vlmtest::Handler(const std::string& fresh)> handler;
    bool rightDigest;
    int result;
    std::int64_t error;
};

TEST_F(SelfUpdaterTest, OutcomesByEndpointBehaviour) {
    const OutcomeCase cases[] = {
        {"no Content-Length: judged by the digest alone", "Linux x64",
         [](const std::string& f) { return installerAt(f, false); }, true, 0, 0},
        {"redirects followed for both requests", "Linux x64",
         [](const std::string& f) {
             return vlmtest::Handler([f](const std::string&, const std::string& path) {
                 // Only the installer path is redirected, so after the 301 both the HEAD and the
                 // GET reach /mirror/linux.
                 if (path == "/installer/vlm-perms-linux") return Reply{301, {{"Location", "/mirror/linux"}}, ""};
                 return Reply{200, {}, f};
             });
         },
         true, 0, 0},
        {"old program kept as .bak on Windows", "Windows x64",
         [](const std::string& f) { return installerAt(f); }, true, 0, 0},
        {"HEAD refused though GET would work", "Linux x64",
         [](const std::string& f) {
             return vlmtest::Handler([f](const std::string& method, const std::string&) {
                 // A HEAD refused with 405 fails the update even though GET would serve the file.
                 return method == "HEAD" ? Reply{405, {}, ""} : Reply{200, {}, f};
             });
         },
         true, 1, 1003},
        {"GET answered with an error page", "Linux x64",
         [](const std::string&) {
             return vlmtest::Handler([](const std::string& method, const std::string&) {
                 return method == "HEAD" ? Reply{200, {}, "x"} : Reply{404, {}, "<h1>gone</h1>"};
             });
         },
         true, 1, 1006},
        {"body cut off part-way", "Linux x64",
         [](const std::string& f) {
             return vlmtest::Handler([f](const std::string&, const std::string&) {
                 Reply r{200, {}, f};
                 // 153600 of the 307200 bytes are sent before the connection drops.
                 r.cutAfter = f.size() / 2;
                 return r;
             });
         },
         true, 1, 1007},
        {"digest differs", "Linux x64", [](const std::string& f) { return installerAt(f); }, false, 1, 1010},
    };
    const std::string fresh = newProgram();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlm::HostOS = c.host;
        vlm::gError = 0;
        // Each case starts from the old program at 0750 with no .bak.
        vlmtest::writeFile(program_, "the old program", 0750);
        ::unlink((program_ + ".bak").c_str());
        vlmtest::HttpsServer server(pki_, c.handler(fresh));
        ASSERT_TRUE(server.started());
        // The wrong digest is the right one with its first hex character replaced by 0.
        const std::string remote = c.rightDigest ? vlmtest::md5Text(fresh) : "0" + vlmtest::md5Text(fresh).substr(1);

        EXPECT_EQ(vlm::SelfUpdater(remote, endpointOf(server)), c.result);
        EXPECT_EQ(vlm::gError, c.error);
        // The program changes only on success, and its mode is 0750 either way.
        EXPECT_EQ(vlmtest::readFile(program_), c.result == 0 ? fresh : "the old program");
        EXPECT_EQ(vlmtest::modeOf(program_), 0750u);
        const bool windowsSuccess = c.result == 0 && std::string(c.host) == "Windows x64";
        // A .bak holding the old program is expected only after a Windows success; otherwise the
        // test expects an empty read.
        EXPECT_EQ(vlmtest::readFile(program_ + ".bak"), windowsSuccess ? "the old program" : "");
        if (c.result != 0) {
            // Every failure up to the digest leaves the caller's download event open.
            std::lock_guard lock(vlm::statusMutex());
            EXPECT_EQ(vlm::OngoingEvent.infoName, kDownloadEvent);
        }
        // The success cases' final banner removed the working folder; the next case needs it.
        ::mkdir(workDir_.c_str(), 0777);
        // The download event is reopened so the next case starts as the first one did.
        vlm::tmpDirPath = workDir_;
        vlm::addEventData(kDownloadEvent, 0, 10, vlm::InfoScaleType_secondsticker);
    }
}

TEST_F(SelfUpdaterTest, ProgressTaskHasStoppedWhenABrokenDownloadReturns) {
    const std::string fresh = newProgram();
    vlmtest::HttpsServer server(pki_, [&](const std::string&, const std::string&) {
        Reply r{200, {}, fresh};
        r.cutAfter = 1000;
        return r;
    });
    ASSERT_TRUE(server.started());
    vlm::setSleepFunction(nullptr);  // real 300 ms polls
    EXPECT_EQ(vlm::SelfUpdater(vlmtest::md5Text(fresh), endpointOf(server)), 1);
    EXPECT_EQ(vlm::gError, 1007);
    const std::size_t atReturn = shownCount();
    // 700 ms spans at least two more polls; an unchanged count shows the progress task no longer
    // redraws once SelfUpdater has returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(shownCount(), atReturn);
    EXPECT_EQ(vlmtest::readFile(program_), "the old program");
}

TEST_F(SelfUpdaterTest, UnreachableEndpointFailsTheSizeQuery) {
    std::string url;
    {
        // Destroyed at the end of the block, which leaves a URL with nothing listening.
        vlmtest::HttpsServer gone(pki_, installerAt("x"));
        url = gone.url("/installer/");
    }
    EXPECT_EQ(vlm::SelfUpdater(vlmtest::md5Text("x"), {url, pki_.caFile}), 1);
    EXPECT_EQ(vlm::gError, 1002);
    // An unknown host name gives 1001 instead of the 1002 that a Linux host got.
    vlm::HostOS = "Plan 9";
    EXPECT_EQ(vlm::SelfUpdater(vlmtest::md5Text("x"), {url, pki_.caFile}), 1);
    EXPECT_EQ(vlm::gError, 1001);
}

// The program's folder refuses new files: the update fails with 1012 and the old program
// stays whole.
TEST_F(SelfUpdaterTest, ProgramThatCannotBeWrittenStaysIntact) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The child is forked while the endpoint's threads run and then starts the progress task;
    // the sanitizers' runtimes can deadlock in such a child (the release run covers this case,
    // and the other update tests run that task).
    GTEST_SKIP() << "forked child that starts threads: not supported under the sanitizers";
#endif
    const std::string fresh = newProgram();
    vlmtest::HttpsServer server(pki_, installerAt(fresh));
    ASSERT_TRUE(server.started());
    {
        ::chmod(programDir_.c_str(), 0555);
        ::chmod(root_.c_str(), 0755);
        ::chmod(workDir_.c_str(), 0777);
        // The program folder is read-only while the root and the work folder stay reachable; the
        // update runs in a child so that it can drop root rights without affecting the test
        // process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Root writes anywhere; the child becomes a user whom permissions bind.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(200);
            // The child's redraws would write only into its own copy of shown_, so they are
            // switched off.
            vlm::setRedrawRequester(nullptr);
            const int rc = vlm::SelfUpdater(vlmtest::md5Text(fresh), endpointOf(server));
            // The child exits with gError minus 1000, which is 12 for 1012, when the update failed
            // and closed its event as failed at critical level, and with 100 otherwise; _exit
            // skips the test framework's exit handlers in the child.
            const bool closedAsFailed = !vlm::InfoEvents.empty() && vlm::InfoEvents.back().infoName == kUpdateEvent &&
                                        vlm::InfoEvents.back().infoResult == "СБОЙ" &&
                                        vlm::InfoEvents.back().infoLevel == vlm::InfoCritical;
            ::_exit(rc == 1 && closedAsFailed ? static_cast<int>(vlm::gError - 1000) : 100);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 200) GTEST_SKIP() << "cannot drop to user nobody to make a write fail";
        EXPECT_EQ(WEXITSTATUS(status), 12) << "expected gError 1012 with the update event closed as failed";
        EXPECT_EQ(vlmtest::readFile(program_), "the old program");
        EXPECT_EQ(vlmtest::modeOf(program_), 0750u);
        // No temporary file is left in the program folder; it still holds only tool.
        EXPECT_EQ(namesIn(programDir_), std::vector<std::string>{"tool"});
    }
}

}  // namespace
