// What every fuzz harness provides: its entry point, which takes any bytes and drives the
// program's own code with them, and the seed inputs it starts from, generated when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

struct Seed {
    std::string name;
    std::string bytes;
};

std::vector<Seed> harnessSeeds();

// Makes a fresh temporary directory the working directory, once per process; returns its path.
const std::string& fuzzWorkingDirectory();

void writeInputFile(const std::string& name, const std::uint8_t* data, std::size_t size);
std::string readWholeFile(const std::string& path);

// A broken promise of the code under test: reported, then the process aborts so the fuzzer keeps the input.
[[noreturn]] void harnessFailure(const std::string& what);
