// Outside text from the car at its worst: a 10 MB package dump, 5,000 packages on one
// screen, and package names with invalid UTF-8 and terminal control sequences, which the
// events panel must draw as harmless characters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "correction/correction_pass.h"
#include "sequence/globals.h"
#include "sim_car.h"
#include "tui/cell_buffer.h"
#include "ui/layout.h"
#include "ui/status.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using nlohmann::json;
using corrtest::kFront;
using corrtest::kRear;

std::vector<std::string> dumpsysQueries(const std::vector<std::string>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands)
        if (c.find(": dumpsys package ") != std::string::npos) out.push_back(c);
    return out;
}

TEST(CarOutputTest, TenMegabytePackageDumpIsReadWhole) {
    // The store app's dump with its permissions near the top and 10 MB of other sections.
    std::string dump =
        "Packages:\n"
        "  Package [com.velmora.bazaro] (6a1f2c4):\n"
        "    userId=10123\n"
        "    signatures=PackageSignatures{9f1c2d3 version:2, signatures:[3f8bc21a], past signatures:[]}\n"
        "    requested permissions:\n"
        "      android.permission.CAMERA\n"
        "      android.permission.READ_SMS: restricted=true\n"
        "    install permissions:\n";
    const std::string line = "      com.velmora.permission.EXTRA_0000000: granted=true\n";
    dump.reserve(10 * 1024 * 1024 + line.size());
    while (dump.size() < 10 * 1024 * 1024) dump += line;
    json s = corrtest::scenario({corrtest::unit(kFront, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix"}},
                                                         {21473, {"com.velmora.bazaro"}}}),
                                 corrtest::unit(kRear, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix"}}})});
    s["package_info"]["com.velmora.bazaro"] = {{"dumpsys", dump}};
    corrtest::SimCar car(s);
    vlm::f_sid = kFront;
    vlm::r_sid = kRear;

    EXPECT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;
    EXPECT_EQ(vlm::masterSign, "3f8bc21a");
    std::vector<std::string> grants;
    for (const auto& c : car.commands())
        if (c.find("pm grant com.velmora.bazaro") != std::string::npos) grants.push_back(c);
    EXPECT_THAT(grants, ElementsAre("f: pm grant com.velmora.bazaro android.permission.CAMERA",
                                    "f: pm grant com.velmora.bazaro android.permission.READ_SMS",
                                    "r: pm grant com.velmora.bazaro android.permission.CAMERA",
                                    "r: pm grant com.velmora.bazaro android.permission.READ_SMS"));
    EXPECT_THAT(corrtest::rows(), Contains("Drivenix[R] = Upd"));
}

TEST(CarOutputTest, FiveThousandPackagesOnTheDriversScreen) {
    json front = corrtest::unit(kFront, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix"}},
                                         {21473, {"com.velmora.bazaro"}}});
    front["users"][0]["filler"] = {{"count", 4998}, {"prefix", "com.lixiang.svc"}};
    corrtest::SimCar car(corrtest::scenario(
        {front, corrtest::unit(kRear, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix"}}})}));
    vlm::f_sid = kFront;
    vlm::r_sid = kRear;

    EXPECT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;
    // One query per package of the driver's and the rear screen, plus the master query;
    // the passenger's screen is counted in each stage without being asked.
    const auto queries = dumpsysQueries(car.commands());
    EXPECT_EQ(queries.size(), 1u + 5000u + 2u);
    EXPECT_EQ(queries.back(), "f: dumpsys package com.lixiang.svc4998");
    EXPECT_THAT(corrtest::rows(), Contains("Всего пакетов = 5003"));
    EXPECT_THAT(corrtest::rows(), Contains("Обработано = 5004"));
    // Only the maker's apps were granted anything.
    for (const auto& c : car.commands()) EXPECT_EQ(c.find("pm grant com.lixiang"), std::string::npos) << c;
}

bool harmless(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

TEST(CarOutputTest, BrokenTextInPackageNamesIsDrawnAsReplacementCharacters) {
    // A name the signature reader cannot place, and one signed like the store app: both reach
    // the events panel.
    const std::string hostile = std::string("\xff\xfe\xc3(\x1b]2;x\x07\x1b[2J\xc2\x9b") + "1m\x08\x7f\xed\xa0\x80";
    const std::string unreadable = "com.odd" + hostile;
    const std::string granted = "com.velmora.odd" + hostile;
    json s = corrtest::scenario(
        {corrtest::unit(kFront, {{0, {"com.velmora.bazaro", "com.velmora.liauto.drivenix", unreadable, granted}},
                                 {21473, {"com.velmora.bazaro"}}})});
    s["package_info"][unreadable] = {{"dumpsys", "Unable to find package: " + unreadable + "\n"}};
    s["package_info"][granted] = {{"signature", "3f8bc21a"}, {"permissions", {"android.permission.CAMERA"}}};
    corrtest::SimCar car(s);
    vlm::f_sid = kFront;

    ASSERT_EQ(vlm::processWithInstallation(), 0) << vlm::gError;
    // The names went to the car as they were listed.
    EXPECT_THAT(car.sim().granted(kFront, 0, granted), ElementsAre("android.permission.CAMERA"));

    constexpr int kWidth = 160, kHeight = 40;
    tui::CellBuffer screen(kWidth, kHeight);
    vlm::drawEventsPanel(screen, 0, 0, kWidth, kHeight);
    int namedRows = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            EXPECT_TRUE(harmless(screen.at(x, y).ch)) << "cell " << x << "," << y << " holds U+" << std::hex
                                                      << static_cast<std::uint32_t>(screen.at(x, y).ch);
        const std::string row = screen.rowText(y);
        if (row.find("com.odd") == std::string::npos && row.find("com.velmora.odd") == std::string::npos) continue;
        ++namedRows;
        // Each name stays on its own row, its result at the row's right end.
        EXPECT_NE(row.find("\uFFFD"), std::string::npos) << row;
        const bool warned = row.find("Опрос приложения") != std::string::npos;
        EXPECT_EQ(row.substr(row.find_last_not_of(' ') + 1 - (warned ? 4 : 2), warned ? 4 : 2), warned ? "WARN" : "OK")
            << row;
    }
    EXPECT_EQ(namedRows, 2);
}

}  // namespace
