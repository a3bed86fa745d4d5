/*
 * Starts the simulator binary as a child whose standard output is a pipe, waits for its
 * "listening" line and retries on the same port until a deadline passes. stop() sends SIGTERM,
 * then SIGKILL, and reaps the child once; reaped_ is shared with exited() so a child is never
 * waited for twice. records() and commands() re-read the JSON-lines record file on each call, so
 * they see whatever the simulator has written so far. The free helpers find and kill processes by
 * their program file under /proc, wrap a program in a shell that saves the terminal settings
 * afterwards, and judge from those settings and the raw output whether the terminal was left
 * usable.
 */
#include "car_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The trailing slash lets names and includes be appended directly.
const std::string kScenarios = std::string(VLM_SOURCE_DIR) + "/sim/scenarios/";

// One line from fd within the deadline; false when the writer ended or time ran out.
bool readLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline) {
    // Reads one byte at a time so that nothing after the newline is taken from the pipe.
    line.clear();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Bytes gathered before time ran out stay in line; the constructor puts them in its error
        // message.
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or error loops back to check the deadline again.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        // 0 means every writer has closed the pipe, for example when the child exited or its exec
        // failed.
        if (n <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
}

}  // namespace

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

json shippedScenario(const std::string& name) {
    std::ifstream in(kScenarios + name);
    json s = json::parse(in);
    // The include is taken as relative to the scenarios folder: "lib/a.json" becomes kScenarios +
    // "lib/a.json".
    if (s.contains("include")) s["include"] = kScenarios + s["include"].get<std::string>();
    return s;
}

std::string writeScenario(const std::string& folder, const std::string& name, const json& scenario) {
    const std::string path = folder + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(path) << scenario.dump(2);
    return path;
}

