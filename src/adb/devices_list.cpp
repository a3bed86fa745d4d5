/*
 * Splits a devices listing into lines and each line into blank-separated fields, keeping the
 * serial and the usb value of every non-empty line. splitFields feeds parseDevicesList, and the
 * first short line ends the whole parse with an error instead of being skipped.
 */
#include "adb/devices_list.h"

#include <string>

namespace adb::detail {
namespace {

// '\n' is not blank because lines are already cut at it; '\r' is, so a CRLF line ending never
// becomes part of the last field.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        // Trailing blanks produce no empty field, so a line of only blanks gives no fields at all.
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

}  // namespace

Result<std::vector<DeviceInfo>> parseDevicesList(std::string_view text) {
    std::vector<DeviceInfo> devices;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Past a final line with no newline, pos becomes text.size() + 1, which ends the loop.
        pos = end + 1;

        auto fields = splitFields(line);
        if (fields.empty()) continue;
        if (fields.size() < 4)
            return Error{"malformed device line \"" + std::string(line) + "\""};

        DeviceInfo info;
        info.serial = std::string(fields[0]);
        // Starting at index 2 skips the serial and the state, so a state containing a colon is
        // never read as an attribute.
        for (std::size_t f = 2; f < fields.size(); ++f) {
            std::string_view field = fields[f];
            std::size_t colon = field.find(':');
            if (colon == std::string_view::npos) continue;
            if (field.substr(0, colon) != "usb") continue;
            std::string_view rest = field.substr(colon + 1);
            // "usb:1-1.2" gives "1-1.2", and "usb:1-1:x" gives "1-1". The first usb attribute
            // wins.
            info.usb = std::string(rest.substr(0, rest.find(':')));
            break;
        }
        devices.push_back(std::move(info));
    }
    return devices;
}

}  // namespace adb::detail
