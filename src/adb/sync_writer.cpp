/*
 * Streams one file's bytes over a sync connection. write buffers data into pending_ and sends full
 * DATA chunks through sendChunk. close flushes the remainder, sends DONE and closes the
 * connection. The flags failed_ and closed_ block any use after a failure or after close.
 */
#include "adb/sync_writer.h"

#include <algorithm>

namespace adb::detail {

std::string syncHeader(const char id[4], std::uint32_t value) {
    std::string h(id, 4);
    // Little-endian: 65528 (0xFFF8) gives the bytes F8 FF 00 00.
    for (int i = 0; i < 4; ++i) h += static_cast<char>((value >> (8 * i)) & 0xFF);
    return h;
}

Status SyncWriter::sendChunk(const char* data, std::size_t size) {
    std::string head = syncHeader("DATA", static_cast<std::uint32_t>(size));
    // Header and data go out in one sendAll call, so the data is never copied into a combined
    // buffer.
    auto st = conn_.sendAll(head.data(), head.size(), data, size);
    if (!st) {
        // After a failed send the stream position is unknown, so every later write is refused.
        failed_ = true;
        return Error{"push failed: " + st.error()};
    }
    sentData_ = true;
    return okStatus();
}

Status SyncWriter::write(const void* data, std::size_t size) {
    if (closed_) return Error{"write after close"};
    if (failed_) return Error{"write after a failed write"};
    auto* p = static_cast<const char*>(data);
    if (!pending_.empty()) {
        // Example: with 100 bytes pending and a 70000-byte write, take is 65428, which fills the
        // chunk and sends it. The remaining 4572 bytes are less than a chunk and become the new
        // pending_.
        std::size_t take = std::min(size, kMaxChunk - pending_.size());
        pending_.append(p, take);
        p += take;
        size -= take;
        if (pending_.size() < kMaxChunk) return okStatus();
        if (auto st = sendChunk(pending_.data(), pending_.size()); !st) return st;
        pending_.clear();
    }
    // Full chunks straight from the caller's memory.
    while (size >= kMaxChunk) {
        if (auto st = sendChunk(p, kMaxChunk); !st) return st;
        p += kMaxChunk;
        size -= kMaxChunk;
    }
    // pending_ is empty or was just cleared at this point, so assign loses nothing.
    pending_.assign(p, size);
    return okStatus();
}

Status SyncWriter::close() {
    if (closed_) return Error{"already closed"};
    closed_ = true;
    if (failed_) {
        conn_.close();
        return Error{"push failed earlier"};
    }
    // An empty file still gets one (empty) DATA message, as adb itself sends it.
    if (!pending_.empty() || !sentData_) {
        if (auto st = sendChunk(pending_.data(), pending_.size()); !st) {
            conn_.close();
            return st;
        }
        pending_.clear();
    }
    // The modification time is cut to 32 bits by the cast.
    std::string done = syncHeader("DONE", static_cast<std::uint32_t>(mtime_));
    auto st = conn_.sendAll(done.data(), done.size());
    // The connection is closed whether or not DONE went out.
    conn_.close();
    if (!st) return Error{"push failed: " + st.error()};
    return okStatus();
}

}  // namespace adb::detail