CarProcess::CarProcess(const std::string& scenarioFile, const std::string& recordFile, int port,
                       std::chrono::milliseconds timeout)
    : recordFile_(recordFile) {
    const std::string program = binaryDir() + "/hu-sim";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string lastLine;
    while (std::chrono::steady_clock::now() < deadline) {
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the executed program; fd 1 made by dup2 does not
        // carry the flag, so the child still writes there.
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::dup2(out[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            // Standard error goes to /dev/null; when open fails, the child keeps the inherited
            // one.
            if (null >= 0) ::dup2(null, 2);
            const std::string portText = std::to_string(port);
            ::execl(program.c_str(), program.c_str(), "--port", portText.c_str(), "--record", recordFile.c_str(),
                    scenarioFile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // A start succeeds only when the first line begins with "hu-sim listening"; any other
        // first line counts as a failure.
        const bool listening = readLine(out[0], lastLine, deadline) && lastLine.rfind("hu-sim listening", 0) == 0;
        ::close(out[0]);
        // pid_ is set before stop() so that a failed child is killed and reaped; reaped_ is reset
        // so the new child is tracked.
        pid_ = pid;
        reaped_ = false;
        if (listening) return;
        stop();
        // Another run (of another build folder) may hold the port for a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Reached only after the deadline; lastLine holds the first line of the last attempt.
    throw std::runtime_error("hu-sim did not start on port " + std::to_string(port) + ": " + lastLine);
}

CarProcess::~CarProcess() { stop(); }

// Checks waitpid without blocking every 20 ms until wait runs out, so a wait of 0 makes a single
// check. The answer is cached because a reaped pid cannot be waited for again.
bool CarProcess::exited(std::chrono::milliseconds wait) {
    if (reaped_) return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CarProcess::stop() {
    // pid_ is -1 only before any fork.
    if (pid_ < 0 || reaped_) return;
    ::kill(pid_, SIGTERM);
    // The child gets 5 s to end on SIGTERM; exited() reaps it if it does.
    if (!exited(std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }
}

std::vector<json> CarProcess::records() const {
    std::vector<json> out;
    // Re-read on each call: a missing file gives an empty vector, empty lines are skipped, and a
    // line that is not complete JSON throws from json::parse.
    std::ifstream in(recordFile_);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) out.push_back(json::parse(line));
    }
    return out;
}

std::vector<std::string> CarProcess::commands() const {
    std::vector<std::string> out;
    for (const auto& r : records()) {
        const std::string serial = r.value("serial", "");
        // The serial's last character stands for the unit: a serial ending in "f" gives "f", and a
        // missing serial gives "?".
        const std::string who = serial.empty() ? "?" : std::string(1, serial.back());
        const std::string service = r.value("service", "");
        if (service == "shell") {
            std::string line = who + ":";
            // Each argv word is added after a space: argv ["getprop","x"] gives "f: getprop x".
            for (const auto& word : r["argv"]) line += " " + word.get<std::string>();
            out.push_back(line);
        } else if (service == "sync:SEND") {
            // The mode is printed in decimal: 0644 gives "420".
            out.push_back(who + ": push " + r["push"]["path"].get<std::string>() + " " +
                          std::to_string(r["push"]["mode"].get<std::uint32_t>()) + " " +
                          r["push"]["sha256"].get<std::string>());
        }
    }
    return out;
}

std::vector<pid_t> processesStartedFrom(const std::string& folder) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        // Only entries of /proc whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        // A program file removed since it started still counts ("... (deleted)").
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        // The prefix ends with a slash so that folder "x" does not match a sibling "x2".
        if (!linkError && exe.string().rfind(folder + "/", 0) == 0) out.push_back(std::stoi(name));
    }
    return out;
}

void endProcessesStartedFrom(const std::string& folder) {
    // SIGKILL straight away, with no wait.
    for (const pid_t pid : processesStartedFrom(folder)) ::kill(pid, SIGKILL);
}

void recordTerminalStateAfterExit(Options& options, const std::string& sttyFile) {
    const std::string program = options.program;
    // options is changed in place: the original program becomes $0 of sh -c and the file path
    // becomes $1.
    options.program = "/bin/sh";
    // The shell runs the program, keeps its status in rc, writes stty -a of its own standard input
    // (the same terminal) to the file, and exits with rc so the caller still sees the program's
    // status.
    options.args = {"-c", "\"$0\"; rc=$?; stty -a > \"$1\"; exit $rc", program, sttyFile};
}

std::string terminalLeftBroken(const std::string& sttyFile, const std::string& rawOutput) {
    const std::string stty = readFile(sttyFile);
    // An empty file means the shell never wrote the settings.
    if (stty.empty()) return "no terminal settings were recorded after the program";
    std::string wrong;
    // A program that left raw mode behind leaves these off ("-icanon" and so on).
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"}) {
        // A flag counts as on only as a whole word, so "-echo" or "echoe" do not satisfy "echo".
        if (!std::regex_search(stty, std::regex(std::string("(^|[ \\n])") + flag + "($|[ \\n])"))) {
            wrong += std::string("\"") + flag + "\" is off; ";
        }
    }
    // The last hide (ESC[?25l) is compared with the last show (ESC[?25h): a hide at 60 after a
    // show at 50 is reported, and a show at 50 after a hide at 10 is not.
    const std::size_t hidden = rawOutput.rfind("\x1b[?25l");
    const std::size_t shown = rawOutput.rfind("\x1b[?25h");
    if (hidden != std::string::npos && (shown == std::string::npos || shown < hidden)) wrong += "the cursor stays hidden; ";
    // The same rule applies to entering (1049h) and leaving (1049l) the alternate screen.
    const std::size_t entered = rawOutput.rfind("\x1b[?1049h");
    const std::size_t left = rawOutput.rfind("\x1b[?1049l");
    if (entered != std::string::npos && (left == std::string::npos || left < entered))
        wrong += "the alternate screen was not left; ";
    // Each problem ends in "; "; an empty string means every check passed.
    return wrong;
}

}  // namespace e2e
