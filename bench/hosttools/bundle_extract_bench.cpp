// Deploying the Linux tool bundle into a folder: unzipBundle from the image against the
// system's `unzip -o` on the same archive written to a file. Both overwrite the files of the
// previous iteration, as a rerun in an old working folder does. Wall time, since unzip
// works in a child process.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "hosttools/bundle.h"
#include "payload/embedded.h"

extern char** environ;

namespace {

class Folder {
 public:
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vlm-bench-bundle-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_UnzipBundle(benchmark::State& state) {
  Folder dir;
  const auto bundle = vlm::bundle_linux();
  for (auto _ : state) {
    if (vlm::unzipBundle(bundle, dir.path(), false) != 0) {
      state.SkipWithError("unzipBundle failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle.size()));
}
BENCHMARK(BM_UnzipBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipCommand(benchmark::State& state) {
  Folder dir;
  Folder archiveDir;
  const auto bundle = vlm::bundle_linux();
  const std::string archive = archiveDir.path() + "bundle_linux.zip";
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(bundle.data()),
             static_cast<std::streamsize>(bundle.size()));
  std::string target = dir.path();
  char* argv[] = {const_cast<char*>("unzip"), const_cast<char*>("-o"), const_cast<char*>("-q"),
                  const_cast<char*>(archive.c_str()), const_cast<char*>("-d"), target.data(),
                  nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("unzip failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bundle.size()));
}
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
