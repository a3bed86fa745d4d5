/*
 * Inline helpers for the update client's tests. They give an MD5 digest in the same text form the
 * client uses, plus a fresh /tmp folder, whole-file write and read, and a file's permission bits.
 */
#pragma once
// Small helpers shared by the update client's tests.
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "update/file_md5.h"

namespace vlmtest {

inline std::string md5Text(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // One-shot digest: size receives the digest length (16 for MD5), which digestText turns into
    // text.
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    return vlm::digestText(digest, size);
}

inline std::string makeTempFolder() {
    char tmpl[] = "/tmp/vlm-update-XXXXXX";
    // An empty string means mkdtemp failed; callers assert on it.
    return ::mkdtemp(tmpl) != nullptr ? std::string(tmpl) : std::string();
}

inline void writeFile(const std::string& path, const std::string& data, mode_t mode = 0644) {
    // The temporary stream is closed at the end of this statement, so chmod runs on the finished
    // file; trunc makes a rewrite replace old content.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    ::chmod(path.c_str(), mode);
}

// A missing or unreadable file gives an empty string rather than an error.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    // The 07777 mask keeps permission, setuid, setgid and sticky bits and drops the type bits,
    // e.g. 0100644 becomes 0644; 0 means stat failed.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace vlmtest
