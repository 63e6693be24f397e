#include "film/picture.h"

#include <cinttypes>
#include <csignal>
#include <cstdio>

#include "fennowort/state.h"

#include "picture/png.h"
#include "picture/yuv.h"
#include "platform/output.h"
#include "platform/shell.h"
#include "platform/stop_signals.h"

namespace fennowort {

namespace {

// How many times over the window's picture is enlarged: --scale without --fit.
int enlargement(const PictureSettings& settings) { return !settings.fit && settings.scale > 1 ? settings.scale : 1; }
// The size drawn, before any enlargement.
int drawnWidth(const PictureSettings& settings) { return settings.fit ? settings.width : VIEW_WIDTH; }
int drawnHeight(const PictureSettings& settings) { return settings.fit ? settings.height : VIEW_HEIGHT; }
// The size of the file's picture.
int widthOf(const PictureSettings& settings) { return drawnWidth(settings) * enlargement(settings); }
int heightOf(const PictureSettings& settings) { return drawnHeight(settings) * enlargement(settings); }

// `colony` through `view`, drawn into `picture` and, when the settings
// enlarge it, repeated into `enlarged`; the one that is the file's.
const Picture& drawn(const PictureSettings& settings, const std::vector<Cell>& colony, const ViewState& view,
                     Picture& picture, Picture& enlarged)
{
    renderColonyInto(picture, colony, view, drawnWidth(settings), drawnHeight(settings));
    if (enlargement(settings) == 1) return picture;
    enlargeInto(enlarged, picture, enlargement(settings));
    return enlarged;
}

std::string fileOf(const PictureSettings& settings, uint64_t tick)
{
    return settings.frames ? frameName(*settings.frames, tick) : settings.file;
}

std::string probeFirst(const PictureSettings& settings)
{
    const std::string file = fileOf(settings, 0);
    const std::string error = probeFolder(file);
    return error.empty() ? "" : "cannot write " + file + ": " + error;
}

// `colony` through `view` as the PNG file's bytes, with `texts`; "" or one
// line naming `file`.
std::string drawPng(const PictureSettings& settings, const std::vector<Cell>& colony, const ViewState& view,
                    const std::string& file, Picture& picture, Picture& enlarged, std::vector<uint8_t>& png,
                    const std::vector<PngText>& texts)
{
    std::string error;
    if (!encodePng(drawn(settings, colony, view, picture, enlarged), png, error, {}, texts))
        return "cannot write " + file + ": " + error;
    return "";
}

// A state hash as the survey writes it: 16 hex digits.
std::string hashText(uint64_t hash)
{
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
    return hex;
}

std::string writeWhole(const std::string& file, const std::vector<uint8_t>& bytes, bool syncItsFolder = true)
{
    const std::string error = writeFileWhole(file, bytes, syncItsFolder);
    return error.empty() ? "" : "cannot write " + file + ": " + error;
}

}  // namespace

std::string repeatCommand(uint32_t seed, uint64_t ticks, const PictureSettings& settings, const std::string& file)
{
    std::string command = "fennowort-sim --seed " + std::to_string(seed) + " --ticks " + std::to_string(ticks);
    if (settings.video) {
        if (settings.every != 1) command += " --every " + std::to_string(settings.every);
        command += " --film " + shellWord(file);
        if (settings.fps != 30) command += " --fps " + std::to_string(settings.fps);
    } else {
        if (settings.every != 0) command += " --every " + std::to_string(settings.every);
        command += " --png " + shellWord(file);
    }
    if (settings.fit) command += " --fit --size " + std::to_string(settings.width) + "x" + std::to_string(settings.height);
    if (settings.scale != 0) command += " --scale " + std::to_string(settings.scale);
    return command;
}

std::vector<PngText> provenanceTexts(const PictureSettings& settings, uint64_t tick, uint64_t hash)
{
    if (!settings.provenance) return {};
    const Provenance& p = *settings.provenance;
    std::string view = (settings.fit ? "fit " : "default ") + std::to_string(drawnWidth(settings)) + "x" +
                       std::to_string(drawnHeight(settings));
    if (settings.scale != 0) view += " scale " + std::to_string(settings.scale);
    return {{"Software", p.program},     {"Seed", std::to_string(p.seed)}, {"Ticks", std::to_string(tick)},
            {"View", view},              {"State hash", hashText(hash)},   {"Command", p.command}};
}

std::string framingOf(const PictureSettings& settings, const std::vector<Cell>& colony, ViewState& view)
{
    return framingOf(Framing{settings.fit, settings.scale, settings.width, settings.height}, colony, view);
}

std::string PictureWriter::fileFor(uint64_t tick) const { return fileOf(settings_, tick); }

std::string PictureWriter::write(const World& w, uint64_t tick)
{
    ViewState view;
    std::string error = framingOf(settings_, w.colony(), view);
    if (!error.empty()) return error;
    const std::string file = fileFor(tick);
    error = drawPng(settings_, w.colony(), view, file, picture_, enlarged_, png_,
                    provenanceTexts(settings_, tick, settings_.provenance ? stateHash(w) : 0));
    return error.empty() ? writeWhole(file, png_) : error;
}

std::string PictureWriter::probe() const { return probeFirst(settings_); }

RunPictures::RunPictures(PictureSettings settings, uint64_t ticks) : settings_(std::move(settings)), ticks_(ticks)
{
    if (!settings_.fit) view_ = ViewState{};
    if (settings_.video) ffmpeg_ = findFfmpeg();
}


std::string RunPictures::check() const
{
    if (settings_.video && ffmpeg_.empty()) return ffmpegMissing();
    return probeFirst(settings_);
}

bool RunPictures::needsFinalColony() const { return settings_.fit && settings_.every != 0; }

std::string RunPictures::frameOn(const World& final)
{
    if (!settings_.fit) return "";
    ViewState view;
    const std::string error = framingOf(settings_, final.colony(), view);
    if (error.empty()) view_ = view;
    if (settings_.provenance) finalHash_ = stateHash(final);
    return error;
}

std::string RunPictures::start()
{
    if (settings_.video) {
        VideoSettings video;
        video.file = settings_.file;
        video.container = *settings_.video;
        video.width = widthOf(settings_);
        video.height = heightOf(settings_);
        video.fps = settings_.fps;
        // The video's provenance as its last frame's PNG would give it. The
        // state hash is known before the first frame only when the run was
        // run ahead for the framing (--fit); else it is added at the end.
        for (PngText& t : provenanceTexts(settings_, ticks_, finalHash_.value_or(0)))
            if (t.keyword != "State hash" || finalHash_) video.metadata.emplace_back(t.keyword, std::move(t.text));
        const std::string error = video_.start(ffmpeg_, video);
        if (!error.empty()) return error;
    }
    const unsigned workers = settings_.every == 0 ? 1
                             : settings_.workers != 0 ? settings_.workers
                                                      : FrameQueue::defaultWorkers();
    queue_ = std::make_unique<FrameQueue>(
        workers, 2 * static_cast<size_t>(workers) + 2,
        [this](const Frame& frame, std::vector<uint8_t>& bytes) { return draw(frame, bytes); },
        [this](uint64_t tick, std::vector<uint8_t>& bytes) { return deliver(tick, bytes); });
    return "";
}

std::string RunPictures::after(const World& w, uint64_t done)
{
    const auto stopped = [&] {
        return std::string("stopped by ") + stopSignalName(stopSignalCaught()) + " after tick " +
               std::to_string(done) + (settings_.video ? "; no video written" : "; the frames written stay");
    };
    if (stopSignalCaught() != 0) return stopped();
    const bool due = settings_.every == 0 ? done == ticks_ : done % settings_.every == 0 || done == ticks_;
    if (!due) return "";
    if (!view_) {
        // One picture framed on the colony after the run: the framing is this one's.
        const std::string error = frameOn(w);
        if (!error.empty()) return error;
    }
    // A PNG frame's provenance names the hash of the state it shows.
    const uint64_t hash = settings_.provenance && !settings_.video ? stateHash(w) : 0;
    if (!queue_->push(Frame{done, w.colony(), *view_, hash})) {
        const std::string error = queue_->finish();
        return error.empty() && stopSignalCaught() != 0 ? stopped() : error;
    }
    if (done == ticks_ && settings_.video && settings_.provenance && !finalHash_)
        video_.addLateMetadata("State hash", hashText(stateHash(w)));
    return "";
}

RunPictures::~RunPictures()
{
    // The threads stop before the encoder they feed goes; the frames written
    // reach the disk by name whatever ended the film.
    queue_.reset();
    if (!settings_.video) syncFolderOf(fileOf(settings_, 0));
}

std::string RunPictures::finish()
{
    std::string error = queue_->finish();
    if (error.empty() && settings_.video) error = video_.finish();
    return error;
}

std::string RunPictures::draw(const Frame& frame, std::vector<uint8_t>& bytes) const
{
    // Each worker keeps its pictures' buffers from one frame to the next.
    thread_local Picture picture;
    thread_local Picture enlarged;
    if (!settings_.video) {
        return drawPng(settings_, frame.colony, frame.view, fileOf(settings_, frame.tick), picture, enlarged, bytes,
                       provenanceTexts(settings_, frame.tick, frame.stateHash));
    }
    const Picture& shown = drawn(settings_, frame.colony, frame.view, picture, enlarged);
    if (takesYuv420(*settings_.video))
        rgbToYuv420(shown.rgb.data(), shown.width, shown.height, bytes);
    else
        bytes = shown.rgb;
    return "";
}

std::string RunPictures::deliver(uint64_t tick, std::vector<uint8_t>& bytes)
{
    // The frames' folder is synced once, when the film ends, not after each:
    // the writer thread would otherwise wait for the disk twice a frame.
    return settings_.video ? video_.write(bytes) : writeWhole(fileOf(settings_, tick), bytes, false);
}

}  // namespace fennowort
