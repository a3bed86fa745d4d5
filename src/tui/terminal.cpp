/*
 * Wraps ncursesw for one terminal session. open checks the streams, locale and terminal type, then
 * creates and configures a curses screen; the destructor restores the cursor and ends it. readKey
 * maps wget_wch results to Key codes without blocking. flush compares the caller's CellBuffer with
 * shown_, a copy of what was last written, and writes only changed cells. Each cell's fg/bg pair
 * is turned into a curses colour pair through pairFor's cache; when that cache runs out of pair
 * numbers it starts over, and flush repeats the whole screen so no cell keeps a reassigned number.
 */
#include "tui/terminal.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <mutex>
#include <unistd.h>

#ifndef NCURSES_WIDECHAR
// Requests the wide-character curses API (cchar_t, wget_wch, setcchar) used below, so it must come
// before the include.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include "tui/text.h"

namespace tui {

// Keeps the SCREEN type out of the header, so only this file depends on curses.
struct Terminal::ScreenHandle {
    SCREEN* screen;
};

namespace {

// True when the current LC_CTYPE code set is reported as UTF-8 under either spelling; a plain C
// locale reports another name and gives false.
bool utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

void setUpLocale() {
    static std::once_flag once;
    // call_once makes repeated calls harmless, and the fallback changes only LC_CTYPE, so the
    // other categories keep the user's locale.
    std::call_once(once, [] {
        std::setlocale(LC_ALL, "");
        if (!utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    });
}

std::unique_ptr<Terminal> Terminal::open(std::FILE* in, std::FILE* out, const std::string& term, std::string& error) {
    // Both streams are checked because curses reads keys from in and writes to out.
    if (in == nullptr || out == nullptr || !isatty(fileno(in)) || !isatty(fileno(out))) {
        error = "the standard input and output must be a terminal";
        return nullptr;
    }
    setUpLocale();
    std::string type = term;
    if (type.empty()) {
        const char* env = std::getenv("TERM");
        type = env != nullptr ? env : "";
    }
    if (type.empty()) {
        error = "the terminal type is not set (TERM)";
        return nullptr;
    }
    // Check the type first: newterm gives no reason when it fails.
    int status = 0;
    // With a status pointer, setupterm reports failure instead of exiting; status 0 is reported as
    // an unknown type and any other failure as unusable.
    if (setupterm(type.c_str(), fileno(out), &status) != OK) {
        error = status == 0 ? "unknown terminal type '" + type + "'" : "terminal type '" + type + "' cannot be used";
        return nullptr;
    }
    // Frees the terminal data that setupterm loaded, since newterm loads its own for the screen.
    del_curterm(cur_term);
    SCREEN* screen = newterm(type.c_str(), out, in);
    if (screen == nullptr) {
        error = "cannot open the terminal '" + type + "'";
        return nullptr;
    }
    std::unique_ptr<Terminal> t(new Terminal());
    // screen_ is set only once newterm has succeeded; the destructor relies on it being null
    // otherwise to skip teardown.
    t->screen_ = new ScreenHandle{screen};
    t->inFd_ = fileno(in);
    // Makes the new screen current, so stdscr and the setup calls that follow refer to it.
    set_term(screen);
    raw();  // Ctrl+C arrives as a key
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // nodelay makes wget_wch return ERR at once when no key is waiting, which readKey turns into
    // nullopt.
    nodelay(stdscr, TRUE);
    // Together with curs_set(0), keeps the cursor hidden and unplaced; the destructor shows it
    // again.
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    curs_set(0);
    // A lone Escape is reported after 25 ms rather than being held as the possible start of a key
    // sequence.
    set_escdelay(25);
    if (has_colors()) {
        start_color();
        // Without colours, colors_ stays 0 and pairFor returns pair 0 for every cell.
        t->colors_ = COLORS;
        t->pairLimit_ = COLOR_PAIRS;
    }
    return t;
}

Terminal::~Terminal() {
    if (screen_ == nullptr) return;
    // endwin restores the terminal modes set in open before delscreen frees the screen.
    curs_set(1);
    endwin();
    delscreen(screen_->screen);
    delete screen_;
}

int Terminal::width() const { return COLS; }
int Terminal::height() const { return LINES; }

std::optional<Key> Terminal::readKey() {
    wint_t ch = 0;
    // wget_wch returns KEY_CODE_YES for function keys (ch is then a KEY_ code), OK for a character
    // and ERR when nothing is pending.
    int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) return std::nullopt;
    Key key;
    if (kind == KEY_CODE_YES) {
        switch (ch) {
            case KEY_RESIZE: key.code = KeyCode::Resize; break;
            case KEY_ENTER: key.code = KeyCode::Enter; break;
            case KEY_BTAB: key.code = KeyCode::BackTab; break;
            case KEY_LEFT: key.code = KeyCode::Left; break;
            case KEY_RIGHT: key.code = KeyCode::Right; break;
            case KEY_UP: key.code = KeyCode::Up; break;
            case KEY_DOWN: key.code = KeyCode::Down; break;
            default: key.code = KeyCode::Other; break;
        }
        return key;
    }
    switch (ch) {
        // Code 3 is Ctrl+C, which arrives as a byte because raw() turns off the signal; code 27 is
        // a lone Escape after the escape delay.
        case 3: key.code = KeyCode::CtrlC; break;
        case '\r': case '\n': key.code = KeyCode::Enter; break;
        case '\t': key.code = KeyCode::Tab; break;
        case 27: key.code = KeyCode::Escape; break;
        default:
            // Other codes below 0x20 become Other and the rest become Rune; the code point is
            // stored in both cases.
            key.code = ch < 0x20 ? KeyCode::Other : KeyCode::Rune;
            key.rune = static_cast<char32_t>(ch);
            break;
    }
    return key;
}

// Returns the curses pair for a colour combination and creates it on first use: the first new (fg,
// bg) gets pair 1, the next pair 2. Pair 0 is never handed out from the cache.
int Terminal::pairFor(const Color& fg, const Color& bg) {
    if (colors_ <= 0) return 0;
    int f = terminalColorNumber(fg, colors_);
    int b = terminalColorNumber(bg, colors_);
    // try_emplace inserts a placeholder 0 only for a new pair, and added tells the two cases
    // apart.
    auto [it, added] = pairs_.try_emplace({f, b}, 0);
    if (!added) return it->second;
    // Pair numbers run from 1 to pairLimit_-1. When none is left, clearing the cache means cells
    // already drawn may now carry reused numbers, which pairsReset_ reports to flush.
    if (nextPair_ >= pairLimit_) {
        // Out of pairs: start over; the whole screen is rewritten with the new numbers.
        pairs_.clear();
        nextPair_ = 1;
        pairsReset_ = true;
        it = pairs_.try_emplace({f, b}, 0).first;
    }
    it->second = nextPair_++;
    init_extended_pair(it->second, f, b);
    return it->second;
}

void Terminal::invalidate() { valid_ = false; }

void Terminal::flush(const CellBuffer& buffer) {
    // After a size change shown_ no longer matches the screen, so every cell is written.
    if (shown_.width() != buffer.width() || shown_.height() != buffer.height()) {
        shown_.resize(buffer.width(), buffer.height());
        valid_ = false;
    }
    // Only the overlap of the buffer and the current screen is written.
    int width = std::min(buffer.width(), COLS);
    int height = std::min(buffer.height(), LINES);
    // Chosen once per flush: the replacement character when the locale draws it one cell wide,
    // otherwise '?'.
    wchar_t replacement = wcwidth(static_cast<wchar_t>(kReplacement)) == 1 ? static_cast<wchar_t>(kReplacement) : L'?';
    // A second pass rewrites everything when the pair cache had to start over midway.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each pass stops at the first cache reset, and the second pass runs with valid_ false, so
        // every cell is rewritten with the fresh pair numbers.
        pairsReset_ = false;
        bool full = !valid_;
        for (int y = 0; y < height && !pairsReset_; ++y) {
            for (int x = 0; x < width && !pairsReset_; ++x) {
                const Cell& c = buffer.at(x, y);
                // In an incremental pass, cells equal to shown_ are skipped; this is what limits
                // output to changes.
                if (!full && c == shown_.at(x, y)) continue;
                wchar_t text[2] = {static_cast<wchar_t>(c.ch), 0};
                // One cell per code point: what the terminal would draw wider or narrower is
                // shown as the replacement character.
                if (wcwidth(text[0]) != 1) text[0] = replacement;
                int pair = pairFor(c.fg, c.bg);
                cchar_t cc;
                // The pair goes through the opts pointer, which also carries extended pair numbers
                // too large for the short pair argument.
                setcchar(&cc, text, A_NORMAL, 0, &pair);
                mvwadd_wch(stdscr, y, x, &cc);  // the lower-right cell reports an error but is written
                // shown_ records the cell as given rather than the replacement written, so the
                // comparison matches the next buffer.
                shown_.set(x, y, c.ch, c.fg, c.bg);
            }
        }
        if (!pairsReset_) break;
        valid_ = false;
    }
    // Set after the passes so that the next flush is incremental; wnoutrefresh then doupdate sends
    // all changes in one output.
    valid_ = true;
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace tui
