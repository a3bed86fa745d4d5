// The signature extraction from "dumpsys package" text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "correction/signature.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view dump(reinterpret_cast<const char*>(data), size);
    const vlm::SignatureText sig = vlm::extractSignature(dump);

    if (sig.code != 0) {
        // A failed extraction carries one of three codes, no text and a non-empty suffix; 10006
        // comes exactly when the dump lacks the PackageSignatures marker, so 10007 and 10008 arise
        // only on dumps that have it.
        FUZZ_CHECK(sig.code == 10006 || sig.code == 10007 || sig.code == 10008);
        FUZZ_CHECK(sig.text.empty() && !sig.suffix.empty());
        FUZZ_CHECK((sig.code == 10006) == (dump.find("signatures=PackageSignatures{") == std::string_view::npos));
        return 0;
    }
    // A read signature is the whole of a short bracketed list on the marker's line.
    FUZZ_CHECK(sig.suffix.empty());
    FUZZ_CHECK(sig.text.size() == 7 || sig.text.size() == 8);
    FUZZ_CHECK(sig.text.find_first_of("]\n") == std::string::npos);
    const std::size_t marker = dump.find("signatures=PackageSignatures{");
    FUZZ_CHECK(marker != std::string_view::npos);
    // The text must appear after the marker as a whole ", signatures:[...]" list, and no newline
    // may lie between marker and list, so both sit on one line.
    const std::size_t at = dump.find(", signatures:[" + sig.text + "]", marker);
    FUZZ_CHECK(at != std::string_view::npos);
    FUZZ_CHECK(dump.substr(marker, at - marker).find('\n') == std::string_view::npos);
    return 0;
}
