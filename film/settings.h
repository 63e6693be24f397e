// What a run's pictures are to be: one PNG after the run, a PNG sequence, or
// a video, and how each picture is framed. The command line fills these in,
// checkPictureSettings holds them to their rules once, and the pictures and
// films of film/recording.h and film/video.h read them as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "film/film.h"
#include "picture/framing.h"
#include "picture/png.h"
#include "platform/failure.h"

namespace fennowort {

/// Where a picture comes from, written into each file: the PNG text chunks
/// Software, Seed, Ticks, View, State hash and Command.
struct Provenance {
    std::string program;  // the program and its version: "fennowort-sim 0.1.0"
    uint32_t seed = 0;
    std::string command;  // the command that writes the file again (repeatCommand)
};

/// The frames a second of a video unless told otherwise.
inline constexpr unsigned DEFAULT_FPS = 30;

struct PictureSettings {
    std::string file;                    // the picture, the frame pattern with frames, or the video; "": none
    bool film = false;                   // file is a video (--film), its container told by its extension
    std::optional<FramePattern> frames;  // a PNG sequence: one file per frame, named by the tick
    std::optional<unsigned> fps;         // the video's frames a second; none: DEFAULT_FPS
    uint64_t every = 0;                  // a frame at tick 0 and after every this many ticks; 0: one picture
    Framing framing;
    unsigned workers = 0;                  // drawing threads; 0: FrameQueue::defaultWorkers()
    std::optional<Provenance> provenance;  // none: the files say nothing of where they come from

    /// The video's container; none when this is no film or its extension is none of them.
    std::optional<FilmContainer> container() const { return film ? filmContainerOf(file) : std::nullopt; }
    unsigned framesPerSecond() const { return fps.value_or(DEFAULT_FPS); }
};

/// The first rule that `settings` break, in the command line's words: the
/// framing's (checkFraming), then --fps only for a film, a film's container
/// known by its extension, an .mp4 of an even size, --every only with a file,
/// and with --every a PNG file name that holds a frame pattern.
Outcome checkPictureSettings(const PictureSettings& settings);

/// The fennowort-sim command that writes `file` with these settings from the
/// run of `seed` for `ticks` ticks: its options in a fixed order, --size
/// with every --fit, each word quoted for a POSIX shell where it needs it.
std::string repeatCommand(uint32_t seed, uint64_t ticks, const PictureSettings& settings, const std::string& file);

/// The PNG text chunks of the picture after `tick` whose state hashes to
/// `hash`; none without a provenance.
std::vector<PngText> provenanceTexts(const PictureSettings& settings, uint64_t tick, uint64_t hash);

/// A state hash as the survey writes it: 16 hex digits.
std::string hashText(uint64_t hash);

}  // namespace fennowort
