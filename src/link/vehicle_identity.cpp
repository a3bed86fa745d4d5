#include "link/vehicle_identity.h"

#include <sstream>
#include <string_view>

#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// The unit must answer and be online before anything is asked of it.
// Returns 0 or the code to fail with.
int onlineCheck(const adb::Device& unit) {
    auto state = unit.state();
    if (!state) return 9001;
    if (*state != adb::DeviceState::Online) return 9002;
    return 0;
}

int fail(int code, int result) {
    gError = code;
    return result;
}

}  // namespace

int countUsers(const std::string& listing) {
    std::istringstream fields(listing);
    std::string field;
    int foundUsers = 0;
    // A user name may hold spaces; only the field that opens the record counts.
    while (fields >> field) {
        if (field.starts_with("UserInfo{")) ++foundUsers;
    }
    return foundUsers;
}

int GetCarVINNumer(const std::string& sid) {
    addEventData("  получение VIN", 0, 100, InfoScaleType_secondsticker);
    if (!adbClient) return fail(9001, 1);
    const adb::Device unit = adbClient->device(sid);

    if (int code = onlineCheck(unit)) return fail(code, 1);

    auto output = unit.runCommand("getprop", {"persist.sys.vehicle.vin"});
    if (!output) return fail(9003, 2);

    // Only the prefix is tested: neither length nor characters.
    const std::string vin = trimmed(*output);
    if (!vin.starts_with("LW") && !vin.starts_with("HLX")) return fail(9004, 4);

    VIN = vin;
    addInfoData("VIN", vin, InfoNormal);
    return 0;
}

int GetCarECUType(const std::string& sid) {
    addEventData("Получение типа ECU", 0, 100, InfoScaleType_secondsticker);
    if (!adbClient) return fail(9001, 1);
    const adb::Device unit = adbClient->device(sid);

    if (int code = onlineCheck(unit)) return fail(code, 1);

    auto product = unit.runCommand("getprop", {"ro.build.product"});
    if (!product) return fail(9040, 2);
    const std::string name = trimmed(*product);
    if (!name.starts_with("HU_SS")) return fail(9041, 4);

    isRestyle = name.starts_with("HU_SS3");
    isRestWithoutRear = true;

    // On the restyled generation both seat rows are users of one unit: three or more users
    // mean a rear screen.
    auto users = unit.runCommand("pm", {"list", "users"});
    if (!users) return fail(9003, 2);
    const int foundUsers = countUsers(*users);
    if (foundUsers >= 3) isRestWithoutRear = false;

    if (isRestyle) {
        addInfoData("Тип ECU", "8295(restyle)", InfoNormal);
        if (isRestWithoutRear) {
            addInfoData("Задний экран", "НЕТ", InfoNormal);
        } else {
            addInfoData("Задний экран", "ДА", InfoNormal);
            // Both rows of that name: the one from discovery and the one just added.
            changeInfoData("Задний экран", "НА СВЯЗИ", InfoNormal);
        }
    } else {
        addInfoData("Тип ECU", "8155(classic)", InfoNormal);
    }

    // The first letter of this result is the Cyrillic "О".
    finishEventData("ОK", InfoNormal);
    return 0;
}

}  // namespace vlm
