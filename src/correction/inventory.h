#pragma once
// The package inventory: the installed packages of every target screen.
#include <string>
#include <string_view>
#include <vector>

#include "correction/targets.h"

namespace vlm {

// The package ids in the text printed by "pm list packages": the text is split at runs of
// white space, and each field that begins with "package:" gives the rest as an id (a bare
// "package:" gives an empty id). Other fields are ignored.
std::vector<std::string> parsePackageList(std::string_view text);

// Lists the packages of every target into packageList (one list per target, in order),
// with one event per target that replaces the previous one and is finished once at the end.
// Returns 0; 1 with gError 6001 / 6002 when a unit cannot be reached; 2 with gError 6003
// when the listing command fails.
int ListInstalledPackages(const std::vector<ECUandUserAddr>& addrs, PackageLists& packageList);

}  // namespace vlm
