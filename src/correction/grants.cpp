#include "correction/grants.h"

#include <algorithm>
#include <chrono>

#include "correction/maker_apps.h"
#include "correction/requested_permissions.h"
#include "correction/support_reinstall.h"
#include "correction/text_format.h"
#include "sequence/clock.h"
#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {

int GrantPermissions(const std::string& pName, const ECUandUserAddr& addr,
                     const std::vector<std::string>& screenPackages, const adb::Device& device,
                     std::string_view dump, std::uint64_t progess) {
    addEventData(formatText("Выдача прав для пакета: %s", pName.c_str()), 0, 100, InfoScaleType_percent);

    const bool doStop =
        std::none_of(doNotStopList.begin(), doNotStopList.end(), [&](const char* id) { return pName == id; });
    if (doStop) {
        // A package that cannot be stopped is granted all the same.
        (void)device.runCommand("am", {"force-stop", pName});
    }
    // Gives a stopped app time to go away before its permissions change.
    waitFor(std::chrono::seconds(3));

    const std::vector<std::string> permList = readRequestedPermissions(dump);
    if (!permList.empty()) {
        progessEventData(0);
        const std::size_t n = permList.size();
        for (std::size_t p = 0; p < n; ++p) {
            progessEventData(p * 100 / n);
            // What pm prints is not read: a permission it refuses does not stop the pass.
            if (!device.runCommand("pm", {"grant", pName, permList[p]})) {
                finishEventData("СБОЙ", InfoError);
                gError = 10020;
                return 2;
            }
        }
    }

    if (pName == kSupportApp && addr.uid == 0 && !isRestyle) {
        if (const int rc = ReinstallSupportApp(pName, addr, screenPackages); rc != 0) return rc;
    }

    finishEventData("OK", InfoNormal);
    addEventData("Работа с разрешениями пакетов", progess, 100, InfoScaleType_percent);
    return 0;
}

}  // namespace vlm
