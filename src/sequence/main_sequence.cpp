#include "sequence/main_sequence.h"

#include "sequence/outcome_report.h"
#include "sequence/startup_checks.h"
#include "sequence/vehicle_connection.h"

namespace vlm {

// Each stretch shows its own fatal banner on failure; the sequence only stops there.
void mainSequenceTask() {
    if (!RunStartupChecks()) return;
    if (!RunVehicleConnection()) return;
    RunCorrectionAndReport();
}

}  // namespace vlm
