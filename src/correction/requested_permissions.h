#pragma once
// The runtime permissions a package requests, read from its "dumpsys package" text.
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// The entries under the first "requested permissions:" header, in order. An entry ends at a
// line feed or a colon (the rest of such a line, e.g. ": restricted=true", is dropped); an
// empty line gives an empty entry. The section ends at the first line whose text starts at
// the header's indent, or at the end of the text, which drops an unfinished entry. Empty
// when there is no header or nothing follows its line.
std::vector<std::string> readRequestedPermissions(std::string_view dump);

}  // namespace vlm
