/*
 * Frames requests and reads replies for the smart-socket protocol over a Connection. A caller
 * sends with sendRequest, then reads the answer with readStatus or expectOkay, and reads any
 * length-prefixed body afterwards with readLengthPrefixed. All of these read and write the same
 * connection in that order.
 */
#include "adb/framing.h"

#include <cstdio>
#include <cstring>

namespace adb::detail {

Result<std::string> frameRequest(std::string_view payload) {
    // 0xFFFF is the largest length that fits four hex digits.
    if (payload.size() > 0xFFFF)
        return Error{"request too long (" + std::to_string(payload.size()) + " bytes)"};
    char len[5];
    // Writes four lowercase digits plus a terminating NUL into the five bytes. A 12-byte payload
    // gives "000c".
    std::snprintf(len, sizeof len, "%04x", static_cast<unsigned>(payload.size()));
    // Only the four digits are copied; the NUL is dropped.
    std::string out(len, 4);
    out.append(payload);
    return out;
}

std::optional<unsigned> parseHex4(std::string_view digits) {
    if (digits.size() != 4) return std::nullopt;
    unsigned v = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // "001A" goes 0, 0, 1, 26, so it gives 26.
        v = v * 16 + d;
    }
    return v;
}

Status sendRequest(Connection& conn, std::string_view payload) {
    auto framed = frameRequest(payload);
    if (!framed) return Error{framed.error()};
    return conn.sendAll(framed->data(), framed->size());
}

Result<std::string> readLengthPrefixed(Connection& conn) {
    char len[4];
    // A connection that ends before four bytes arrive is reported with the connection's own
    // message.
    if (auto st = conn.readExact(len, sizeof len); !st) return Error{st.error()};
    auto size = parseHex4(std::string_view(len, sizeof len));
    if (!size) return Error{"malformed reply length \"" + std::string(len, sizeof len) + "\""};
    // The size is at most 0xFFFF, so the body is at most 65535 bytes.
    std::string body(*size, '\0');
    if (auto st = conn.readExact(body.data(), body.size()); !st) return Error{st.error()};
    return body;
}

Result<StatusReply> readStatus(Connection& conn) {
    char word[4];
    if (auto st = conn.readExact(word, sizeof word); !st) return Error{st.error()};
    // OKAY carries no message, so nothing more is read.
    if (std::memcmp(word, "OKAY", 4) == 0) return StatusReply{StatusReply::Okay, {}};
    if (std::memcmp(word, "FAIL", 4) == 0) {
        auto msg = readLengthPrefixed(conn);
        // A FAIL without a readable message is still a refusal.
        return StatusReply{StatusReply::Fail, msg ? *msg : std::string("(no message)")};
    }
    // Any other four bytes are kept verbatim so the caller can quote them in an error.
    return StatusReply{StatusReply::Other, std::string(word, sizeof word)};
}

Status expectOkay(Connection& conn, std::string_view request) {
    auto reply = readStatus(conn);
    if (!reply) return Error{std::string(request) + ": " + reply.error()};
    if (reply->kind == StatusReply::Fail)
        return Error{std::string(request) + " refused: " + reply->text};
    if (reply->kind == StatusReply::Other)
        return Error{std::string(request) + ": unexpected reply \"" + reply->text + "\""};
    // Every error message starts with the request text, so failures can be told apart.
    return okStatus();
}

}  // namespace adb::detail
