#pragma once
// Where the running program file lies. The answer is worked out from two values taken once
// at start (argv[0] and the directory the program was started in), so a later change of
// the current directory cannot move it; symbolic links are not followed.
#include <optional>
#include <string>
#include <utility>

namespace vlm {

// Takes argv[0] and the start directory. main() calls it before anything else.
void captureStartInfo(const char* argv0);

// Replaces the values captureStartInfo took: the path the program was started by, and the
// start directory (nullopt: it could not be determined). For tests.
void setStartInfo(std::string startReport, std::optional<std::string> startDir);

// The absolute path of the running program file and true, or an empty text and false.
std::pair<std::string, bool> getSelfExename();

// A lexical clean of a slash-separated path: no doubled separators, "." dropped, ".." taking
// the element before it away ("/.." stays "/"), no trailing separator; "" becomes ".".
std::string cleanPath(const std::string& path);

// The folder part of a path, cleaned ("/a/tool" -> "/a", "tool" -> ".").
std::string dirOfPath(const std::string& path);

}  // namespace vlm
