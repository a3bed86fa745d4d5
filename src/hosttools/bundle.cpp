#include "hosttools/bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "payload/embedded.h"
#include "sequence/globals.h"

namespace vlm {
namespace {

constexpr std::size_t kCopyBlock = 256 * 1024;

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

int fail(std::int64_t code) {
  gError = code;
  return 1;
}

// Entries are plain file names; anything that would lead out of the working folder is
// refused like a file that cannot be created.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the whole decompressed entry; a CRC-32 mismatch shows up as a read error at its end.
bool copyEntry(zip_file_t* entry, int fd, std::vector<std::uint8_t>& buffer) {
  for (;;) {
    const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(fd, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

std::span<const std::uint8_t> bundleForHost(const std::string& hostOS) {
  if (hostOS == "Linux x64") return bundle_linux();
  if (hostOS == "MacOS ARM") return bundle_macarm();
  if (hostOS == "MacOS x86") return bundle_macintel();
  if (hostOS == "Windows x64") return bundle_winintel();
  return {};
}

int unzipBundle(std::span<const std::uint8_t> archive, const std::string& dirPath,
                bool moveAsideOld) {
  // libzip takes zero bytes for an empty archive; here they mean no bundle at all.
  if (archive.empty()) return fail(2001);

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  ZipPtr zip;
  if (source != nullptr) {
    zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!zip) zip_source_free(source);
  }
  zip_error_fini(&error);
  if (!zip) return fail(2001);

  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count <= 0) return fail(2002);

  std::vector<std::uint8_t> buffer(kCopyBlock);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    ZipFilePtr entry(zip_fopen_index(zip.get(), index, 0));
    if (!entry) return fail(2003);

    const char* name = zip_get_name(zip.get(), index, 0);
    if (name == nullptr || !isPlainName(name)) return fail(2004);
    const std::string target = dirPath + name;

    if (moveAsideOld) {
      std::error_code ignored;
      std::filesystem::rename(target, target + ".bak", ignored);
    }

    // O_NOFOLLOW: a symbolic link planted under an entry's name is not followed to
    // overwrite some other file.
    const auto openTarget = [&target] {
      return ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    };
    int fd = openTarget();
    // A private server left running by an earlier run that ended with Ctrl+C still executes
    // the old adb, and Linux refuses to truncate a running program. Removing the name leaves
    // that program its copy and lets the fresh file take the name.
    if (fd < 0 && errno == ETXTBSY && ::unlink(target.c_str()) == 0) fd = openTarget();
    if (fd < 0) return fail(2004);

    bool copied = copyEntry(entry.get(), fd, buffer);
    copied = (zip_fclose(entry.release()) == 0) && copied;
    (void)::fchmod(fd, 0700);  // outcome deliberately ignored
    // A failed close can mean lost data on some file systems.
    copied = (::close(fd) == 0) && copied;
    if (!copied) return fail(2005);
  }
  return 0;
}

int unzipBundle() {
  return unzipBundle(bundleForHost(HostOS), tmpDirPath, HostOS == "Windows x64");
}

}  // namespace vlm
