/*
 * Checks readRequestedPermissions, which collects the entries under a "requested permissions:"
 * header in a package dump. It is run against real dumps and against short texts that pin down
 * where an entry and the section end.
 */
#include "correction/requested_permissions.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace vlm {
namespace {

using Perms = std::vector<std::string>;

TEST(RequestedPermissionsTest, ReadsTheSectionOfARealDump) {
    // Header indented by four, entries by six; ": restricted=true" is cut; the section ends
    // at "install permissions:", whose granted entries are not read.
    EXPECT_EQ(readRequestedPermissions(readDumpsysFixture("store_app.txt")),
              (Perms{"android.permission.INTERNET", "android.permission.ACCESS_FINE_LOCATION",
                     "android.permission.READ_EXTERNAL_STORAGE", "android.permission.REQUEST_INSTALL_PACKAGES",
                     "android.permission.WRITE_EXTERNAL_STORAGE"}));
}

// A dump without the header gives an empty list rather than an error.
TEST(RequestedPermissionsTest, DumpWithoutTheSectionGivesNone) {
    EXPECT_TRUE(readRequestedPermissions(readDumpsysFixture("no_permissions.txt")).empty());
}

struct TextCase {
    const char* name;
    const char* dump;
    Perms expected;
};

class RequestedPermissionsTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RequestedPermissionsTextTest, FollowsTheLineRules) {
    EXPECT_EQ(readRequestedPermissions(GetParam().dump), GetParam().expected);
}

// From these cases: an entry counts only when a line feed or a colon closes it, so a final
// unterminated entry is dropped. An empty line inside the section adds an empty entry. Only a line
// at the header's own indent ends the section. A header in the first column works with entries at
// any deeper indent.
INSTANTIATE_TEST_SUITE_P(
    Texts, RequestedPermissionsTextTest,
    ::testing::Values(
        TextCase{"EmptyLineKeepsAnEmptyEntry",
                 "    requested permissions:\n      a.B\n\n      c.D\n    install permissions:\n      e.F\n",
                 {"a.B", "", "c.D"}},
        TextCase{"TextEndDropsAnUnclosedEntry", "    requested permissions:\n      a.B\n      c.D", {"a.B"}},
        TextCase{"ColonOnTheLastLineEndsTheText", "    requested permissions:\n      a.B: restricted=true", {"a.B"}},
        TextCase{"HeaderOnTheLastLine", "    pkgFlags=[ HAS_CODE ]\n    requested permissions:", {}},
        // Only a line at exactly the header's indent ends the section.
        TextCase{"ShallowerLineStaysInTheSection",
                 "    requested permissions:\n      a.B\n  c.D\n    User 0: installed=true\n", {"a.B", "c.D"}},
        TextCase{"HeaderAtTheStartOfTheText", "requested permissions:\n  a.B\nUser 0:\n", {"a.B"}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vlm
