/*
 * Maps the compile-time operating system and architecture to the host text the stages compare
 * against. Only four combinations are supported, and any other gives an empty text and code 1.
 */
#include "sequence/host_os.h"

namespace vlm {
namespace {

// The preprocessor picks the branch at build time, so the result is fixed for the binary.
constexpr std::string_view buildOS() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(_WIN32)
    return "windows";
#elif defined(__linux__)
    return "linux";
#elif defined(__FreeBSD__)
    return "freebsd";
#else
    return "unknown";
#endif
}

constexpr std::string_view buildArch() {
#if defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__x86_64__) || defined(_M_X64)
    return "amd64";
#elif defined(__i386__) || defined(_M_IX86)
    return "386";
#elif defined(__arm__)
    return "arm";
#else
    return "unknown";
#endif
}

}  // namespace

std::pair<std::string, int> hostOSFor(std::string_view os, std::string_view arch) {
    if (os == "darwin" && arch == "arm64") return {"MacOS ARM", 0};
    if (os == "darwin" && arch == "amd64") return {"MacOS x86", 0};
    if (os == "windows" && arch == "amd64") return {"Windows x64", 0};
    if (os == "linux" && arch == "amd64") return {"Linux x64", 0};
    // For example, linux with arm64 falls through to here.
    return {std::string(), 1};
}

std::pair<std::string, int> getCurrentHostOS() { return hostOSFor(buildOS(), buildArch()); }

std::string platformTag() { return std::string(buildOS()) + ":" + std::string(buildArch()); }

}  // namespace vlm
