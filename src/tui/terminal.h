#pragma once
// The ncursesw backend: the only code that calls the terminal library. One Terminal owns the
// terminal from open to destruction and restores it on every way out.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tui/cell_buffer.h"
#include "tui/key.h"

namespace tui {

// The user's locale, with UTF-8 character handling even where it names another code set.
// Not thread-safe: the application calls it when it is created, before other threads start.
void setUpLocale();

class Terminal {
public:
    // Opens the terminal on the given streams (their descriptors must be a terminal) with the
    // terminal type `term` (empty: $TERM). Returns nullptr and sets error when it cannot be used.
    static std::unique_ptr<Terminal> open(std::FILE* in, std::FILE* out, const std::string& term, std::string& error);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int inputFd() const { return inFd_; }
    int width() const;
    int height() const;
    int colorCount() const { return colors_; }

    // Reads one pending key without waiting.
    std::optional<Key> readKey();

    // Copies the buffer to the screen: only cells that differ from the last flush are
    // written, then one doupdate.
    void flush(const CellBuffer& buffer);
    // Forgets what is on the screen, so the next flush writes every cell.
    void invalidate();

private:
    Terminal() = default;
    int pairFor(const Color& fg, const Color& bg);

    struct ScreenHandle;
    ScreenHandle* screen_ = nullptr;
    int inFd_ = -1;
    int colors_ = 0;
    int pairLimit_ = 0;
    int nextPair_ = 1;
    std::map<std::pair<int, int>, int> pairs_;
    CellBuffer shown_;
    bool valid_ = false;
    bool pairsReset_ = false;
};

}  // namespace tui
