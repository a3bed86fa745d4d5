/*
 * Checks how parsePackageList splits package-list output into ids. Any whitespace, including tabs
 * and "\r\n", separates fields, and only a field that starts with "package:" contributes the text
 * after that prefix.
 */
#include "correction/inventory.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

using Ids = std::vector<std::string>;

TEST(PackageListTest, TakesTheIdAfterThePrefixOfEachField) {
    EXPECT_EQ(parsePackageList("package:com.velmora.bazaro\npackage:com.lixiang.psglauncher\r\n"),
              (Ids{"com.velmora.bazaro", "com.lixiang.psglauncher"}));
    EXPECT_EQ(parsePackageList("  package:a.b\tpackage:c.d package:e.f"), (Ids{"a.b", "c.d", "e.f"}));
}

// A bare "package:" yields an empty id. "xpackage:" and warning words yield nothing.
TEST(PackageListTest, IgnoresOtherFieldsAndKeepsABarePrefix) {
    EXPECT_EQ(parsePackageList("WARNING: linker: libfoo.so\n\npackage:\nxpackage:com.a\npackage:com.b\n"),
              (Ids{"", "com.b"}));
    EXPECT_TRUE(parsePackageList("").empty());
}

}  // namespace
}  // namespace vlm
