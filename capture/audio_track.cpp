// WAV writing through libsndfile, on a file of our own so that a failed write keeps its reason.

#include "capture/audio_track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// For fps 24, frame 0 gets floor(1837.5) = 1837 frames and frame 1 gets 3675 − 1837 = 1838. Over
// 24 frames this adds up to exactly 44100.
std::size_t soundFramesOf(long long frame, int fps) {
    const long long rate = soundRate;
    return static_cast<std::size_t>((frame + 1) * rate / fps - frame * rate / fps);
}

namespace {

AudioTrack& trackOf(void* track) { return *static_cast<AudioTrack*>(track); }

}  // namespace

AudioTrack::~AudioTrack() { close(); }

bool AudioTrack::open(const std::string& path, std::string* error) {
    // An existing file is truncated.
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        *error = std::strerror(errno);
        return false;
    }
    SF_VIRTUAL_IO io{};
    // libsndfile passes `this`, given to sf_open_virtual, back to each callback. read always
    // returns 0 because the file is only written.
    io.get_filelen = [](void* track) -> sf_count_t {
        struct stat info {};
        return fstat(trackOf(track).descriptor, &info) == 0 ? info.st_size : -1;
    };
    io.seek = [](sf_count_t offset, int whence, void* track) -> sf_count_t {
        return lseek(trackOf(track).descriptor, offset, whence);
    };
    io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
    // A short count reports the failure to libsndfile, while writeAll keeps the errno.
    io.write = [](const void* data, sf_count_t size, void* track) -> sf_count_t {
        return trackOf(track).writeAll(data, size);
    };
    io.tell = [](void* track) -> sf_count_t { return lseek(trackOf(track).descriptor, 0, SEEK_CUR); };
    SF_INFO format{};
    format.samplerate = soundRate;
    format.channels = soundChannels;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file = sf_open_virtual(&io, SFM_WRITE, &format, this);
    if (!file) {
        *error = writeError != 0 ? std::strerror(writeError) : sf_strerror(nullptr);
        ::close(descriptor);
        descriptor = -1;
        return false;
    }
    return true;
}

sf_count_t AudioTrack::writeAll(const void* data, sf_count_t size) {
    const char* bytes = static_cast<const char*>(data);
    sf_count_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(descriptor, bytes + done, static_cast<std::size_t>(size - done));
        if (written < 0 && errno == EINTR) continue;
        // A zero-byte write is recorded as ENOSPC. Only the first error is kept.
        if (written <= 0) {
            if (writeError == 0) writeError = written < 0 ? errno : ENOSPC;
            break;
        }
        done += written;
    }
    return done;
}

bool AudioTrack::append(const float* interleavedStereo, std::size_t frames) {
    if (!file) return false;
    const sf_count_t count = static_cast<sf_count_t>(frames);
    return sf_writef_float(file, interleavedStereo, count) == count;
}

bool AudioTrack::close() {
    // A second close, including the destructor's, only reports whether an error was recorded.
    if (!file) return writeError == 0;
    bool closed = sf_close(file) == 0;
    file = nullptr;
    // A failure reported by ::close counts as a write error too.
    if (::close(descriptor) != 0 && writeError == 0) writeError = errno;
    descriptor = -1;
    return closed && writeError == 0;
}

std::string AudioTrack::failure() const {
    // EIO stands in when libsndfile failed but no write error was recorded.
    return std::strerror(writeError != 0 ? writeError : EIO);
}
