// What scripts/release leaves in dist/: every file listed in SHA256SUMS with its checksum, the
// Debian package, the Windows zips and the Linux archive named for the version, and the version in
// the Windows programs' own version resource and the Linux archive's launcher. scripts/release runs
// these, and ./test after it; outside CI they are skipped where there is no release.

#include "tests/support/prerequisite.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string version = VORTIQ_VERSION;
const fs::path dist = VORTIQ_SOURCE_DIR "/dist";
// The 64-bit and the 32-bit Windows programs.
const fs::path windowsZips[] = {dist / ("vortiq-" + version + "-windows-x86_64.zip"),
                                dist / ("vortiq-" + version + "-windows-x86.zip")};

struct CommandRun {
    int exitCode = -1;
    std::string output;
};

CommandRun run(const std::string& command) {
    CommandRun result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::uint32_t little32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::string utf16(const std::string& ascii) {
    std::string wide;
    for (char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// The value of a string of the version resource: after its UTF-16 key come the key's NUL,
// padding to four bytes, and the value up to its own NUL.
std::string versionString(const std::string& exe, const std::string& key) {
    std::size_t at = exe.find(utf16(key) + std::string(2, '\0'));
    if (at == std::string::npos) return "";
    at += 2 * key.size();
    while (at + 1 < exe.size() && exe[at] == '\0' && exe[at + 1] == '\0') at += 2;
    std::string value;
    for (; at + 1 < exe.size() && (exe[at] != '\0' || exe[at + 1] != '\0'); at += 2) value += exe[at];
    return value;
}

std::string dotted(std::uint32_t high, std::uint32_t low) {
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) + "." +
           std::to_string(low & 0xFFFF);
}

}  // namespace

TEST(Release, EveryFileIsListedWithItsChecksumAndNamedForTheVersion) {
    if (!fs::exists(dist / "SHA256SUMS")) PREREQUISITE_MISSING("no release in " << dist << " (scripts/release makes one)");
    const CommandRun check = run("cd " + dist.string() + " && sha256sum --check --strict SHA256SUMS 2>&1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    std::vector<std::string> listed, present;
    std::istringstream lines(run("cut -c 67- " + (dist / "SHA256SUMS").string()).output);
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    for (const auto& entry : fs::directory_iterator(dist)) {
        if (entry.path().filename() != "SHA256SUMS") present.push_back(entry.path().filename().string());
    }
    std::sort(listed.begin(), listed.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(listed, present);
    EXPECT_NE(std::find(present.begin(), present.end(), "vortiq_" + version + "_amd64.deb"), present.end());
}

TEST(Release, WindowsProgramsCarryTheVersionInTheirResource) {
    for (const fs::path& windowsZip : windowsZips) {
        SCOPED_TRACE(windowsZip.filename().string());
        if (!fs::exists(windowsZip)) PREREQUISITE_MISSING("no " << windowsZip << " (scripts/release makes it)");
        const CommandRun exe = run("unzip -p " + windowsZip.string() + " vortiq.exe");
        ASSERT_EQ(exe.exitCode, 0);
        ASSERT_GT(exe.output.size(), 4096u);
        // The fixed part of the resource starts with its signature, 0xFEEF04BD; then come the
        // structure's version and the file's and the product's versions, each as two 32-bit halves.
        const std::size_t fixed = exe.output.find(std::string("\xBD\x04\xEF\xFE", 4));
        ASSERT_NE(fixed, std::string::npos) << "no version resource";
        ASSERT_LE(fixed + 24, exe.output.size());
        EXPECT_EQ(dotted(little32(exe.output, fixed + 8), little32(exe.output, fixed + 12)), version + ".0");
        EXPECT_EQ(dotted(little32(exe.output, fixed + 16), little32(exe.output, fixed + 20)), version + ".0");
        EXPECT_EQ(versionString(exe.output, "FileVersion"), version);
        EXPECT_EQ(versionString(exe.output, "ProductVersion"), version);
    }
}

TEST(Release, LinuxArchiveIsOneFolderNamedForTheVersionWhoseLauncherTellsIt) {
    if (!fs::exists(dist / "SHA256SUMS")) PREREQUISITE_MISSING("no release in " << dist << " (scripts/release makes one)");
    const fs::path archive = dist / ("vortiq-" + version + "-linux-x86_64.tar.gz");
    ASSERT_TRUE(fs::exists(archive)) << archive;
    const std::string folder = "vortiq-" + version + "-linux-x86_64/";
    const CommandRun listing = run("tar tzf " + archive.string());
    ASSERT_EQ(listing.exitCode, 0);
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind(folder, 0), 0u) << line;
    for (const char* part : {"vortiq", "vortiq-preview", "lib/vortiq", "scene.fbx", "vortiq.ogg", "README"}) {
        EXPECT_NE(listing.output.find(folder + part + "\n"), std::string::npos) << part;
    }
    EXPECT_EQ(run("tar xzOf " + archive.string() + " " + folder + "vortiq | sh -s -- --version").output,
              "vortiq " + version + "\n");
}
