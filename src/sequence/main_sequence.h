#pragma once
// The one task that runs the whole job in order and stops at the first failure.

namespace vlm {

void mainSequenceTask();

}  // namespace vlm
