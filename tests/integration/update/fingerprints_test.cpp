// The published digest fetched from a local HTTPS endpoint with a CA made for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "https_server.h"
#include "sequence/globals.h"
#include "update/fingerprints.h"
#include "update_test_support.h"

namespace {

using vlmtest::Reply;

// Digest text of a fixed string, made with the support helper md5Text.
const std::string kDigest = vlmtest::md5Text("the installer");

class RemoteDigestTest : public ::testing::Test {
protected:
    // The PKI is made once for the whole suite and shared through the static pki_.
    static void SetUpTestSuite() { pki_ = vlmtest::makeTestPki(); }

    void SetUp() override {
        ASSERT_FALSE(pki_.caFile.empty()) << "the openssl command could not make the test CA";
        vlm::resetGlobalsForTest();
        vlm::HostOS = "Linux x64";
    }

    // Points the client at /installer/ on the test server and trusts the test CA.
    vlm::UpdateEndpoint endpointOf(const vlmtest::HttpsServer& server) const {
        return {server.url("/installer/"), pki_.caFile};
    }

    static vlmtest::TestPki pki_;
};

vlmtest::TestPki RemoteDigestTest::pki_;

// text, code and error are the expected returned text, returned code and gError.
struct BodyCase {
    const char* name;
    Reply reply;
    std::string text;
    int code;
    std::int64_t error;
};

TEST_F(RemoteDigestTest, PublishedTextIsTheTrimmedBodyWhateverTheStatus) {
    Reply cut;
    cut.body = kDigest;
    // The reply declares the full digest length but sends only the first 10 bytes, then drops the
    // connection.
    cut.cutAfter = 10;
    // Blanks around the body are trimmed, including multi-byte ones, tab and CRLF; the inner text,
    // its case and a 404 page come back as they are with code 0; only the cut body fails.
    const BodyCase cases[] = {
        {"digest", {200, {}, kDigest}, kDigest, 0, 0},
        {"digest and line feed", {200, {}, kDigest + "\n"}, kDigest, 0, 0},
        {"unicode blanks", {200, {}, "\xE2\x80\x83\t" + kDigest + "\r\n\xC2\xA0"}, kDigest, 0, 0},
        {"upper case", {200, {}, "D41D8CD98F00B204E9800998ECF8427E\n"}, "D41D8CD98F00B204E9800998ECF8427E", 0, 0},
        {"digest and file name", {200, {}, kDigest + "  vlm-perms-linux\n"}, kDigest + "  vlm-perms-linux", 0, 0},
        {"error page", {404, {}, "  <h1>Not Found</h1>\n"}, "<h1>Not Found</h1>", 0, 0},
        {"empty body", {200, {}, ""}, "", 0, 0},
        {"body without length", {200, {}, kDigest + "\n", false}, kDigest, 0, 0},
        {"body cut off", cut, "", 1, 8008},
    };
    // Each case gets a fresh server, and gError is cleared so that each case's expected error is
    // its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vlmtest::HttpsServer server(pki_, [&](const std::string&, const std::string&) { return c.reply; });
        ASSERT_TRUE(server.started());
        vlm::gError = 0;
        const auto [text, code] = vlm::getRemoteMD5ofInstaller(endpointOf(server));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(vlm::gError, c.error);
        // Every case makes exactly one GET for vlm-perms-linux.md5 under the endpoint's path,
        // whatever the status.
        EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /installer/vlm-perms-linux.md5"});
    }
}

TEST_F(RemoteDigestTest, RedirectIsFollowed) {
    vlmtest::HttpsServer server(pki_, [](const std::string&, const std::string& path) {
        // A relative Location is followed, and both requests are recorded in order.
        if (path == "/installer/vlm-perms-linux.md5") return Reply{302, {{"Location", "/mirror/linux.md5"}}, "moved"};
        return Reply{200, {}, kDigest + "\n"};
    });
    ASSERT_TRUE(server.started());
    const auto [text, code] = vlm::getRemoteMD5ofInstaller(endpointOf(server));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, kDigest);
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"GET /installer/vlm-perms-linux.md5", "GET /mirror/linux.md5"}));
}

TEST_F(RemoteDigestTest, ServerOutsideTheTrustedRootsIsNotBelieved) {
    vlmtest::HttpsServer server(pki_, [](const std::string&, const std::string&) { return Reply{200, {}, kDigest}; });
    ASSERT_TRUE(server.started());
    // Without the test CA the server is not trusted; the failure comes before any request line is
    // sent, so requests stays empty.
    const auto [text, code] = vlm::getRemoteMD5ofInstaller({server.url("/installer/"), ""});
    EXPECT_EQ(text, "");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(vlm::gError, 8007);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteDigestTest, NothingListeningIsAFailedRequest) {
    std::string url;
    {
        // The server is destroyed at the end of this block, so its URL points at a port with
        // nothing listening.
        vlmtest::HttpsServer gone(pki_, [](const std::string&, const std::string&) { return Reply{}; });
        url = gone.url("/installer/");
    }
    const auto [text, code] = vlm::getRemoteMD5ofInstaller({url, pki_.caFile});
    EXPECT_EQ(text, "");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(vlm::gError, 8007);
}

TEST_F(RemoteDigestTest, SilentEndpointGivesUpAfterTenSeconds) {
    // true makes the server accept connections and never answer; the timing asserts require the
    // client to give up after 9.9 s and before 15 s.
    vlmtest::HttpsServer server(pki_, [](const std::string&, const std::string&) { return Reply{}; }, true);
    ASSERT_TRUE(server.started());
    const auto start = std::chrono::steady_clock::now();
    const auto [text, code] = vlm::getRemoteMD5ofInstaller(endpointOf(server));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(vlm::gError, 8007);
    EXPECT_GE(took, std::chrono::milliseconds(9900));
    EXPECT_LT(took, std::chrono::seconds(15));
}

}  // namespace
