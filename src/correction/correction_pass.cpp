#include "correction/correction_pass.h"

#include "correction/inventory.h"
#include "correction/launcher_cleanup.h"
#include "correction/package_pass.h"
#include "correction/presence.h"
#include "correction/targets.h"

namespace vlm {

int processWithInstallation() {
    const std::vector<ECUandUserAddr> addrs = buildTargetList();
    // Every later stage works on this snapshot; installs and removals do not refresh it.
    PackageLists packageList;
    if (const int rc = ListInstalledPackages(addrs, packageList); rc != 0) return rc;
    if (const int rc = CheckVLMPresence(addrs, packageList); rc != 0) return rc;
    if (const int rc = ProcessPackages(addrs, packageList); rc != 0) return rc;
    if (const int rc = CleanUpLaunchers(addrs, packageList); rc != 0) return rc;
    return 0;
}

}  // namespace vlm
