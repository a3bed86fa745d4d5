// Digests, installer addresses, text trimming and the program-file write, without a network.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "hosttools/exe_path.h"
#include "sequence/globals.h"
#include "update/file_md5.h"
#include "update/fingerprints.h"
#include "update/http_request.h"
#include "update/program_file.h"
#include "update/self_updater.h"

namespace {

class TempFolder {
public:
    TempFolder() {
        char tmpl[] = "/tmp/vlm-update-unit-XXXXXX";
        // mkdtemp rewrites the X's in tmpl, so path_ holds the created folder's name. If creation
        // fails, path_ is empty.
        path_ = ::mkdtemp(tmpl) != nullptr ? tmpl : "";
    }
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The temporary stream closes at the end of the statement, so the file is complete before the next
// call reads it.
void writeFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Takes the first 32 characters of md5sum's output, which hold the hex digest before the file
// name. Returns empty if the command cannot run.
std::string md5sumOf(const std::string& path) {
    std::string out;
    if (FILE* p = ::popen(("md5sum '" + path + "'").c_str(), "r")) {
        char buf[128] = {};
        if (std::fgets(buf, sizeof buf, p) != nullptr) out = std::string(buf).substr(0, 32);
        ::pclose(p);
    }
    return out;
}

// Checks fixed inputs against their known digests. It then checks a 3 MiB + 17 byte file against
// the system tool, so the digest covers many reads and a short tail.
TEST(FileDigest, KnownDigestsAndAFileOfManyPieces) {
    TempFolder dir;
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const auto& [data, digest] : vectors) {
        writeFile(dir.path() + "/f", data);
        std::string text;
        ASSERT_EQ(vlm::md5OfFile(dir.path() + "/f", text), vlm::FileDigestStatus::Ok);
        EXPECT_EQ(text, digest);
    }
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The byte value depends on both i and i/4099, so a skipped or reordered block changes the
    // digest.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4099);
    writeFile(dir.path() + "/big", big);
    std::string text;
    ASSERT_EQ(vlm::md5OfFile(dir.path() + "/big", text), vlm::FileDigestStatus::Ok);
    EXPECT_EQ(text, md5sumOf(dir.path() + "/big"));
}

TEST(SelfDigest, ProgramFileAndItsFailures) {
    TempFolder dir;
    writeFile(dir.path() + "/tool", "abc");
    ::mkdir((dir.path() + "/folder").c_str(), 0755);
    struct Case {
        std::string report;
        std::string text;
        int code;
        std::int64_t error;
    };
    // The relative reports resolve against dir, since "./tool" yields the digest of "abc". Every
    // failure returns code 1 with its own gError value.
    const Case cases[] = {
        {"./tool", "900150983cd24fb0d6963f7d28e17f72", 0, 0},
        {"", "", 1, 8002},
        {"./missing", "", 1, 8003},
        {"folder", "", 1, 8004},  // opens, but reading a folder fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        // gError is reset per case, so each expected value comes from that case alone.
        vlm::gError = 0;
        vlm::setStartInfo(c.report, dir.path());
        const auto [text, code] = vlm::getSelfMD5();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(vlm::gError, c.error);
    }
}

TEST(InstallerAddress, PerHostAndUnknownHosts) {
    const vlm::UpdateEndpoint ep{"https://example.test/installer/", ""};
    const std::pair<const char*, const char*> known[] = {
        {"MacOS ARM", "vlm-perms-mac"},
        {"MacOS x86", "vlm-perms-mac-intel"},
        {"Windows x64", "vlm-perms-win.exe"},
        {"Linux x64", "vlm-perms-linux"},
    };
    // Known hosts get their file name appended to baseURL, with code 0.
    for (const auto& [host, file] : known) {
        vlm::HostOS = host;
        EXPECT_EQ(vlm::getInstallerURL(ep), std::make_pair(ep.baseURL + file, 0));
    }
    // Host names must match exactly. A different case, a missing architecture or an empty name all
    // give an empty result with code 2.
    for (const char* host : {"macos arm", "Linux", ""}) {
        vlm::HostOS = host;
        vlm::gError = 0;
        EXPECT_EQ(vlm::getInstallerURL(ep), std::make_pair(std::string(), 2));
        EXPECT_EQ(vlm::gError, 8005);
        EXPECT_EQ(vlm::getRemoteMD5ofInstaller(ep), std::make_pair(std::string(), 2));
        EXPECT_EQ(vlm::gError, 8006);
    }
    vlm::HostOS = "Linux x64";
    const std::string base = vlm::defaultUpdateEndpoint().baseURL;
    // The default endpoint must use https and end in "/installer/"; only the start and the last 11
    // characters are checked.
    EXPECT_EQ(base.rfind("https://", 0), 0u);
    EXPECT_EQ(base.substr(base.size() - 11), "/installer/");
}

// Only white space at the two ends is removed, including multi-byte Unicode spaces. A zero-width
// space, a cut UTF-8 sequence and a lone 0xFF byte stay.
TEST(TrimUnicodeSpace, BothEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  abc\r\n", "abc"},
        {"\t\v\fa b\n", "a b"},
        {"\xC2\xA0" "abc" "\xE3\x80\x80", "abc"},           // no-break space, ideographic space
        {"\xE2\x80\x8A" "a\xE2\x80\xA8", "a"},               // hair space, line separator
        {"\xC2\x85" "x" "\xE1\x9A\x80", "x"},                // next line, ogham space mark
        {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},            // zero-width space is no white space
        {"a\xC2", "a\xC2"},                                  // a cut sequence stays
        {"  \xFF ", "\xFF"},
        {" \n\t ", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(vlm::trimUnicodeSpace(in), out);
}

TEST(ContentLength, DecimalOrZero) {
    // Only plain decimal digits that fit in 64 bits are accepted; everything else gives 0.
    // 18446744073709551615 is the largest uint64 and parses, while one more overflows to 0. A
    // result of 0 can thus also mean invalid input.
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"123", 123}, {"0", 0}, {"", 0}, {"-5", 0}, {"12a", 0}, {"1 2", 0},
        {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(vlm::parseContentLength(in), out) << in;
}

// A write that breaks off part-way (here: the file-size limit) must leave the old program
// whole and no stray file beside it.
TEST(ProgramFileWrite, FailingWriteLeavesTheOldProgramWhole) {
    TempFolder dir;
    const std::string program = dir.path() + "/tool";
    writeFile(program, "old program");
    ::chmod(program.c_str(), 0751);
    // The write runs in a child so its file-size limit and signal setting never reach the test
    // process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 100000 bytes exceed the 4096-byte limit, so the write breaks off. The child exits 0 on
        // failure, and the parent checks for that.
        const bool ok = vlm::replaceFileAtomically(program, std::string(100000, 'n'), 0751);
        ::_exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write should have failed";
    EXPECT_EQ(readFile(program), "old program");
    // ls -A also lists hidden names, so a leftover temporary file of any name would show.
    std::FILE* ls = ::popen(("ls -A '" + dir.path() + "'").c_str(), "r");
    char buf[256] = {};
    std::string names;
    while (std::fgets(buf, sizeof buf, ls) != nullptr) names += buf;
    ::pclose(ls);
    EXPECT_EQ(names, "tool\n");

    // With no limit the same call succeeds.
    ASSERT_TRUE(vlm::replaceFileAtomically(program, "new program", 0751));
    EXPECT_EQ(readFile(program), "new program");
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    // The replacement carries the requested permission bits 0751.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

// EXPECT_EXIT runs the block in a child process. A download file that does not exist must end it
// with code 1 and a stderr line that starts with a YYYY/MM/DD HH:MM:SS stamp and names the file.
TEST(ProgressTask, VanishedDownloadEndsTheProcessWithALogLine) {
    EXPECT_EXIT(
        {
            vlm::StopChannel done;
            vlm::DownloadStatusUpdater(done, "/nonexistent/vlm/downloadedInstaller");
        },
        ::testing::ExitedWithCode(1), "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .*downloadedInstaller");
}

}  // namespace
