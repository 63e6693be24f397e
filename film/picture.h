// The runner's pictures: the state of a run drawn as the window would show it
// (or framed on the colony) and written as a PNG file, whole or not at all; a
// film of such pictures as a PNG sequence or a video made by ffmpeg, drawn
// and encoded on worker threads while the run ticks on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fennowort/world.h"
#include "film/film.h"
#include "film/frame_queue.h"
#include "film/video.h"
#include "picture/picture.h"
#include "picture/png.h"

namespace fennowort {

/// Where a picture comes from, written into each file: the PNG text chunks
/// Software, Seed, Ticks, View, State hash and Command.
struct Provenance {
    std::string program;  // the program and its version: "fennowort-sim 0.1.0"
    uint32_t seed = 0;
    std::string command;  // the command that writes the file again (repeatCommand)
};

struct PictureSettings {
    std::string file;                    // the picture, the frame pattern with frames, or the video
    std::optional<FramePattern> frames;  // a PNG sequence: one file per frame, named by the tick
    std::optional<FilmContainer> video;  // a video of the frames (--film)
    unsigned fps = 30;                   // the video's frames a second
    uint64_t every = 0;                  // a frame at tick 0 and after every this many ticks; 0: one picture
    bool fit = false;                    // framed on the colony instead of the default view
    int scale = 0;                       // with fit, pixels a square; 0: the largest that fits; without
                                         // fit, the window's picture this many times over (each pixel N x N)
    int width = VIEW_WIDTH;              // the size of a fitted picture; the default view's is the window's
    int height = VIEW_HEIGHT;
    unsigned workers = 0;                // drawing threads; 0: FrameQueue::defaultWorkers()
    std::optional<Provenance> provenance;  // none: the files say nothing of where they come from
};

/// The fennowort-sim command that writes `file` with these settings from the
/// run of `seed` for `ticks` ticks: its options in a fixed order, --size
/// with every --fit, each word quoted for a POSIX shell where it needs it.
std::string repeatCommand(uint32_t seed, uint64_t ticks, const PictureSettings& settings, const std::string& file);

/// The PNG text chunks of the picture after `tick` whose state hashes to
/// `hash`; none without a provenance.
std::vector<PngText> provenanceTexts(const PictureSettings& settings, uint64_t tick, uint64_t hash);

/// The framing that `settings` ask for on `colony`: the window's view, or
/// with fit the framing of fitView (scale 0) or of fitViewAtScale. "" or one
/// line when the colony does not fit at the scale asked for.
std::string framingOf(const PictureSettings& settings, const std::vector<Cell>& colony, ViewState& view);

/// Draws and writes single pictures (each framed on its own colony with fit),
/// keeping its buffers from one to the next.
class PictureWriter {
public:
    explicit PictureWriter(PictureSettings settings) : settings_(std::move(settings)) {}

    /// The file that the picture after `tick` goes to.
    std::string fileFor(uint64_t tick) const;

    /// Draws `w` through framingOf and writes it to fileFor(tick). Returns ""
    /// when written, else one line naming the file and the reason (or why the
    /// colony does not fit).
    std::string write(const World& w, uint64_t tick);

    /// Whether the folder of the first file can be written to; "" or one line
    /// naming the file and the reason.
    std::string probe() const;

private:
    PictureSettings settings_;
    Picture picture_;
    Picture enlarged_;
    std::vector<uint8_t> png_;
};

/// The pictures of one run of `ticks` ticks: the frames are taken after the
/// ticks that the settings ask for (with every, tick 0, every K-th tick and
/// the last; else the last alone), all through one framing.
class RunPictures {
public:
    RunPictures(PictureSettings settings, uint64_t ticks);
    ~RunPictures();
    RunPictures(const RunPictures&) = delete;
    RunPictures& operator=(const RunPictures&) = delete;

    /// Before any tick: whether the first file can be written (and, for a
    /// video, whether ffmpeg is there). "" or one line.
    std::string check() const;

    /// Whether the framing must be learnt from the colony that the run ends
    /// with before the first frame: a --fit film.
    bool needsFinalColony() const;

    /// Frames every picture on the colony of `final`, the state the run ends
    /// in (--fit; a no-op for the default view). "" or one line when the
    /// colony does not fit at the scale asked for.
    std::string frameOn(const World& final);

    /// Starts the drawing threads (and ffmpeg). "" or one line.
    std::string start();

    /// After `done` ticks (0 before the first) of `w`: hands a frame over when
    /// one is due. "" or the first failure so far, or the line that says a
    /// SIGINT or SIGTERM caught since catchStopSignals (platform/stop_signals.h)
    /// stopped the film.
    std::string after(const World& w, uint64_t done);

    /// Waits for every frame and finishes the video. "" or the first failure.
    std::string finish();

private:
    std::string draw(const Frame& frame, std::vector<uint8_t>& bytes) const;
    std::string deliver(uint64_t tick, std::vector<uint8_t>& bytes);

    PictureSettings settings_;
    uint64_t ticks_;
    std::optional<ViewState> view_;  // the one framing, once known
    std::optional<uint64_t> finalHash_;  // the hash of the state the run ends in, when known before the first frame
    std::string ffmpeg_;
    VideoEncoder video_;
    std::unique_ptr<FrameQueue> queue_;
};

}  // namespace fennowort
