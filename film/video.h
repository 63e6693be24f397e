// A film made into a video by the ffmpeg program: raw RGB frames written to
// its standard input over a pipe, the program started with an argument vector
// (no shell), the video written to a temporary file and renamed into place
// only when ffmpeg has finished it, so the file is whole or not there at all.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "film/film.h"
#include "film/settings.h"
#include "platform/failure.h"

namespace fennowort {

/// A video's metadata, key and value, in its container's order (.gif has none).
using VideoMetadata = std::vector<std::pair<std::string, std::string>>;

/// Whether ffmpeg is fed `container`'s frames as yuv420p (converted by
/// rgbToYuv420, picture/yuv.h, on the drawing threads) rather than as RGB;
/// the video is tagged with its BT.709 limited range.
bool takesYuv420(FilmContainer container);

/// The ffmpeg program on PATH, or "" when there is none.
std::string findFfmpeg();

/// The line that says ffmpeg is missing, naming the Debian package.
std::string ffmpegMissing();

/// The arguments after the program's name that make ffmpeg read frames of
/// the settings' picture size from its standard input and write `output`, with
/// `metadata`, in the container of `settings` (given by name, since `output` is the
/// temporary file): H.264 in yuv420p for .mp4, VP9 for .webm, for .gif each
/// frame with a palette of its own colours, lossless H.264 on the RGB for .mkv. The encoder presets favour speed,
/// so that the video takes little more time than the ticks.
std::vector<std::string> ffmpegArguments(const PictureSettings& settings, const VideoMetadata& metadata,
                                         const std::string& output);

/// `path` as ffmpeg is to take it: a file's path, never a URL or an option.
std::string ffmpegFileName(const std::string& path);

/// One video being made by one ffmpeg process.
class VideoEncoder {
public:
    VideoEncoder() = default;
    /// Stops ffmpeg and removes the temporary file, unless finish succeeded.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    /// Starts `program` (ffmpeg) writing the temporary file of settings.file.
    /// SIGPIPE is ignored from here on, so that an ffmpeg that has died makes
    /// a write fail instead of ending this process.
    Outcome start(const std::string& program, const PictureSettings& settings, const VideoMetadata& metadata);

    /// Writes one frame: RGB or yuv420p, as takesYuv420 says; a failure names
    /// the file and what ffmpeg said.
    Outcome write(const std::vector<uint8_t>& rgb);

    /// Metadata known only once every frame is written (the state hash of
    /// the last). finish then has ffmpeg copy the video once more with it,
    /// the streams as they are (for seed 1129's 1000 ticks, a frame every
    /// 5th: 0.06 s for the 0.3 MB .mp4, 0.08 s for the 2.3 MB .mkv). A device or FIFO, which cannot be read back, and a .gif,
    /// which has no metadata, go without it.
    void addLateMetadata(std::string key, std::string value);

    /// Ends the input, waits for ffmpeg, adds the late metadata and renames
    /// the video into place; a failure names the file and what ffmpeg said.
    Outcome finish();

private:
    // Starts ffmpeg (program_) with `args` after its name, its standard input
    // the pipe input_, its standard error read into messages_.
    Outcome spawn(std::vector<std::string> args);
    // The video copied with the late metadata.
    Outcome remux();
    // Closes the pipe, waits for ffmpeg and returns its failure, if any; the
    // same again on later calls.
    Outcome stop();
    // "cannot write FILE: " and why.
    Failure failed(Failure why) const;
    Failure failed(const std::string& why) const;
    Failure stoppedBySignal() const;

    std::string file_;
    std::string temporary_;
    int held_ = -1;  // the temporary file's lock: in use
    std::string program_;
    FilmContainer container_ = FilmContainer::Mp4;
    VideoMetadata late_;
    pid_t pid_ = -1;
    int input_ = -1;     // the pipe to ffmpeg's standard input
    std::thread reader_; // reads ffmpeg's standard error into messages_
    std::string messages_;
    Outcome stopped_;  // how ffmpeg failed, once it has
    bool committed_ = false;
};

}  // namespace fennowort
