#pragma once
// The smart-socket framing of the adb host protocol: a request is four hex digits giving
// the payload length, then the payload; the answer starts with "OKAY" or with "FAIL"
// followed by a length-prefixed message.
#include <optional>
#include <string>
#include <string_view>

#include "adb/connection.h"
#include "adb/result.h"

namespace adb::detail {

// "000chost:version" for "host:version"; fails when the payload does not fit four hex digits.
Result<std::string> frameRequest(std::string_view payload);

// The value of exactly four hex digits (either case); nullopt otherwise.
std::optional<unsigned> parseHex4(std::string_view digits);

struct StatusReply {
    enum Kind { Okay, Fail, Other } kind = Other;
    std::string text;  // FAIL: the server's message; Other: the four bytes received
    bool okay() const { return kind == Okay; }
};

Status sendRequest(Connection& conn, std::string_view payload);
// An error only when no status arrives.
Result<StatusReply> readStatus(Connection& conn);
// Like readStatus, but a FAIL answer becomes an error carrying the server's message.
Status expectOkay(Connection& conn, std::string_view request);
// Four hex digits, then that many bytes.
Result<std::string> readLengthPrefixed(Connection& conn);

}  // namespace adb::detail
