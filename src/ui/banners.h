#pragma once
// The three modal banners, shown one at a time in the page "modal" over the layout.
#include <functional>
#include <string>

namespace vlm {

// A text without buttons; stays until replaced or hidden. Returns at once.
void ShowWaitForBanner(const std::string& txt, int level);

// The fatal or final banner: stops the private adb server (when adbClient is set, then
// waits 2 s), removes the working folder, appends the error code by the display rule and
// "\n\nНажмите ENTER для выхода", and shows the single button "Выход", which ends the program
// with status 0.
void ShowInfoBanner(const std::string& txt, int level);

// A text with two buttons; waits until one is pressed and returns 1 for txt1, 2 for txt2.
int ShowQuestionBanner(const std::string& txt, const std::string& txt1, const std::string& txt2);

// Takes the page "modal" off the screen (the dialog stays in the page set).
void hideModalPage();

// The exit banner's text: txt, "\nERROR: <code>" unless the code is 0 or in 8000..8999,
// then "\n\nНажмите ENTER для выхода".
std::string exitBannerText(const std::string& txt, long long code);

// Removes the working folder tree at path; a trailing "/" is ignored so that a symbolic link
// in its place is removed itself, never followed. An empty path removes nothing.
void removeWorkingFolder(const std::string& path);

// Without a UI (uiApp not set) the banners show nothing: the exit banner still stops the
// server and removes the folder, and the question banner asks the answerer (unset: 2).
// The observer sees every banner: the exit banner with its final text.
enum class BannerKind { Wait, Exit, Question };
using BannerObserver = std::function<void(BannerKind kind, const std::string& text, int level)>;
using QuestionAnswerer = std::function<int(const std::string& txt, const std::string& txt1, const std::string& txt2)>;
void setBannerObserver(BannerObserver observer);
void setQuestionAnswerer(QuestionAnswerer answerer);

}  // namespace vlm
