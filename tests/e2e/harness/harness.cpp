/*
 * Runs a program in a pseudo-terminal and mirrors its output into a libvterm screen that tests can
 * read. The constructor forks the child with forkpty, builds the emulator and then starts a reader
 * thread. Under the mutex, that thread appends each chunk of bytes to raw, feeds it to libvterm,
 * and then notifies the condition variable. The screen readers take the same mutex, and waitUntil
 * re-checks its predicate on each notification or every 20 ms. waitForExit reaps and caches the
 * exit status; the destructor kills an unreaped child before stopping the reader and freeing the
 * emulator.
 */
#include "harness.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vterm.h>

namespace e2e {
namespace fs = std::filesystem;

std::string binaryDir() { return VLM_BINARY_DIR; }
std::string programPath() { return binaryDir() + "/vlm-perms"; }

std::string makeTempDir(const std::string& prefix) {
    // mkdtemp rewrites the trailing six X's in place, so it needs the string's own writable
    // buffer; prefix "screen" gives <tmp>/vlm-e2e-screen-XXXXXX.
    std::string pattern = (fs::temp_directory_path() / ("vlm-e2e-" + prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    return pattern;
}

std::string copyProgramTo(const std::string& folder, const std::string& program) {
    fs::path target = fs::path(folder) / fs::path(program).filename();
    // overwrite_existing lets a second copy into the same folder replace the first instead of
    // throwing.
    fs::copy_file(program, target, fs::copy_options::overwrite_existing);
    // Adds the owner's read, write and execute bits so that execv in Terminal can run the copy.
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
    return target.string();
}

namespace {

// Encodes one code point as UTF-8 by its range; U+041F is below 0x800, so it becomes
// 0xC0|(0x41F>>6)=0xD0 and 0x80|(0x41F&0x3F)=0x9F.
std::string utf8(std::uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

}  // namespace

struct Terminal::Impl {
    int master = -1;
    pid_t pid = -1;
    // Set once waitForExit reaps the child; the destructor uses it to decide whether a kill is
    // still needed.
    std::optional<int> status;
    int cols = 0, rowsCount = 0;

    mutable std::mutex mutex;  // guards vt, raw
    mutable std::condition_variable changed;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::string raw;
    std::atomic<bool> stop{false};
    std::thread reader;

    // libvterm calls this from inside vterm_input_write, so it runs on the reader thread while the
    // mutex is held.
    static void output(const char* s, size_t len, void* user) {
        // The emulator's answers to queries go back to the program.
        auto* self = static_cast<Impl*>(user);
        [[maybe_unused]] ssize_t n = write(self->master, s, len);
    }

    void readLoop() {
        char buf[8192];
        while (!stop.load()) {
            pollfd p{master, POLLIN, 0};
            // The 50 ms timeout bounds how long the loop takes to notice stop when the program is
            // silent.
            int r = poll(&p, 1, 50);
            if (r <= 0) continue;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                break;  // EIO: the program and its children closed the terminal
            }
            {
                std::lock_guard lock(mutex);
                raw.append(buf, static_cast<std::size_t>(n));
                vterm_input_write(vt, buf, static_cast<std::size_t>(n));
            }
            changed.notify_all();
        }
        // Wakes waiters once more after the loop ends, so they re-check at once instead of waiting
        // out a timed wait.
        changed.notify_all();
    }

    // Cells of one row as UTF-8, one string per cell; caller holds the lock.
    std::vector<std::string> rowCells(int y) const {
        std::vector<std::string> cells;
        for (int x = 0; x < cols; ++x) {
            VTermScreenCell c;
            vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
            // Skipping these means the vector can hold fewer entries than cols when the row has
            // wide characters.
            if (c.width == 0) continue;  // the right half of a wide character
            std::string s;
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) s += utf8(c.chars[i]);
            // An empty cell becomes one space, so trailing blanks stay and each entry is at least
            // one character.
            cells.push_back(s.empty() ? std::string(" ") : s);
        }
        return cells;
    }
};

Terminal::Terminal(const Options& options) : impl_(std::make_unique<Impl>()) {
    impl_->cols = options.columns;
    impl_->rowsCount = options.rows;
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(options.columns);
    ws.ws_row = static_cast<unsigned short>(options.rows);

    std::vector<std::string> argvStrings{options.program};
    argvStrings.insert(argvStrings.end(), options.args.begin(), options.args.end());

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) throw std::runtime_error("forkpty failed: " + std::string(std::strerror(errno)));
    // In the child, exit code 126 means chdir failed and 127 means execv failed; waitForExit
    // reports these.
    if (pid == 0) {
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        setenv("TERM", options.term.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        // Removed so that the winsize given to forkpty is the only size the program is told.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        // Applied after the defaults, so entries here can replace TERM and the locale.
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (auto& s : argvStrings) argv.push_back(s.data());
        argv.push_back(nullptr);
        // execv does not search PATH, so options.program must be a path to the file.
        execv(argv[0], argv.data());
        _exit(127);
    }
    impl_->master = master;
    impl_->pid = pid;
    // libvterm takes rows before columns. Output the child writes before this point waits in the
    // pty until the reader starts.
    impl_->vt = vterm_new(options.rows, options.columns);
    vterm_set_utf8(impl_->vt, 1);
    vterm_output_set_callback(impl_->vt, &Impl::output, impl_.get());
    impl_->screen = vterm_obtain_screen(impl_->vt);
    vterm_screen_enable_altscreen(impl_->screen, 1);
    vterm_screen_reset(impl_->screen, 1);
    // Started last because readLoop uses vt and master, which must be set before it runs.
    impl_->reader = std::thread([this] { impl_->readLoop(); });
}

Terminal::~Terminal() {
    if (!impl_->status) {
        kill(impl_->pid, SIGKILL);
        int st = 0;
        waitpid(impl_->pid, &st, 0);
    }
    impl_->stop = true;
    // Joined before close and vterm_free, so the reader never polls a closed descriptor or writes
    // into a freed emulator.
    impl_->reader.join();
    close(impl_->master);
    vterm_free(impl_->vt);
}

int Terminal::columns() const { return impl_->cols; }
int Terminal::rows() const { return impl_->rowsCount; }

std::string Terminal::row(int y) const {
    std::lock_guard lock(impl_->mutex);
    std::string out;
    for (const auto& c : impl_->rowCells(y)) out += c;
    return out;
}

std::string Terminal::text() const {
    std::string out;
    // Each row takes the lock on its own, so the rows may come from different moments of the
    // screen.
    for (int y = 0; y < impl_->rowsCount; ++y) {
        if (y > 0) out += '\n';
        out += row(y);
    }
    return out;
}

ScreenCell Terminal::cell(int x, int y) const {
    std::lock_guard lock(impl_->mutex);
    VTermScreenCell c;
    vterm_screen_get_cell(impl_->screen, VTermPos{y, x}, &c);
    ScreenCell out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) out.text += utf8(c.chars[i]);
    if (out.text.empty()) out.text = " ";
    out.defaultFg = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
    out.defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    // Palette indices are read before the conversion below, which overwrites fg and bg with RGB
    // values.
    if (VTERM_COLOR_IS_INDEXED(&c.fg)) out.fgIndex = c.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&c.bg)) out.bgIndex = c.bg.indexed.idx;
    vterm_screen_convert_color_to_rgb(impl_->screen, &c.fg);
    vterm_screen_convert_color_to_rgb(impl_->screen, &c.bg);
    out.fg = Rgb{c.fg.rgb.red, c.fg.rgb.green, c.fg.rgb.blue};
    out.bg = Rgb{c.bg.rgb.red, c.bg.rgb.green, c.bg.rgb.blue};
    return out;
}

