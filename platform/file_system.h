// The few file-system primitives the path service and the readers of assets need, one
// implementation per platform. Paths here are real paths with '/' between folders ("/home/x",
// "C:/x"); a file system's root keeps its separator ("/", "C:/").
#pragma once

#include <string>
#include <vector>

// A path given to the path service, spelt as the primitives below take names. On Windows they take
// UTF-8, and a path that is not valid UTF-8 is read in the ANSI code page, as the system's own
// ANSI calls would read it; elsewhere names are bytes and are taken as they are.
std::string fileSystemName(const std::string& given);

// The working folder as a real path; empty when it cannot be found.
std::string workingFolder();
// Makes `folder` the working folder; false when it cannot be entered.
bool enterFolder(const std::string& folder);
// The folder the running program's file is in; empty when it cannot be found.
std::string programFolder();

// What tells one version of a file from the next: its size and its last change, in the file
// system's own units. Equal stamps of a file read moments apart mean its writer is done with it.
struct FileStamp {
    long long size = -1;  // -1: nothing there
    long long changed = 0;
    bool operator==(const FileStamp& other) const { return size == other.size && changed == other.changed; }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
FileStamp fileStamp(const std::string& path);

// `path` with every link resolved; empty when nothing is there.
std::string realPath(const std::string& path);

// True when `folder` holds an entry named exactly `name` (letter case included).
bool entryExists(const std::string& folder, const std::string& name);

// The names of the entries in `folder`.
std::vector<std::string> folderEntries(const std::string& folder);

// True when `path` is a regular file (not a folder, pipe or device).
bool isRegularFile(const std::string& path);

// Opens a regular file for reading as binary, without blocking and not inherited by children;
// -1 when `path` names anything else or cannot be opened. Close it with closeFile.
int openRegularFile(const std::string& path);
void closeFile(int descriptor);
