/*
 * Builds the package inventory. For each target it reaches the unit, runs "pm list packages" for
 * the target's user, and parses the output into one list. The lists are kept in target order, so
 * packageList[i] always belongs to addrs[i] for later stages.
 */
#include "correction/inventory.h"

#include "correction/text_format.h"
#include "sequence/globals.h"
#include "ui/status.h"

namespace vlm {
namespace {

// Unlike the devices-list splitter, '\n' counts as blank here, so the whole output splits as one
// stream of fields.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr std::string_view kPackagePrefix = "package:";

}  // namespace

std::vector<std::string> parsePackageList(std::string_view text) {
    std::vector<std::string> ids;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) ++i;
        // Fields hold no white space, so the id after the prefix needs no trimming.
        const std::string_view field = text.substr(start, i - start);
        // "package:com.a" gives "com.a".
        if (field.starts_with(kPackagePrefix)) ids.emplace_back(field.substr(kPackagePrefix.size()));
    }
    return ids;
}

int ListInstalledPackages(const std::vector<ECUandUserAddr>& addrs, PackageLists& packageList) {
    // The list is cleared first so its indices line up with addrs even if it was filled before.
    packageList.clear();
    const int n = static_cast<int>(addrs.size());
    for (int i = 0; i < n; ++i) {
        const ECUandUserAddr& addr = addrs[i];
        addEventData(formatText("Получение списка установленных приложений (%d/%d)[%s]", i + 1, n,
                                addr.letter.c_str()),
                     0, 100, InfoScaleType_secondsticker);

        std::optional<adb::Device> device;
        // 6001 and 6002 are the codes checkTargetDevice sets when it cannot reach the unit.
        if (const int rc = checkTargetDevice(addr, 6001, 6002, device); rc != 0) return rc;

        // "--user" limits the listing to this target's user id.
        const auto listing = device->runCommand("pm", {"list", "packages", "--user", std::to_string(addr.uid)});
        if (!listing) {
            gError = 6003;
            return 2;
        }
        packageList.push_back(parsePackageList(*listing));
    }
    // One event per target replaces the last one, so only this final call finishes it.
    finishEventData("OK", InfoNormal);
    return 0;
}

}  // namespace vlm
