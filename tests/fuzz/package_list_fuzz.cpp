// The "pm list packages" reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "correction/inventory.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ids = vlm::parsePackageList(text);

    // Every id comes from its own "package:" field, in order, and holds no white space.
    std::size_t from = 0;
    for (const auto& id : ids) {
        FUZZ_CHECK(id.find_first_of(" \t\n\v\f\r") == std::string::npos);
        const std::size_t at = text.find("package:" + id, from);
        FUZZ_CHECK(at != std::string_view::npos);
        from = at + 8 + id.size();
    }
    std::size_t prefixes = 0;
    for (std::size_t at = text.find("package:"); at != std::string_view::npos;
         at = text.find("package:", at + 1))
        ++prefixes;
    FUZZ_CHECK(ids.size() <= prefixes);
    return 0;
}
