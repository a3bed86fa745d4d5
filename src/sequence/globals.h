#pragma once
// The run's state. Everything here exists once per process and lives until it ends. Apart
// from the status records and the page set (guarded by the UI layer), each item is written
// by one stage of the main sequence task before any reader runs, so none needs a lock.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "adb/client.h"

namespace tui {
class App;
class Box;
class Pages;
class Modal;
}  // namespace tui

namespace vlm {

// Program constants.
inline constexpr int ADB_PORT = 51038;     // the private adb server
inline constexpr int ADB_PORT_DEF = 5037;  // adb's default server, only ever stopped
inline constexpr const char* kProgramVersion = "1.15";

// Terminal UI. Written by the entry and the layout builder; read by the status operations,
// the refresher, the banners and the progress task.
extern tui::App* uiApp;        // entry, before anything else
extern tui::Box* info_box;     // layout
extern tui::Box* main_box;     // layout
extern tui::Pages* ui_pages;   // layout; the banners and the authorisation wait change its pages
extern tui::Modal* ui_modal;   // layout (an empty one), each banner (a fresh one)

// The status records InfoData, InfoEvents and OngoingEvent live in ui/status.h with their lock.

extern std::string HostOS;         // host check; read by fingerprints, updater, bundles, server, discovery
extern bool isOfflineMode;         // connectivity check; read there only
extern std::string tmpDirPath;     // working folder check, with a trailing "/"; read by banners, updater, bundles, server
extern std::optional<adb::Client> adbClient;  // private server start; read by banners, link stages, correction
extern std::string f_sid;          // discovery; read by authorisation, identity, correction, report
extern std::string r_sid;          // discovery; same readers
extern std::string VIN;            // identity; read by the report
extern bool isRestyle;             // identity; read by correction and the report
extern bool isRestWithoutRear;     // identity; read by correction and the report
extern bool isVLMlaucherInstalled; // presence check; read by launcher clean-up
extern std::string masterSign;     // package pass; read by the cross-check and match test
extern std::int64_t gError;        // every failing stage, before it returns; read by the exit banner

// Built-in package lists.
extern const std::array<const char*, 3> doNotStopList;  // never force-stopped
extern const std::array<const char*, 4> stage1Apps;     // handled in stage 1 of the pass

// Resets every item above that a stage writes to its start value (tests only).
void resetGlobalsForTest();

}  // namespace vlm
