#include "runner/options.h"

#include <limits>

#include "runner/film.h"

namespace fennowort {

const char* const RUNNER_USAGE =
    "usage: fennowort-sim [--seed N] [--ticks N] [--dump] [--check] [--png FILE [--fit [--size WxH]] [--every K]]\n"
    "       fennowort-sim [--seed N] [--ticks N] --view\n"
    "       fennowort-sim --help | --version\n"
    "  --seed N   seed the generator with N (0 to 4294967295); default: the clock's seconds\n"
    "  --ticks N  run N ticks (0 to 18446744073709551615); default: 1000\n"
    "  --dump     after the summary, print the genome and the colony\n"
    "  --check    check the invariants after every tick; stop with status 1 at the first that breaks\n"
    "  --png FILE after the run, write the picture the window would show of it (1800x1000 PNG)\n"
    "  --fit      frame the picture on the colony instead: each square a whole number of pixels\n"
    "  --size WxH the size of a --fit picture (1 to 16384 each); default: 1800x1000\n"
    "  --every K  a film: a picture after every K-th tick and after the last; FILE holds one\n"
    "             integer field for the tick, such as frames/seed1129-%06d.png\n"
    "  --view     run the ticks (0 unless --ticks is given), then open the window on that state\n"
    "  --help     print this help\n"
    "  --version  print the program's name and version\n";

namespace {

// A whole decimal number, digits only, no larger than `max`.
std::optional<uint64_t> parseNumber(std::string_view text, uint64_t max)
{
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// WxH, each a whole number from 1 to 16384.
bool parseSize(std::string_view text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const std::optional<uint64_t> w = parseNumber(text.substr(0, x), 16384);
    const std::optional<uint64_t> h = parseNumber(text.substr(x + 1), 16384);
    if (!w || !h || *w == 0 || *h == 0) return false;
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return true;
}

// The first combination of options that does not go together, or "".
std::string badCombination(const RunnerOptions& options, bool sizeGiven)
{
    if (options.view) {
        if (options.dump) return "--view cannot be combined with --dump";
        if (options.png) return "--view cannot be combined with --png";
        if (options.check) return "--view cannot be combined with --check";
        if (options.every != 0) return "--view cannot be combined with --every";
    }
    if (options.fit && !options.png) return "--fit needs --png FILE";
    if (sizeGiven && !options.fit) return "--size needs --fit";
    if (options.every != 0) {
        if (!options.png) return "--every needs --png FILE";
        if (!parseFramePattern(*options.png))
            return "with --every, FILE needs exactly one integer field for the tick (such as %06d), not '" +
                   *options.png + "'";
    }
    return "";
}

}  // namespace

ParsedOptions parseRunnerOptions(std::span<const std::string_view> args)
{
    ParsedOptions parsed;
    RunnerOptions& options = parsed.options;
    bool ticksGiven = false;
    bool sizeGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--dump") {
            options.dump = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--fit") {
            options.fit = true;
        } else if (arg == "--view") {
            options.view = true;
        } else if (arg == "--png" || arg == "--size") {
            if (i + 1 >= args.size()) {
                parsed.error = std::string(arg) + " needs a value";
                return parsed;
            }
            const std::string_view text = args[++i];
            if (arg == "--png") {
                if (text.empty()) {
                    parsed.error = "--png needs a file name";
                    return parsed;
                }
                options.png = std::string(text);
            } else {
                if (!parseSize(text, options.width, options.height)) {
                    parsed.error = "--size takes WxH, each a whole number from 1 to 16384, not '" + std::string(text) + "'";
                    return parsed;
                }
                sizeGiven = true;
            }
        } else if (arg == "--every") {
            if (i + 1 >= args.size()) {
                parsed.error = "--every needs a value";
                return parsed;
            }
            const std::string_view text = args[++i];
            const std::optional<uint64_t> value = parseNumber(text, std::numeric_limits<uint64_t>::max());
            if (!value || *value == 0) {
                parsed.error = "--every takes a whole number from 1 to " +
                               std::to_string(std::numeric_limits<uint64_t>::max()) + ", not '" + std::string(text) + "'";
                return parsed;
            }
            options.every = *value;
        } else if (arg == "--seed" || arg == "--ticks") {
            if (i + 1 >= args.size()) {
                parsed.error = std::string(arg) + " needs a value";
                return parsed;
            }
            const std::string_view text = args[++i];
            const bool isSeed = arg == "--seed";
            const uint64_t max = isSeed ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<uint64_t>::max();
            const std::optional<uint64_t> value = parseNumber(text, max);
            if (!value) {
                parsed.error = std::string(arg) + " takes a whole number from 0 to " + std::to_string(max) +
                               ", not '" + std::string(text) + "'";
                return parsed;
            }
            if (isSeed) {
                options.seed = static_cast<uint32_t>(*value);
            } else {
                options.ticks = *value;
                ticksGiven = true;
            }
        } else {
            parsed.error = "unknown option '" + std::string(arg) + "'";
            return parsed;
        }
    }
    parsed.error = badCombination(options, sizeGiven);
    if (options.view && !ticksGiven) options.ticks = 0;
    return parsed;
}

}  // namespace fennowort
