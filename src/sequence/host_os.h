#pragma once
// The host the program was built for, as the stages compare it.
#include <string>
#include <string_view>
#include <utility>

namespace vlm {

// The HostOS text and 0 for a supported host; a non-zero code otherwise (the text is then empty).
std::pair<std::string, int> getCurrentHostOS();

// The build's operating system and architecture in lower case joined by a colon, e.g. "linux:amd64".
std::string platformTag();

// The HostOS text for an operating system and architecture of the platform tag.
std::pair<std::string, int> hostOSFor(std::string_view os, std::string_view arch);

}  // namespace vlm
