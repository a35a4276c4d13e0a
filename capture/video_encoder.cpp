// Two ffmpeg runs: H.264 from raw frames on stdin, then a copy of that stream with the sound
// encoded as AAC. Keeping the sound out of the first run means no pipe can stall on the other.
//
// The settings were chosen by measuring the show (scripts/bench prints the figures): the encoder
// and the show's rendering share two cores, so the encoder's CPU time decides how soon the video
// is done. The superfast preset with the macroblock tree and a 10-frame lookahead put back costs
// about 40 % less than veryfast at crf 20 and, at crf 19, gives a higher SSIM against the rendered
// frames at 1.4 times the size. One encoder thread costs the least CPU time and memory (the
// renderer keeps the other core busy); more threads would hold more frames and take a 3840x2160
// capture past 1 GiB.
//
// The colour is stated rather than left to players' guesses (an untagged picture of 720 lines or
// more is decoded as BT.709, a smaller one as BT.601): the frames are converted to 4:2:0 with the
// BT.709 matrix in limited range at every size, and the stream and the MP4 both say so. The
// rendered frames are sRGB, whose primaries are BT.709's; the transfer is tagged BT.709, as players
// expect of video. The conversion rounds exactly (the direct one truncates, a level darker); with
// the encoder beside it, that costs no measurable CPU time.

#include "capture/video_encoder.h"

bool VideoEncoder::start(const WorkFolder& workFolder, const std::string& output, int width, int height, int fps,
                         std::string* error) {
    work = &workFolder;
    destination = output;
    const std::vector<std::string> arguments = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "bgr24",
        "-video_size", std::to_string(width) + "x" + std::to_string(height), "-framerate", std::to_string(fps),
        "-i", "pipe:0", "-an", "-c:v", "libx264", "-preset", "superfast", "-x264-params", "mbtree=1:rc-lookahead=10",
        "-threads", "1", "-crf", "19", "-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd",
        "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
        "-color_range", "tv", "-f", "mp4", "-y", work->file("picture.mp4")};
    return picture.start(arguments, true, error);
}

bool VideoEncoder::addFrame(const std::vector<std::uint8_t>& rgb, std::string* error) {
    if (picture.write(rgb.data(), rgb.size())) return true;
    picture.finish();  // its last words are complete once it has ended
    return failed("the H.264 encoder stopped taking frames", picture, error);
}

bool VideoEncoder::finish(const std::string& soundTrack, const std::string& output, std::string* error) {
    // ffmpeg can end with status 0 when it failed to write the end of its file; at this log level
    // whatever it says is an error.
    if (!picture.finish() || !picture.lastWords().empty()) return failed("the H.264 encoder failed", picture, error);
    const std::vector<std::string> arguments = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", work->file("picture.mp4"),
        "-i", soundTrack, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
        "-movflags", "+faststart", "-f", "mp4", "-y", output};
    ChildProcess mux;
    if (!mux.start(arguments, false, error)) return false;
    if (!mux.finish() || !mux.lastWords().empty()) return failed("muxing picture and sound failed", mux, error);
    return true;
}

bool VideoEncoder::failed(const std::string& what, ChildProcess& process, std::string* error) const {
    const std::string words = process.lastWords();
    *error = "cannot write " + destination + ": " + what + (words.empty() ? "" : ": " + words);
    return false;
}
