#pragma once
// One HTTP(S) request through libcurl, shaped like a default web client: redirects followed
// (at most 10), no cookie store, TLS verified against the system's roots or a given CA file.
// The outcome tells whether the final response's header ever arrived, so a caller can tell a
// request that failed from a body that broke off.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vlm {

struct HttpRequest {
    std::string url;
    bool headOnly = false;
    std::string caFile;                     // empty: the system's root certificates
    std::chrono::milliseconds totalLimit{0};  // 0: no limit on the whole request
    // Called once with the final response's status and its "Content-Length" value (empty
    // when missing); false ends the request without reading the body.
    std::function<bool(long status, const std::string& contentLength)> onResponse;
    // Called with each piece of the final response's body; false ends the request.
    std::function<bool(const char* data, std::size_t size)> onBody;
};

enum class HttpOutcome {
    Done,          // the final response arrived whole
    RequestFailed, // no final response header (connection, name, TLS, time limit, redirects)
    Refused,       // onResponse said no
    BodyFailed,    // the body broke off, timed out or onBody said no
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::RequestFailed;
    long status = 0;            // of the final response; 0 when none arrived
    std::string contentLength;  // the final response's header value, trimmed; empty if missing
    std::string error;          // libcurl's description of a failure
};

HttpResult performHttpRequest(const HttpRequest& request);

// A "Content-Length" value as a count of bytes; missing or malformed gives 0.
std::uint64_t parseContentLength(const std::string& value);

}  // namespace vlm
