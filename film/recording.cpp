#include "film/recording.h"

#include <csignal>

#include "fennowort/state.h"

#include "picture/png.h"
#include "picture/yuv.h"
#include "platform/output.h"
#include "platform/stop_signals.h"

namespace fennowort {

namespace {

std::string fileOf(const PictureSettings& settings, uint64_t tick)
{
    return settings.frames ? frameName(*settings.frames, tick) : settings.file;
}

// `colony` through `view` as the PNG file's bytes, with `texts`; a failure
// names `file`.
Outcome drawPng(const PictureSettings& settings, const std::vector<Cell>& colony, const ViewState& view,
                const std::string& file, Picture& picture, Picture& enlarged, std::vector<uint8_t>& png,
                const std::vector<PngText>& texts)
{
    if (Outcome unencoded = encodePng(drawFramed(settings.framing, colony, view, picture, enlarged), png, {}, texts))
        return within("cannot write " + file + ": ", std::move(*unencoded));
    return std::nullopt;
}

Outcome writeWhole(const std::string& file, const std::vector<uint8_t>& bytes, bool syncItsFolder = true)
{
    if (Outcome unwritten = writeFileWhole(file, bytes, syncItsFolder))
        return within("cannot write " + file + ": ", std::move(*unwritten));
    return std::nullopt;
}

}  // namespace

std::string PictureWriter::fileFor(uint64_t tick) const { return fileOf(settings_, tick); }

Outcome PictureWriter::write(const World& w, uint64_t tick)
{
    ViewState view;
    if (Outcome error = framingOf(settings_.framing, w.colony(), view)) return error;
    const std::string file = fileFor(tick);
    if (Outcome error = drawPng(settings_, w.colony(), view, file, picture_, enlarged_, png_,
                                provenanceTexts(settings_, tick, settings_.provenance ? stateHash(w) : 0)))
        return error;
    return writeWhole(file, png_);
}

Recording::Recording(PictureSettings settings, uint64_t ticks) : settings_(std::move(settings)), ticks_(ticks)
{
    if (!settings_.framing.fit) view_ = ViewState{};
    if (settings_.film) ffmpeg_ = findFfmpeg();
}

Outcome Recording::check() const
{
    if (settings_.film && ffmpeg_.empty()) return failure(ffmpegMissing());
    const std::string file = fileOf(settings_, 0);
    if (Outcome unwritable = probeFolder(file)) return within("cannot write " + file + ": ", std::move(*unwritable));
    return std::nullopt;
}

bool Recording::needsFinalColony() const { return settings_.framing.fit && settings_.every != 0; }

Outcome Recording::frameOn(const World& final)
{
    if (!settings_.framing.fit) return std::nullopt;
    ViewState view;
    Outcome error = framingOf(settings_.framing, final.colony(), view);
    if (!error) view_ = view;
    if (settings_.provenance) finalHash_ = stateHash(final);
    return error;
}

Outcome Recording::start()
{
    if (settings_.film) {
        // The video's provenance as its last frame's PNG would give it. The
        // state hash is known before the first frame only when the run was
        // run ahead for the framing (--fit); else it is added at the end.
        VideoMetadata metadata;
        for (PngText& t : provenanceTexts(settings_, ticks_, finalHash_.value_or(0)))
            if (t.keyword != "State hash" || finalHash_) metadata.emplace_back(t.keyword, std::move(t.text));
        if (Outcome error = video_.start(ffmpeg_, settings_, metadata)) return error;
    }
    const unsigned workers = settings_.every == 0 ? 1
                             : settings_.workers != 0 ? settings_.workers
                                                      : FrameQueue::defaultWorkers();
    queue_ = std::make_unique<FrameQueue>(
        workers, 2 * static_cast<size_t>(workers) + 2,
        [this](const Frame& frame, std::vector<uint8_t>& bytes) { return draw(frame, bytes); },
        [this](uint64_t tick, std::vector<uint8_t>& bytes) { return deliver(tick, bytes); });
    return std::nullopt;
}

Outcome Recording::after(const World& w, uint64_t done)
{
    const auto stopped = [&] {
        return failure(std::string("stopped by ") + stopSignalName(stopSignalCaught()) + " after tick " +
                       std::to_string(done) + (settings_.film ? "; no video written" : "; the frames written stay"));
    };
    if (stopSignalCaught() != 0) return stopped();
    const bool due = settings_.every == 0 ? done == ticks_ : done % settings_.every == 0 || done == ticks_;
    if (!due) return std::nullopt;
    if (!view_) {
        // One picture framed on the colony after the run: the framing is this one's.
        if (Outcome error = frameOn(w)) return error;
    }
    // A PNG frame's provenance names the hash of the state it shows.
    const uint64_t hash = settings_.provenance && !settings_.film ? stateHash(w) : 0;
    if (!queue_->push(Frame{done, w.colony(), *view_, hash})) {
        Outcome error = queue_->finish();
        return !error && stopSignalCaught() != 0 ? stopped() : error;
    }
    if (done == ticks_ && settings_.film && settings_.provenance && !finalHash_)
        video_.addLateMetadata("State hash", hashText(stateHash(w)));
    return std::nullopt;
}

Recording::~Recording()
{
    // The threads stop before the encoder they feed goes; the frames written
    // reach the disk by name whatever ended the film.
    queue_.reset();
    if (!settings_.film) syncFolderOf(fileOf(settings_, 0));
}

Outcome Recording::finish()
{
    Outcome error = queue_->finish();
    if (!error && settings_.film) error = video_.finish();
    return error;
}

Outcome Recording::draw(const Frame& frame, std::vector<uint8_t>& bytes) const
{
    // Each worker keeps its pictures' buffers from one frame to the next.
    thread_local Picture picture;
    thread_local Picture enlarged;
    if (!settings_.film) {
        return drawPng(settings_, frame.colony, frame.view, fileOf(settings_, frame.tick), picture, enlarged, bytes,
                       provenanceTexts(settings_, frame.tick, frame.stateHash));
    }
    const Picture& shown = drawFramed(settings_.framing, frame.colony, frame.view, picture, enlarged);
    if (takesYuv420(*settings_.container()))
        rgbToYuv420(shown.rgb.data(), shown.width, shown.height, bytes);
    else
        bytes = shown.rgb;
    return std::nullopt;
}

Outcome Recording::deliver(uint64_t tick, std::vector<uint8_t>& bytes)
{
    // The frames' folder is synced once, when the film ends, not after each:
    // the writer thread would otherwise wait for the disk twice a frame.
    return settings_.film ? video_.write(bytes) : writeWhole(fileOf(settings_, tick), bytes, false);
}

}  // namespace fennowort
