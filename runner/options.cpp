#include "runner/options.h"

#include <limits>
#include <utility>

namespace fennowort {

const char* const RUNNER_USAGE =
    "usage: fennowort-sim [--seed N] [--ticks N] [--dump] [--check]\n"
    "       fennowort-sim --survey FIRST-LAST [--ticks N] [--threads N] [--out FILE [--resume]] [--shard K/N] [--check]\n"
    "       fennowort-sim --merge FILE... [--survey FIRST-LAST] [--ticks N] [--out FILE]\n"
    "  --seed N   seed the generator with N (0 to 4294967295); default: the clock's seconds\n"
    "  --ticks N  run N ticks (0 to 18446744073709551615); default: 1000\n"
    "  --dump     after the summary, print the genome and the colony\n"
    "  --check    check the invariants after every tick; stop with status 1 at the first that breaks\n"
    "  --survey FIRST-LAST  run every seed from FIRST to LAST and write one CSV line per seed\n"
    "  --threads N  survey with N threads (1 to 4096); default: every hardware thread\n"
    "  --out FILE   write the CSV to FILE (never over an existing one); default: standard output\n"
    "  --resume     finish the survey that FILE holds: check it, then run the seeds it lacks\n"
    "  --shard K/N  survey the K-th (from 0) of N contiguous, near-equal blocks of the range\n"
    "  --merge FILE...  check that the files are the shards of one survey and write it whole\n"
    "  --help     print this help\n";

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

// "A<sep>B" as two whole numbers no larger than `max`.
std::optional<std::pair<uint64_t, uint64_t>> parsePair(std::string_view text, char separator, uint64_t max)
{
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const std::optional<uint64_t> a = parseNumber(text.substr(0, at), max);
    const std::optional<uint64_t> b = parseNumber(text.substr(at + 1), max);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

// The combinations that make no sense, or "".
std::string conflict(const RunnerOptions& options, bool seedGiven)
{
    const SurveyOptions& s = options.survey;
    const bool surveyOnly = s.threads != 0 || !s.out.empty() || s.resume || s.shards != 1;
    if (!s.survey && !s.merge && surveyOnly) return "--threads, --out, --resume and --shard need --survey";
    if ((s.survey || s.merge) && (seedGiven || options.dump))
        return "--seed and --dump are for one run, not with --survey or --merge";
    if (s.resume && s.out.empty()) return "--resume needs --out FILE";
    if (s.merge && (s.resume || s.shards != 1 || s.threads != 0 || options.check))
        return "--merge takes only --survey, --ticks and --out";
    if (s.merge && s.mergeFiles.empty()) return "--merge needs at least one file";
    return {};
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
        } else if (arg == "--resume") {
            options.survey.resume = true;
        } else if (arg == "--merge") {
            options.survey.merge = true;
            while (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.survey.mergeFiles.emplace_back(args[++i]);
        } else if (arg == "--survey" || arg == "--threads" || arg == "--out" || arg == "--shard") {
            if (i + 1 >= args.size()) {
                parsed.error = std::string(arg) + " needs a value";
                return parsed;
            }
            const std::string_view text = args[++i];
            SurveyOptions& s = options.survey;
            const auto bad = [&](const char* wants) {
                parsed.error = std::string(arg) + " takes " + wants + ", not '" + std::string(text) + "'";
            };
            if (arg == "--survey") {
                const auto range = parsePair(text, '-', std::numeric_limits<uint32_t>::max());
                if (!range || range->first > range->second) {
                    bad("FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST");
                    return parsed;
                }
                s.survey = true;
                s.first = static_cast<uint32_t>(range->first);
                s.last = static_cast<uint32_t>(range->second);
            } else if (arg == "--threads") {
                const std::optional<uint64_t> value = parseNumber(text, 4096);
                if (!value || *value == 0) {
                    bad("a whole number from 1 to 4096");
                    return parsed;
                }
                s.threads = static_cast<unsigned>(*value);
            } else if (arg == "--out") {
                if (text.empty()) {
                    bad("a file name");
                    return parsed;
                }
                s.out = text;
            } else {
                const auto shard = parsePair(text, '/', std::numeric_limits<uint32_t>::max());
                if (!shard || shard->second == 0 || shard->first >= shard->second) {
                    bad("K/N with 0 <= K < N <= 4294967295");
                    return parsed;
                }
                s.shard = shard->first;
                s.shards = shard->second;
            }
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
            options.ticksGiven = options.ticksGiven || !isSeed;
        } else {
            parsed.error = "unknown option '" + std::string(arg) + "'";
            return parsed;
        }
    }
    parsed.error = conflict(options, options.seed.has_value());
    return parsed;
}

}  // namespace fennowort
