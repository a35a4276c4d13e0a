// The queue, and what each output does with a frame.

#include "capture/frame_writer.h"

#include <cstdio>

namespace {

// The frame goes under a hidden name beside the others, all published together once the run is
// over, so that a failed run leaves the folder as it was.
bool savePngFrame(const BgrPicture& picture, const std::string& folder, long long number,
                  std::deque<PendingFile>& files, std::string* error) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05lld.png", number);
    PendingFile& file = files.emplace_back();
    if (!file.reserve(folder + "/" + name, error)) return false;
    std::string reason;
    if (!savePng(picture, file.path(), &reason)) {
        *error = "cannot write " + file.destination() + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace

// The thread is started in the initializer list and runs run() at once; this works because thread
// is the last member declared, so outputs, the mutex, the condition variable and the queue are all
// built before it starts.
FrameWriter::FrameWriter(const FrameOutputs& frameOutputs) : outputs(frameOutputs), thread(&FrameWriter::run, this) {}

// Finishing here lets the thread write what is still queued and then joins it, before the members
// it reads are destroyed.
FrameWriter::~FrameWriter() { finish(); }

void FrameWriter::push(RecordedFrame frame) {
    std::unique_lock<std::mutex> lock(mutex);
    const std::size_t bytes = frame.picture.pixels.size();
    // A frame may enter an empty queue whatever its size, so a picture above byteBudget never
    // waits forever. With 10 MiB frames, the first enters the empty queue and the second makes 20
    // MiB, but the third would make 30 MiB and waits for the writer to pop one.
    changed.wait(lock, [&] { return queue.empty() || (queue.size() < capacity && queuedBytes + bytes <= byteBudget); });
    queuedBytes += bytes;
    queue.push_back(std::move(frame));
    // This wakes the writer thread, which waits for a non-empty queue.
    changed.notify_all();
}

// A second call, as from the destructor after an explicit finish, only sets the flag again: the
// thread is already joined.
void FrameWriter::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

std::string FrameWriter::failureMessage() {
    // The message is copied under the lock because fail sets it on the writer thread.
    std::lock_guard<std::mutex> lock(mutex);
    return message;
}

void FrameWriter::run() {
    for (;;) {
        RecordedFrame frame;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return !queue.empty() || closing; });
            // run returns only once closing is set and the queue is empty, so every frame pushed
            // before finish is written.
            if (queue.empty()) return;
            frame = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= frame.picture.pixels.size();
        }
        // Notifying after the lock is released wakes a push waiting for room.
        changed.notify_all();
        // After a failure the queue is still drained, so the program's thread never waits on it.
        if (!failed()) write(frame);
    }
}

void FrameWriter::write(const RecordedFrame& frame) {
    std::string error;
    if (frame.toVideo) {
        // The first output that fails ends this frame's writing, and the video count below is not
        // raised.
        if (outputs.encoder && !outputs.encoder->addFrame(frame.picture.pixels, &error)) return fail(error);
        if (!outputs.framesDir.empty() &&
            !savePngFrame(frame.picture, outputs.framesDir, frame.number, *outputs.frameFiles, &error)) {
            return fail(error);
        }
        // The sample count is the stretch's length divided by soundChannels, so a stretch of 800
        // floats with two channels appends 400 samples.
        if (outputs.soundTrack && !outputs.soundTrack->append(frame.sound.data(), frame.sound.size() / soundChannels)) {
            return fail("cannot write " + outputs.soundDestination + ": " + outputs.soundTrack->failure());
        }
        // A frame is counted only when every video output took it; finishOutputs relies on this
        // count to decide whether there is a video to finish.
        ++writtenVideoFrames;
    }
    if (frame.toStill && !savePng(frame.picture, outputs.still->path(), &error)) {
        return fail("cannot write " + outputs.still->destination() + ": " + error);
    }
    if (frame.toSheet) outputs.sheet->addFrame(frame.number, outputs.fps, frame.picture);
}

void FrameWriter::fail(const std::string& failureText) {
    std::lock_guard<std::mutex> lock(mutex);
    // Only the first failure's text is kept; later ones just leave the flag set.
    if (!failure) message = failureText;
    failure = true;
}
