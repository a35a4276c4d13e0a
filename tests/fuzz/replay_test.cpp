// One fuzz harness's entry point, fed its seeds and every crash file kept for it: each must run
// through without the harness finding a broken promise or a sanitizer a fault.
#include "tests/fuzz/harness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

void feed(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(FUZZ_SUITE, SeedsAndKeptCrashFilesRunThrough) {
    const std::vector<Seed> seeds = harnessSeeds();
    ASSERT_GE(seeds.size(), 3u);
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        feed(seed.bytes);
    }
    const std::filesystem::path kept = std::filesystem::path(VORTIQ_SOURCE_DIR) / "tests/fuzz/crashes" / FUZZ_HARNESS;
    if (!std::filesystem::is_directory(kept)) return;
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
        SCOPED_TRACE(entry.path().string());
        feed(readWholeFile(entry.path().string()));
    }
}

}  // namespace
