/*
 * Replaces a file by writing the new contents to a uniquely named temporary file in the same
 * folder, flushing it, then renaming it over the target, so the target is only ever the old file
 * or the new one. permissionBits supplies a mode to carry over.
 */
#include "update/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "hosttools/exe_path.h"

namespace vlm {
namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file beside the program, created with 0644 less the file-creation mask.
int createTempBeside(const std::string& folder, std::string& tempPath) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The name combines the process id and a random number. O_EXCL makes creation fail if the
        // name exists, which is retried up to 16 times; any other error returns at once.
        tempPath = folder + "/.vlm-perms-update-" + std::to_string(::getpid()) + "-" + std::to_string(random());
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::optional<mode_t> permissionBits(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return st.st_mode & 07777;
}

bool replaceFileAtomically(const std::string& path, const std::string& data, std::optional<mode_t> mode) {
    const std::string folder = dirOfPath(path);
    std::string tempPath;
    const int fd = createTempBeside(folder, tempPath);
    if (fd < 0) return false;

    // fchmod sets the mode exactly, without the file-creation mask that applied to the 0644 at
    // creation.
    bool ok = !mode || ::fchmod(fd, *mode) == 0;
    ok = ok && writeAll(fd, data.data(), data.size());
    ok = ok && ::fsync(fd) == 0;
    // close runs even after an earlier failure so the descriptor is not leaked, and a failing
    // close fails the replacement too.
    ok = (::close(fd) == 0) && ok;
    // The rename stays inside one folder, and so on one file system, so it replaces path in a
    // single step.
    ok = ok && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // Makes the rename itself durable; the program file is already whole either way.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace vlm
