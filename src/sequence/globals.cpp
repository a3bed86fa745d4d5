/*
 * Defines the run's shared state with its start values, the two built-in package lists, and a
 * reset that returns each item a stage writes to its start value.
 */
#include "sequence/globals.h"

namespace vlm {

tui::App* uiApp = nullptr;
tui::Box* info_box = nullptr;
tui::Box* main_box = nullptr;
tui::Pages* ui_pages = nullptr;
tui::Modal* ui_modal = nullptr;

std::string HostOS;
bool isOfflineMode = false;
std::string tmpDirPath;
std::optional<adb::Client> adbClient;
std::string f_sid;
std::string r_sid;
std::string VIN;
bool isRestyle = false;
bool isRestWithoutRear = false;
bool isVLMlaucherInstalled = false;
std::string masterSign;
std::int64_t gError = 0;

const std::array<const char*, 3> doNotStopList = {
    "mavie.shadowsong.bb",
    "com.velmora.liauto.backbutton",
    "com.velmora.simplekeyboard.inputmethod",
};

const std::array<const char*, 4> stage1Apps = {
    "com.velmora.bazaro",
    "com.velmora.liauto.drivenix",
    "com.velmora.vlmlauncher",
    "com.velmora.ligauge",
};

// The UI pointers and the two package lists are left untouched; only the items the stages write
// are reset.
void resetGlobalsForTest() {
    HostOS.clear();
    isOfflineMode = false;
    tmpDirPath.clear();
    adbClient.reset();
    f_sid.clear();
    r_sid.clear();
    VIN.clear();
    isRestyle = false;
    isRestWithoutRear = false;
    isVLMlaucherInstalled = false;
    masterSign.clear();
    gError = 0;
}

}  // namespace vlm
