#include "correction/signature.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace vlm {
namespace {

struct FixtureCase {
    const char* file;
    std::int64_t code;
    const char* suffix;
    const char* text;
};

class SignatureFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(SignatureFixtureTest, ReadsTheSignatureTextOrNamesTheFailedStep) {
    const FixtureCase& c = GetParam();
    const SignatureText sign = extractSignature(readDumpsysFixture(c.file));
    EXPECT_EQ(sign.code, c.code);
    EXPECT_EQ(sign.suffix, c.suffix);
    EXPECT_EQ(sign.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Dumps, SignatureFixtureTest,
    ::testing::Values(FixtureCase{"store_app.txt", 0, "", "9f3c21ab"},
                      FixtureCase{"no_permissions.txt", 0, "", "4d1e0f7"},
                      // Two certificates put the closing bracket out of reach.
                      FixtureCase{"two_signatures.txt", 10008, " - сигнатура не найдена(p3)", ""},
                      // A rotated key's past signatures make the line longer than 255 bytes.
                      FixtureCase{"rotated_key.txt", 10007, " - сигнатура не найдена(p2)", ""},
                      FixtureCase{"unknown_package.txt", 10006, " - сигнатура не найдена", ""}),
    [](const auto& param) {
        const std::string file = param.param.file;
        return file.substr(0, file.find('.'));
    });

std::string signatureLine(const std::string& inBrackets, std::size_t lineLength) {
    std::string line = "signatures=PackageSignatures{e04b7a1 version:2, signatures:[" + inBrackets +
                       "], past signatures:[";
    line += std::string(lineLength - line.size() - 2, 'x');
    return line + "]}";
}

TEST(SignatureTest, LineFeedMustLieWithin255BytesOfTheMarker) {
    const std::string head = "Packages:\n  Package [com.velmora.bazaro] (c3e9a05):\n    ";
    // The line feed at offset 254 from the marker is in reach, at 255 it is not.
    EXPECT_EQ(extractSignature(head + signatureLine("9f3c21ab", 254) + "\n    pkgFlags=[]\n").text, "9f3c21ab");
    EXPECT_EQ(extractSignature(head + signatureLine("9f3c21ab", 255) + "\n    pkgFlags=[]\n").code, 10007);
    // A dump that ends on the signature line has no line feed at all.
    EXPECT_EQ(extractSignature(head + signatureLine("9f3c21ab", 90)).code, 10007);
}

TEST(SignatureTest, ListIsLookedForFromThirtyBytesAfterTheMarker) {
    // The 30th byte after the marker's start is skipped, so a list right after it is missed.
    EXPECT_EQ(extractSignature("signatures=PackageSignatures{, signatures:[9f3c21ab]}\n").code, 10007);
    EXPECT_EQ(extractSignature("signatures=PackageSignatures{x, signatures:[9f3c21ab]}\n").text, "9f3c21ab");
}

TEST(SignatureTest, OnlySevenOrEightBytesAreASignatureText) {
    const auto read = [](const std::string& inBrackets) {
        return extractSignature("    " + signatureLine(inBrackets, 120) + "\n");
    };
    EXPECT_EQ(read("d1e0f7").code, 10008);
    EXPECT_EQ(read("d1e0f71").text, "d1e0f71");
    EXPECT_EQ(read("9f3c21ab").text, "9f3c21ab");
    EXPECT_EQ(read("19f3c21ab").code, 10008);
    EXPECT_EQ(read("").code, 10008);
}

}  // namespace
}  // namespace vlm
