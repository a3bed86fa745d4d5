#include "sequence/main_sequence.h"

#include "sequence/startup_checks.h"

namespace vlm {

void mainSequenceTask() {
    if (!RunStartupChecks()) return;
}

}  // namespace vlm
