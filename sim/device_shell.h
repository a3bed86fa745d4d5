#pragma once
// The head unit's shell commands as the simulator answers them: getprop, pm (list packages,
// list users, grant, install, uninstall, disable-user), dumpsys package, am force-stop, rm,
// true and echo. Each takes the words of one command line and returns what the unit prints;
// commands that change the unit (grants, installs, pushes removed) change the Unit.
#include <string>
#include <vector>

#include "scenario.h"

namespace sim {

std::string runDeviceCommand(const Scenario& scenario, Unit& unit,
                             const std::vector<std::string>& argv);

}  // namespace sim
