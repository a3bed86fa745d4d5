#pragma once
// printf-style formatting into a string of whatever length the arguments need (package ids
// come from the car and have no fixed bound).
#include <string>

namespace vlm {

[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

}  // namespace vlm
