/*
 * Checks the mapping from an OS name and an architecture name to a display text and a support
 * code. On a Linux x86-64 build it also checks the values reported for the running host.
 */
#include <gtest/gtest.h>

#include "sequence/host_os.h"

namespace vlm {
namespace {

// Only the four listed pairs are supported, each with code 0. Every other pair, such as
// linux/arm64, gives an empty text and a nonzero code.
TEST(HostOS, KnownHostsAndEverythingElse) {
    struct Case {
        const char* os;
        const char* arch;
        std::string text;
        bool supported;
    };
    const Case cases[] = {
        {"darwin", "arm64", "MacOS ARM", true},   {"darwin", "amd64", "MacOS x86", true},
        {"windows", "amd64", "Windows x64", true}, {"linux", "amd64", "Linux x64", true},
        {"linux", "arm64", "", false},             {"windows", "arm64", "", false},
        {"freebsd", "amd64", "", false},
    };
    for (const auto& c : cases) {
        auto [text, code] = hostOSFor(c.os, c.arch);
        EXPECT_EQ(text, c.text) << c.os << ":" << c.arch;
        EXPECT_EQ(code == 0, c.supported) << c.os << ":" << c.arch;
    }
}

#if defined(__linux__) && defined(__x86_64__)
// Compiled only on Linux x86-64, where the detected host must match the linux/amd64 row.
TEST(HostOS, ThisBuildIsLinuxOnX8664) {
    EXPECT_EQ(getCurrentHostOS(), (std::pair<std::string, int>{"Linux x64", 0}));
    EXPECT_EQ(platformTag(), "linux:amd64");
}
#endif

}  // namespace
}  // namespace vlm
