/*
 * Splits a printf-style frame name once into prefix, field and suffix, so that each frame's name
 * is built by joining strings, and tells a video's container from its file name's ending alone.
 */
#include "film/film.h"

#include <cctype>

namespace fennowort {

std::optional<FramePattern> parseFramePattern(std::string_view name)
{
    FramePattern pattern;
    bool haveField = false;
    // Points at the part being filled: the prefix until the field is read, then the suffix.
    std::string* text = &pattern.prefix;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            text->push_back(name[i]);
            continue;
        }
        ++i;
        if (i < name.size() && name[i] == '%') {
            text->push_back('%');
            continue;
        }
        if (haveField) return std::nullopt;
        if (i < name.size() && name[i] == '0') {
            pattern.zeroPad = true;
            ++i;
        }
        int digits = 0;
        for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits)
            pattern.width = pattern.width * 10 + (name[i] - '0');
        // The end is tested before name[i] is read, so a name that stops inside its field ("a%06")
        // is refused.
        if (digits > 2 || i >= name.size() || (name[i] != 'd' && name[i] != 'i' && name[i] != 'u'))
            return std::nullopt;
        haveField = true;
        text = &pattern.suffix;
    }
    if (!haveField) return std::nullopt;
    return pattern;
}

std::string frameName(const FramePattern& pattern, uint64_t tick)
{
    std::string digits = std::to_string(tick);
    // The width only pads: at width 6, tick 42 gives 000042 and 1234567 keeps its seven digits.
    if (digits.size() < static_cast<size_t>(pattern.width))
        digits.insert(0, static_cast<size_t>(pattern.width) - digits.size(), pattern.zeroPad ? '0' : ' ');
    return pattern.prefix + digits + pattern.suffix;
}

std::optional<FilmContainer> filmContainerOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: "out.mp4/film" has none of its own.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    std::string extension(name.substr(dot + 1));
    // tolower is undefined for negative char values, hence the cast.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "mp4") return FilmContainer::Mp4;
    if (extension == "webm") return FilmContainer::Webm;
    if (extension == "gif") return FilmContainer::Gif;
    if (extension == "mkv") return FilmContainer::Mkv;
    return std::nullopt;
}

}  // namespace fennowort
