// The authorisation wait against the simulated car, with the program's real screen layout on
// a headless application: how many passes it makes, which banner it shows, whether the page
// "modal" is left hidden, and the codes of its failures.
#include <gtest/gtest.h>

#include "link/auth_wait.h"
#include "link_harness.h"
#include "sequence/globals.h"
#include "tui/app.h"
#include "tui/modal.h"
#include "tui/pages.h"
#include "ui/banners.h"
#include "ui/layout.h"

using namespace linktest;
using nlohmann::json;

namespace {

const char* kF = "LIAUTO8155F0012f";
const char* kR = "LIAUTO8155R0034r";
const char* kAuthText = "Авторизуйте соединение на экране (экранах) автомобиля";

struct Banner {
    std::string text;
    int level;
    std::string frontRow;  // the front row when the banner came up
};

// The real layout on an application without a terminal. The test thread becomes its UI
// thread, so the banners' page changes run inline.
class HeadlessScreen {
public:
    HeadlessScreen() {
        vlm::constructBaseUI(&app_);
        vlm::uiApp = &app_;
        app_.runPending();
        vlm::setBannerObserver([this](vlm::BannerKind kind, const std::string& text, int level) {
            if (kind != vlm::BannerKind::Wait) return;
            auto front = rows("Передний экран");
            banners_.push_back({text, level, front.empty() ? "" : front[0].infoResult});
        });
    }
    ~HeadlessScreen() {
        vlm::setBannerObserver({});
        vlm::uiApp = nullptr;
        vlm::ui_pages = nullptr;
        vlm::ui_modal = nullptr;
        vlm::info_box = nullptr;
        vlm::main_box = nullptr;
    }
    const std::vector<Banner>& banners() const { return banners_; }
    bool modalVisible() const { return vlm::ui_pages->isVisible("modal"); }
    // The text of the dialog in the page "modal" (empty for the layout's own).
    std::string dialogText() const { return vlm::ui_modal ? vlm::ui_modal->text() : "?"; }

private:
    tui::App app_;
    std::vector<Banner> banners_;
};

struct RowShown {
    const char* result;
    int level;
};
constexpr RowShown kUntouched{"ПОДКЛЮЧЕНИЕ", vlm::InfoWaring};
constexpr RowShown kOnline{"НА СВЯЗИ", vlm::InfoNormal};
constexpr RowShown kAuth{"АВТОРИЗАЦИЯ", vlm::InfoError};
constexpr RowShown kFailed{"СБОЙ", vlm::InfoError};

struct AuthCase {
    const char* name;
    json frontStates;  // null: no front unit
    json rearStates;   // null: no rear unit
    int result;
    std::int64_t code;
    int passes;
    bool banner;
    RowShown frontRow;
    RowShown rearRow;
};

class AuthWaitTest : public ::testing::TestWithParam<AuthCase> {};

TEST_P(AuthWaitTest, WaitsChecksAndReports) {
    const auto& c = GetParam();
    json units = json::array();
    if (!c.frontStates.is_null()) units.push_back(unit(kF, {{"states", c.frontStates}}));
    if (!c.rearStates.is_null()) units.push_back(unit(kR, {{"states", c.rearStates}}));
    SimCar car(scenario(units));
    VirtualClock clock;
    HeadlessScreen screen;
    // As discovery leaves them.
    vlm::f_sid = c.frontStates.is_null() ? "" : kF;
    vlm::r_sid = c.rearStates.is_null() ? "" : kR;
    vlm::addInfoData("Передний экран", kUntouched.result, kUntouched.level);
    vlm::addInfoData("Задний экран", kUntouched.result, kUntouched.level);

    EXPECT_EQ(vlm::WaitForAuth(), c.result);
    EXPECT_EQ(vlm::gError, c.code);

    // One second before each pass; each pass asks every found unit once.
    EXPECT_EQ(clock.waits(), std::vector<std::chrono::milliseconds>(c.passes, std::chrono::seconds(1)));
    // Without a front unit only the rear one is ever asked.
    if (c.frontStates.is_null()) {
        EXPECT_EQ(car.count("host-serial:"), car.count("host-serial:" + std::string(kR) + ":"));
    }

    if (c.banner) {
        ASSERT_EQ(screen.banners().size(), 1u);
        EXPECT_EQ(screen.banners()[0].text, kAuthText);
        EXPECT_EQ(screen.banners()[0].level, vlm::InfoWaring);
        EXPECT_EQ(screen.dialogText(), kAuthText);
    } else {
        EXPECT_TRUE(screen.banners().empty());
        EXPECT_EQ(screen.dialogText(), "");
    }
    // Hidden after a finished loop; a failure inside the loop leaves it for the fatal banner.
    const bool failedInLoop = c.code == 5001 || c.code == 5002;
    EXPECT_EQ(screen.modalVisible(), c.banner && failedInLoop);

    auto front = row("Передний экран");
    auto rear = row("Задний экран");
    ASSERT_TRUE(front && rear);
    EXPECT_EQ(front->infoResult, c.frontRow.result);
    EXPECT_EQ(front->infoLevel, c.frontRow.level);
    EXPECT_EQ(rear->infoResult, c.rearRow.result);
    EXPECT_EQ(rear->infoLevel, c.rearRow.level);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthWaitTest,
    ::testing::Values(
        AuthCase{"BothOnlineAtOnce", {"device"}, {"device"}, 0, 0, 1, false, kOnline, kOnline},
        AuthCase{"RearOnly", nullptr, {"device"}, 0, 0, 1, false, kUntouched, kOnline},
        AuthCase{"FrontWaitsForOwner", {"unauthorized", "unauthorized", "device"}, {"device"}, 0, 0, 3,
                 true, kOnline, kOnline},
        AuthCase{"BothWaitInSamePass", {"unauthorized", "device"}, {"unauthorized", "unauthorized", "device"},
                 0, 0, 3, true, kOnline, kOnline},
        // Offline is refused by the server like an unauthorised unit.
        AuthCase{"OfflineThenOnline", {"offline", "device"}, nullptr, 0, 0, 2, true, kOnline, kUntouched},
        AuthCase{"FrontUnexpectedState", {"recovery"}, {"device"}, 1, 5001, 1, false, kUntouched, kUntouched},
        AuthCase{"RearUnexpectedState", {"device"}, {"recovery"}, 1, 5002, 1, false, kOnline, kUntouched},
        AuthCase{"RearUnexpectedAfterBanner", {"unauthorized", "device"}, {"device", "recovery"}, 1, 5002, 2,
                 true, kOnline, kOnline},
        AuthCase{"FrontGoneAtFinalCheck", {"device", "absent"}, {"device"}, 1, 5004, 1, false, kFailed,
                 kOnline},
        AuthCase{"RearGoneAtFinalCheck", {"device"}, {"device", "absent"}, 1, 5006, 1, false, kOnline,
                 kFailed},
        AuthCase{"FrontFinalQueryError", {"device", "recovery"}, {"device"}, 1, 5003, 1, false, kOnline,
                 kOnline},
        AuthCase{"RearFinalQueryError", {"device"}, {"device", "recovery"}, 1, 5005, 1, false, kOnline,
                 kOnline}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(AuthWaitBanner, ShowsTheWaitingRowWhenItComesUp) {
    SimCar car(scenario(json::array({unit(kF, {{"states", {"unauthorized", "device"}}})})));
    VirtualClock clock;
    HeadlessScreen screen;
    vlm::f_sid = kF;
    vlm::addInfoData("Передний экран", "ПОДКЛЮЧЕНИЕ", vlm::InfoWaring);
    vlm::addInfoData("Задний экран", "НЕТ", vlm::InfoNeutralGray);

    ASSERT_EQ(vlm::WaitForAuth(), 0);
    ASSERT_EQ(screen.banners().size(), 1u);
    EXPECT_EQ(screen.banners()[0].frontRow, "АВТОРИЗАЦИЯ");
    EXPECT_EQ(row("Задний экран")->infoResult, "НЕТ");
}

}  // namespace
