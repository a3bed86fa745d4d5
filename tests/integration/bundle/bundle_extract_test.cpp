// Writing the carried tool bundle into the working folder, against the real Linux bundle
// and hand-made broken archives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "hosttools/bundle.h"
#include "payload/embedded.h"
#include "sequence/globals.h"
#include "zip_fixture.h"

namespace {

using bundle_test::readFile;
using bundle_test::TempDir;

// The files the build packed, before zipping: what extraction must reproduce.
const std::string kPacked = std::string(VLM_BINARY_DIR) + "/payload/bundle_linux/";

// Returns the permission and special bits of path, following links; a failed stat is recorded as a
// test failure and yields 0 from the zeroed struct.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class BundleExtract : public ::testing::Test {
 protected:
  // The globals HostOS, tmpDirPath and gError are shared with unzipBundle, so they are reset
  // before and after each test.
  void SetUp() override {
    vlm::resetGlobalsForTest();
    // Files are created 0666 & ~umask; with no mask, 0700 can only come from the chmod.
    oldMask_ = ::umask(0);
  }
  void TearDown() override {
    ::umask(oldMask_);
    vlm::resetGlobalsForTest();
  }
  TempDir dir_;
  mode_t oldMask_ = 0;
};

// The no-argument form picks the bundle from HostOS and writes into tmpDirPath; testkey.k5 is
// placed first to show that a file unrelated to the bundle is kept.
TEST_F(BundleExtract, LinuxHostGetsEveryEntryWithItsBytesAndOwnerOnlyBits) {
  vlm::HostOS = "Linux x64";
  vlm::tmpDirPath = dir_.path();
  writeFile(dir_.path() + "testkey.k5", "kept");

  ASSERT_EQ(vlm::unzipBundle(), 0);
  EXPECT_EQ(vlm::gError, 0);

  // The folder must hold exactly the packed files plus testkey.k5.
  auto expected = bundle_test::listFolder(kPacked);
  expected.push_back("testkey.k5");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(bundle_test::listFolder(dir_.path()), expected);
  for (const auto& name : bundle_test::entryNames(vlm::bundle_linux())) {
    EXPECT_EQ(modeOf(dir_.path() + name), 0700u) << name;
    EXPECT_TRUE(readFile(dir_.path() + name) == readFile(kPacked + name)) << name;
  }
  EXPECT_EQ(readFile(dir_.path() + "testkey.k5"), "kept");
}

TEST_F(BundleExtract, EarlierFilesAreOverwrittenAndMovedAsideOnlyWhenAsked) {
  // adb.bak exists beforehand in both passes: moving aside replaces it with the old adb, while in
  // place leaves it as it was.
  for (const bool moveAside : {false, true}) {
    SCOPED_TRACE(moveAside ? "move aside" : "in place");
    TempDir dir;
    writeFile(dir.path() + "adb", "old adb");
    writeFile(dir.path() + "adb.bak", "older adb");
    ::chmod((dir.path() + "adb").c_str(), 0644);

    ASSERT_EQ(vlm::unzipBundle(vlm::bundle_linux(), dir.path(), moveAside), 0);

    EXPECT_TRUE(readFile(dir.path() + "adb") == readFile(kPacked + "adb"));
    EXPECT_EQ(modeOf(dir.path() + "adb"), 0700u);
    EXPECT_EQ(readFile(dir.path() + "adb.bak"), moveAside ? "old adb" : "older adb");
    // Only files that existed are moved aside.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "aapt.bak"));
  }
}

TEST_F(BundleExtract, FolderNamedLikeAnEntryStopsThereWith2004) {
  const auto names = bundle_test::entryNames(vlm::bundle_linux());
  ASSERT_GT(names.size(), 4u);
  // With the fourth entry blocked by a folder, entries 0 to 2 are written whole, entry 3 stays a
  // folder and entries from 4 on are never written, so extraction runs in archive order and stops
  // at the first failure.
  const std::size_t blocked = 3;
  std::filesystem::create_directory(dir_.path() + names[blocked]);

  EXPECT_EQ(vlm::unzipBundle(vlm::bundle_linux(), dir_.path(), false), 1);
  EXPECT_EQ(vlm::gError, 2004);

  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = dir_.path() + names[i];
    if (i < blocked) {
      EXPECT_TRUE(readFile(path) == readFile(kPacked + names[i])) << names[i];
    } else if (i == blocked) {
      EXPECT_TRUE(std::filesystem::is_directory(path));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path)) << names[i];
    }
  }
}

