#include "hosttools/exe_path.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

namespace vlm {
namespace {

std::string gStartReport;
std::optional<std::string> gStartDir;

}  // namespace

void captureStartInfo(const char* argv0) {
    gStartReport = argv0 != nullptr ? argv0 : "";
    gStartDir.reset();
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) {
            gStartDir = std::string(buf.data());
            return;
        }
        if (errno != ERANGE || buf.size() > (1u << 20)) return;
        buf.resize(buf.size() * 2);
    }
}

void setStartInfo(std::string startReport, std::optional<std::string> startDir) {
    gStartReport = std::move(startReport);
    gStartDir = std::move(startDir);
}

std::pair<std::string, bool> getSelfExename() {
    const std::string& report = gStartReport;
    if (report.empty()) return {"", false};
    if (report.front() == '/') return {report, true};
    if (!gStartDir) return {"", false};
    std::string rest = report;
    if (rest.size() > 2 && rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
    return {*gStartDir + "/" + rest, true};
}

std::string cleanPath(const std::string& path) {
    if (path.empty()) return ".";
    const bool rooted = path.front() == '/';
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);  // a relative path may climb above its start
            }
            continue;  // "/.." is "/"
        }
        parts.push_back(std::move(part));
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += '/';
        out += parts[k];
    }
    return out.empty() ? "." : out;
}

std::string dirOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return cleanPath(path.substr(0, slash + 1));
}

}  // namespace vlm
