// The program's own fingerprint against md5sum over the same file in the same run. The file
// is the built program when it is there, else a stand-in of the same order of size.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hosttools/exe_path.h"
#include "update/fingerprints.h"

namespace {

std::string gFile;
std::int64_t gSize = 0;

void prepareFile() {
    const std::string program = std::string(VLM_BINARY_DIR) + "/vlm-perms";
    struct stat st {};
    if (::stat(program.c_str(), &st) == 0 && st.st_size > (8 << 20)) {
        gFile = program;
    } else {
        gFile = "/tmp/vlm-bench-program-" + std::to_string(::getpid());
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(1 << 17);
        std::ofstream out(gFile, std::ios::binary);
        for (int i = 0; i < 48; ++i) {  // 48 MiB
            for (auto& w : block) w = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    ::stat(gFile.c_str(), &st);
    gSize = st.st_size;
    vlm::setStartInfo(gFile, std::nullopt);
}

void BM_getSelfMD5(benchmark::State& state) {
    for (auto _ : state) {
        auto result = vlm::getSelfMD5();
        if (result.second != 0) state.SkipWithError("getSelfMD5 failed");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * gSize);
}

void BM_md5sum(benchmark::State& state) {
    const std::string command = "md5sum '" + gFile + "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(state.iterations() * gSize);
}

BENCHMARK(BM_getSelfMD5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    prepareFile();
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("file", gFile);
    benchmark::AddCustomContext("file_bytes", std::to_string(gSize));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gFile.rfind("/tmp/vlm-bench-program-", 0) == 0) ::unlink(gFile.c_str());
    return 0;
}
