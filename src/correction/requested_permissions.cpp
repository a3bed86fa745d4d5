#include "correction/requested_permissions.h"

namespace vlm {

std::vector<std::string> readRequestedPermissions(std::string_view dump) {
    std::vector<std::string> permList;
    const std::size_t H = dump.find("requested permissions:");
    if (H == std::string_view::npos) return permList;

    std::size_t ident = 0;
    for (std::size_t pos = H; pos > 0 && dump[pos - 1] == ' '; --pos) ++ident;

    std::size_t i = dump.find('\n', H);
    if (i == std::string_view::npos) return permList;
    ++i;

    std::string curPerm;
    std::size_t curIdent = 0;
    while (i < dump.size()) {
        const char c = dump[i];
        if (c == ' ') {
            ++curIdent;
            ++i;
        } else if (c == '\n' || c == ':') {
            permList.push_back(curPerm);
            if (c == ':') {
                i = dump.find('\n', i);
                if (i == std::string_view::npos) break;
            }
            ++i;
            curPerm.clear();
            curIdent = 0;
        } else {
            // A line that starts at the header's indent begins the next section.
            if (curIdent == ident) break;
            curPerm.push_back(c);
            ++i;
        }
    }
    return permList;
}

}  // namespace vlm
