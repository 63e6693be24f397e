// The names of a film's frames: a file name with one printf-style integer
// field for the tick, such as frames/seed1129-%06d.png; and the containers of
// a film made into a video.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fennowort {

struct FramePattern {
    std::string prefix;  // the text before the field, "%%" already made "%"
    std::string suffix;  // the text after it
    int width = 0;       // the field's least width
    bool zeroPad = false;
};

/// Reads `name` as a frame pattern: exactly one field %d, %i or %u, with an
/// optional 0 flag and a width of at most two digits (%06d); "%%" stands for
/// "%". Anything else after a "%", or no field or two, gives nothing.
std::optional<FramePattern> parseFramePattern(std::string_view name);

/// The file name of the frame after `tick`.
std::string frameName(const FramePattern& pattern, uint64_t tick);

/// The containers of --film, told by the file name's extension. Mkv is the
/// lossless one: its frames decode to the RGB of the PNG frames, byte for byte.
enum class FilmContainer { Mp4, Webm, Gif, Mkv };

/// The container for `name` by its extension (.mp4, .webm, .gif, .mkv, in
/// any case), or nothing for any other.
std::optional<FilmContainer> filmContainerOf(std::string_view name);

}  // namespace fennowort
