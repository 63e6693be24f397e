#include "cli/options.h"

#include <limits>
#include <utility>

#include "picture/picture.h"

namespace fennowort {

const char* const RUNNER_USAGE =
    "usage: fennowort-sim [--seed N] [--ticks N] [--dump] [--check]\n"
    "                     [--png FILE | --film FILE [--fps N]] [--fit [--size WxH] [--scale N]] [--every K]\n"
    "       fennowort-sim [--seed N] [--ticks N] --view\n"
    "       fennowort-sim --survey FIRST[-LAST] [--ticks N] [--threads N] [--out FILE [--resume]] [--shard K/N] [--check]\n"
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
    "  --scale N  with --fit, N whole pixels a square (1 to 1000); a colony that does not fit is an error;\n"
    "             without, the window's picture N times over, each pixel N x N (1 to 9)\n"
    "  --every K  a film: a picture at tick 0, after every K-th tick and after the last; with --png,\n"
    "             FILE holds one integer field for the tick, such as frames/seed1129-%06d.png\n"
    "  --film FILE  write the film as a video made by ffmpeg: FILE ends in .mp4 (H.264), .webm (VP9),\n"
    "             .gif or .mkv (lossless); every tick unless --every is given\n"
    "  --fps N    the video's frames a second (1 to 1000); default: 30\n"
    "  --view     run the ticks (0 unless --ticks is given), then open the window on that state\n"
    "  --survey FIRST-LAST  run every seed from FIRST to LAST (one seed: --survey N) and write one CSV line per seed\n"
    "  --threads N  survey with N threads (1 to 4096); default: one per CPU this process may use\n"
    "  --out FILE   write the CSV to FILE (never over an existing one); default: standard output\n"
    "  --resume     finish the survey that FILE holds: check it, then run the seeds it lacks\n"
    "  --shard K/N  survey the K-th (from 0) of N contiguous, near-equal blocks of the range\n"
    "  --merge FILE...  check that the files are the shards of one survey and write it whole\n"
    "  --report DIR [FILE...]  write DIR/index.html, a page of the survey the files hold (or that\n"
    "               --survey wrote to --out, or --merge merged) with its pictures\n"
    "  --top N      cards in each gallery of the page (1 to 1000); default: 12\n"
    "  --         every argument after it is a file, even one that starts with -\n"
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

// A whole number from 1 to `max` into `out`; "" or what the option takes.
template <typename Number>
std::string positive(std::string_view text, uint64_t max, Number& out)
{
    const std::optional<uint64_t> value = parseNumber(text, max);
    if (!value || *value == 0) return "a whole number from 1 to " + std::to_string(max);
    out = static_cast<Number>(*value);
    return {};
}

// What the command line gave, as the table's rows set it; the mode and the
// combinations are decided from it once every argument is read.
struct Given {
    RunnerOptions options;
    bool help = false;
    bool version = false;
    bool view = false;
    bool survey = false;
    bool merge = false;
    bool shard = false;
    bool topGiven = false;
    std::vector<std::string> files;  // the operands
};

// One option: its name, whether it takes a value, and what it does with it;
// "" when the value is good, else what it takes ("a whole number ...").
struct Option {
    std::string_view name;
    bool takesValue;
    std::string (*apply)(Given& given, std::string_view value);
};

constexpr uint64_t U32_MAX = std::numeric_limits<uint32_t>::max();
constexpr uint64_t U64_MAX = std::numeric_limits<uint64_t>::max();

const Option OPTIONS[] = {
    {"--seed", true,
     [](Given& g, std::string_view v) -> std::string {
         const std::optional<uint64_t> value = parseNumber(v, U32_MAX);
         if (!value) return "a whole number from 0 to " + std::to_string(U32_MAX);
         g.options.seed = static_cast<uint32_t>(*value);
         return {};
     }},
    {"--ticks", true,
     [](Given& g, std::string_view v) -> std::string {
         const std::optional<uint64_t> value = parseNumber(v, U64_MAX);
         if (!value) return "a whole number from 0 to " + std::to_string(U64_MAX);
         g.options.ticks = *value;
         g.options.ticksGiven = true;
         return {};
     }},
    {"--dump", false, [](Given& g, std::string_view) { g.options.dump = true; return std::string(); }},
    {"--check", false, [](Given& g, std::string_view) { g.options.check = true; return std::string(); }},
    {"--png", true,
     [](Given& g, std::string_view v) -> std::string {
         if (v.empty()) return "a file name";
         g.options.png = std::string(v);
         return {};
     }},
    {"--fit", false, [](Given& g, std::string_view) { g.options.fit = true; return std::string(); }},
    {"--size", true,
     [](Given& g, std::string_view v) -> std::string {
         const auto size = parsePair(v, 'x', MAX_PICTURE_SIDE);
         if (!size || size->first == 0 || size->second == 0) return "WxH, each a whole number from 1 to 16384";
         g.options.width = static_cast<int>(size->first);
         g.options.height = static_cast<int>(size->second);
         g.options.sizeGiven = true;
         return {};
     }},
    {"--every", true, [](Given& g, std::string_view v) { return positive(v, U64_MAX, g.options.every); }},
    {"--film", true,
     [](Given& g, std::string_view v) -> std::string {
         if (v.empty()) return "a file name";
         g.options.film = std::string(v);
         return {};
     }},
    {"--fps", true,
     [](Given& g, std::string_view v) {
         g.options.fpsGiven = true;
         return positive(v, 1000, g.options.fps);
     }},
    {"--scale", true, [](Given& g, std::string_view v) { return positive(v, 1000, g.options.scale); }},
    {"--view", false, [](Given& g, std::string_view) { g.view = true; return std::string(); }},
    {"--survey", true,
     [](Given& g, std::string_view v) -> std::string {
         // One seed is N, a range FIRST-LAST.
         const std::optional<uint64_t> one = parseNumber(v, U32_MAX);
         const auto range = one ? std::optional{std::pair{*one, *one}} : parsePair(v, '-', U32_MAX);
         if (!range || range->first > range->second)
             return "FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST, or one seed N";
         SurveyOptions& s = g.options.survey;
         g.survey = s.rangeGiven = true;
         s.first = static_cast<uint32_t>(range->first);
         s.last = static_cast<uint32_t>(range->second);
         return {};
     }},
    {"--threads", true, [](Given& g, std::string_view v) { return positive(v, 4096, g.options.survey.threads); }},
    {"--out", true,
     [](Given& g, std::string_view v) -> std::string {
         if (v.empty()) return "a file name";
         g.options.survey.out = v;
         return {};
     }},
    {"--resume", false, [](Given& g, std::string_view) { g.options.survey.resume = true; return std::string(); }},
    {"--shard", true,
     [](Given& g, std::string_view v) -> std::string {
         const auto shard = parsePair(v, '/', U32_MAX);
         if (!shard || shard->second == 0 || shard->first >= shard->second) return "K/N with 0 <= K < N <= 4294967295";
         g.options.survey.shard = shard->first;
         g.options.survey.shards = shard->second;
         g.shard = true;
         return {};
     }},
    {"--merge", false, [](Given& g, std::string_view) { g.merge = true; return std::string(); }},
    {"--report", true,
     [](Given& g, std::string_view v) -> std::string {
         if (v.empty()) return "a folder";
         g.options.survey.report = v;
         return {};
     }},
    {"--top", true,
     [](Given& g, std::string_view v) {
         g.topGiven = true;
         return positive(v, 1000, g.options.survey.top);
     }},
    {"--help", false, [](Given& g, std::string_view) { g.help = true; return std::string(); }},
    {"-h", false, [](Given& g, std::string_view) { g.help = true; return std::string(); }},
    {"--version", false, [](Given& g, std::string_view) { g.version = true; return std::string(); }},
};

// The first combination of options that does not go together, or "".
std::string conflict(const Given& g)
{
    const RunnerOptions& o = g.options;
    const SurveyOptions& s = o.survey;
    const bool report = !s.report.empty();
    const bool reportAlone = report && !g.survey && !g.merge;
    if (!g.merge && !reportAlone && !g.files.empty()) {
        if (report) return "--report DIR takes no files with --survey or --merge: it shows the survey they write";
        return "unexpected argument '" + g.files.front() + "' (files are for --merge and --report)";
    }
    if (g.view) {
        if (o.dump) return "--view cannot be combined with --dump";
        if (o.png) return "--view cannot be combined with --png";
        if (o.film) return "--view cannot be combined with --film";
        if (o.check) return "--view cannot be combined with --check";
        if (o.every != 0) return "--view cannot be combined with --every";
    }
    const bool pictures = o.png || o.film;
    if (o.png && o.film) return "--png and --film cannot be combined";
    if (o.fit && !pictures) return "--fit needs --png FILE or --film FILE";
    if (o.sizeGiven && !o.fit) return "--size needs --fit";
    if (o.scale != 0 && !pictures) return "--scale needs --png FILE or --film FILE";
    if (o.scale > MAX_PICTURE_SIDE / VIEW_WIDTH && !o.fit)
        return "without --fit, --scale takes 1 to " + std::to_string(MAX_PICTURE_SIDE / VIEW_WIDTH) +
               " (the window's picture that many times over), not " + std::to_string(o.scale);
    if (o.fpsGiven && !o.film) return "--fps needs --film FILE";
    if (o.film) {
        const std::optional<FilmContainer> container = filmContainerOf(*o.film);
        if (!container) return "--film takes a file name ending in .mp4, .webm, .gif or .mkv, not '" + *o.film + "'";
        if (*container == FilmContainer::Mp4 && (o.width % 2 != 0 || o.height % 2 != 0))
            return "an .mp4 film needs an even width and height, not " + std::to_string(o.width) + "x" +
                   std::to_string(o.height);
    }
    if (o.every != 0 && !o.film) {
        if (!o.png) return "--every needs --png FILE or --film FILE";
        if (!o.frames)
            return "with --every, FILE needs exactly one integer field for the tick (such as %06d), not '" + *o.png + "'";
    }
    if (reportAlone) {
        if (g.files.empty()) return "--report DIR needs the survey's files after DIR (or --survey or --merge)";
        if (!s.out.empty() || s.resume || g.shard || o.check || o.seed || o.dump || o.png || o.film || g.view)
            return "--report DIR FILE... takes only --ticks, --threads and --top";
        return {};
    }
    if (report && g.survey && !g.merge && (s.out.empty() || g.shard))
        return "--survey with --report needs --out FILE and the whole range, not --shard";
    if (!report && g.topGiven) return "--top needs --report DIR";
    const bool surveyOnly = s.threads != 0 || !s.out.empty() || s.resume || g.shard;
    if (!g.survey && !g.merge && surveyOnly) return "--threads, --out, --resume and --shard need --survey";
    if ((g.survey || g.merge) && (o.seed || o.dump)) return "--seed and --dump are for one run, not with --survey or --merge";
    if ((g.survey || g.merge) && (o.png || o.film || g.view))
        return "--png, --film and --view are for one run, not with --survey or --merge";
    if (s.resume && s.out.empty()) return "--resume needs --out FILE";
    if (g.merge && (s.resume || g.shard || (s.threads != 0 && !report) || o.check))
        return "--merge takes only --survey, --ticks, --out and --report";
    if (g.merge && g.files.empty()) return "--merge needs at least one file";
    return {};
}

}  // namespace

