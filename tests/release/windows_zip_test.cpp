// The Windows zips as scripts/build-windows leaves them, the 64-bit and the 32-bit: each one's
// folder, the show it carries, README.txt, the licences, and the programs and DLLs inside, read
// with MinGW's objdump and windres: built for its architecture and large-address-aware, a GUI
// program with its version, icon and manifest, depending on nothing but Windows' own DLLs and each
// other.
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Architecture {
    const char* name;    // as the zip is named
    std::string zip;
    std::string tools;   // the prefix of MinGW's objdump and windres for it
    std::string format;  // objdump's name of its file format
};

// Named in the tests' names by its architecture alone.
void PrintTo(const Architecture& architecture, std::ostream* out) { *out << architecture.name; }

const Architecture architectures[] = {
    {"x86_64", VORTIQ_SOURCE_DIR "/build-windows/vortiq-windows-x86_64.zip", "x86_64-w64-mingw32", "pei-x86-64"},
    {"x86", VORTIQ_SOURCE_DIR "/build-windows-x86/vortiq-windows-x86.zip", "i686-w64-mingw32", "pei-i386"},
};
const fs::path showFolder = fs::path(VORTIQ_BINARY_DIR) / "show";

// The DLLs that come with every Windows the program runs on.
const std::set<std::string> systemDlls = {"advapi32.dll", "gdi32.dll",  "glu32.dll",    "imm32.dll",
                                          "kernel32.dll", "msvcrt.dll", "ole32.dll",    "oleaut32.dll",
                                          "opengl32.dll", "setupapi.dll", "shell32.dll", "user32.dll",
                                          "version.dll",  "winmm.dll"};
const std::set<std::string> bundledDlls = {"libdevil.dll", "libsndfile.dll"};

std::string output(const std::string& command) {
    std::string text;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    pclose(pipe);
    return text;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> importedDlls(const Architecture& architecture, const fs::path& binary) {
    const std::string dump = output(architecture.tools + "-objdump -p '" + binary.string() + "'");
    std::set<std::string> names;
    static const std::regex dllName("DLL Name: (\\S+)");
    for (std::sregex_iterator it(dump.begin(), dump.end(), dllName), end; it != end; ++it) {
        names.insert(lowered((*it)[1]));
    }
    return names;
}

// The text of the manifest resource in windres' listing of a program's resources, where it stands
// as quoted lines between BEGIN and END.
std::string manifestIn(const std::string& listing) {
    const std::size_t resource = listing.find("1 24 /* RT_MANIFEST */");
    if (resource == std::string::npos) return "";
    const std::size_t begin = listing.find("BEGIN\n", resource);
    const std::size_t end = listing.find("\nEND", begin);
    if (begin == std::string::npos || end == std::string::npos) return "";
    std::string text;
    std::istringstream lines(listing.substr(begin + 6, end - begin - 6));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find('"');
        const std::size_t last = line.rfind('"');
        if (first == std::string::npos || last == first) continue;
        const std::string quoted = line.substr(first + 1, last - first - 1);
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '"' || (quoted[i] == '\\' && quoted[i + 1] == '\\')) {
                text += quoted[i++];
            } else if (quoted[i] == '\\' && quoted[i + 1] == 'n') {
                text += '\n';
                ++i;
            } else {
                text += quoted[i];
            }
        }
    }
    return text;
}

class WindowsZip : public testing::TestWithParam<Architecture> {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(zip.zip)) << zip.zip << " is made by scripts/build-windows";
        ASSERT_EQ(std::system(("unzip -q '" + zip.zip + "' -d unpacked").c_str()), 0);
    }

    std::string tool(const std::string& name, const std::string& arguments) const {
        return output(zip.tools + "-" + name + " " + arguments);
    }

    const Architecture& zip = GetParam();
    TemporaryWorkingDirectory folder;
    const fs::path unpacked = "unpacked";
};

TEST_P(WindowsZip, holdsTheProgramItsDllsTheShowAndTheLicences) {
    for (const char* entry : {"vortiq.exe", "libDevIL.dll", "libsndfile.dll", "README.txt", "scene.fbx",
                              "vortiq.ogg"}) {
        EXPECT_TRUE(fs::is_regular_file(unpacked / entry)) << entry;
    }
    // The same show as the Linux build's, byte for byte.
    std::size_t showFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(showFolder)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), showFolder);
        ++showFiles;
        EXPECT_EQ(contents(unpacked / relative), contents(entry.path())) << relative;
    }
    EXPECT_GT(showFiles, 3u);
    for (const char* library : {"assimp", "DevIL", "libpng", "libjpeg-turbo", "libogg", "libvorbis", "FLAC", "Opus",
                                "libsndfile", "SDL2", "zlib", "mingw-w64-runtime", "gcc-runtime"}) {
        bool found = false;
        for (const auto& entry : fs::directory_iterator(unpacked / "licenses")) {
            found = found || entry.path().stem() == library;
        }
        EXPECT_TRUE(found) << "licence of " << library;
    }
}

TEST_P(WindowsZip, readmeHasWindowsLineEnds) {
    const std::string readme = contents(unpacked / "README.txt");
    ASSERT_FALSE(readme.empty());
    std::size_t lines = 0;
    for (std::size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1)) {
        ++lines;
        ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "bare line feed at byte " << at;
    }
    EXPECT_GT(lines, 10u);
    EXPECT_NE(readme.find("vortiq.exe"), std::string::npos);
    EXPECT_NE(readme.find("Escape"), std::string::npos);
}