std::optional<Position> Terminal::find(const std::string& text) const {
    std::lock_guard lock(impl_->mutex);
    for (int y = 0; y < impl_->rowsCount; ++y) {
        auto cells = impl_->rowCells(y);
        std::string joined;
        std::vector<std::size_t> starts;
        for (const auto& c : cells) {
            starts.push_back(joined.size());
            joined += c;
        }
        // Only the first match in a row is tried, and it counts only if it begins at a cell start.
        // For cells "a","Б","c" the starts are 0,1,3, so "c" found at byte 3 gives x=2.
        std::size_t at = joined.find(text);
        if (at == std::string::npos) continue;
        for (std::size_t i = 0; i < starts.size(); ++i)
            if (starts[i] == at) return Position{static_cast<int>(i), y};
    }
    return std::nullopt;
}

bool Terminal::waitUntil(const std::function<bool(const Terminal&)>& pred, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The predicate runs without the lock because find and row take the non-recursive mutex
        // themselves.
        if (pred(*this)) return true;
        std::unique_lock lock(impl_->mutex);
        // The wait is capped at 20 ms so that predicates on things the reader never signals, such
        // as exit, are still re-checked.
        if (impl_->changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            // A last check after the deadline, so a change that arrived during the final wait
            // still counts.
            return pred(*this);
        }
    }
}

bool Terminal::waitForText(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitUntil([&](const Terminal& t) { return t.find(text).has_value(); }, timeout);
}

void Terminal::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may accept only part of the bytes, so the loop resumes from done until every byte
        // is sent.
        ssize_t n = write(impl_->master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot type into the terminal: " + std::string(std::strerror(errno)));
        done += static_cast<std::size_t>(n);
    }
}

void Terminal::resize(int columns, int rows) {
    {
        std::lock_guard lock(impl_->mutex);
        // The emulator is resized before the ioctl, so the redraw after SIGWINCH is parsed at the
        // new size.
        vterm_set_size(impl_->vt, rows, columns);
        impl_->cols = columns;
        impl_->rowsCount = rows;
    }
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(impl_->master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the program
}

std::optional<int> Terminal::waitForExit(std::chrono::milliseconds timeout) {
    if (impl_->status) return impl_->status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int st = 0;
        pid_t r = waitpid(impl_->pid, &st, WNOHANG);
        if (r == impl_->pid) {
            // A child killed by SIGKILL (signal 9) is reported as 128+9=137.
            impl_->status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return impl_->status;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// With a zero timeout, waitForExit makes one WNOHANG check and returns without sleeping.
bool Terminal::running() { return !waitForExit(std::chrono::milliseconds(0)).has_value(); }

std::string Terminal::rawOutput() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->raw;
}

}  // namespace e2e
