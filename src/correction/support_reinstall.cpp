#include "correction/support_reinstall.h"

#include <algorithm>
#include <chrono>

#include "correction/maker_apps.h"
#include "correction/package_push.h"
#include "payload/embedded.h"
#include "sequence/clock.h"
#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {
namespace {

std::string trimmed(const std::string& text) {
    constexpr const char* blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int failStep(std::int64_t code, int result) {
    finishEventData("СБОЙ", InfoError);
    gError = code;
    return result;
}

}  // namespace

int ReinstallSupportApp(const std::string& pName, const ECUandUserAddr& addr,
                        const std::vector<std::string>& screenPackages) {
    // Only user 0 of a classic car gets here: the rear unit or the front unit's driver.
    const bool rear = addr.letter == "R";
    const std::string letter = rear ? "R" : "F";
    addEventData("Активация: Drivenix  (" + pName + ")" + (rear ? " на заднем" : " на переднем"), 0, 100,
                 InfoScaleType_secondsticker);

    const bool td_flag = std::find(screenPackages.begin(), screenPackages.end(), kTestDriveApp) != screenPackages.end();
    if (!rear && !td_flag) {
        addInfoData("Drivenix[" + letter + "]", "Norm", InfoNormal);
        return 0;
    }

    std::optional<adb::Device> device;
    if (const int rc = checkTargetDevice(addr, 12001, 12002, device); rc != 0) return rc;

    auto writer = device->openWrite(remotePath, 0600, std::nullopt);  // mtime: now
    if (!writer) return failStep(12003, 2);
    if (!pushUnscrambled(**writer, TDE(), TDK())) {
        gError = 12004;
        finishEventData("СБОЙ", InfoError);
        return 2;
    }
    // The unit's verdict on the transfer is not read; the installer's answer tells.
    (void)(*writer)->close();

    // Lets the unit settle the new file before the installer reads it.
    waitFor(std::chrono::seconds(4));

    const auto install = device->runCommand("pm", {"install", "--user", "0", "-d", "-r", remotePath});
    if (!install) return failStep(12005, 2);
    if (trimmed(*install) != "Success") {
        finishEventData("СБОЙ", InfoError);
        (void)device->runCommand("rm", {"-f", remotePath});
        gError = 12006;
        return 3;
    }
    if (!device->runCommand("rm", {"-f", remotePath})) return failStep(12007, 2);

    addInfoData("Drivenix[" + letter + "]", "Upd", InfoNormal);
    return 0;
}

}  // namespace vlm
