// Which music files are played and how they are opened (declared in music_file.h).

#include "platform/audio/music_file.h"

#include "platform/file_system.h"
#include "platform/paths.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace audio {

namespace {

constexpr int highestFileRate = 384000;

}  // namespace

void DecodeSource::close() const {
    sf_close(file);
    closeFile(fileDescriptor);
}

// The file must be a non-empty regular file that libsndfile can decode, of one or two channels,
// of a known length (a cut-off Ogg file has none) and of a sample rate real audio uses (a forged
// rate of billions would cost the resampler gigabytes): anything else is refused before a byte of
// music is read, so that a FIFO or a device can never block the caller.
bool openSource(const char* name, DecodeSource* source, sf_count_t startFrame) {
    std::string path = findPlatformFile(name);
    if (path.empty()) return false;
    int descriptor = openRegularFile(path);
    if (descriptor < 0) return false;
    struct stat status;
    SF_INFO format{};
    SNDFILE* file = nullptr;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        file = sf_open_fd(descriptor, SFM_READ, &format, SF_FALSE);
    }
    bool playable = file && format.frames > 0 && format.frames != SF_COUNT_MAX && format.samplerate > 0 &&
                    format.samplerate <= highestFileRate && (format.channels == 1 || format.channels == 2);
    if (!playable) {
        if (file) sf_close(file);
        closeFile(descriptor);
        return false;
    }
    const bool atEnd = startFrame >= format.frames || (startFrame > 0 && sf_seek(file, startFrame, SEEK_SET) < 0);
    *source = DecodeSource{file, descriptor, format.channels, format.samplerate, atEnd};
    return true;
}

}  // namespace audio
