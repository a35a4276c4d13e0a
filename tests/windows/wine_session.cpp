// The Wine session's environment, and child processes started in it.

#include "tests/windows/wine_session.h"

#include <fstream>
#include <sstream>

std::vector<std::string> wineSessionEnvironment() {
    std::ifstream in(WINE_SESSION_DIR "/environment");
    std::vector<std::string> entries;
    for (std::string line; std::getline(in, line);) {
        if (line.find('=') != std::string::npos) entries.push_back(line);
    }
    return entries;
}

std::string windowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

namespace {

std::vector<std::string> onSession(const std::vector<std::string>& environment) {
    std::vector<std::string> entries = wineSessionEnvironment();
    entries.insert(entries.end(), environment.begin(), environment.end());
    return entries;
}

}  // namespace

// Wine's desktop process outlives the program and inherits its output: the test's own output must
// not stay open in it.
Child::Child(const std::vector<std::string>& command, const std::string& folder,
             const std::vector<std::string>& environment)
    : ChildProgram(command, folder, onSession(environment), "/dev/null", "/dev/null") {}

int runUnderWine(const std::vector<std::string>& command, const std::string& folder,
                 const std::vector<std::string>& environment, double seconds) {
    std::vector<std::string> wineCommand = {"wine"};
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
