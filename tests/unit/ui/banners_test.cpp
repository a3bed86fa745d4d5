/*
 * Tests the vlm banner functions on a headless UI fixture. It covers exitBannerText's rule for
 * when the error code line appears, and removeWorkingFolder's removal of the working tree without
 * following links. It also covers the info, wait and question banners with and without a UI.
 * Banner calls that wait on the UI run on std::async threads while the test thread pumps the
 * fixture's app. Globals assigned here (tmpDirPath, gError, adbClient, uiApp, and the sleep,
 * redraw, observer and answerer hooks) change what the code under test does.
 */
#include "ui_fixture.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>
#include <vector>

#include "sequence/clock.h"
#include "tui/modal.h"
#include "tui/pages.h"
#include "ui/colors.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;
using tui::Key;
using tui::KeyCode;

TEST(ExitBannerText, ErrorCodeDisplayRule) {
    const std::string tail = "\n\nНажмите ENTER для выхода";
    // Codes 8000 to 8999 print no line, and neither does 0. Every other code, negative ones
    // included, gets "\nERROR: <code>", so 7999 and 9000 both show.
    const std::pair<long long, std::string> cases[] = {
        {0, ""},     {2001, "\nERROR: 2001"}, {7999, "\nERROR: 7999"}, {8000, ""},
        {8011, ""},  {8999, ""},              {9000, "\nERROR: 9000"}, {-3, "\nERROR: -3"},
    };
    for (const auto& [code, line] : cases) EXPECT_EQ(exitBannerText("Т", code), "Т" + line + tail) << code;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        // mkdtemp fills in the X's in place, which is why the string's own buffer is passed.
        std::string pattern = (fs::temp_directory_path() / "vlm-banner-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    // The whole tree goes on destruction, whatever a test left in it.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(RemoveWorkingFolder, RemovesTheTreeButNeverFollowsALink) {
    TempDir tmp;
    // The folder a link points to, with a file; it must survive every case.
    fs::create_directories(tmp.path / "outside");
    touch(tmp.path / "outside" / "keep");

    struct Case {
        const char* what;
        std::string suffix;
        bool asLink;
    };
    const Case cases[] = {
        {"folder with a trailing slash", "/", false},
        {"link with a trailing slash", "/", true},
        {"link with two trailing slashes", "//", true},
        {"link without a slash", "", true},
    };
    // Every case rebuilds work at the same path, so each one relies on the case before it having
    // removed that path.
    for (const auto& c : cases) {
        fs::path work = tmp.path / "velmora_perm_tmp";
        if (c.asLink) {
            // Here work itself is a link to outside, with no real folder behind the name.
            fs::create_directory_symlink(tmp.path / "outside", work);
        } else {
            fs::create_directories(work / "sub");
            touch(work / "sub" / "adb");
            // A link inside the folder goes with it; its target stays.
            fs::create_directory_symlink(tmp.path / "outside", work / "inner-link");
        }
        // The trailing slashes matter because a link name ending in a slash resolves to its target
        // in most path calls.
        removeWorkingFolder(work.string() + c.suffix);
        // symlink_status sees the name even when it is a link, so only complete removal of the
        // entry passes, not just emptying its target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(work))) << c.what;
        EXPECT_TRUE(fs::exists(tmp.path / "outside" / "keep")) << c.what;
    }
    // An empty path removes nothing (and does not stand for the current folder).
    removeWorkingFolder("");
    EXPECT_TRUE(fs::exists(tmp.path / "outside" / "keep"));
}

using BannerTest = testing::HeadlessUI;

// Gives the modal page only while it is visible; the cast relies on the "modal" page being a
// tui::Modal.
tui::Modal* shownModal() {
    return ui_pages->isVisible("modal") ? static_cast<tui::Modal*>(ui_pages->page("modal")) : nullptr;
}

TEST_F(BannerTest, ExitBannerShowsItsTextAndOnlyTheExitButtonEndsTheProgram) {
    TempDir tmp;
    fs::create_directories(tmp.path / "velmora_perm_tmp");
    // The folder path is given with a trailing slash.
    tmpDirPath = (tmp.path / "velmora_perm_tmp").string() + "/";
    gError = 2001;
    int redraws = 0;
    setRedrawRequester([&] { ++redraws; });
    std::vector<std::chrono::milliseconds> waits;
    // The hook records each requested wait instead of sleeping.
    setSleepFunction([&](std::chrono::milliseconds d) { waits.push_back(d); });

    // The banner runs off the pumping thread; done becomes ready once it has put its dialog up.
    auto done = std::async(std::launch::async, [] { ShowInfoBanner("Сбой", InfoCritical); });
    ASSERT_TRUE(pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    setSleepFunction(nullptr);

    // Without an adb client no 2 s wait is asked for, unlike the case with a client below.
    EXPECT_TRUE(waits.empty());  // no adb client: no 2 s wait
    EXPECT_EQ(redraws, 0);       // the banner makes no redraw request of its own
    EXPECT_FALSE(fs::exists(tmp.path / "velmora_perm_tmp"));
    tui::Modal* modal = shownModal();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal, ui_modal);
    EXPECT_EQ(modal->text(), "Сбой\nERROR: 2001\n\nНажмите ENTER для выхода");
    EXPECT_EQ(modal->buttons(), std::vector<std::string>{"Выход"});
    EXPECT_EQ(modal->backgroundColor(), tui::colors::Red);

    app.draw();
    tui::Rect f = modal->frame();
    EXPECT_EQ(app.screen().at(f.x + 1, f.y + 1).bg, tui::colors::Red);

    // Escape neither sets an exit status nor hides the dialog. Only Enter on the single "Выход"
    // button requests exit status 0.
    app.handleKey(Key{KeyCode::Escape});
    EXPECT_FALSE(app.exitStatusRequested().has_value());
    EXPECT_TRUE(ui_pages->isVisible("modal"));
    app.handleKey(Key{KeyCode::Enter});
    EXPECT_EQ(app.exitStatusRequested(), 0);
}

// Binding to port 0 lets the system pick a free loopback port, which is read back before the
// socket is closed, leaving a port with nothing listening.
int freeClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

TEST_F(BannerTest, WithoutAUiTheExitBannerStillStopsTheServerAndRemovesTheFolder) {
    uiApp = nullptr;
    TempDir tmp;
    fs::create_directories(tmp.path / "velmora_perm_tmp");
    tmpDirPath = (tmp.path / "velmora_perm_tmp").string() + "/";
    // /bin/true serves as the adb binary and the closed port as its server port, so creating the
    // client succeeds with nothing to talk to.
    auto client = adb::Client::create("/bin/true", freeClosedPort());
    ASSERT_TRUE(client.ok()) << client.error();
    adbClient = std::move(client.value());
    std::vector<std::chrono::milliseconds> waits;
    setSleepFunction([&](std::chrono::milliseconds d) { waits.push_back(d); });
    std::vector<std::string> seen;
    // The observer sees exit banners even without a UI and records each as text and level.
    setBannerObserver([&](BannerKind kind, const std::string& text, int level) {
        if (kind == BannerKind::Exit) seen.push_back(text + "|" + std::to_string(level));
    });
    // 8011 lies in 8000 to 8999, so the text gets no error line.
    gError = 8011;
    ShowInfoBanner("Готово", InfoNormal);
    setSleepFunction(nullptr);
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)});
    EXPECT_FALSE(fs::exists(tmp.path / "velmora_perm_tmp"));
    // InfoNormal is reported as level 1.
    EXPECT_EQ(seen, std::vector<std::string>{"Готово\n\nНажмите ENTER для выхода|1"});
    EXPECT_FALSE(ui_pages->isVisible("modal"));
}

