// A fresh temporary directory made the working directory for the test's lifetime, then removed.
#pragma once

#include <string>

class TemporaryWorkingDirectory {
public:
    TemporaryWorkingDirectory();
    ~TemporaryWorkingDirectory();
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

    const std::string& path() const { return directory; }

private:
    std::string previous;
    std::string directory;
};
