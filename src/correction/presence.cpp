#include "correction/presence.h"

#include <string>

#include "correction/maker_apps.h"
#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {
namespace {

// Every label is nine characters wide, so the states line up on screen.
const char* screenLabel(const std::string& letter) {
    if (letter == "F") return " водителя";
    if (letter == "P") return "пассажира";
    if (letter == "R") return "   задний";
    return "";
}

const char* stateText(int resultState, bool supportPresent) {
    switch (resultState) {
    case 0: return supportPresent ? "Магазин и Drivenix - установлены" : "Магазин  установлен";
    case 1: return "Магазин - НЕ УСТАНОВЛЕН";
    case 2: return "Drivenix - НЕ УСТАНОВЛЕН";
    default: return "Магазин и Drivenix - НЕ УСТАНОВЛЕНЫ";
    }
}

}  // namespace

int CheckVLMPresence(const std::vector<ECUandUserAddr>& addrs, const PackageLists& packageList) {
    bool fatalUninstalled = false;
    for (std::size_t a = 0; a < addrs.size() && a < packageList.size(); ++a) {
        const std::string& letter = addrs[a].letter;
        bool isVLMinstalled = false;
        bool ifVLMSupInstalled = false;
        for (const std::string& id : packageList[a]) {
            if (id == kStoreApp) isVLMinstalled = true;
            if (id == kSupportApp) ifVLMSupInstalled = true;
            if (id == kMakerLauncher && (letter == "F" || (letter == "R" && !isRestyle)))
                isVLMlaucherInstalled = true;
        }

        int resultState = isVLMinstalled ? 0 : 1;
        // The driver's screen always needs both apps; on a classic car the rear unit too.
        const bool required = letter == "F" || (!isRestyle && letter == "R");
        if (required) {
            if (!ifVLMSupInstalled) resultState += 2;
            if (resultState != 0) fatalUninstalled = true;
        }

        const std::string text =
            std::string("Экран ") + screenLabel(letter) + ": " + stateText(resultState, ifVLMSupInstalled);
        addEventData(text, 0, 100, InfoScaleType_secondsticker);
        if (resultState != 0) {
            finishEventData("WARN", InfoWaring);
        } else {
            finishEventData("OK", InfoNormal);
        }
    }

    if (fatalUninstalled) {
        gError = 10101;
        return 5;
    }
    if (isVLMlaucherInstalled) {
        addInfoData("VLM Launcher", "YES", InfoNormal);
    } else {
        addInfoData("VLM Launcher", "NO", InfoWaring);
    }
    return 0;
}

}  // namespace vlm