TEST_F(BundleExtract, HostTextWithoutBundleGives2001AndWritesNothing) {
  // Texts compare exactly; a host whose bundle the build did not carry counts the same.
  std::vector<std::string> hosts = {"", "Linux", "linux x64", "Linux x64 ", " Linux x64",
                                    "Linux x86", "Windows"};
  // MacOS ARM joins the refused hosts only when this build's macarm bundle is empty.
  if (vlm::bundle_macarm().empty()) hosts.push_back("MacOS ARM");
  for (const auto& host : hosts) {
    SCOPED_TRACE("host '" + host + "'");
    vlm::HostOS = host;
    vlm::tmpDirPath = dir_.path();
    vlm::gError = 0;
    EXPECT_EQ(vlm::unzipBundle(), 1);
    EXPECT_EQ(vlm::gError, 2001);
    // The same folder serves every host, so each refused host must leave it empty.
    EXPECT_TRUE(bundle_test::listFolder(dir_.path()).empty());
  }
}

// XOR with 0x55 always changes the byte; it lands in the middle of the entry's data, so that entry
// fails its check while earlier entries stay intact.
std::vector<std::uint8_t> withFlippedByte(std::span<const std::uint8_t> archive,
                                          const std::string& entry) {
  std::vector<std::uint8_t> bytes(archive.begin(), archive.end());
  const auto data = bundle_test::entryData(bytes, entry);
  bytes[data.offset + data.size / 2] ^= 0x55;
  return bytes;
}

struct BrokenCase {
  const char* what;
  std::vector<std::uint8_t> archive;
  std::int64_t code;
  std::vector<std::string> written;  // complete files left behind
};

TEST_F(BundleExtract, BrokenArchivesStopWithTheirCode) {
  using bundle_test::makeStoredZip;
  const std::string text = "plain content\n";
  // In the makeStoredZip entries, 77 and true produce the unknown method and the bad CRC of their
  // cases; the flipped aapt case expects adb complete, so adb precedes aapt in the archive.
  const std::vector<BrokenCase> cases = {
      {"not a zip", {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'}, 2001, {}},
      {"no entries", makeStoredZip({}), 2002, {}},
      {"unknown compression method", makeStoredZip({{"a", text}, {"b", text, 77}}), 2003, {"a"}},
      {"bad CRC-32", makeStoredZip({{"a", text}, {"b", text, 0, true}}), 2005, {"a"}},
      {"flipped byte in compressed data", withFlippedByte(vlm::bundle_linux(), "aapt"), 2005,
       {"adb"}},
      // Names that would leave the working folder are refused.
      {"name with a folder", makeStoredZip({{"a", text}, {"sub/b", text}}), 2004, {"a"}},
      {"parent folder", makeStoredZip({{"a", text}, {"../b", text}}), 2004, {"a"}},
      {"dot-dot", makeStoredZip({{"..", text}}), 2004, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    vlm::gError = 0;
    EXPECT_EQ(vlm::unzipBundle(c.archive, dir.path(), false), 1);
    EXPECT_EQ(vlm::gError, c.code);
    for (const auto& name : c.written) {
      const std::string expected =
          name == "adb" ? readFile(kPacked + "adb") : text;
      EXPECT_TRUE(readFile(dir.path() + name) == expected) << name;
    }
    // Nothing lands beside the working folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "../b"));
  }
}

// A link named like the entry points outside the folder; extraction must refuse it with 2004
// instead of writing through it, leaving the target's bytes as they were.
TEST_F(BundleExtract, SymbolicLinkUnderAnEntryNameIsNotFollowed) {
  TempDir outside;
  writeFile(outside.path() + "victim", "untouched");
  std::filesystem::create_symlink(outside.path() + "victim", dir_.path() + "a");

  EXPECT_EQ(vlm::unzipBundle(bundle_test::makeStoredZip({{"a", "new"}}), dir_.path(), false), 1);
  EXPECT_EQ(vlm::gError, 2004);
  EXPECT_EQ(readFile(outside.path() + "victim"), "untouched");
}

}  // namespace
