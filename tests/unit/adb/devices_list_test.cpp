/*
 * Parameterized tests for parseDevicesList. Each case gives the listing text, whether parsing
 * succeeds, and the expected serial and usb value per line. A failure must carry error text, and
 * each case's name becomes its test name.
 */
#include <gtest/gtest.h>

#include "adb/devices_list.h"

namespace {

using adb::detail::parseDevicesList;

// usb stays empty when a line has no usb: field after the state.
struct Listed {
    std::string serial, usb;
};

struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::vector<Listed> want;
};

class DevicesList : public ::testing::TestWithParam<Case> {};

TEST_P(DevicesList, Parses) {
    const Case& c = GetParam();
    auto r = parseDevicesList(c.text);
    ASSERT_EQ(r.ok(), c.ok) << r.error();
    if (!c.ok) {
        EXPECT_FALSE(r.error().empty());
        return;
    }
    ASSERT_EQ(r->size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
        EXPECT_EQ((*r)[i].serial, c.want[i].serial) << i;
        EXPECT_EQ((*r)[i].usb, c.want[i].usb) << i;
    }
}

// From the cases: the serial is the first field; the usb value is taken only from the third field
// on and stops at the next colon or CR; the state may contain blanks. A line with only three
// fields, or only a serial, fails the whole listing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DevicesList,
    ::testing::Values(
        Case{"empty", "", true, {}},
        Case{"two_usb_units",
             "HU123456f              device usb:1-1 product:hu model:HU_9 device:hu transport_id:1\n"
             "HU123456r              unauthorized usb:1-2 transport_id:2\n",
             true,
             {{"HU123456f", "1-1"}, {"HU123456r", "1-2"}}},
        Case{"network_unit_without_usb",
             "127.0.0.1:5555         device product:hu model:HU device:hu transport_id:3\n", true,
             {{"127.0.0.1:5555", ""}}},
        Case{"value_stops_at_next_colon_and_crlf", "S1 device usb:2-1:x transport_id:1\r\n", true,
             {{"S1", "2-1"}}},
        Case{"usb_only_counts_from_third_field", "S1 usb:9 model:m transport_id:1\n", true,
             {{"S1", ""}}},
        Case{"state_with_blanks", "S2 no permissions (see [http://x/y]) usb:3-4 transport_id:7\n",
             true, {{"S2", "3-4"}}},
        Case{"short_line_fails_whole_listing",
             "HU1f device usb:1-1 transport_id:1\n127.0.0.1:5555 offline transport_id:2\n", false,
             {}},
        Case{"serial_only_fails", "HU1f\n", false, {}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
