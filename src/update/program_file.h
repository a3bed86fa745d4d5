#pragma once
// Writing new content over the program file without ever leaving a half-written one.
#include <optional>
#include <string>
#include <sys/types.h>

namespace vlm {

// The permission bits of the file at path, or nullopt when it cannot be looked at.
std::optional<mode_t> permissionBits(const std::string& path);

// Writes data to a new file in the program's folder, gives it `mode` (0644 less the
// file-creation mask when nullopt), flushes it to the disk and renames it over path. On any
// failure the new file is removed and whatever was at path stays as it was.
bool replaceFileAtomically(const std::string& path, const std::string& data, std::optional<mode_t> mode);

}  // namespace vlm
