#pragma once
// End-to-end harness: starts a program in a pseudo-terminal of a fixed size, keeps a real
// terminal emulator (libvterm) fed with its output, and lets a test read the screen's text and
// colours, type keys and collect the exit status.
//
//   e2e::Options o;                       // 200x60, xterm-256color, the built vlm-perms
//   o.workingDirectory = e2e::makeTempDir("layout");
//   e2e::Terminal t(o);
//   ASSERT_TRUE(t.waitForText("Host OS", 10s));
//   t.send(e2e::keys::CtrlC);
//   EXPECT_EQ(t.waitForExit(5s), 0);
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The program under test in the build folder, and the build folder itself.
std::string binaryDir();
std::string programPath();  // <build>/vlm-perms

// A new empty folder under the system's temporary folder (removed by the caller if wanted).
std::string makeTempDir(const std::string& prefix);
// Copies the program into folder (so that what it writes beside itself lands there); returns the copy's path.
std::string copyProgramTo(const std::string& folder, const std::string& program = programPath());

namespace keys {
inline constexpr const char* Enter = "\r";
inline constexpr const char* Escape = "\x1b";
inline constexpr const char* Tab = "\t";
inline constexpr const char* CtrlC = "\x03";
inline constexpr const char* Left = "\x1b[D";
inline constexpr const char* Right = "\x1b[C";
}  // namespace keys

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct ScreenCell {
    std::string text;    // the character as UTF-8; " " for an empty cell
    int fgIndex = -1;    // palette index of the foreground, -1 when given as RGB or default
    int bgIndex = -1;
    Rgb fg;              // the colours as the emulator shows them
    Rgb bg;
    bool defaultFg = false;
    bool defaultBg = false;
};

struct Options {
    std::string program = programPath();
    std::vector<std::string> args;
    std::string workingDirectory;  // empty: the test's own
    int columns = 200;
    int rows = 60;
    std::string term = "xterm-256color";
    // Extra environment (name, value); a locale of C.UTF-8 is set unless overridden here.
    std::vector<std::pair<std::string, std::string>> environment;
};

struct Position {
    int x = 0;  // cell column
    int y = 0;  // row
};

class Terminal {
public:
    // Starts the program; throws std::runtime_error when it cannot.
    explicit Terminal(const Options& options);
    // Kills the program if it still runs.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int columns() const;
    int rows() const;

    // The screen now: one row (right blanks kept), or all rows joined by line breaks.
    std::string row(int y) const;
    std::string text() const;
    ScreenCell cell(int x, int y) const;
    // Where text first appears on the screen, if it does.
    std::optional<Position> find(const std::string& text) const;

    // Waits until the screen shows text (or pred holds); false on timeout.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout) const;
    bool waitUntil(const std::function<bool(const Terminal&)>& pred, std::chrono::milliseconds timeout) const;

    // Types bytes as the keyboard would.
    void send(const std::string& bytes);
    // Changes the terminal's size (the program gets SIGWINCH).
    void resize(int columns, int rows);

    // The exit status (128 + signal number when killed by a signal), or nothing on timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();

    // Everything the program wrote so far, raw (for failure messages).
    std::string rawOutput() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace e2e
