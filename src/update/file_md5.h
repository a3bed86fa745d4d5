#pragma once
// MD5 digests of files, streamed in small pieces, written as digest texts.
#include <string>

namespace vlm {

// 16 digest bytes as 32 lower-case hexadecimal characters, high half-byte first.
std::string digestText(const unsigned char* digest, std::size_t size);

enum class FileDigestStatus { Ok, OpenFailed, ReadFailed };

// Streams the file at path through MD5 and stores its digest text in text.
FileDigestStatus md5OfFile(const std::string& path, std::string& text);

}  // namespace vlm
