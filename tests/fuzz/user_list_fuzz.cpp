// The "pm list users" reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/vehicle_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int users = vlm::countUsers(text);

    // Each counted record opens a field: a "UserInfo{" at the start or after white space.
    int openings = 0;
    for (std::size_t at = text.find("UserInfo{"); at != std::string::npos;
         at = text.find("UserInfo{", at + 1))
        if (at == 0 || std::string_view(" \t\n\v\f\r").find(text[at - 1]) != std::string_view::npos)
            ++openings;
    FUZZ_CHECK(users == openings);
    return 0;
}
