#pragma once
// The working folder beside the program file, proved writable before anything is put in it.
#include <string>

namespace vlm {

inline constexpr const char* kWorkDirName = "velmora_perm_tmp";
inline constexpr const char* kTestFileName = "testkey.k5";
inline constexpr std::size_t kTestFileSize = 1024;

// The working folder for a program file at exePath, with a trailing "/".
std::string workDirPathFor(const std::string& exePath);

// Creates the working folder when missing, writes a fresh random test file into it and reads
// it back. 0: the folder is usable and tmpDirPath holds it; 1: gError tells what failed
// (8009 no program path, 8010 no folder, 8011 old test file stays, 8012 cannot write,
// 8013 read-back differs).
int CheckWritePermission();

}  // namespace vlm
