// Output that appears complete or not at all: written under a hidden name in its own folder
// (so the final rename cannot cross file systems), renamed into place once finished.
#pragma once

#include <string>

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the hidden file beside `finalPath`; this is also the check that the folder takes files.
    bool reserve(const std::string& finalPath, std::string* error);
    const std::string& path() const { return temporary; }
    const std::string& destination() const { return final; }
    bool commit(std::string* error);
    void discard();

private:
    std::string final;
    std::string temporary;
};

// A hidden scratch folder beside an output, removed with everything in it.
class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool create(const std::string& besidePath, std::string* error);
    std::string file(const std::string& name) const { return folder + "/" + name; }

private:
    std::string folder;
};

// `path` made absolute against `base` (the folder the tool was started in).
std::string absoluteFrom(const std::string& base, const std::string& path);

// A folder that outputs go into. One that this run had to make is removed again if it is still
// empty at the end, so a run that wrote nothing leaves nothing.
class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Uses the folder, making it if it is missing (its parent must exist).
    bool open(const std::string& path, std::string* error);

private:
    std::string made;
};
