/*
 * Produces the installer URL and the two fingerprints. getSelfMD5 digests the running program
 * file. getInstallerURL picks the installer name for HostOS from kInstallers and appends it to the
 * endpoint's base URL. getRemoteMD5ofInstaller fetches that URL with ".md5" appended and trims the
 * body with trimUnicodeSpace, which walks the UTF-8 text from both ends using the decoding
 * helpers. Each failure sets its own gError and returns an empty text.
 */
#include "update/fingerprints.h"

#include <array>
#include <chrono>
#include <cstdint>

#include "hosttools/exe_path.h"
#include "sequence/globals.h"
#include "update/file_md5.h"
#include "update/http_request.h"

#ifndef VLM_UPDATE_BASE_URL
#error "VLM_UPDATE_BASE_URL must name the update endpoint"
#endif

namespace vlm {
namespace {

struct InstallerName {
    const char* hostOS;
    const char* fileName;
};

// HostOS must equal a hostOS string exactly; for example "Linux x64" gives the base URL followed
// by "vlm-perms-linux".
constexpr std::array<InstallerName, 4> kInstallers = {{
    {"MacOS ARM", "vlm-perms-mac"},
    {"MacOS x86", "vlm-perms-mac-intel"},
    {"Windows x64", "vlm-perms-win.exe"},
    {"Linux x64", "vlm-perms-linux"},
}};

bool isUnicodeSpace(char32_t c) {
    switch (c) {
        case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
        case 0x205F: case 0x3000:
            return true;
        default:
            // The range U+2000 to U+200A also counts as white space.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the well-formed UTF-8 sequence of len bytes at p; U+FFFD when it is not one.
char32_t decodeAt(const unsigned char* p, std::size_t len) {
    if (len == 1) return p[0] < 0x80 ? p[0] : 0xFFFD;
    // The lead byte keeps its low 7-len bits: for len 3 the mask 0xFF>>4 is 0x0F, so lead 0xE2
    // contributes 2.
    char32_t c = p[0] & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (p[i] & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past U+10FFFF and surrogates. For example, C0 80 decodes to
    // 0, which is below kMin[2] = 0x80, so the result is U+FFFD.
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    return c;
}

std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte or an invalid lead byte counts as a one-byte sequence, which
    // decodeAt turns into U+FFFD.
    return 1;
}

}  // namespace

UpdateEndpoint defaultUpdateEndpoint() {
    return UpdateEndpoint{VLM_UPDATE_BASE_URL, ""};
}

std::string trimUnicodeSpace(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        std::size_t len = sequenceLength(s[begin]);
        if (len > end - begin) len = 1;
        if (!isUnicodeSpace(decodeAt(s + begin, len))) break;
        begin += len;
    }
    while (end > begin) {
        // Step back over continuation bytes to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (s[start] & 0xC0) == 0x80) --start;
        std::size_t len = end - start;
        // If the byte reached is not a lead of exactly that length, only the last byte is taken.
        // It decodes to U+FFFD, which is not white space, so a malformed tail stops the trim.
        if (sequenceLength(s[start]) != len) {
            start = end - 1;
            len = 1;
        }
        if (!isUnicodeSpace(decodeAt(s + start, len))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::pair<std::string, int> getSelfMD5() {
    const auto [exePath, resolved] = getSelfExename();
    if (!resolved) {
        gError = 8002;
        return {"", 1};
    }
    std::string text;
    switch (md5OfFile(exePath, text)) {
        case FileDigestStatus::Ok:
            return {text, 0};
        case FileDigestStatus::OpenFailed:
            gError = 8003;
            return {"", 1};
        case FileDigestStatus::ReadFailed:
            break;
    }
    gError = 8004;
    return {"", 1};
}

std::pair<std::string, int> getInstallerURL(const UpdateEndpoint& endpoint) {
    for (const auto& installer : kInstallers) {
        if (HostOS == installer.hostOS) return {endpoint.baseURL + installer.fileName, 0};
    }
    gError = 8005;
    return {"", 2};
}

std::pair<std::string, int> getRemoteMD5ofInstaller(const UpdateEndpoint& endpoint) {
    const auto [installerURL, rc] = getInstallerURL(endpoint);
    if (rc != 0) {
        gError = 8006;
        return {"", 2};
    }
    std::string body;
    HttpRequest request;
    request.url = installerURL + ".md5";
    request.caFile = endpoint.caFile;
    request.totalLimit = std::chrono::seconds(10);
    // The callback always accepts, so the whole body is collected; a BodyFailed outcome can only
    // come from the transfer itself breaking off.
    request.onBody = [&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    };
    const HttpResult result = performHttpRequest(request);
    switch (result.outcome) {
        case HttpOutcome::Done:
            return {trimUnicodeSpace(body), 0};
        case HttpOutcome::BodyFailed:
            gError = 8008;
            return {"", 1};
        // Both map to 8007. Refused cannot occur here, because no onResponse is set and only
        // onResponse can refuse.
        case HttpOutcome::RequestFailed:
        case HttpOutcome::Refused:
            break;
    }
    gError = 8007;
    return {"", 1};
}

}  // namespace vlm
