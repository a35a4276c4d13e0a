// The MP4 output: frames piped raw into ffmpeg as they come, the sound track muxed in at the end.
#pragma once

#include "capture/child_process.h"
#include "capture/pending_file.h"

#include <cstdint>
#include <string>
#include <vector>

class VideoEncoder {
public:
    // Starts the picture encoder writing into `work`, the scratch folder beside `output`, the
    // MP4 its failures are reported against.
    bool start(const WorkFolder& work, const std::string& output, int width, int height, int fps, std::string* error);
    // One frame, width x height RGB rows from the top; false once the encoder has failed.
    bool addFrame(const std::vector<std::uint8_t>& rgb, std::string* error);
    // Ends the picture stream and writes picture and `soundTrack` (a WAV) to `output`.
    bool finish(const std::string& soundTrack, const std::string& output, std::string* error);

private:
    bool failed(const std::string& what, ChildProcess& process, std::string* error) const;

    const WorkFolder* work = nullptr;
    std::string destination;
    ChildProcess picture;
};