TEST_F(BannerTest, BannerBackgroundByLevel) {
    // Levels 0 to 4 each pick a colour, with 3 and 4 both red; any other level, 17 and -1
    // included, is blue.
    const std::pair<int, tui::Color> cases[] = {
        {0, tui::colors::White}, {1, tui::colors::Green}, {2, tui::colors::Orange}, {3, tui::colors::Red},
        {4, tui::colors::Red},   {5, tui::colors::Blue},  {17, tui::colors::Blue},  {-1, tui::colors::Blue},
    };
    for (const auto& [level, color] : cases) {
        // The init-capture copies the structured binding, which a lambda cannot capture directly
        // before C++20.
        auto done = std::async(std::launch::async, [level = level] { ShowWaitForBanner("Ждём", level); });
        ASSERT_TRUE(pumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        ASSERT_NE(shownModal(), nullptr);
        EXPECT_EQ(shownModal()->backgroundColor(), color) << level;
        EXPECT_TRUE(shownModal()->buttons().empty());
    }
    // Hiding takes the dialog off the screen but keeps it in the page set.
    auto hidden = std::async(std::launch::async, [] { hideModalPage(); });
    ASSERT_TRUE(pumpUntil([&] { return hidden.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(ui_pages->isVisible("modal"));
    EXPECT_TRUE(ui_pages->hasPage("modal"));
}

TEST_F(BannerTest, QuestionAnswersByButtonIgnoresEscapeAndHidesAfterwards) {
    struct Case {
        std::vector<KeyCode> keys;
        int answer;
    };
    // Escape never answers. Enter on the first button gives 1 and Tab then Enter gives 2, while
    // Right then Left comes back to the first button.
    const Case cases[] = {
        {{KeyCode::Escape, KeyCode::Enter}, 1},
        {{KeyCode::Escape, KeyCode::Tab, KeyCode::Enter}, 2},
        {{KeyCode::Right, KeyCode::Left, KeyCode::Escape, KeyCode::Enter}, 1},
    };
    for (const auto& c : cases) {
        auto answer = std::async(std::launch::async, [] { return ShowQuestionBanner("Обновить?", "ДА", "Нет"); });
        ASSERT_TRUE(pumpUntil([] { return shownModal() != nullptr; }));
        EXPECT_EQ(shownModal()->backgroundColor(), tui::colors::YellowGreen);
        EXPECT_EQ(shownModal()->buttons(), (std::vector<std::string>{"ДА", "Нет"}));
        // Every key but the last is sent, so the answer must still be pending.
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) app.handleKey(Key{c.keys[i]});
        // Several polls later the caller still waits: nothing before the last key answered.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        app.handleKey(Key{c.keys.back()});
        ASSERT_TRUE(pumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(answer.get(), c.answer);
        // Once answered, the dialog is hidden again.
        EXPECT_FALSE(ui_pages->isVisible("modal"));
    }
}

TEST_F(BannerTest, QuestionWithoutAUiAsksTheAnswererOrDeclines) {
    uiApp = nullptr;
    // Without a UI and without an answerer the question declines with 2.
    EXPECT_EQ(ShowQuestionBanner("?", "ДА", "Нет"), 2);
    // The answerer gets the text and both labels and returns the button number; here "ДА" gives 1.
    setQuestionAnswerer([](const std::string&, const std::string& a, const std::string&) { return a == "ДА" ? 1 : 2; });
    EXPECT_EQ(ShowQuestionBanner("?", "ДА", "Нет"), 1);
}

}  // namespace
}  // namespace vlm
