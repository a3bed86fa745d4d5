#pragma once
// Reinstallation of the maker's support app from the package the tool carries.
#include <string>
#include <vector>

#include "correction/targets.h"

namespace vlm {

// The temporary file of the package on the head unit.
inline constexpr const char* remotePath = "/data/local/tmp/com.velmora.liauto.drivenix-1.30.apk";

// For the rear screen, or the driver's screen whose inventory (screenPackages) holds Li
// Auto's test-drive package: pushes the carried package to remotePath (mode 0600), installs
// it for user 0 over the one there, removes the file and adds the row "Drivenix[<letter>]"
// "Upd". Otherwise adds the row with "Norm" and sends nothing. Leaves its event running.
// Returns 0; 1 (12001, 12002) unit not reachable; 2 (12003 open, 12004 copy, 12005 install
// command, 12007 removal); 3 (12006) the installer did not answer "Success".
int ReinstallSupportApp(const std::string& pName, const ECUandUserAddr& addr,
                        const std::vector<std::string>& screenPackages);

}  // namespace vlm
