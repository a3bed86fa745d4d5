#pragma once
// The wait for the owner's USB-debugging consent on the car's screens.

namespace vlm {

// Polls the state of every found unit once a second until each has been online, showing
// the authorisation banner once when a unit waits for the owner; then hides the page
// "modal" and checks each unit a last time. Returns 0, or 1 with gError 5001..5006.
int WaitForAuth();

}  // namespace vlm