ParsedOptions parseRunnerOptions(std::span<const std::string_view> args)
{
    Given given;
    ParsedOptions parsed;
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (operandsOnly || !arg.starts_with("-") || arg == "-") {
            given.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const Option* option = nullptr;
        for (const Option& row : OPTIONS)
            if (row.name == name) option = &row;
        if (option == nullptr) {
            parsed.error = "unknown option '" + std::string(arg) + "'";
            return parsed;
        }
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) {
            if (!option->takesValue) {
                parsed.error = std::string(name) + " takes no value";
                return parsed;
            }
            value = arg.substr(equals + 1);
        } else if (option->takesValue) {
            if (i + 1 >= args.size()) {
                parsed.error = std::string(name) + " needs a value";
                return parsed;
            }
            value = args[++i];
        }
        const std::string wants = option->apply(given, value.value_or(""));
        if (!wants.empty()) {
            parsed.error = std::string(name) + " takes " + wants + ", not '" + std::string(*value) + "'";
            return parsed;
        }
    }

    RunnerOptions& o = given.options;
    if (o.png && o.every != 0) o.frames = parseFramePattern(*o.png);
    parsed.error = conflict(given);
    // A video has a frame after every tick unless --every says otherwise.
    if (o.film && o.every == 0) o.every = 1;
    if (given.help) o.mode = Mode::Help;
    else if (given.version) o.mode = Mode::Version;
    else if (given.merge) o.mode = Mode::Merge;
    else if (given.survey) o.mode = Mode::Survey;
    else if (!o.survey.report.empty()) o.mode = Mode::Report;
    else if (given.view) o.mode = Mode::View;
    // --view runs no ticks unless asked to.
    if (o.mode == Mode::View && !o.ticksGiven) o.ticks = 0;
    o.survey.ticks = o.ticks;
    o.survey.ticksGiven = o.ticksGiven;
    o.survey.check = o.check;
    (given.merge ? o.survey.mergeFiles : o.survey.reportFiles) = std::move(given.files);
    parsed.options = std::move(o);
    return parsed;
}

std::string usageErrorText(const std::string& problem)
{
    return "fennowort-sim: " + problem + "\nTry 'fennowort-sim --help' for more information.\n";
}

}  // namespace fennowort
