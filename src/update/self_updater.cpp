/*
 * Downloads the installer for this host, checks it against the published digest and writes it over
 * the running program. SelfUpdater first sends a HEAD request to get the size used as the progress
 * full scale. It then downloads with a GET whose onResponse starts DownloadStatusUpdater on a
 * second thread; that thread polls the download file's size into the ongoing event until done is
 * signalled. SelfUpdater joins the thread before posting progress itself. Each failing step sets
 * its own gError, from 1001 to 1012, and returns 1; a return of 0 means the program file was
 * replaced.
 */
#include "update/self_updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <thread>

#include "hosttools/exe_path.h"
#include "sequence/clock.h"
#include "sequence/globals.h"
#include "ui/banners.h"
#include "ui/status.h"
#include "update/file_md5.h"
#include "update/http_request.h"
#include "update/program_file.h"

namespace vlm {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Prints the message with a local timestamp and ends the process through _Exit, which runs no
// destructors or exit handlers.
[[noreturn]] void fatalLog(const std::string& message) {
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s %s\n", stamp, message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

bool readFileToText(const std::string& path, std::string& out) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Returns true at the end of the file; out is appended to, never cleared.
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void DownloadStatusUpdater(StopChannel& done, const std::string& path) {
    std::uint64_t posted = 0;
    for (;;) {
        // The stop signal is checked only before each poll, so the thread notices it at its next
        // round.
        if (done.tryReceive()) return;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fatalLog("open " + path + ": " + std::strerror(errno));
        struct stat st {};
        const bool statted = ::fstat(fd, &st) == 0;
        // errno is saved before close, which could overwrite it.
        const int statErrno = errno;
        ::close(fd);
        if (!statted) fatalLog("stat " + path + ": " + std::strerror(statErrno));
        std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        // A size is posted only when it has changed, and an empty file counts as 1 byte.
        if (size == 0) size = 1;
        if (size != posted) {
            progessEventData(size);
            posted = size;
        }
        waitFor(std::chrono::milliseconds(300));
    }
}

int SelfUpdater(const std::string& remoteMD5, const UpdateEndpoint& endpoint) {
    const auto [installerURL, urlCode] = getInstallerURL(endpoint);
    if (urlCode != 0) {
        gError = 1001;
        return 1;
    }

    HttpRequest head;
    head.url = installerURL;
    head.headOnly = true;
    head.caFile = endpoint.caFile;
    const HttpResult headResult = performHttpRequest(head);
    if (headResult.outcome == HttpOutcome::RequestFailed) {
        gError = 1002;
        return 1;
    }
    if (headResult.status != 200) {
        gError = 1003;
        return 1;
    }
    // A missing or malformed Content-Length gives a full scale of 0, which the events panel
    // replaces by 1 when drawing.
    const std::uint64_t total = parseContentLength(headResult.contentLength);
    {
        // Written directly under the lock, without a redraw. The event's name is not touched here.
        std::lock_guard lock(statusMutex());
        OngoingEvent.infoProgressTFull = total;
        OngoingEvent.infoProgress = 0;
        OngoingEvent.infoScaleType = InfoScaleType_megabytes;
    }

    const std::string downloadPath = tmpDirPath + kDownloadFileName;
    std::remove(downloadPath.c_str());
    FileDescriptor download(::open(downloadPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (download.get() < 0) {
        gError = 1004;
        return 1;
    }

    StopChannel done;
    std::thread progress;
    HttpRequest get;
    get.url = installerURL;
    get.caFile = endpoint.caFile;
    // A final answer other than 200 refuses the body, giving Refused and gError 1006. The progress
    // thread is started only when a 200 arrives, just before the body is read.
    get.onResponse = [&](long status, const std::string&) {
        if (status != 200) return false;
        try {
            progress = std::thread(DownloadStatusUpdater, std::ref(done), downloadPath);
        } catch (const std::system_error&) {
            return false;  // no exception may cross the web client's C frames
        }
        return true;
    };
    // A failed write refuses the piece, and the transfer ends as BodyFailed.
    get.onBody = [&](const char* data, std::size_t size) { return writeAll(download.get(), data, size); };
    const HttpResult getResult = performHttpRequest(get);
    // Once the task has taken the stop signal it writes no more progress; only then may this
    // task write it.
    if (progress.joinable()) {
        done.send();
        progress.join();
    }
    switch (getResult.outcome) {
        case HttpOutcome::RequestFailed:
            gError = 1005;
            return 1;
        case HttpOutcome::Refused:
            gError = 1006;
            return 1;
        case HttpOutcome::BodyFailed:
            gError = 1007;
            return 1;
        case HttpOutcome::Done:
            break;
    }
    download.close();
    // Posts the full scale as the last progress value; it is 0 when the size was unknown.
    progessEventData(total);

    std::string downloadedMD5;
    switch (md5OfFile(downloadPath, downloadedMD5)) {
        case FileDigestStatus::OpenFailed:
            gError = 1008;
            return 1;
        case FileDigestStatus::ReadFailed:
            gError = 1009;
            return 1;
        case FileDigestStatus::Ok:
            break;
    }
    // The comparison is exact text: the published digest must be lower-case hex, as digestText
    // writes it, since trimming does not change case.
    if (downloadedMD5 != remoteMD5) {
        gError = 1010;
        return 1;
    }

    waitFor(std::chrono::seconds(1));
    finishEventData("OK", InfoNormal);
    waitFor(std::chrono::seconds(1));
    addEventData("Обновление корректирующего скрипта", 0, 100, InfoScaleType_percent);

    // Resolved from values taken at start; it already succeeded in the start-up checks.
    const std::string exePath = getSelfExename().first;
    const std::optional<mode_t> programMode = permissionBits(exePath);
    // On Windows the running file is first renamed to ".bak", and putBackup moves it back if the
    // replacement fails. On other hosts no backup is made.
    const bool windows = HostOS == "Windows x64";
    const std::string backupPath = exePath + ".bak";
    bool movedToBackup = false;
    if (windows) movedToBackup = std::rename(exePath.c_str(), backupPath.c_str()) == 0;
    auto putBackup = [&] {
        if (movedToBackup) std::rename(backupPath.c_str(), exePath.c_str());
    };

    std::string newProgram;
    // The whole new program is read into memory, because replaceFileAtomically takes the contents
    // as text.
    if (!readFileToText(downloadPath, newProgram)) {
        putBackup();
        finishEventData("СБОЙ", InfoCritical);
        gError = 1011;
        return 1;
    }
    // The old program file's mode is carried over; if it could not be read, the new file gets 0644
    // less the file-creation mask.
    if (!replaceFileAtomically(exePath, newProgram, programMode)) {
        putBackup();
        finishEventData("СБОЙ", InfoCritical);
        gError = 1012;
        return 1;
    }

    finishEventData("УСПЕШНО", InfoNormal);
    ShowInfoBanner("Скрипт обновлен - перезапустите !", InfoNormal);
    return 0;
}

}  // namespace vlm
