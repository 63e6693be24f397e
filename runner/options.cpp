/*
 * Turns the command line into a filled RunnerOptions or a one-line error message. A single loop
 * matches each argument by its exact name, takes the values behind it and checks their syntax and
 * range on the spot. Rules between options wait until the loop is over, so the options may come in
 * any order: first those on pictures, films and the window, then those on surveys, merges and
 * reports. Defaults that depend on other options are settled last. Where an option has no flag
 * saying it was given, the checks infer it from a value that differs from its default, so the
 * defaults in the header and the tests here must change together.
 */
#include "runner/options.h"

#include <limits>
#include <utility>

#include "runner/film.h"

namespace fennowort {

// The ranges and defaults in this text are typed by hand. A changed limit in the parser, or a
// changed default in the header, has to be carried over here as well.
const char* const RUNNER_USAGE =
    "usage: fennowort-sim [--seed N] [--ticks N] [--dump] [--check]\n"
    "                     [--png FILE | --film FILE [--fps N]] [--fit [--size WxH] [--scale N]] [--every K]\n"
    "       fennowort-sim [--seed N] [--ticks N] --view\n"
    "       fennowort-sim --survey FIRST-LAST [--ticks N] [--threads N] [--out FILE [--resume]] [--shard K/N] [--check]\n"
    "                     [--report DIR [--top N]]\n"
    "       fennowort-sim --merge FILE... [--survey FIRST-LAST] [--ticks N] [--out FILE] [--report DIR [--top N]]\n"
    "       fennowort-sim --report DIR FILE... [--ticks N] [--threads N] [--top N]\n"
    "       fennowort-sim --help | --version\n"
    "  --seed N   seed the generator with N (0 to 4294967295); default: the clock's seconds\n"
    "  --ticks N  run N ticks (0 to 18446744073709551615); default: 1000\n"
    "  --dump     after the summary, print the genome and the colony\n"
    "  --check    check the invariants after every tick; stop with status 1 at the first that breaks\n"
    "  --png FILE after the run, write the picture the window would show of it (1800x1000 PNG)\n"
    "  --fit      frame the picture on the colony instead: each square a whole number of pixels\n"
    "  --size WxH the size of a --fit picture (1 to 16384 each); default: 1800x1000\n"
    "  --scale N  with --fit, N whole pixels a square (1 to 1000); a colony that does not fit is an error\n"
    "  --every K  a film: a picture at tick 0, after every K-th tick and after the last; with --png,\n"
    "             FILE holds one integer field for the tick, such as frames/seed1129-%06d.png\n"
    "  --film FILE  write the film as a video made by ffmpeg: FILE ends in .mp4 (H.264), .webm (VP9)\n"
    "             or .gif; every tick unless --every is given\n"
    "  --fps N    the video's frames a second (1 to 1000); default: 30\n"
    "  --view     run the ticks (0 unless --ticks is given), then open the window on that state\n"
    "  --survey FIRST-LAST  run every seed from FIRST to LAST and write one CSV line per seed\n"
    "  --threads N  survey with N threads (1 to 4096); default: every hardware thread\n"
    "  --out FILE   write the CSV to FILE (never over an existing one); default: standard output\n"
    "  --resume     finish the survey that FILE holds: check it, then run the seeds it lacks\n"
    "  --shard K/N  survey the K-th (from 0) of N contiguous, near-equal blocks of the range\n"
    "  --merge FILE...  check that the files are the shards of one survey and write it whole\n"
    "  --report DIR [FILE...]  write DIR/index.html, a page of the survey the files hold (or that\n"
    "               --survey wrote to --out, or --merge merged) with its pictures\n"
    "  --top N      cards in each gallery of the page (1 to 1000); default: 12\n"
    "  --help     print this help\n"
    "  --version  print the program's name and version\n";

namespace {

// A whole decimal number, digits only, no larger than `max`.
std::optional<uint64_t> parseNumber(std::string_view text, uint64_t max)
{
    // Without this, empty text would pass as 0. parsePair and parseSize rely on it to refuse a
    // missing half, such as "5-" or "x600".
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value never overflows, even when max is the largest 64-bit
        // number. With max 1000 and value 100, a next digit 0 gives 1000 / 10 = 100 and passes,
        // while a 1 gives 999 / 10 = 99 and is refused. max must be at least 9, or max - digit
        // could wrap around; the smallest that callers pass is 1000.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// WxH, each a whole number from 1 to 16384.
bool parseSize(std::string_view text, int& width, int& height)
{
    // Splits at the first x. A second one, as in "800x600x2", lands in the height and fails there
    // as a non-digit.
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const std::optional<uint64_t> w = parseNumber(text.substr(0, x), 16384);
    const std::optional<uint64_t> h = parseNumber(text.substr(x + 1), 16384);
    if (!w || !h || *w == 0 || *h == 0) return false;
    // Written only once both halves are good, so a refused size leaves the caller's width and
    // height as they were.
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return true;
}

// The first combination of options that does not go together, or "".
std::string badCombination(const RunnerOptions& options, bool sizeGiven, bool fpsGiven)
{
    // The order of the tests decides which message the user sees, since the first match returns. A
    // zero in every means that --every was not given, because the parser refuses --every 0.
    if (options.view) {
        if (options.dump) return "--view cannot be combined with --dump";
        if (options.png) return "--view cannot be combined with --png";
        if (options.film) return "--view cannot be combined with --film";
        if (options.check) return "--view cannot be combined with --check";
        if (options.every != 0) return "--view cannot be combined with --every";
    }
    const bool pictures = options.png || options.film;
    if (options.png && options.film) return "--png and --film cannot be combined";
    if (options.fit && !pictures) return "--fit needs --png FILE or --film FILE";
    // The size needs its own flag: width and height start at 1800x1000, so an explicit --size
    // 1800x1000 could not be told from none. The scale needs no flag, as 0 is refused on the
    // command line and stands for "not given". The frame rate has a default of 30 and is handled
    // like the size.
    if (sizeGiven && !options.fit) return "--size needs --fit";
    if (options.scale != 0 && !options.fit) return "--scale needs --fit";
    if (fpsGiven && !options.film) return "--fps needs --film FILE";
    if (options.film) {
        const std::optional<FilmContainer> container = filmContainerOf(*options.film);
        if (!container)
            return "--film takes a file name ending in .mp4, .webm or .gif, not '" + *options.film + "'";
        // The default size of 1800x1000 passes, so this message can only follow a --size with an
        // odd side, such as 801x600.
        if (*container == FilmContainer::Mp4 && (options.width % 2 != 0 || options.height % 2 != 0))
            return "an .mp4 film needs an even width and height, not " + std::to_string(options.width) + "x" +
                   std::to_string(options.height);
    }
    // A film goes into one video file, so only numbered pictures need the pattern. Without a field
    // for the tick, every picture of the run would get the same name.
    if (options.every != 0 && !options.film) {
        if (!options.png) return "--every needs --png FILE or --film FILE";
        if (!parseFramePattern(*options.png))
            return "with --every, FILE needs exactly one integer field for the tick (such as %06d), not '" +
                   *options.png + "'";
    }
    return {};
}

// "A<sep>B" as two whole numbers no larger than `max`.
std::optional<std::pair<uint64_t, uint64_t>> parsePair(std::string_view text, char separator, uint64_t max)
{
    // Splits at the first separator, so "1-2-3" leaves "2-3" as the second half and is refused.
    // Both halves share one upper limit; how the two numbers must relate is left to the caller.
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
    // Runs only when badCombination found nothing, so its message never replaces an earlier one.
    const SurveyOptions& s = options.survey;
    const bool report = !s.report.empty();
    // A report on existing files is settled completely in this branch. The early return matters:
    // further down, --threads without --survey or --merge is an error, but here it is allowed.
    if (report && !s.survey && !s.merge) {
        if (s.reportFiles.empty()) return "--report DIR needs the survey's files after DIR (or --survey or --merge)";
        if (!s.out.empty() || s.resume || s.shards != 1 || options.check || seedGiven || options.dump || options.png ||
            options.view)
            return "--report DIR FILE... takes only --ticks, --threads and --top";
        return {};
    }
    if (report && !s.reportFiles.empty())
        return "--report DIR takes no files with --survey or --merge: it shows the survey they write";
    // The page is made from the file that --survey writes, so standard output or a single shard
    // will not do. With --merge present, --survey only names the range of the merged files and
    // this rule does not apply.
    if (report && s.survey && !s.merge && (s.out.empty() || s.shards != 1))
        return "--survey with --report needs --out FILE and the whole range, not --shard";
    // The 12 repeats the default of SurveyOptions::top. If that default changes and this does not,
    // each run without --report that gets this far is refused.
    if (!report && s.top != 12) return "--top needs --report DIR";
    // Each test compares with the default, so --shard 0/1, which is the whole range, counts as not
    // given.
    const bool surveyOnly = s.threads != 0 || !s.out.empty() || s.resume || s.shards != 1;
    if (!s.survey && !s.merge && surveyOnly) return "--threads, --out, --resume and --shard need --survey";
    if ((s.survey || s.merge) && (seedGiven || options.dump))
        return "--seed and --dump are for one run, not with --survey or --merge";
    if ((s.survey || s.merge) && (options.png || options.film || options.view))
        return "--png, --film and --view are for one run, not with --survey or --merge";
    if (s.resume && s.out.empty()) return "--resume needs --out FILE";
    // --merge passed the test of survey-only options above because it may use --out; here the rest
    // of them are turned away. --threads is let through only when --report is given too.
    if (s.merge && (s.resume || s.shards != 1 || (s.threads != 0 && !report) || options.check))
        return "--merge takes only --survey, --ticks, --out and --report";
    // The list is empty when --merge is the last argument or when another option follows it
    // directly.
    if (s.merge && s.mergeFiles.empty()) return "--merge needs at least one file";
    return {};
}

}  // namespace

// The caller must look at error before using the options: on failure they hold whatever was read
// up to that point. When an option is repeated its last value wins, but the files after --merge
// and --report add up. The argument behind an option that needs a value is taken as that value
// even if it starts with dashes.
ParsedOptions parseRunnerOptions(std::span<const std::string_view> args)
{
    ParsedOptions parsed;
    RunnerOptions& options = parsed.options;
    bool sizeGiven = false;
    bool fpsGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--dump") {
            options.dump = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--help" || arg == "-h") {
            // Sets a flag and lets the loop go on, so a bad argument after --help still yields an
            // error.
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--fit") {
            options.fit = true;
        } else if (arg == "--view") {
            options.view = true;
        } else if (arg == "--film") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                parsed.error = "--film needs a file name";
                return parsed;
            }
            options.film = std::string(args[++i]);
        } else if (arg == "--fps" || arg == "--scale") {
            if (i + 1 >= args.size()) {
                parsed.error = std::string(arg) + " needs a value";
                return parsed;
            }
            const std::string_view text = args[++i];
            const std::optional<uint64_t> value = parseNumber(text, 1000);
            // Zero is refused for both: as a scale it already means "the largest that fits", and a
            // video needs at least one frame a second.
            if (!value || *value == 0) {
                parsed.error = std::string(arg) + " takes a whole number from 1 to 1000, not '" + std::string(text) + "'";
                return parsed;
            }
            if (arg == "--fps") {
                options.fps = static_cast<unsigned>(*value);
                fpsGiven = true;
            } else {
                options.scale = static_cast<int>(*value);
            }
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
            // Zero is kept as the sign that no series of pictures was asked for.
            if (!value || *value == 0) {
                parsed.error = "--every takes a whole number from 1 to " +
                               std::to_string(std::numeric_limits<uint64_t>::max()) + ", not '" + std::string(text) + "'";
                return parsed;
            }
            options.every = *value;
        } else if (arg == "--resume") {
            options.survey.resume = true;
        } else if (arg == "--merge") {
            // The file names run up to the next argument that starts with two dashes. A single
            // dash does not end the list: in "--merge a.csv -h" the -h is taken as a file. A file
            // whose name starts with two dashes can be given as ./--name.
            options.survey.merge = true;
            while (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.survey.mergeFiles.emplace_back(args[++i]);
        } else if (arg == "--report") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                parsed.error = "--report needs a folder";
                return parsed;
            }
            // The first argument is the folder and those after it are files: "--report page a.csv
            // b.csv --top 5" gives the folder page and two files.
            options.survey.report = std::string(args[++i]);
            while (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.survey.reportFiles.emplace_back(args[++i]);
        } else if (arg == "--top") {
            // Looks at the next argument without consuming it, so that a missing value and a bad
            // one share a single message; i moves on only after the value has passed.
            const std::optional<uint64_t> value = i + 1 < args.size() ? parseNumber(args[i + 1], 1000) : std::nullopt;
            if (!value || *value == 0) {
                parsed.error = "--top takes a whole number from 1 to 1000" +
                               (i + 1 < args.size() ? ", not '" + std::string(args[i + 1]) + "'" : std::string());
                return parsed;
            }
            ++i;
            options.survey.top = static_cast<unsigned>(*value);
        } else if (arg == "--survey" || arg == "--threads" || arg == "--out" || arg == "--shard") {
            if (i + 1 >= args.size()) {
                parsed.error = std::string(arg) + " needs a value";
                return parsed;
            }
            const std::string_view text = args[++i];
            SurveyOptions& s = options.survey;
            // Only fills in the error; each caller has to return right after it.
            const auto bad = [&](const char* wants) {
                parsed.error = std::string(arg) + " takes " + wants + ", not '" + std::string(text) + "'";
            };
            if (arg == "--survey") {
                const auto range = parsePair(text, '-', std::numeric_limits<uint32_t>::max());
                // FIRST may equal LAST, which surveys one seed. A minus sign in front, as in
                // "-5-9", leaves the first half empty and is refused. The limit given to parsePair
                // makes the casts below lossless.
                if (!range || range->first > range->second) {
                    bad("FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST");
                    return parsed;
                }
                s.survey = true;
                s.first = static_cast<uint32_t>(range->first);
                s.last = static_cast<uint32_t>(range->second);
            } else if (arg == "--threads") {
                const std::optional<uint64_t> value = parseNumber(text, 4096);
                // Zero stands for "every hardware thread" in the options, so it cannot be asked
                // for by number.
                if (!value || *value == 0) {
                    bad("a whole number from 1 to 4096");
                    return parsed;
                }
                s.threads = static_cast<unsigned>(*value);
            } else if (arg == "--out") {
                // An empty name would read as "standard output" later on, so it is refused here.
                if (text.empty()) {
                    bad("a file name");
                    return parsed;
                }
                s.out = text;
            } else {
                const auto shard = parsePair(text, '/', std::numeric_limits<uint32_t>::max());
                // K counts from 0: with N = 4, the blocks 0/4 to 3/4 are accepted and 4/4 is not.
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
            // Seeds are 32 bits wide and ticks 64. The limit also goes into the error message, so
            // the two cannot drift apart.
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
                // Lets --view tell an explicit --ticks 1000 from the default of the same value.
                options.ticksGiven = true;
            }
        } else {
            parsed.error = "unknown option '" + std::string(arg) + "'";
            return parsed;
        }
    }
    parsed.error = badCombination(options, sizeGiven, fpsGiven);
    // A film without --every shows each tick. The checks above have already run, so they saw every
    // as the user left it.
    if (options.film && options.every == 0) options.every = 1;
    // The seed is an optional, so even an explicit --seed 0 counts as given.
    if (parsed.error.empty()) parsed.error = conflict(options, options.seed.has_value());
    // The window opens on the starting state unless ticks were asked for, in place of the usual
    // 1000.
    if (options.view && !options.ticksGiven) options.ticks = 0;
    return parsed;
}

}  // namespace fennowort
