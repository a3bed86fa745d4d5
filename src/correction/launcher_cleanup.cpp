/*
 * Puts the maker's launcher in its place on each screen, using the inventory snapshot. First it
 * uninstalls copies found on screens where the launcher does not belong. Then, only when
 * isVLMlaucherInstalled is set, it disables the stock launchers for user 0 of screens that list
 * the maker's launcher. Both steps walk addrs and packageList in step, stop at the first failure,
 * and report through gError and a return code.
 */
#include "correction/launcher_cleanup.h"

#include <algorithm>
#include <chrono>

#include "correction/maker_apps.h"
#include "sequence/clock.h"
#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {
namespace {

// Marks the current event failed, sets gError to code, and returns 2.
int failCommand(std::int64_t code) {
    finishEventData("СБОЙ", InfoError);
    gError = code;
    return 2;
}

int removeMisplacedLaunchers(const std::vector<ECUandUserAddr>& addrs, const PackageLists& packageList) {
    // The loop is bounded by both sizes, so a shorter inventory leaves the extra targets
    // untouched.
    for (std::size_t a = 0; a < addrs.size() && a < packageList.size(); ++a) {
        const ECUandUserAddr& addr = addrs[a];
        // The passenger screen is always misplaced; the rear screen is misplaced only on a
        // restyled car.
        const bool misplaced = addr.letter == "P" || (addr.letter == "R" && isRestyle);
        for (const std::string& id : packageList[a]) {
            // Only the launcher's id on a misplaced screen goes on; if the list held the id twice,
            // the uninstall would run twice.
            if (id != kMakerLauncher || !misplaced) continue;
            addEventData("Удаление неверно установленных копий VLMLauncher", 0, 100, InfoScaleType_secondsticker);
            waitFor(std::chrono::seconds(1));
            std::optional<adb::Device> device;
            // The device is reached anew for each copy found, so an unreachable unit fails only
            // where a copy is listed.
            if (const int rc = checkTargetDevice(addr, 17001, 17002, device); rc != 0) return rc;
            // What pm prints is not read: a copy that is already gone is no failure.
            if (!device->runCommand("pm", {"uninstall", "--user", std::to_string(addr.uid), kMakerLauncher}))
                return failCommand(17003);
            progessEventData(100);
            finishEventData("OK", InfoNormal);
        }
    }
    return 0;
}

// Opens one event for the whole disabling step, and finishes it only after every screen succeeds.
int disableStockLaunchers(const std::vector<ECUandUserAddr>& addrs, const PackageLists& packageList) {
    addEventData("Отключение китайского лаунчера", 0, 100, InfoScaleType_secondsticker);
    waitFor(std::chrono::seconds(1));
    for (std::size_t a = 0; a < addrs.size() && a < packageList.size(); ++a) {
        const ECUandUserAddr& addr = addrs[a];
        const auto& list = packageList[a];
        const bool isVLMLonthisaddr = std::find(list.begin(), list.end(), kMakerLauncher) != list.end();
        // Only user 0 is handled, which is why the commands below pass a literal "0".
        if (!isVLMLonthisaddr || addr.uid != 0) continue;

        std::optional<adb::Device> device;
        if (const int rc = checkTargetDevice(addr, 18001, 18002, device); rc != 0) return rc;
        if (!device->runCommand("pm", {"disable-user", "--user", "0", kStockLauncher})) return failCommand(18003);
        // A restyled car also gets its second stock launcher disabled, with its own error code.
        if (isRestyle && !device->runCommand("pm", {"disable-user", "--user", "0", kStockLauncherRestyled}))
            return failCommand(18004);
    }
    finishEventData("OK", InfoNormal);
    return 0;
}

}  // namespace

int CleanUpLaunchers(const std::vector<ECUandUserAddr>& addrs, const PackageLists& packageList) {
    if (const int rc = removeMisplacedLaunchers(addrs, packageList); rc != 0) return rc;
    // The misplaced-copy removal always runs; disabling runs only when the flag is set.
    if (isVLMlaucherInstalled) return disableStockLaunchers(addrs, packageList);
    return 0;
}

}  // namespace vlm
