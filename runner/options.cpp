#include "runner/options.h"

#include <limits>

namespace fennowort {

const char* const RUNNER_USAGE =
    "usage: fennowort-sim [--seed N] [--ticks N] [--dump] [--check] [--help] [--version]\n"
    "  --seed N   seed the generator with N (0 to 4294967295); default: the clock's seconds\n"
    "  --ticks N  run N ticks (0 to 18446744073709551615); default: 1000\n"
    "  --dump     after the summary, print the genome and the colony\n"
    "  --check    check the invariants after every tick; stop with status 1 at the first that breaks\n"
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

}  // namespace

ParsedOptions parseRunnerOptions(std::span<const std::string_view> args)
{
    ParsedOptions parsed;
    RunnerOptions& options = parsed.options;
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
            if (isSeed) options.seed = static_cast<uint32_t>(*value);
            else options.ticks = *value;
        } else {
            parsed.error = "unknown option '" + std::string(arg) + "'";
            return parsed;
        }
    }
    return parsed;
}

}  // namespace fennowort
