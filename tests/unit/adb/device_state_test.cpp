/*
 * Checks adb::detail::stateFromReply: four exact words map to states, with an empty word meaning
 * Disconnected. Any other word, including a change of case or added whitespace, is an error with
 * text.
 */
#include <gtest/gtest.h>

#include "adb/device_state.h"

namespace {

using adb::DeviceState;
using adb::detail::stateFromReply;

TEST(DeviceStateReply, KnownWordsMapToStates) {
    const std::pair<const char*, DeviceState> table[] = {
        {"device", DeviceState::Online},
        {"offline", DeviceState::Offline},
        {"unauthorized", DeviceState::Unauthorized},
        {"", DeviceState::Disconnected},
    };
    for (const auto& [word, state] : table) {
        auto r = stateFromReply(word);
        ASSERT_TRUE(r.ok()) << word;
        EXPECT_EQ(*r, state) << word;
    }
}

TEST(DeviceStateReply, AnyOtherWordIsAnError) {
    for (const char* word : {"bootloader", "recovery", "Device", "device\n", " "}) {
        auto r = stateFromReply(word);
        EXPECT_FALSE(r.ok()) << word;
        EXPECT_FALSE(r.error().empty()) << word;
    }
}

}  // namespace
