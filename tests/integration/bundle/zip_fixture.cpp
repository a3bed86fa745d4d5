/*
 * Builds small uncompressed zip archives byte by byte, reads archives back both through libzip and
 * by walking local headers directly, and supplies temporary-folder and file helpers for the
 * extraction tests. makeStoredZip writes each entry's local header and data into the output while
 * it builds the matching central directory records in a second buffer. It then appends that buffer
 * and the end record that points to it. All multi-byte fields are little-endian, written by
 * put16/put32 and read by get16/get32. Failures go through ADD_FAILURE, so the caller gets an
 * empty result and the test keeps running instead of aborting.
 */
#include "zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace bundle_test {
namespace {

// The casts keep only the low 16 bits, low byte first; any bits of v above 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so a signature such as 0x04034b50 lands in the archive as the bytes 50 4b 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
// There is no bounds check, so the caller must make sure that at + 1 lies inside the span.
std::uint32_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}
// Two 16-bit reads put together, low half first; the caller must keep at + 3 inside the span.
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}

}  // namespace

std::vector<std::uint8_t> makeStoredZip(const std::vector<StoredEntry>& entries) {
  std::vector<std::uint8_t> out, central;
  for (const auto& e : entries) {
    // The CRC is taken over the raw content because entries are stored as they are, not
    // compressed.
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.content.data()),
              static_cast<uInt>(e.content.size())));
    // Flipping the lowest bit makes the stored CRC differ from the real one by exactly one bit.
    if (e.badCrc) crc ^= 1;
    const auto size = static_cast<std::uint32_t>(e.content.size());
    const auto nameLength = static_cast<std::uint32_t>(e.name.size());
    // This is where this entry's local header starts; the central record written below points back
    // to it.
    const auto offset = static_cast<std::uint32_t>(out.size());

    put32(out, 0x04034b50);  // local file header
    // Version needed is 20 and the flags are 0. The method is written unchecked, so a test can
    // declare a method that the reader does not support.
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put16(out, 0);           // time
    // In DOS date format 0x21 is day 1 in bits 0-4, month 1 in bits 5-8 and year offset 0 from
    // 1980.
    put16(out, 0x21);        // 1980-01-01
    put32(out, crc);
    // Compressed and uncompressed sizes are equal because the data is stored without compression.
    put32(out, size);
    put32(out, size);
    put16(out, nameLength);
    // The extra field length is 0, so the data starts right after the name; entryData still reads
    // this field.
    put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.content.begin(), e.content.end());

    // The central record repeats the local fields and adds version made by, comment length, disk
    // number, attributes and the local header offset.
    put32(central, 0x02014b50);  // central directory header
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, e.method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, nameLength);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  // The central directory starts where the last entry's data ends; with no entries it starts at 0.
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50);  // end of central directory
  put16(out, 0);
  put16(out, 0);
  // The entries on this disk and the total entries, both 16-bit fields.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  // The size and start of the central directory; a reader finds them through this end record at
  // the archive's tail.
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

std::vector<std::string> entryNames(std::span<const std::uint8_t> archive) {
  zip_error_t error;
  zip_error_init(&error);
  // With freep 0, libzip reads the caller's bytes in place and never frees them.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (zip == nullptr) {
    // If opening fails, the source is still the caller's to free; if it succeeds, the archive owns
    // the source and zip_discard releases both.
    if (source) zip_source_free(source);
    ADD_FAILURE() << "not a zip archive";
    return {};
  }
  std::vector<std::string> names;
  // The count is read again on each pass, and names come in central directory order.
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    names.emplace_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
  }
  zip_discard(zip);
  return names;
}

DataRange entryData(std::span<const std::uint8_t> archive, const std::string& name) {
  // Walk the local headers from the start; the Linux bundle has no data descriptors.
  std::size_t at = 0;
  // The walk stops at the first signature that is not a local header, such as the central
  // directory, or when fewer than the 30 fixed header bytes remain.
  while (at + 30 <= archive.size() && get32(archive, at) == 0x04034b50) {
    // The fields sit at fixed offsets 18, 26 and 28. An entry named "a" holding 5 bytes at offset
    // 0 has its data at 31, and the next header is at 36.
    const std::size_t compressed = get32(archive, at + 18);
    const std::size_t nameLength = get16(archive, at + 26);
    const std::size_t extraLength = get16(archive, at + 28);
    const std::string entry(reinterpret_cast<const char*>(archive.data() + at + 30), nameLength);
    const std::size_t data = at + 30 + nameLength + extraLength;
    // With duplicate names, the first local header wins.
    if (entry == name) return {data, compressed};
    at = data + compressed;
  }
  ADD_FAILURE() << "no local header for " << name;
  return {};
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vlm-bundle-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place. If it fails, path_ keeps the pattern with the X's.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  // The trailing slash lets callers append a name directly, as in dir_.path() + "adb".
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  // Opening at the end makes tellg give the file size. A missing file and an empty file both give
  // an empty string.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string content(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  // directory_iterator throws if the folder cannot be opened, and its order is unspecified, which
  // is why the names are sorted.
  for (const auto& e : std::filesystem::directory_iterator(path)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bundle_test
