/*
 * Runs one libcurl easy transfer and, in a Transfer record shared by the header and body
 * callbacks, tracks which response in a redirect chain is the final one. Each status line resets
 * the per-response fields. At the blank line that ends a header, 1xx answers and followed
 * redirects are skipped; any other response is marked final, copied into the result and offered to
 * onResponse. Body pieces that arrive before that mark are dropped, and later ones go to onBody.
 * performHttpRequest derives the outcome from these flags and libcurl's return code.
 */
#include "update/http_request.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

namespace vlm {
namespace {

// status, hasLocation and contentLength describe the response whose header is being read.
// finalSeen, refused and bodyRefused persist across the whole chain.
struct Transfer {
    const HttpRequest* request = nullptr;
    long status = 0;
    bool hasLocation = false;
    std::string contentLength;
    bool finalSeen = false;
    bool refused = false;
    bool bodyRefused = false;
    HttpResult* result = nullptr;
};

std::string trimAscii(std::string s) {
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

bool isFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Every header line of every response in the chain passes here; a status line starts a new
// response, the empty line ends its header.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        t->status = 0;
        t->hasLocation = false;
        t->contentLength.clear();
        const std::size_t sp = line.find(' ');
        // The status is the number after the first space: "HTTP/1.1 302 Found" gives 302. An
        // unparsable status gives 0, which the header end treats as interim because it is below
        // 200.
        if (sp != std::string::npos) t->status = std::strtol(line.c_str() + sp + 1, nullptr, 10);
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        // Once the final response is seen, any later header end is ignored, so onResponse runs at
        // most once.
        if (t->finalSeen || t->status < 200) return n;  // interim 1xx answers
        // A redirect status without a Location header is taken as the final response.
        if (isFollowedRedirect(t->status) && t->hasLocation) return n;
        t->finalSeen = true;
        t->result->status = t->status;
        t->result->contentLength = t->contentLength;
        if (t->request->onResponse && !t->request->onResponse(t->status, t->contentLength)) {
            t->refused = true;
            // Returning fewer bytes than were given makes libcurl abort the transfer; the refused
            // flag keeps this apart from a real failure.
            return 0;  // ends the transfer
        }
        return n;
    }
    if (startsWithNoCase(line, "location:")) t->hasLocation = true;
    // 15 is the length of "content-length:", so only the value after the colon is trimmed and
    // kept.
    if (startsWithNoCase(line, "content-length:")) t->contentLength = trimAscii(line.substr(15));
    return n;
}

size_t onBodyPiece(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t->finalSeen) return n;  // the body of a redirect that is followed
    if (t->request->onBody && !t->request->onBody(data, n)) {
        t->bodyRefused = true;
        return 0;
    }
    return n;
}

void initCurlOnce() {
    static std::once_flag once;
    // call_once runs the global init the first time any thread makes a request, and never
    // concurrently.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::uint64_t parseContentLength(const std::string& value) {
    if (value.empty()) return 0;
    std::uint64_t total = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Stops before total*10+digit would exceed the 64-bit maximum. An overflowing value gives
        // 0, like a malformed one: "12" gives 12, while "1a" and "" give 0.
        if (total > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        total = total * 10 + digit;
    }
    return total;
}

HttpResult performHttpRequest(const HttpRequest& request) {
    initCurlOnce();
    HttpResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "cannot make a web client";
        return result;
    }
    Transfer t;
    t.request = &request;
    t.result = &result;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Only http and https are allowed, both for the first URL and for redirect targets.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
    // Connecting and the TLS handshake have a bound of their own even without a total limit.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    if (request.totalLimit.count() > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalLimit.count()));
    }
    if (request.headOnly) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBodyPiece);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode rc = curl_easy_perform(h);
    // The detailed error-buffer text is preferred; the generic description of the code is used
    // when that buffer is empty.
    if (rc != CURLE_OK) result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    // The order decides the outcome. A refusal wins; then, without a final header, the request
    // failed; after that header, any error is a body failure. For example, a timeout before the
    // header gives RequestFailed, and one mid-body gives BodyFailed.
    if (t.refused) {
        result.outcome = HttpOutcome::Refused;
    } else if (!t.finalSeen) {
        result.outcome = HttpOutcome::RequestFailed;
    } else if (rc != CURLE_OK || t.bodyRefused) {
        result.outcome = HttpOutcome::BodyFailed;
    } else {
        result.outcome = HttpOutcome::Done;
    }
    return result;
}

}  // namespace vlm
