/*
 * Checks a run's picture settings and turns them into text: the command that repeats the run and
 * the PNG chunks that tell where a picture comes from. The functions keep no state and only read
 * the settings. The chunks carry the command already stored in the provenance; it is not rebuilt
 * for each picture.
 */
#include "film/settings.h"

#include <cinttypes>
#include <cstdio>

#include "platform/shell.h"

namespace fennowort {

Outcome checkPictureSettings(const PictureSettings& s)
{
    if (Outcome broken = checkFraming(s.framing)) return broken;
    if (s.fps && !s.film) return failure("--fps needs --film FILE");
    const std::optional<FilmContainer> container = s.container();
    if (s.film && !container)
        return failure("--film takes a file name ending in .mp4, .webm, .gif or .mkv, not '" + s.file + "'");
    // Without a film the container is empty and compares unequal to Mp4, so a PNG of odd size
    // passes.
    if (container == FilmContainer::Mp4 && (s.framing.width % 2 != 0 || s.framing.height % 2 != 0))
        return failure("an .mp4 film needs an even width and height, not " + std::to_string(s.framing.width) + "x" +
                       std::to_string(s.framing.height));
    if (s.every != 0 && s.file.empty()) return failure("--every needs --png FILE or --film FILE");
    if (s.every != 0 && !s.film && !s.frames)
        return failure("with --every, FILE needs exactly one integer field for the tick (such as %06d), not '" +
                       s.file + "'");
    return std::nullopt;
}

std::string repeatCommand(uint32_t seed, uint64_t ticks, const PictureSettings& settings, const std::string& file)
{
    std::string command = "fennowort-sim --seed " + std::to_string(seed) + " --ticks " + std::to_string(ticks);
    if (settings.film) {
        // A film leaves --every out at 1, a PNG at 0, so the two branches test against different
        // values.
        if (settings.every != 1) command += " --every " + std::to_string(settings.every);
        command += " --film " + shellWord(file);
        // Compared by value: an --fps given as 30 is left out as well.
        if (settings.framesPerSecond() != DEFAULT_FPS) command += " --fps " + std::to_string(settings.framesPerSecond());
    } else {
        if (settings.every != 0) command += " --every " + std::to_string(settings.every);
        command += " --png " + shellWord(file);
    }
    const Framing& f = settings.framing;
    // The size is written only with --fit; without it, width and height leave no trace in the
    // command.
    if (f.fit) command += " --fit --size " + std::to_string(f.width) + "x" + std::to_string(f.height);
    if (f.scale) command += " --scale " + std::to_string(*f.scale);
    return command;
}

std::vector<PngText> provenanceTexts(const PictureSettings& settings, uint64_t tick, uint64_t hash)
{
    if (!settings.provenance) return {};
    const Provenance& p = *settings.provenance;
    const Framing& f = settings.framing;
    std::string view = f.fit ? "fit " + std::to_string(f.width) + "x" + std::to_string(f.height)
                             : "default " + std::to_string(VIEW_WIDTH) + "x" + std::to_string(VIEW_HEIGHT);
    if (f.scale) view += " scale " + std::to_string(*f.scale);
    // Ticks is the tick of this picture, so the frames of one sequence differ in it.
    return {{"Software", p.program},     {"Seed", std::to_string(p.seed)}, {"Ticks", std::to_string(tick)},
            {"View", view},              {"State hash", hashText(hash)},   {"Command", p.command}};
}

std::string hashText(uint64_t hash)
{
    // 16 digits and the closing NUL; zeros pad on the left, so 255 gives 00000000000000ff.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, hash);
    return hex;
}

}  // namespace fennowort