TEST_P(WindowsZip, programAndDllsNeedOnlyWindowsOwnDlls) {
    for (const char* binary : {"vortiq.exe", "vortiq-preview.exe", "libDevIL.dll", "libsndfile.dll"}) {
        SCOPED_TRACE(binary);
        const std::set<std::string> imports = importedDlls(zip, unpacked / binary);
        EXPECT_TRUE(imports.count("kernel32.dll")) << "objdump read no imports";
        for (const std::string& dll : imports) {
            EXPECT_TRUE(systemDlls.count(dll) || bundledDlls.count(dll)) << binary << " needs " << dll;
        }
    }
    const std::set<std::string> programImports = importedDlls(zip, unpacked / "vortiq.exe");
    for (const char* dll : {"opengl32.dll", "glu32.dll", "gdi32.dll", "user32.dll", "libdevil.dll",
                            "libsndfile.dll"}) {
        EXPECT_TRUE(programImports.count(dll)) << "vortiq.exe does not import " << dll;
    }
}

// Large-address-aware: a 32-bit program then gets 4 GiB on 64-bit Windows rather than 2 (a
// 64-bit one always is). The show is a GUI program; the preview, which answers --help, a console one.
TEST_P(WindowsZip, programsAreLargeAddressAwareAndBuiltForTheirArchitecture) {
    for (const char* program : {"vortiq.exe", "vortiq-preview.exe"}) {
        SCOPED_TRACE(program);
        const std::string headers = tool("objdump", "-p unpacked/" + std::string(program));
        EXPECT_NE(headers.find("file format " + zip.format + "\n"), std::string::npos);
        EXPECT_NE(headers.find("\tlarge address aware\n"), std::string::npos);
    }
    EXPECT_NE(tool("objdump", "-p unpacked/vortiq.exe").find("(Windows GUI)"), std::string::npos);
}

TEST_P(WindowsZip, programCarriesItsVersionAndIcon) {
    const std::string resources = tool("windres", "-i unpacked/vortiq.exe -O rc");
    EXPECT_NE(resources.find("RT_GROUP_ICON"), std::string::npos);
    EXPECT_NE(resources.find("RT_ICON"), std::string::npos);
    EXPECT_NE(resources.find("VERSIONINFO"), std::string::npos);
    const std::string version = VORTIQ_VERSION;
    EXPECT_NE(resources.find("\"ProductVersion\", \"" + version + "\""), std::string::npos) << version;
    const std::string fileVersion = std::regex_replace(version, std::regex("\\."), ", ");
    EXPECT_NE(resources.find("FILEVERSION " + fileVersion + ", 0"), std::string::npos) << fileVersion;
}

// Windows reads the manifest only where its schema puts each setting, with its namespace: a
// setting in the wrong place or namespace is silently ignored.
TEST_P(WindowsZip, programsManifestDeclaresItDpiAwareAndTheWindowsVersionsItSupports) {
    const std::string manifest = manifestIn(tool("windres", "-i unpacked/vortiq.exe -O rc"));
    ASSERT_FALSE(manifest.empty()) << "vortiq.exe carries no manifest resource";
    std::ofstream("manifest.xml", std::ios::binary) << manifest;
    ASSERT_EQ(std::system("xmllint --noout manifest.xml"), 0) << "Windows refuses to start a program whose manifest is not XML";
    const auto query = [](const std::string& xpath) {
        std::string answer = output("xmllint --xpath \"" + xpath + "\" manifest.xml");
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    };
    const std::string settings = "/*[local-name()='assembly' and namespace-uri()='urn:schemas-microsoft-com:asm.v1']"
                                 "/*[local-name()='application' and namespace-uri()='urn:schemas-microsoft-com:asm.v3']"
                                 "/*[local-name()='windowsSettings' and namespace-uri()='urn:schemas-microsoft-com:asm.v3']";
    // Per-monitor from Windows 8.1 ("/pm"), system-aware before; version 2 from Windows 10 1607.
    EXPECT_EQ(query("string(" + settings + "/*[local-name()='dpiAware' and "
                    "namespace-uri()='http://schemas.microsoft.com/SMI/2005/WindowsSettings'])"),
              "true/pm");
    EXPECT_EQ(query("string(" + settings + "/*[local-name()='dpiAwareness' and "
                    "namespace-uri()='http://schemas.microsoft.com/SMI/2016/WindowsSettings'])"),
              "PerMonitorV2, PerMonitor");

    const std::string compatibility =
        "/*[local-name()='assembly']/*[local-name()='compatibility' and "
        "namespace-uri()='urn:schemas-microsoft-com:compatibility.v1']/*[local-name()='application']"
        "/*[local-name()='supportedOS']";
    const std::vector<std::pair<const char*, const char*>> versions = {
        {"Vista", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"}, {"7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},     {"8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}};
    for (const auto& [windows, id] : versions) {
        EXPECT_EQ(query("count(" + compatibility + "[@Id='" + id + "'])"), "1") << "Windows " << windows;
    }
    EXPECT_EQ(query("count(" + compatibility + ")"), std::to_string(versions.size()));

    // Nothing that would change what the program's own calls do: no UTF-8 code page for the ANSI
    // calls, no other common-controls version for the message boxes.
    EXPECT_EQ(query("count(//*[local-name()='activeCodePage' or local-name()='dependency'])"), "0");
}

INSTANTIATE_TEST_SUITE_P(Architectures, WindowsZip, testing::ValuesIn(architectures),
                         [](const testing::TestParamInfo<Architecture>& tested) { return std::string(tested.param.name); });

}  // namespace
