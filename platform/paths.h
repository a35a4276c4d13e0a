// File paths as the program's original platform reads them: '\' separates folders, names are
// matched without regard to letter case when the exact name is missing, and an absolute
// Windows path that does not exist here is looked for by its file name in the working directory.
#pragma once

#include <string>

namespace Assimp {
class Importer;
}

// The path of an existing regular file that `path` names, or an empty string when there is none.
// Directories, FIFOs and devices are never returned, so opening the result cannot block.
std::string findPlatformFile(const char* path);

// Makes the importer and the image library open files through findPlatformFile.
void usePlatformFileReading(Assimp::Importer& importer);
