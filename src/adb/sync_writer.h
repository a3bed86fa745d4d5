#pragma once
// A file being written through the sync service: SEND has gone out; data goes out as DATA
// messages of at most kMaxChunk bytes; close() sends DONE with the modification time and
// closes the connection without waiting for the unit's verdict.
#include <cstdint>
#include <string>

#include "adb/client.h"
#include "adb/connection.h"

namespace adb::detail {

// Within the unit's 65536-byte limit; with its 8-byte header a message is exactly 64 KiB, as
// adb's own are, which pushed large files faster than full 65536-byte chunks.
inline constexpr std::size_t kMaxChunk = 65536 - 8;
// adbd refuses a SEND argument ("path,mode") longer than this.
inline constexpr std::size_t kMaxSendArgument = 1024;

// "ID" then the value as u32 little-endian.
std::string syncHeader(const char id[4], std::uint32_t value);

class SyncWriter final : public FileWriter {
public:
    SyncWriter(Connection conn, std::int64_t mtime) : conn_(std::move(conn)), mtime_(mtime) {}
    ~SyncWriter() override = default;  // without close() the unit never gets DONE

    Status write(const void* data, std::size_t size) override;
    Status close() override;

private:
    Status sendChunk(const char* data, std::size_t size);

    Connection conn_;
    std::int64_t mtime_;
    std::string pending_;  // less than one chunk, held back so chunks stay full
    bool sentData_ = false;
    bool closed_ = false;
    bool failed_ = false;
};

}  // namespace adb::detail
