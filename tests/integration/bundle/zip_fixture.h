#pragma once
// Small hand-made zip archives and helpers for the extraction tests.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bundle_test {

struct StoredEntry {
  std::string name;
  std::string content;
  std::uint16_t method = 0;  // written as is; 0 is "stored"
  bool badCrc = false;       // store a CRC-32 that does not match the content
};

// A zip archive of uncompressed entries, in the given order.
std::vector<std::uint8_t> makeStoredZip(const std::vector<StoredEntry>& entries);

// Entry names of an archive in archive order, read with libzip.
std::vector<std::string> entryNames(std::span<const std::uint8_t> archive);

// Offset and length of an entry's compressed data (from its local header).
struct DataRange {
  std::size_t offset = 0;
  std::size_t size = 0;
};
DataRange entryData(std::span<const std::uint8_t> archive, const std::string& name);

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // With a trailing "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
std::vector<std::string> listFolder(const std::string& path);  // sorted names

}  // namespace bundle_test
