// The Windows program from the zip, unpacked into a fresh folder for a test, and the Wine
// session's display.
#pragma once

#include <string>

class UnpackedZip {
public:
    UnpackedZip();
    ~UnpackedZip();
    UnpackedZip(const UnpackedZip&) = delete;
    UnpackedZip& operator=(const UnpackedZip&) = delete;
    // Empty when it could not be unpacked; `problem` says why.
    std::string programFolder;  // the folder of vortiq.exe, its DLLs and the show
    std::string problem;
    std::string work;           // a folder for the test's own files
    std::string exe() const { return programFolder + "/vortiq.exe"; }

private:
    std::string root;
};

// The value the Wine session gives NAME (DISPLAY, ...), or empty.
std::string sessionValue(const std::string& name);
