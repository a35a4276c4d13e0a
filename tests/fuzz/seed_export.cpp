// In the fuzzing build only: with VORTIQ_FUZZ_SEEDS naming a folder, the harness writes its seeds
// there and ends, so that a fuzzing run starts from them.
#include "tests/fuzz/harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* named = std::getenv("VORTIQ_FUZZ_SEEDS");
    if (!named) return 0;
    // Made absolute first: making the seeds may change the working directory.
    const std::filesystem::path folder = std::filesystem::absolute(named);
    for (const Seed& seed : harnessSeeds()) {
        std::ofstream(folder / seed.name, std::ios::binary) << seed.bytes;
    }
    std::exit(0);
}
