/*
 * Runs the permission pass in two stages over the inventory snapshot. Stage 1 handles the apps in
 * stage1Apps, and stage 2 handles every other package. The store app's signature is read once as
 * masterSign. Each later package's dumpsys output is compared against it, and only packages with a
 * matching signature are granted through GrantPermissions. Counters process_pack and progess drive
 * the "Обработано" info line and the event progress across both stages and all screens.
 */
#include "correction/package_pass.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "correction/grants.h"
#include "correction/maker_apps.h"
#include "correction/signature.h"
#include "correction/text_format.h"
#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {
namespace {

// The same text that GrantPermissions uses when it restarts the pass event, so both write the same
// event.
constexpr const char* kPassEvent = "Работа с разрешениями пакетов";
// The last letter of "кросc" is a Latin c, as the users know the text.
constexpr const char* kCrossCheckSuffix = " - сбой кросc-проверки";

// Looks up id in stage1Apps.
bool isStage1App(const std::string& id) {
    return std::any_of(stage1Apps.begin(), stage1Apps.end(), [&](const char* app) { return id == app; });
}

// Reopens the pass event at the current progress after a per-package event has replaced it.
void restartPassEvent(std::uint64_t progess) {
    addEventData(kPassEvent, progess, 100, InfoScaleType_percent);
}

}  // namespace

int ProcessPackages(const std::vector<ECUandUserAddr>& addrs, const PackageLists& packageList) {
    // The total counts every listed package on every screen, skipped screens included.
    std::int64_t total_pack = 0;
    for (const auto& list : packageList) total_pack += static_cast<std::int64_t>(list.size());
    addInfoData("Всего пакетов", std::to_string(total_pack), InfoNormal);
    addInfoData("Обработано", "0", InfoNormal);

    // Clearing masterSign makes the first screen handled in stage 1 run the master query again.
    masterSign.clear();
    std::int64_t process_pack = 0;
    std::uint64_t progess = 0;

    for (int ProcessStage = 0; ProcessStage < 2; ++ProcessStage) {
        // Only stage 1 starts at -1, so stage 2 never runs the master query.
        const int startPackID = ProcessStage == 0 ? -1 : 0;
        const std::string header =
            "Работа с разрешениями пакетов (стадия - " + std::to_string(ProcessStage + 1) + " из 2)";
        addEventData(header, progess, 100, InfoScaleType_percent);
        // The stage header is finished at once, leaving it as a marker line before the pass event.
        finishEventData(header, InfoNormal);
        restartPassEvent(progess);

        for (std::size_t addrID = 0; addrID < addrs.size() && addrID < packageList.size(); ++addrID) {
            const ECUandUserAddr& addr = addrs[addrID];
            const std::vector<std::string>& list = packageList[addrID];
            // The passenger's screen, and every screen of a restyled car after the first, share
            // the packages of a screen already handled; they only count as processed.
            if ((isRestyle && addrID > 0) || addr.letter == "P") {
                process_pack += static_cast<std::int64_t>(list.size());
                continue;
            }

            std::optional<adb::Device> device;
            if (const int rc = checkTargetDevice(addr, 10003, 10004, device); rc != 0) return rc;

            const int listSize = static_cast<int>(list.size());
            for (int packID = startPackID; packID < listSize; ++packID) {
                // Index -1 is the master query for the store app; it runs once per pass.
                if (packID == -1 && !masterSign.empty()) continue;
                const std::string pName = packID == -1 ? std::string(kStoreApp) : list[packID];
                // Stage 1 keeps only stage1Apps and stage 2 keeps only the rest; the master
                // query's store app is filtered by this rule too.
                if (isStage1App(pName) != (ProcessStage == 0)) continue;

                ++process_pack;
                // The count shown uses packID, so the master query appears as -1.
                const std::string query = formatText("Опрос приложения (%d/%d)[%s]", packID, listSize, pName.c_str());
                const auto dump = device->runCommand("dumpsys", {"package", pName});
                if (!dump) {
                    addEventData(query, 0, 100, InfoScaleType_secondsticker);
                    finishEventData("СБОЙ", InfoError);
                    gError = 10005;
                    return 2;
                }

                const SignatureText sign = extractSignature(*dump);
                // An unreadable master signature ends the pass with 7; for any other package it is
                // only a warning, and that package is skipped.
                if (sign.code != 0) {
                    addEventData(query + sign.suffix, 0, 100, InfoScaleType_secondsticker);
                    if (packID == -1) {
                        finishEventData("СБОЙ", InfoError);
                        gError = sign.code;
                        return 7;
                    }
                    finishEventData("WARN", InfoWaring);
                    // The warning event replaced the pass event, so the pass event is reopened at
                    // the same progress.
                    restartPassEvent(progess);
                    continue;
                }
                if (packID == -1) {
                    masterSign = sign.text;
                    continue;
                }

                // The support app must be signed like the store app, or the whole pass fails with
                // 8.
                if (pName == kSupportApp && sign.text != masterSign) {
                    addEventData(query + kCrossCheckSuffix, 0, 100, InfoScaleType_secondsticker);
                    finishEventData("СБОЙ", InfoError);
                    gError = 10009;
                    return 8;
                }
                // A package signed differently from the store app is counted but not granted.
                if (sign.text == masterSign) {
                    if (const int rc = GrantPermissions(pName, addr, list, *device, *dump, progess); rc != 0)
                        return rc;
                }

                changeInfoData("Обработано", std::to_string(process_pack), InfoNormal);
                // A package read here sits in some list, so total_pack is not 0. The count runs
                // above the total: skipped screens count in both stages, the master query too.
                progess = static_cast<std::uint64_t>(process_pack) * 100 / static_cast<std::uint64_t>(total_pack);
                progessEventData(progess);
            }
        }
        finishEventData("OK", InfoNormal);
    }
    // Progress is forced to 100, because skipped screens can make the count overshoot the total.
    progessEventData(100);
    return 0;
}

}  // namespace vlm
