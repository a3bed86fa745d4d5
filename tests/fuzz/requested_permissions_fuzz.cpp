// The requested-permission reader of "dumpsys package" text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "correction/requested_permissions.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view dump(reinterpret_cast<const char*>(data), size);
    const auto perms = vlm::readRequestedPermissions(dump);

    const std::size_t header = dump.find("requested permissions:");
    if (header == std::string_view::npos) {
        FUZZ_CHECK(perms.empty());
        return 0;
    }
    std::size_t from = dump.find('\n', header);
    if (from == std::string_view::npos) {
        FUZZ_CHECK(perms.empty());
        return 0;
    }
    // Entries come from the lines after the header, in order, at most one per line, each
    // cut at the first colon; blanks are not part of an entry.
    std::string spaceless;
    for (char c : dump.substr(from)) if (c != ' ') spaceless += c;
    std::size_t pos = 0;
    for (const auto& p : perms) {
        FUZZ_CHECK(p.find_first_of("\n: ") == std::string::npos);
        const std::size_t at = spaceless.find("\n" + p, pos);
        FUZZ_CHECK(at != std::string::npos);
        pos = spaceless.find('\n', at + 1);
        if (pos == std::string::npos) pos = spaceless.size();
    }
    std::size_t lines = 0;
    for (char c : dump.substr(header)) lines += c == '\n';
    FUZZ_CHECK(perms.size() <= lines);
    return 0;
}
