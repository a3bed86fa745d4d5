// The meaning of a get-state answer on arbitrary text: exactly four texts are states.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "adb/device_state.h"
#include "fuzz_check.h"

// The bytes are viewed exactly as given, with no trimming or case folding, so each comparison
// below is exact.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    auto state = adb::detail::stateFromReply(reply);
    using adb::DeviceState;
    if (reply == "device") FUZZ_CHECK(state.ok() && *state == DeviceState::Online);
    else if (reply == "offline") FUZZ_CHECK(state.ok() && *state == DeviceState::Offline);
    else if (reply == "unauthorized") FUZZ_CHECK(state.ok() && *state == DeviceState::Unauthorized);
    else if (reply.empty()) FUZZ_CHECK(state.ok() && *state == DeviceState::Disconnected);
    else FUZZ_CHECK(!state.ok() && !state.error().empty());
    return 0;
}
