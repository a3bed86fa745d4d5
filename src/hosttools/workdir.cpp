#include "hosttools/workdir.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosttools/exe_path.h"
#include "sequence/globals.h"

namespace vlm {
namespace {

bool writeWholeFile(const std::string& path, const unsigned char* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    std::array<unsigned char, 4096> buf;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.insert(out.end(), buf.data(), buf.data() + n);
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::string workDirPathFor(const std::string& exePath) {
    return cleanPath(dirOfPath(exePath) + "/" + kWorkDirName) + "/";
}

int CheckWritePermission() {
    const auto [exePath, resolved] = getSelfExename();
    if (!resolved) {
        gError = 8009;
        return 1;
    }
    const std::string dirPath = workDirPathFor(exePath);
    // Queried without the trailing "/": whatever answers under the name is taken as it is,
    // and a plain file of that name only fails when the test file is written into it.
    const std::string dirName = dirPath.substr(0, dirPath.size() - 1);
    struct stat st {};
    if (::stat(dirName.c_str(), &st) != 0 && ::mkdir(dirName.c_str(), 0777) != 0) {
        gError = 8010;
        return 1;
    }

    const std::string testPath = dirPath + kTestFileName;
    // remove() takes a file or an empty folder, as an old test file could be either.
    if (::stat(testPath.c_str(), &st) == 0 && std::remove(testPath.c_str()) != 0) {
        gError = 8011;
        return 1;
    }

    std::array<unsigned char, kTestFileSize> written{};
    RAND_bytes(written.data(), static_cast<int>(written.size()));
    if (!writeWholeFile(testPath, written.data(), written.size())) {
        gError = 8012;
        return 1;
    }

    std::vector<unsigned char> readBack;
    if (!readWholeFile(testPath, readBack) || readBack.size() != written.size() ||
        std::memcmp(readBack.data(), written.data(), written.size()) != 0) {
        gError = 8013;
        return 1;
    }

    tmpDirPath = dirPath;
    return 0;
}

}  // namespace vlm
