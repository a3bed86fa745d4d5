#include "sequence/startup_checks.h"

#include <chrono>

#include "sequence/clock.h"
#include "sequence/globals.h"
#include "sequence/host_os.h"
#include "ui/banners.h"
#include "ui/status.h"

namespace vlm {

bool RunStartupChecks() {
    // Host check: always at least 2 s with the event showing "0 %".
    addEventData("Проверка операционной системы", 0, 100, InfoScaleType_percent);
    waitFor(std::chrono::seconds(2));
    auto [hostText, hostCode] = getCurrentHostOS();
    HostOS = hostText;
    if (hostCode != 0) {
        addInfoData("Host OS", platformTag(), InfoCritical);
        finishEventData("ОШИБКА", InfoCritical);
        ShowInfoBanner("Работа установщика на этой (" + platformTag() + ") Операционной Системе не поддерживается",
                       InfoCritical);
        return false;
    }
    finishEventData("OK", InfoNormal);
    addInfoData("Host OS", HostOS, InfoNormal);
    return true;
}

}  // namespace vlm
