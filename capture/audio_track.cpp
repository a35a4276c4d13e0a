// WAV writing through libsndfile.

#include "capture/audio_track.h"

std::size_t soundFramesOf(long long frame, int fps) {
    const long long rate = soundRate;
    return static_cast<std::size_t>((frame + 1) * rate / fps - frame * rate / fps);
}

AudioTrack::~AudioTrack() { close(); }

bool AudioTrack::open(const std::string& path, std::string* error) {
    SF_INFO format{};
    format.samplerate = soundRate;
    format.channels = soundChannels;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file = sf_open(path.c_str(), SFM_WRITE, &format);
    if (!file) {
        *error = "cannot write the sound track " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

bool AudioTrack::append(const float* interleavedStereo, std::size_t frames) {
    if (!file) return false;
    const sf_count_t count = static_cast<sf_count_t>(frames);
    return sf_writef_float(file, interleavedStereo, count) == count;
}

bool AudioTrack::close() {
    if (!file) return true;
    const bool closed = sf_close(file) == 0;
    file = nullptr;
    return closed;
}
