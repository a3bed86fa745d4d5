#pragma once
// The permission-correction pass over the car's target screens.

namespace vlm {

// Target list, package inventory, presence check, package pass (grants and, on classic
// cars, the support app's reinstallation) and launcher clean-up, stopping at the first
// failure. Returns 0 on success; otherwise 1 unit not reachable, 2 command or transfer
// failed, 3 installer refused, 5 store or support app missing, 7 reference signature
// unreadable, 8 support app signed differently — with gError set.
int processWithInstallation();

}  // namespace vlm
