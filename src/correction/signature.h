#pragma once
// The signature text of a package: the short certificate identifier between the brackets of
// the package service's signature line, as "dumpsys package <id>" prints it.
#include <cstdint>
#include <string>
#include <string_view>

namespace vlm {

struct SignatureText {
    std::int64_t code = 0;  // 0 when read; else 10006 / 10007 / 10008 for the step that failed
    std::string suffix;     // the failed step's suffix for the query's event text
    std::string text;       // the signature text (7 or 8 bytes) when read
};

SignatureText extractSignature(std::string_view dump);

}  // namespace vlm
