#pragma once
// Discovery of the head units on USB.

namespace vlm {

// Polls the private server until the front unit (serial ending in "f") and/or the rear unit
// (ending in "r") have been found, giving a lone unit a short grace period for the other.
// Sets f_sid and r_sid, creates the rows "Передний экран" and "Задний экран", closes the
// running event with "OK" and returns 0. Never gives up.
int WaitForTelematics();

}  // namespace vlm
