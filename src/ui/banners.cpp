#include "ui/banners.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "sequence/clock.h"
#include "sequence/globals.h"
#include "tui/app.h"
#include "tui/modal.h"
#include "tui/pages.h"
#include "ui/colors.h"

namespace vlm {
namespace {

const std::string kExitButton = "Выход";

std::atomic<int> retcode{0};

std::mutex gSeamMutex;
BannerObserver gObserver;
QuestionAnswerer gAnswerer;

void notifyObserver(BannerKind kind, const std::string& text, int level) {
    BannerObserver observer;
    {
        std::lock_guard lock(gSeamMutex);
        observer = gObserver;
    }
    if (observer) observer(kind, text, level);
}

// Replaces the dialog of the page "modal" and shows it, as one update on the UI thread, so
// that no redraw sees a half-changed page set. Without a UI there is nothing to show.
void showDialog(const std::string& text, const std::vector<std::string>& buttons, tui::Color background,
                tui::Modal::DoneFunction done) {
    if (uiApp == nullptr) return;
    uiApp->postAndWait([&] {
        if (ui_pages == nullptr) return;
        ui_pages->removePage("modal");
        auto modal = std::make_shared<tui::Modal>();
        modal->setText(text);
        modal->addButtons(buttons);
        modal->setBackgroundColor(background);
        if (done) modal->setDoneFunction(std::move(done));
        ui_modal = modal.get();
        ui_pages->addPage("modal", modal, true, true);
        ui_pages->showPage("modal");
    });
}

}  // namespace

std::string exitBannerText(const std::string& txt, long long code) {
    std::string text = txt;
    if (code != 0 && (code < 8000 || code > 8999)) text += "\nERROR: " + std::to_string(code);
    return text + "\n\nНажмите ENTER для выхода";
}

void removeWorkingFolder(const std::string& path) {
    // Without the trailing "/" the path names a link itself, not the folder it points to, so
    // a link in place of the folder is removed and nothing it points to is touched.
    std::string p = path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    if (p.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(p, ignored);
}

void ShowWaitForBanner(const std::string& txt, int level) {
    notifyObserver(BannerKind::Wait, txt, level);
    showDialog(txt, {}, bannerLevelColor(level), nullptr);
}

void ShowInfoBanner(const std::string& txt, int level) {
    if (adbClient) {
        (void)adbClient->killServer();
        waitFor(std::chrono::seconds(2));
    }
    removeWorkingFolder(tmpDirPath);
    tui::Color color = bannerLevelColor(level);
    std::string text = exitBannerText(txt, gError);
    notifyObserver(BannerKind::Exit, text, level);
    showDialog(text, {kExitButton}, color, [](int, const std::string& label) {
        // Escape's cancel (empty label) is ignored.
        if (label == kExitButton && uiApp != nullptr) uiApp->stopAndExit(0);
    });
}

int ShowQuestionBanner(const std::string& txt, const std::string& txt1, const std::string& txt2) {
    retcode.store(0);
    notifyObserver(BannerKind::Question, txt, 0);
    if (uiApp == nullptr) {
        QuestionAnswerer answerer;
        {
            std::lock_guard lock(gSeamMutex);
            answerer = gAnswerer;
        }
        return answerer ? answerer(txt, txt1, txt2) : 2;
    }
    showDialog(txt, {txt1, txt2}, tui::colors::YellowGreen, [txt1, txt2](int index, const std::string& label) {
        if (index < 0) return;  // Escape
        if (label == txt1) {
            retcode.store(1);
        } else if (label == txt2) {
            retcode.store(2);
        }
    });
    while (retcode.load() == 0) waitFor(std::chrono::milliseconds(50));
    hideModalPage();
    return retcode.load();
}

void hideModalPage() {
    if (uiApp == nullptr) return;
    uiApp->postAndWait([] {
        if (ui_pages != nullptr) ui_pages->hidePage("modal");
    });
}

void setBannerObserver(BannerObserver observer) {
    std::lock_guard lock(gSeamMutex);
    gObserver = std::move(observer);
}

void setQuestionAnswerer(QuestionAnswerer answerer) {
    std::lock_guard lock(gSeamMutex);
    gAnswerer = std::move(answerer);
}

}  // namespace vlm
