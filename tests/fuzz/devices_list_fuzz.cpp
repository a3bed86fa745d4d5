// The "host:devices-l" listing reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "adb/devices_list.h"
#include "fuzz_check.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool hasBlankOrNewline(std::string_view s) {
    for (char c : s)
        if (isBlank(c) || c == '\n') return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto devices = adb::detail::parseDevicesList(text);
    if (!devices) return 0;

    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    FUZZ_CHECK(devices->size() <= lines);
    for (const auto& d : *devices) {
        // A serial is one whole field of some line; the usb value is part of one field.
        FUZZ_CHECK(!d.serial.empty());
        FUZZ_CHECK(!hasBlankOrNewline(d.serial));
        FUZZ_CHECK(text.find(d.serial) != std::string_view::npos);
        FUZZ_CHECK(!hasBlankOrNewline(d.usb));
        FUZZ_CHECK(d.usb.find(':') == std::string::npos);
        if (!d.usb.empty()) FUZZ_CHECK(text.find("usb:" + d.usb) != std::string_view::npos);
    }
    return 0;
}
