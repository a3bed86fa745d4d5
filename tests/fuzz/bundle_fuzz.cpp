// The tool-bundle extraction on arbitrary archive bytes, into a fresh folder per input.
// Whatever the archive holds, extraction writes only plain files inside that folder and
// either succeeds or fails with one of its own codes.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "hosttools/bundle.h"
#include "sequence/globals.h"

namespace fs = std::filesystem;

namespace {

// <temp>/vlm-fuzz-bundle-XXXXXX/, made once; each input extracts into its "out/" folder.
const fs::path& root() {
    static const fs::path path = [] {
        std::string tmpl = (fs::temp_directory_path() / "vlm-fuzz-bundle-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root(), ignored);
        });
        return fs::path(tmpl);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool moveAside = data[0] & 1;
    const std::span<const std::uint8_t> archive(data + 1, size - 1);
    const fs::path out = root() / "out";
    fs::create_directory(out);

    vlm::gError = 0;
    const int rc = vlm::unzipBundle(archive, out.string() + "/", moveAside);
    if (rc == 0) FUZZ_CHECK(vlm::gError == 0);
    else FUZZ_CHECK(rc == 1 && vlm::gError >= 2001 && vlm::gError <= 2005);

    // Nothing next to the folder; inside it, regular files that only the user may use.
    for (const auto& e : fs::directory_iterator(root())) FUZZ_CHECK(e.path().filename() == "out");
    for (const auto& e : fs::directory_iterator(out)) {
        FUZZ_CHECK(e.is_regular_file() && !e.is_symlink());
        struct stat st{};
        FUZZ_CHECK(::lstat(e.path().c_str(), &st) == 0);
        // A file whose copy failed may be left before its permission bits are set.
        if (rc == 0) FUZZ_CHECK((st.st_mode & 0777) == 0700);
    }
    fs::remove_all(out);
    return 0;
}
