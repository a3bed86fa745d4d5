#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dumpsys.h"

namespace {

std::vector<std::string> lines(const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::size_t count(const std::string& t, const std::string& what) {
    std::size_t n = 0;
    for (auto p = t.find(what); p != std::string::npos; p = t.find(what, p + 1)) ++n;
    return n;
}

sim::PackageInfo sample() {
    sim::PackageInfo p;
    p.signature = "3f8bc21a";
    p.requested = {{"android.permission.INTERNET", false},
                   {"android.permission.READ_SMS", true},
                   {"android.permission.CAMERA", false}};
    p.installPermissions = {"android.permission.INTERNET"};
    return p;
}

TEST(Dumpsys, SignatureLineAsAndroidPrintsIt) {
    const std::string t = sim::generateDumpsys("com.velmora.bazaro", sample(), {{0, true, false, {}}});
    EXPECT_EQ(count(t, "signatures=PackageSignatures{"), 1u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        t, m,
        std::regex("\n    signatures=PackageSignatures\\{[0-9a-f]{7} version:2, "
                   "signatures:\\[3f8bc21a\\], past signatures:\\[\\]\\}\n")));
    EXPECT_NE(t.find("  Package [com.velmora.bazaro] ("), std::string::npos);
}

TEST(Dumpsys, RequestedPermissionsSectionIndentation) {
    const std::string t = sim::generateDumpsys(
        "com.velmora.ligauge", sample(),
        {{0, true, false, {"android.permission.CAMERA"}}, {21473, false, false, {}}});
    const auto ls = lines(t);
    auto it = std::find(ls.begin(), ls.end(), "    requested permissions:");
    ASSERT_NE(it, ls.end());
    ASSERT_GE(ls.end() - it, 5);
    EXPECT_EQ(it[1], "      android.permission.INTERNET");
    EXPECT_EQ(it[2], "      android.permission.READ_SMS: restricted=true");
    EXPECT_EQ(it[3], "      android.permission.CAMERA");
    EXPECT_EQ(it[4], "    install permissions:");
    EXPECT_EQ(count(t, "requested permissions:"), 1u);
    // Grants show in the user's runtime permissions; install-time ones are not listed there.
    EXPECT_NE(t.find("        android.permission.CAMERA: granted=true"), std::string::npos);
    EXPECT_NE(t.find("        android.permission.READ_SMS: granted=false"), std::string::npos);
    EXPECT_EQ(count(t, "android.permission.INTERNET: granted=true"), 1u);
    EXPECT_NE(t.find("    User 21473: ceDataInode="), std::string::npos);
    EXPECT_NE(t.find(" installed=false "), std::string::npos);
}

TEST(Dumpsys, NoRequestedPermissionsMeansNoHeader) {
    sim::PackageInfo p;
    p.signature = "8ac1b0c2";
    const std::string t = sim::generateDumpsys("com.android.shell", p, {{0, true, false, {}}});
    EXPECT_EQ(t.find("requested permissions:"), std::string::npos);
    EXPECT_EQ(count(t, "signatures:[8ac1b0c2]"), 1u);
}

TEST(Dumpsys, VerbatimTextWins) {
    sim::PackageInfo p = sample();
    p.dumpsys = "Packages:\n  Package [x] (1):\n";
    EXPECT_EQ(sim::generateDumpsys("x", p, {{0, true, false, {}}}), *p.dumpsys);
}

TEST(Dumpsys, UnknownPackageHasNoSignature) {
    const std::string t = sim::dumpsysUnknownPackage("com.nope");
    EXPECT_NE(t.find("Unable to find package: com.nope"), std::string::npos);
    EXPECT_EQ(t.find("signatures="), std::string::npos);
}

}  // namespace
