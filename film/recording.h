// The pictures and films of a run: the state drawn as the window would show
// it (or framed on the colony) and written as a PNG file, whole or not at
// all; a film of such pictures as a PNG sequence or a video made by ffmpeg,
// drawn and encoded on worker threads (film/frame_queue.h, film/video.h)
// while the run ticks on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fennowort/world.h"
#include "film/frame_queue.h"
#include "film/settings.h"
#include "film/video.h"
#include "picture/picture.h"
#include "platform/failure.h"

namespace fennowort {

/// Draws and writes single pictures (each framed on its own colony with fit),
/// keeping its buffers from one to the next.
class PictureWriter {
public:
    explicit PictureWriter(PictureSettings settings) : settings_(std::move(settings)) {}

    /// The file that the picture after `tick` goes to.
    std::string fileFor(uint64_t tick) const;

    /// Draws `w` through framingOf and writes it to fileFor(tick); a failure
    /// names the file and the reason (or says why the colony does not fit).
    Outcome write(const World& w, uint64_t tick);

private:
    PictureSettings settings_;
    Picture picture_;
    Picture enlarged_;
    std::vector<uint8_t> png_;
};

/// The pictures of one run of `ticks` ticks, recorded as it ticks: the frames
/// are taken after the ticks that the settings ask for (with every, tick 0,
/// every K-th tick and the last; else the last alone), all through one
/// framing.
class Recording {
public:
    Recording(PictureSettings settings, uint64_t ticks);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    /// Before any tick: whether the first file can be written (and, for a
    /// video, whether ffmpeg is there).
    Outcome check() const;

    /// Whether the framing must be learnt from the colony that the run ends
    /// with before the first frame: a --fit film.
    bool needsFinalColony() const;

    /// Frames every picture on the colony of `final`, the state the run ends
    /// in (--fit; a no-op for the default view); a failure when the colony
    /// does not fit at the scale asked for.
    Outcome frameOn(const World& final);

    /// Starts the drawing threads (and ffmpeg).
    Outcome start();

    /// After `done` ticks (0 before the first) of `w`: hands a frame over when
    /// one is due. The first failure so far, or the one that says a SIGINT or
    /// SIGTERM caught since catchStopSignals (platform/stop_signals.h)
    /// stopped the film.
    Outcome after(const World& w, uint64_t done);

    /// Waits for every frame and finishes the video; the first failure, if any.
    Outcome finish();

private:
    Outcome draw(const Frame& frame, std::vector<uint8_t>& bytes) const;
    Outcome deliver(uint64_t tick, std::vector<uint8_t>& bytes);

    PictureSettings settings_;
    uint64_t ticks_;
    std::optional<ViewState> view_;  // the one framing, once known
    std::optional<uint64_t> finalHash_;  // the hash of the state the run ends in, when known before the first frame
    std::string ffmpeg_;
    VideoEncoder video_;
    std::unique_ptr<FrameQueue> queue_;
};

}  // namespace fennowort
