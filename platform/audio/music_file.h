// Opening a music file for a stream's decoder: what is refused before a byte is read, and the
// opened file the decoder then reads and closes. Start at openSource.
#pragma once

#include <sndfile.h>

namespace audio {

// An opened music file, one or two channels; the decoder closes it.
struct DecodeSource {
    SNDFILE* file;
    int fileDescriptor;
    int channels;
    int rate;
    bool atEnd;  // positioned past its last frame: nothing to decode

    void close() const;
};

// Opens the file the program names `name` (see findPlatformFile), positioned at `startFrame` of
// the file's own rate; false when it is refused. Any thread but the device's: it reads headers.
bool openSource(const char* name, DecodeSource* source, sf_count_t startFrame = 0);

}  // namespace audio
