#include "tests/support/working_directory.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace {

// A folder of its own under the temporary folder: made here, so no other test can share it.
std::filesystem::path freshFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("vortiq_test." + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) return candidate;
    }
    throw std::runtime_error("no fresh temporary folder could be made");
}

}  // namespace

TemporaryWorkingDirectory::TemporaryWorkingDirectory()
    : previous(std::filesystem::current_path().string()), directory(freshFolder().string()) {
    std::filesystem::current_path(directory);
}

TemporaryWorkingDirectory::~TemporaryWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(directory, ignored);
}
