/*
 * Computes the MD5 of a file by passing it through a fixed 128 KiB buffer into an OpenSSL digest
 * context, then writes the digest bytes as lower-case hex with digestText. Failing to open the
 * file is reported apart from failing to read or digest it, and text is written only on success.
 */
#include "update/file_md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace vlm {

std::string digestText(const unsigned char* digest, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte gives two characters, high half first: 0x3a becomes "3a".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

FileDigestStatus md5OfFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileDigestStatus::OpenFailed;
    // closer closes the descriptor on every return path below, including the digest failures.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return FileDigestStatus::ReadFailed;

    // The program file carries tens of megabytes: it goes through in pieces, never whole.
    std::vector<unsigned char> buf(128 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        // An interrupted read is retried rather than reported as a read failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileDigestStatus::ReadFailed;
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n)) != 1) {
            return FileDigestStatus::ReadFailed;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return FileDigestStatus::ReadFailed;
    // size comes from the finished digest, so the text has twice that many characters: 32 for
    // MD5's 16 bytes.
    text = digestText(digest, size);
    return FileDigestStatus::Ok;
}

}  // namespace vlm
