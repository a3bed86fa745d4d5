// The extracted tools run from the working folder alone: every library that does not
// belong to a base Debian system is loaded from beside the tool, so they run on a machine
// without Debian's adb and aapt packages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "hosttools/bundle.h"
#include "payload/embedded.h"
#include "zip_fixture.h"

namespace {

struct RunResult {
  int status = -1;
  std::string output;  // stdout and stderr
};

RunResult run(const std::string& command) {
  RunResult r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Libraries every Debian system has; the tools may take these from the host.
const std::set<std::string> kBase = {"ld-linux-x86-64.so.2", "libc.so.6",      "libm.so.6",
                                     "libpthread.so.0",      "libdl.so.2",     "librt.so.1",
                                     "libstdc++.so.6",       "libgcc_s.so.1",  "libz.so.1",
                                     "libudev.so.1"};

// Paths of the objects the loader initialised, from LD_DEBUG=libs output.
std::vector<std::string> loadedObjects(const std::string& debugOutput) {
  std::vector<std::string> paths;
  std::istringstream in(debugOutput);
  const std::string marker = "calling init: ";
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(marker);
    if (at != std::string::npos) paths.push_back(line.substr(at + marker.size()));
  }
  return paths;
}

class ExtractedTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vlm::unzipBundle(vlm::bundle_linux(), dir_.path(), false), 0);
  }
  bundle_test::TempDir dir_;
};

TEST_F(ExtractedTools, LoadOnlyBaseLibrariesFromTheHost) {
  struct Tool {
    const char* name;
    const char* banner;
  };
  for (const Tool tool : {Tool{"adb", "Android Debug Bridge version"},
                          Tool{"aapt", "Android Asset Packaging Tool"}}) {
    SCOPED_TRACE(tool.name);
    const auto r = run("LD_DEBUG=libs '" + dir_.path() + tool.name + "' version");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(tool.banner), std::string::npos) << r.output;

    const auto loaded = loadedObjects(r.output);
    std::size_t fromFolder = 0;
    for (const auto& path : loaded) {
      const std::filesystem::path p(path);
      if (p.parent_path().string() + "/" == dir_.path()) {
        ++fromFolder;
      } else {
        EXPECT_TRUE(kBase.count(p.filename().string())) << "loaded from the host: " << path;
      }
    }
    EXPECT_GE(fromFolder, 3u) << r.output;
  }
}

// In a private mount namespace, the libraries of Debian's adb package are replaced by empty
// files: an unpatched copy of Debian's adb then fails to start, the extracted one runs.
TEST_F(ExtractedTools, AdbRunsWithDebiansAdbLibrariesHidden) {
  if (run("unshare -rm true").status != 0) {
    GTEST_SKIP() << "no user and mount namespaces here";
  }
  const std::filesystem::path debianAdb = std::filesystem::canonical("/usr/bin/adb");
  bundle_test::TempDir control;
  std::filesystem::copy_file(debianAdb, control.path() + "adb");

  std::string hide;
  const auto ldd = run("ldd " + debianAdb.string());
  ASSERT_EQ(ldd.status, 0) << ldd.output;
  std::istringstream in(ldd.output);
  std::size_t hidden = 0;
  for (std::string name, arrow, path; in >> name;) {
    std::string rest;
    std::getline(in, rest);
    std::istringstream fields(rest);
    if (!(fields >> arrow >> path) || arrow != "=>" || kBase.count(name)) continue;
    hide += "mount --bind /dev/null '" + std::filesystem::canonical(path).string() + "' && ";
    ++hidden;
  }
  ASSERT_GE(hidden, 4u) << ldd.output;  // the android libraries and libusb

  const auto inNamespace = [&](const std::string& adb) {
    return run("unshare -rm sh -c \"" + hide + "exec '" + adb + "' version\"");
  };
  const auto debian = inNamespace(control.path() + "adb");
  EXPECT_NE(debian.status, 0) << debian.output;
  EXPECT_NE(debian.output.find("error while loading shared libraries"), std::string::npos)
      << debian.output;

  const auto ours = inNamespace(dir_.path() + "adb");
  EXPECT_EQ(ours.status, 0) << ours.output;
  EXPECT_NE(ours.output.find("Android Debug Bridge version"), std::string::npos) << ours.output;
}

}  // namespace
