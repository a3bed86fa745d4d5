#pragma once
// The text "dumpsys package <id>" prints on the head units (Android 10 layout): resolver
// tables, key sets, then the package section with its signature line, the requested
// permissions (entries two spaces deeper than their header, restricted ones with
// ": restricted=true"), install permissions and the per-user block with runtime grants.
#include <string>
#include <vector>

#include "scenario.h"

namespace sim {

struct DumpsysUser {
    int id = 0;
    bool installed = true;
    bool disabled = false;
    std::vector<std::string> granted;  // runtime permissions granted so far
};

std::string generateDumpsys(const std::string& packageId, const PackageInfo& info,
                            const std::vector<DumpsysUser>& users);

// What the package service prints for an id that no user has installed.
std::string dumpsysUnknownPackage(const std::string& packageId);

}  // namespace sim
