// The unit's sync service: STAT, SEND/DATA/DONE (files kept in memory), QUIT.
#include <cstdlib>
#include <memory>

#include <openssl/evp.h>

#include "server.h"

namespace sim {

using nlohmann::json;

namespace {

// A DATA chunk longer than this ends the SEND with "oversize data message" before its bytes are
// read.
constexpr std::uint32_t kMaxData = 65536;
// Bounds both the STAT path and the SEND argument. A longer one gets a FAIL and ends the session,
// and its bytes are left unread.
constexpr std::uint32_t kMaxSendArg = 1024;
// Mode that STAT reports for every path isDirectory accepts, always together with a size of 4096
// and an mtime of 0.
constexpr std::uint32_t kDirMode = 040771;

// Owns one OpenSSL digest context for the life of a single SEND. update feeds each DATA chunk, and
// hex finalises the context, so it is called once, after the last update.
struct Digest {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    explicit Digest(const EVP_MD* md) { EVP_DigestInit_ex(ctx.get(), md, nullptr); }
    void update(const std::string& b) { EVP_DigestUpdate(ctx.get(), b.data(), b.size()); }
    std::string hex() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx.get(), out, &n);
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (unsigned int i = 0; i < n; ++i) {
            // High nibble first, in lowercase: a byte 0xA3 gives digits[10] = 'a' and then
            // digits[3] = '3'.
            s += digits[out[i] >> 4];
            s += digits[out[i] & 15];
        }
        return s;
    }
};

// Inside the sync stream a failure carries its length as a 32-bit little-endian number.
void syncFail(Wire& w, const std::string& message) {
    // For example, "path too long" (13 bytes) goes out as "FAIL", then bytes 0D 00 00 00, then the
    // text. This differs from Wire::fail, which writes four hex digits.
    w.write("FAIL" + Wire::u32le(static_cast<std::uint32_t>(message.size())) + message);
}

// A path is a directory when, with trailing slashes removed, it is on the fixed list or is a
// strict prefix of a stored file followed by '/'. With a file "/data/app/x.apk", "/data/app/"
// matches but "/data/ap" does not. "/" survives the trimming because the loop stops at one
// character.
bool isDirectory(const Unit& u, const std::string& path) {
    static const char* known[] = {"/", "/data", "/data/local", "/data/local/tmp", "/sdcard",
                                  "/storage/emulated/0"};
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    for (const char* k : known)
        if (p == k) return true;
    for (const auto& [f, data] : u.files)
        if (f.size() > p.size() && f.compare(0, p.size(), p) == 0 && f[p.size()] == '/') return true;
    return false;
}

}  // namespace

// Answers OKAY to the sync request, then reads 8-byte headers: a 4-byte id and a 32-bit
// little-endian length. Any read or write failure ends the session without a reply. fault is
// consulted only for SEND.
void Simulator::Impl::serveSync(Wire& w, const std::string& serial, std::optional<FaultRule> fault) {
    if (!w.okay()) return;
    for (;;) {
        std::string id;
        std::uint32_t len = 0;
        if (!w.readExact(4, id) || !w.readU32(len)) return;
        if (id == "QUIT") return;
        if (id == "STAT") {
            std::string path;
            // The length is checked before the path is read, so an oversize request is refused
            // without consuming its bytes and the session then ends.
            if (len > kMaxSendArg) return void(syncFail(w, "path too long"));
            if (!w.readExact(len, path)) return;
            record({{"serial", serial}, {"service", "sync:STAT"}, {"path", path}});
            // If the unit or the path is unknown, all three fields stay zero, and a zero mode is
            // the reply for "not found".
            std::uint32_t mode = 0, size = 0, mtime = 0;
            {
                // The lock covers only the model lookup. The reply is written after it is
                // released, so a slow peer never holds modelMutex.
                std::lock_guard lk(modelMutex);
                if (const Unit* u = scenario.findUnit(serial)) {
                    if (auto it = u->files.find(path); it != u->files.end()) {
                        // Only the permission bits are kept, and the regular-file type is added: a
                        // stored mode of 0644 or 0100644 both give 0100644.
                        mode = 0100000 | (it->second.mode & 07777);
                        size = static_cast<std::uint32_t>(it->second.data.size());
                        mtime = it->second.mtime;
                    } else if (isDirectory(*u, path)) {
                        mode = kDirMode;
                        size = 4096;
                    }
                }
            }
            if (!w.write("STAT" + Wire::u32le(mode) + Wire::u32le(size) + Wire::u32le(mtime)))
                return;
            continue;
        }
        // Any id other than QUIT, STAT or SEND gets a length-prefixed FAIL and ends the session.
        if (id != "SEND") return void(syncFail(w, "unknown sync command"));

        if (len > kMaxSendArg) return void(syncFail(w, "path too long"));
        std::string arg;
        if (!w.readExact(len, arg)) return;
        // rfind splits at the last comma, so "/sdcard/a,b,420" gives the path "/sdcard/a,b" and
        // the mode text "420". Without a comma the whole argument is the path and file.mode keeps
        // its default.
        const std::size_t comma = arg.rfind(',');
        PushedFile file;
        const std::string path = comma == std::string::npos ? arg : arg.substr(0, comma);
        // Base auto-detection as the unit parses it: a leading 0 means octal.
        if (comma != std::string::npos)
            file.mode = static_cast<std::uint32_t>(std::strtoul(arg.c_str() + comma + 1, nullptr, 0));
        Digest sha(EVP_sha256()), md5(EVP_md5());
        bool complete = false;
        std::string failure;
        // Reads DATA chunks until DONE. DONE's length field carries the file's mtime, and no bytes
        // follow it.
        for (;;) {
            std::string cid, chunk;
            std::uint32_t clen = 0;
            // If the peer closes mid-transfer, complete stays false and failure stays empty. The
            // push is still recorded, and then the session ends silently.
            if (!w.readExact(4, cid) || !w.readU32(clen)) break;
            if (cid == "DATA") {
                if (clen > kMaxData) {
                    failure = "oversize data message";
                    break;
                }
                if (!w.readExact(clen, chunk)) break;
                sha.update(chunk);
                md5.update(chunk);
                file.data += chunk;
            } else if (cid == "DONE") {
                file.mtime = clen;
                complete = true;
                break;
            } else {
                failure = "invalid data message";
                break;
            }
        }
        // The "reject" fault applies only to a transfer that reached DONE.
        const bool rejected = complete && fault && fault->action == "reject";
        json push = {{"path", path},     {"mode", file.mode},   {"size", file.data.size()},
                     {"mtime", file.mtime}, {"sha256", sha.hex()}, {"md5", md5.hex()},
                     {"complete", complete}};
        json rec = {{"serial", serial}, {"service", "sync:SEND"}, {"push", push}};
        if (rejected) rec["fault"] = "reject";
        // Every SEND is recorded, including failed and unfinished ones, before any reply. Its
        // digests and size cover only the bytes actually received.
        record(rec);
        if (!failure.empty()) return void(syncFail(w, failure));
        if (!complete) return;
        // A rejected file is answered with the rule's message and is not stored.
        if (rejected) return void(syncFail(w, fault->message));
        {
            std::lock_guard lk(modelMutex);
            // Replaces any file already stored at path. If the unit has left the scenario, the
            // file is dropped but OKAY is still sent.
            if (Unit* u = scenario.findUnit(serial)) u->files[path] = std::move(file);
        }
        // OKAY with a zero length acknowledges the file, and the loop then waits for the next
        // command.
        if (!w.write("OKAY" + Wire::u32le(0))) return;
    }
}

}  // namespace sim
