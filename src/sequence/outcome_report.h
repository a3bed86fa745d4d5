#pragma once
// The last stretch of the main sequence: the correction pass and the banner of its outcome.
#include <string>

namespace vlm {

// The fatal banner's text for a non-zero result of the pass.
std::string correctionFailureText(int result);

// The final banner's text for a completed pass: which seat rows were corrected (from f_sid,
// r_sid, isRestyle, isRestWithoutRear), then "\n VIN:", the VIN and a line break.
std::string correctionSuccessText();

// Runs processWithInstallation and shows the fatal banner (red) or the final banner (green).
// Returns the pass's result.
int RunCorrectionAndReport();

}  // namespace vlm
