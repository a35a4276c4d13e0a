// The Wine session's environment, and child processes started in it.

#include "tests/windows/wine_session.h"

#include <fstream>
#include <sstream>

// Reads the session's environment file into NAME=VALUE entries, turns Unix paths into Wine's Z:
// form, and starts child programs with the session's environment plus extra entries. runUnderWine
// picks Wine's 32- or 64-bit loader from the program's PE header and runs the program through it.
// Lines without '=' are skipped, and a missing file yields no entries.
std::vector<std::string> wineSessionEnvironment() {
    std::ifstream in(WINE_SESSION_DIR "/environment");
    std::vector<std::string> entries;
    for (std::string line; std::getline(in, line);) {
        if (line.find('=') != std::string::npos) entries.push_back(line);
    }
    return entries;
}

// For example, "/tmp/a b" becomes "Z:\tmp\a b".
std::string windowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

namespace {

// The extra entries follow the session's own.
std::vector<std::string> onSession(const std::vector<std::string>& environment) {
    std::vector<std::string> entries = wineSessionEnvironment();
    entries.insert(entries.end(), environment.begin(), environment.end());
    return entries;
}

}  // namespace

std::string wineLoaderFor(const std::string& exe) {
    // The PE header's offset sits at 0x3c; the machine follows its "PE\0\0" signature.
    std::ifstream in(exe, std::ios::binary);
    unsigned char offset[4] = {};
    in.seekg(0x3c);
    in.read(reinterpret_cast<char*>(offset), 4);
    // Little-endian: bytes 80 00 00 00 give 0x80.
    const unsigned long header = offset[0] | offset[1] << 8 | offset[2] << 16 | static_cast<unsigned long>(offset[3]) << 24;
    unsigned char machine[2] = {};
    // Adding 4 skips the "PE\0\0" signature to the machine field.
    in.seekg(static_cast<std::streamoff>(header) + 4);
    in.read(reinterpret_cast<char*>(machine), 2);
    // The bytes 64 86 read little-endian as 0x8664, the x86-64 machine. A short or unreadable file
    // fails the stream and selects the 32-bit loader.
    const bool x86_64 = in && machine[0] == 0x64 && machine[1] == 0x86;
    return x86_64 ? "/usr/lib/wine/wine64" : "/usr/lib/wine/wine";
}

// Wine's desktop process outlives the program and inherits its output: the test's own output must
// not stay open in it.
Child::Child(const std::vector<std::string>& command, const std::string& folder,
             const std::vector<std::string>& environment)
    : ChildProgram(command, folder, onSession(environment), "/dev/null", "/dev/null") {}

int runUnderWine(const std::vector<std::string>& command, const std::string& folder,
                 const std::vector<std::string>& environment, double seconds) {
    // The loader comes first, followed by the program and its arguments. An empty command throws
    // from at().
    std::vector<std::string> wineCommand = {wineLoaderFor(command.at(0))};
    wineCommand.insert(wineCommand.end(), command.begin(), command.end());
    Child child(wineCommand, folder, environment);
    return child.waitForExit(seconds);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
