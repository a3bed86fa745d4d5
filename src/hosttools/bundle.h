#pragma once
// Deployment of the adb tools carried in the program image into the working folder.
#include <cstdint>
#include <span>
#include <string>

namespace vlm {

// The tool bundle for a host text ("Linux x64", "MacOS ARM", "MacOS x86", "Windows x64",
// compared exactly); empty for any other text or a bundle the build did not carry.
std::span<const std::uint8_t> bundleForHost(const std::string& hostOS);

// Writes every entry of the zip archive `archive`, in archive order, to `dirPath` + entry
// name (dirPath ends in "/"), each file left with permission bits 0700. With
// `moveAsideOld` an existing file is first renamed to its name + ".bak". Returns 0, or 1
// with gError set: 2001 not a zip archive (also when empty), 2002 no entries, 2003 an entry
// cannot be opened, 2004 a target file cannot be created, 2005 reading, decompressing,
// verifying or writing failed. Files written before a failure stay.
int unzipBundle(std::span<const std::uint8_t> archive, const std::string& dirPath,
                bool moveAsideOld);

// The deployment stage: the bundle for HostOS into tmpDirPath; ".bak" on "Windows x64" only.
int unzipBundle();

}  // namespace vlm
