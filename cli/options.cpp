/*
 * Turns the command line into a ParsedOptions in two passes. The first walks the arguments, looks
 * each option up in OPTIONS and lets its row write into a Given; operands are collected on the
 * side. The second settles the picture settings, runs RULES over the whole Given through conflict,
 * and only then picks the mode and copies the shared settings into the survey's. Options may
 * therefore stand in any order, since no row looks at what another one set. runnerUsage prints
 * from the same table that parses.
 */
#include "cli/options.h"

#include <cstring>
#include <limits>
#include <utility>

#include "picture/picture.h"
#include "platform/failure.h"

namespace fennowort {

namespace {

// A whole decimal number, digits only, no larger than `max`.
std::optional<uint64_t> parseNumber(std::string_view text, uint64_t max)
{
    // Without this an empty text would leave the loop with 0, and "--seed=" would pass as seed 0.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests value * 10 + digit <= max without computing it, so a 64-bit maximum cannot
        // overflow. With max 4294967295 and value 429496729, the digit 5 gives (4294967290) / 10 =
        // 429496729 and passes, while 6 gives 429496728 and is refused. `max` must be at least 9:
        // max - digit is unsigned and would wrap below that.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// "A<sep>B" as two whole numbers no larger than `max`.
std::optional<std::pair<uint64_t, uint64_t>> parsePair(std::string_view text, char separator, uint64_t max)
{
    // Splits at the first separator. A second one stays in the right half, where parseNumber
    // refuses it as a non-digit: "1-2-3" becomes "1" and "2-3". An empty half, as in "5-", is
    // refused too. Zeros and the order of the two numbers are left to the caller.
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const std::optional<uint64_t> a = parseNumber(text.substr(0, at), max);
    const std::optional<uint64_t> b = parseNumber(text.substr(at + 1), max);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

// What an option takes when its value is not that ("a whole number from 1
// to 1000"); nothing when the value is good.
using Wants = std::optional<std::string>;

// A whole number from 1 to `max` into `out`.
template <typename Number>
Wants positive(std::string_view text, uint64_t max, Number& out)
{
    const std::optional<uint64_t> value = parseNumber(text, max);
    // Zero is refused along with bad text, which lets fields such as `every` and `threads` use 0
    // for "not given". `out` is left as it was when the value is refused.
    if (!value || *value == 0) return "a whole number from 1 to " + std::to_string(max);
    // The cast keeps the number only while `max` fits in Number, so a caller with a narrow `out`
    // must pass a limit to match.
    out = static_cast<Number>(*value);
    return std::nullopt;
}

// The forms of the command, above the options' lines in the usage.
const char* const SYNOPSIS =
    "usage: fennowort-sim [--seed N] [--ticks N] [--dump] [--check]\n"
    "                     [--png FILE | --film FILE [--fps N]] [--fit [--size WxH] [--scale N]] [--every K]\n"
    "       fennowort-sim [--seed N] [--ticks N] --view\n"
    "       fennowort-sim --survey FIRST[-LAST] [--ticks N] [--threads N] [--out FILE [--resume]] [--shard K/N] [--check]\n"
    "                     [--report DIR [--top N]]\n"
    "       fennowort-sim --merge FILE... [--survey FIRST-LAST] [--ticks N] [--out FILE] [--report DIR [--top N]]\n"
    "       fennowort-sim --report DIR FILE... [--ticks N] [--threads N] [--top N]\n"
    "       fennowort-sim --help | --version\n";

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
    // The rules for --top, --size and --shard ask whether the option was on the command line,
    // which the stored numbers cannot tell: a user may give the very value that is the default.
    bool topGiven = false;
    bool sizeGiven = false;
    // Both names are kept apart here, though PictureSettings has one `file` for them, so that a
    // rule can see when --png and --film were both given.
    std::optional<std::string> png;
    std::optional<std::string> film;
    std::vector<std::string> files;  // the operands
};

// One option: its name, whether it takes a value, its lines in the usage,
// and what it does with its value: nothing when the value is good, else what
// it takes (Wants). The usage lists the rows in the table's order.
struct Option {
    std::string_view name;
    bool takesValue;
    const char* valueName;  // in the usage: "--seed N"; nullptr: none
    size_t column;          // where the usage's text starts (two spaces after a longer name) and its later lines
    const char* help;       // its lines in the usage; nullptr: not listed (an alias)
    // A plain function pointer, so the lambdas in the table can capture nothing and reach their
    // targets through `given` alone. An option that takes no value gets "" here.
    Wants (*apply)(Given& given, std::string_view value);  // nullptr: the parser's own ("--")
};

// The help lines and error texts spell some limits out in digits, such as 4294967295 and 16384.
// They do not follow the constants, so a changed limit needs its texts changed too.
constexpr uint64_t U32_MAX = std::numeric_limits<uint32_t>::max();
constexpr uint64_t U64_MAX = std::numeric_limits<uint64_t>::max();

// A new option needs a row here and, if it cannot go with others, entries in RULES. The rows'
// order matters to the usage alone. A later use of an option overwrites an earlier one: "--seed 1
// --seed 2" runs seed 2.
const Option OPTIONS[] = {
    {"--seed", true, "N", 13, "seed the generator with N (0 to 4294967295); default: the clock's seconds",
     [](Given& g, std::string_view v) -> Wants {
         // Uses parseNumber and not `positive`, because 0 is a seed like the others. The field is
         // optional, so the rules still tell --seed 0 from no --seed.
         const std::optional<uint64_t> value = parseNumber(v, U32_MAX);
         if (!value) return "a whole number from 0 to " + std::to_string(U32_MAX);
         g.options.seed = static_cast<uint32_t>(*value);
         return std::nullopt;
     }},
    {"--ticks", true, "N", 13, "run N ticks (0 to 18446744073709551615); default: 1000",
     [](Given& g, std::string_view v) -> Wants {
         const std::optional<uint64_t> value = parseNumber(v, U64_MAX);
         if (!value) return "a whole number from 0 to " + std::to_string(U64_MAX);
         g.options.ticks = *value;
         // Tells a given 1000 from the default 1000; --view runs 0 ticks only when this is unset.
         g.options.ticksGiven = true;
         return std::nullopt;
     }},
    {"--dump", false, nullptr, 13, "after the summary, print the genome and the colony",
     [](Given& g, std::string_view) { g.options.dump = true; return Wants(); }},
    {"--check", false, nullptr, 13, "check the invariants after every tick; stop with status 1 at the first that breaks",
     [](Given& g, std::string_view) { g.options.check = true; return Wants(); }},
    {"--png", true, "FILE", 13, "after the run, write the picture the window would show of it (1800x1000 PNG)",
     [](Given& g, std::string_view v) -> Wants {
         if (v.empty()) return "a file name";
         g.png = std::string(v);
         return std::nullopt;
     }},
    {"--fit", false, nullptr, 13, "frame the picture on the colony instead: each square a whole number of pixels",
     [](Given& g, std::string_view) { g.options.pictures.framing.fit = true; return Wants(); }},
    {"--size", true, "WxH", 13, "the size of a --fit picture (1 to 16384 each); default: 1800x1000",
     [](Given& g, std::string_view v) -> Wants {
         // The separator is a lower-case x. parsePair lets zeros through, so each side is tested
         // for 0 here: "800x0" is refused.
         const auto size = parsePair(v, 'x', MAX_PICTURE_SIDE);
         if (!size || size->first == 0 || size->second == 0) return "WxH, each a whole number from 1 to 16384";
         g.options.pictures.framing.width = static_cast<int>(size->first);
         g.options.pictures.framing.height = static_cast<int>(size->second);
         g.sizeGiven = true;
         return std::nullopt;
     }},
    {"--scale", true, "N", 13, "with --fit, N whole pixels a square (1 to 1000); a colony that does not fit is an error;\n"
     "without, the window's picture N times over, each pixel N x N (1 to 9)",
     [](Given& g, std::string_view v) {
         // `positive` writes to a plain int, and the field is set only once the value has passed.
         int scale = 0;
         Wants wants = positive(v, MAX_SQUARE_PIXELS, scale);
         if (!wants) g.options.pictures.framing.scale = scale;
         return wants;
     }},
    {"--every", true, "K", 13, "a film: a picture at tick 0, after every K-th tick and after the last; with --png,\n"
     "FILE holds one integer field for the tick, such as frames/seed1129-%06d.png",
     [](Given& g, std::string_view v) { return positive(v, U64_MAX, g.options.pictures.every); }},
    {"--film", true, "FILE", 13, "write the film as a video made by ffmpeg: FILE ends in .mp4 (H.264), .webm (VP9),\n"
     ".gif or .mkv (lossless); every tick unless --every is given",
     [](Given& g, std::string_view v) -> Wants {
         if (v.empty()) return "a file name";
         g.film = std::string(v);
         return std::nullopt;
     }},
    {"--fps", true, "N", 13, "the video's frames a second (1 to 1000); default: 30",
     [](Given& g, std::string_view v) {
         unsigned fps = 0;
         Wants wants = positive(v, 1000, fps);
         if (!wants) g.options.pictures.fps = fps;
         return wants;
     }},
    {"--view", false, nullptr, 13, "run the ticks (0 unless --ticks is given), then open the window on that state",
     [](Given& g, std::string_view) { g.view = true; return Wants(); }},
    {"--survey", true, "FIRST-LAST", 15, "run every seed from FIRST to LAST (one seed: --survey N) and write one CSV line per seed",
     [](Given& g, std::string_view v) -> Wants {
         // One seed is N, a range FIRST-LAST.
         const std::optional<uint64_t> one = parseNumber(v, U32_MAX);
         // "7" parses as one number and becomes the range 7 to 7. "3-9" fails parseNumber at the
         // dash and is then read as a pair.
         const auto range = one ? std::optional{std::pair{*one, *one}} : parsePair(v, '-', U32_MAX);
         // Both ends belong to the survey, so FIRST may equal LAST but not exceed it.
         if (!range || range->first > range->second)
             return "FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST, or one seed N";
         SurveyOptions& s = g.options.survey;
         // `survey` steers the rules and the mode, while rangeGiven travels on in SurveyOptions.
         // Under --merge the mode is Merge, and the range still reaches it this way.
         g.survey = s.rangeGiven = true;
         s.first = static_cast<uint32_t>(range->first);
         s.last = static_cast<uint32_t>(range->second);
         return std::nullopt;
     }},
    {"--threads", true, "N", 15, "survey with N threads (1 to 4096); default: one per CPU this process may use",
     [](Given& g, std::string_view v) { return positive(v, 4096, g.options.survey.threads); }},
    {"--out", true, "FILE", 15, "write the CSV to FILE (never over an existing one); default: standard output",
     [](Given& g, std::string_view v) -> Wants {
         // With empty names refused here, the rules can read an empty `out` as "no --out";
         // `report` is treated the same way.
         if (v.empty()) return "a file name";
         g.options.survey.out = v;
         return std::nullopt;
     }},
    {"--resume", false, nullptr, 15, "finish the survey that FILE holds: check it, then run the seeds it lacks",
     [](Given& g, std::string_view) { g.options.survey.resume = true; return Wants(); }},
    {"--shard", true, "K/N", 15, "survey the K-th (from 0) of N contiguous, near-equal blocks of the range",
     [](Given& g, std::string_view v) -> Wants {
         const auto shard = parsePair(v, '/', U32_MAX);
         // Shards count from 0, so with N = 4 the good values run from 0/4 to 3/4, and 4/4 is
         // refused.
         if (!shard || shard->second == 0 || shard->first >= shard->second) return "K/N with 0 <= K < N <= 4294967295";
         g.options.survey.shard = shard->first;
         g.options.survey.shards = shard->second;
         g.shard = true;
         return std::nullopt;
     }},
    {"--merge", false, "FILE...", 15, "check that the files are the shards of one survey and write it whole",
     [](Given& g, std::string_view) { g.merge = true; return Wants(); }},
    {"--report", true, "DIR [FILE...]", 15, "write DIR/index.html, a page of the survey the files hold (or that\n"
     "--survey wrote to --out, or --merge merged) with its pictures",
     [](Given& g, std::string_view v) -> Wants {
         if (v.empty()) return "a folder";
         g.options.survey.report = v;
         return std::nullopt;
     }},
    {"--top", true, "N", 15, "cards in each gallery of the page (1 to 1000); default: 12",
     [](Given& g, std::string_view v) {
         // Set before the value is checked. A refused value ends the parse at once, so no rule
         // reads the flag in that case.
         g.topGiven = true;
         return positive(v, 1000, g.options.survey.top);
     }},
    {"--", false, nullptr, 13, "every argument after it is a file, even one that starts with -", nullptr},
    {"--help", false, nullptr, 13, "print this help",
     [](Given& g, std::string_view) { g.help = true; return Wants(); }},
    {"-h", false, nullptr, 0, nullptr, [](Given& g, std::string_view) { g.help = true; return Wants(); }},
    {"--version", false, nullptr, 13, "print the program's name and version",
     [](Given& g, std::string_view) { g.version = true; return Wants(); }},
};

// What the rules between options look at, worked out once from what was given.
struct Facts {
    // References into the Given that conflict was passed, not copies: a Facts must not outlive it.
    // conflict builds one, asks the rules and drops it within a single call.
    const Given& g;
    const RunnerOptions& o;
    const SurveyOptions& s;
    bool report;       // --report DIR
    bool reportAlone;  // --report DIR FILE..., without --survey or --merge
    bool pictures;     // --png or --film
    bool surveyOnly;   // an option of the survey's own
    Outcome pictureRule;  // the first rule of the pictures' own that they break (checkPictureSettings)
};

// A rule between options: when `broken` holds, the command line is refused
// with `text`, or with what `says` makes of it. The first broken rule in the
// table's order is the one named.
struct OptionRule {
    bool (*broken)(const Facts& f);
    const char* text;
    // A row gives either a fixed `text` or, with nullptr in its place, a function that builds one
    // from the facts. When `says` is set, `text` is not looked at.
    std::string (*says)(const Facts& f) = nullptr;
};

const OptionRule RULES[] = {
    {[](const Facts& f) { return !f.g.merge && !f.reportAlone && !f.g.files.empty() && f.report; },
     "--report DIR takes no files with --survey or --merge: it shows the survey they write"},
    {[](const Facts& f) { return !f.g.merge && !f.reportAlone && !f.g.files.empty(); }, nullptr,
     [](const Facts& f) { return "unexpected argument '" + f.g.files.front() + "' (files are for --merge and --report)"; }},
    {[](const Facts& f) { return f.g.view && f.o.dump; }, "--view cannot be combined with --dump"},
    {[](const Facts& f) { return f.g.view && f.g.png.has_value(); }, "--view cannot be combined with --png"},
    {[](const Facts& f) { return f.g.view && f.g.film.has_value(); }, "--view cannot be combined with --film"},
    {[](const Facts& f) { return f.g.view && f.o.check; }, "--view cannot be combined with --check"},
    {[](const Facts& f) { return f.g.view && f.o.pictures.every != 0; }, "--view cannot be combined with --every"},
    {[](const Facts& f) { return f.g.png && f.g.film; }, "--png and --film cannot be combined"},
    {[](const Facts& f) { return f.o.pictures.framing.fit && !f.pictures; }, "--fit needs --png FILE or --film FILE"},
    {[](const Facts& f) { return f.g.sizeGiven && !f.o.pictures.framing.fit; }, "--size needs --fit"},
    {[](const Facts& f) { return f.o.pictures.framing.scale && !f.pictures; }, "--scale needs --png FILE or --film FILE"},
    {[](const Facts& f) { return f.pictureRule.has_value(); }, nullptr,
     [](const Facts& f) { return f.pictureRule->lines.front(); }},
    {[](const Facts& f) { return f.reportAlone && f.g.files.empty(); },
     "--report DIR needs the survey's files after DIR (or --survey or --merge)"},
    {[](const Facts& f) {
         // A list of what is refused, though the message names what is allowed. An option added to
         // OPTIONS passes here until it is listed. `seed` is tested for presence, so --seed 0 is
         // refused as well.
         return f.reportAlone && (!f.s.out.empty() || f.s.resume || f.g.shard || f.o.check || f.o.seed || f.o.dump ||
                                  f.pictures || f.g.view);
     },
     "--report DIR FILE... takes only --ticks, --threads and --top"},
    {[](const Facts& f) { return f.report && f.g.survey && !f.g.merge && (f.s.out.empty() || f.g.shard); },
     "--survey with --report needs --out FILE and the whole range, not --shard"},
    {[](const Facts& f) { return !f.report && f.g.topGiven; }, "--top needs --report DIR"},
    {[](const Facts& f) { return !f.reportAlone && !f.g.survey && !f.g.merge && f.surveyOnly; },
     "--threads, --out, --resume and --shard need --survey"},
    {[](const Facts& f) { return (f.g.survey || f.g.merge) && (f.o.seed || f.o.dump); },
     "--seed and --dump are for one run, not with --survey or --merge"},
    {[](const Facts& f) { return (f.g.survey || f.g.merge) && (f.pictures || f.g.view); },
     "--png, --film and --view are for one run, not with --survey or --merge"},
    {[](const Facts& f) { return !f.reportAlone && f.s.resume && f.s.out.empty(); }, "--resume needs --out FILE"},
    {[](const Facts& f) {
         // Threads are let through only when a page is to be made: "--merge a.csv b.csv --threads
         // 4" is refused, and adding "--report d" makes it pass.
         return f.g.merge && (f.s.resume || f.g.shard || (f.s.threads != 0 && !f.report) || f.o.check);
     },
     "--merge takes only --survey, --ticks, --out and --report"},
    {[](const Facts& f) { return f.g.merge && f.g.files.empty(); }, "--merge needs at least one file"},
};

// A usage error: its one line, and fennowort-sim's status for one.
Failure usageError(std::string problem) { return failure(std::move(problem), 2); }

// The text of the first rule the command line breaks; empty when it breaks none.
std::string conflict(const Given& g)
{
    const RunnerOptions& o = g.options;
    const SurveyOptions& s = o.survey;
    // An empty folder name is refused when --report is read, so a non-empty one means the option
    // was given.
    const bool report = !s.report.empty();
    // The values fill Facts by position, so a field added or moved there must move here too;
    // several neighbours are bools, and a swap would still compile. checkPictureSettings runs
    // here, which is why the picture settings must be settled before conflict is called.
    const Facts facts{g,
                      o,
                      s,
                      report,
                      report && !g.survey && !g.merge,
                      g.png || g.film,
                      s.threads != 0 || !s.out.empty() || s.resume || g.shard,
                      checkPictureSettings(o.pictures)};
    for (const OptionRule& rule : RULES)
        if (rule.broken(facts)) return rule.says != nullptr ? rule.says(facts) : rule.text;
    // The empty string stands for "no conflict", so a rule's own text must not be empty.
    return {};
}

}  // namespace

// A bad option ends the parse at once, with parsed.options still at its defaults. A broken rule is
// found after the loop, and then the options are filled in as well. Either way usageError is set,
// so a caller has to look at it before it uses the options.
ParsedOptions parseRunnerOptions(std::span<const std::string_view> args)
{
    Given given;
    ParsedOptions parsed;
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" and an empty argument count as operands, as does everything once "--" has
        // been seen.
        if (operandsOnly || !arg.starts_with("-") || arg == "-") {
            given.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        const size_t equals = arg.find('=');
        // Splits at the first '=' only, so "--out=a=b" gives the value "a=b". Without an '=',
        // `equals` is npos and substr takes the whole argument.
        const std::string_view name = arg.substr(0, equals);
        const Option* option = nullptr;
        // Names must match in full; "--tick" is not taken for --ticks. The row for "--" has no
        // `apply` and is skipped, so "--=x", whose name part is "--", ends as an unknown option
        // and not as a call through nullptr.
        for (const Option& row : OPTIONS)
            if (row.name == name && row.apply != nullptr) option = &row;
        if (option == nullptr) {
            parsed.usageError = usageError("unknown option '" + std::string(arg) + "'");
            return parsed;
        }
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) {
            if (!option->takesValue) {
                parsed.usageError = usageError(std::string(name) + " takes no value");
                return parsed;
            }
            // May be empty, as in "--png="; whether that will do is for the row to decide.
            value = arg.substr(equals + 1);
        } else if (option->takesValue) {
            if (i + 1 >= args.size()) {
                parsed.usageError = usageError(std::string(name) + " needs a value");
                return parsed;
            }
            // The next argument is the value whatever it looks like: "--out --check" writes to a
            // file named --check. Moving `i` on keeps the loop from reading it again as an option.
            value = args[++i];
        }
        // `*value` in the message relies on rows without a value returning an empty Wants, as they
        // all do. A row that takes none but reported a problem would read an empty optional.
        if (const Wants wants = option->apply(given, value.value_or(""))) {
            parsed.usageError =
                usageError(std::string(name) + " takes " + *wants + ", not '" + std::string(*value) + "'");
            return parsed;
        }
    }

    RunnerOptions& o = given.options;
    PictureSettings& pictures = o.pictures;
    // `file`, `film` and `frames` are set before conflict runs, because it hands them to
    // checkPictureSettings. If both names were given --png wins here, but the rule against the
    // pair then refuses the command line.
    pictures.file = given.png ? *given.png : given.film.value_or("");
    pictures.film = !given.png && given.film;
    // Only a series of pictures has a tick field in its name; a single --png keeps its name as
    // given.
    if (given.png && pictures.every != 0) pictures.frames = parseFramePattern(*given.png);
    // Runs before the default for `every` is filled in, so the rules see only what the user gave.
    if (std::string broken = conflict(given); !broken.empty()) parsed.usageError = usageError(std::move(broken));
    // A video has a frame after every tick unless --every says otherwise.
    if (pictures.film && pictures.every == 0) pictures.every = 1;
    // The order settles which option names the mode when several may stand together. --merge comes
    // before --survey, which can give it a range, and both come before --report, which can add a
    // page to either.
    if (given.help) o.mode = Mode::Help;
    else if (given.version) o.mode = Mode::Version;
    else if (given.merge) o.mode = Mode::Merge;
    else if (given.survey) o.mode = Mode::Survey;
    else if (!o.survey.report.empty()) o.mode = Mode::Report;
    else if (given.view) o.mode = Mode::View;
    // --view runs no ticks unless asked to.
    if (o.mode == Mode::View && !o.ticksGiven) o.ticks = 0;
    // The survey has its own copies of these. They are made once, after the loop, so --ticks and
    // --check count wherever they stood on the line.
    o.survey.ticks = o.ticks;
    o.survey.ticksGiven = o.ticksGiven;
    o.survey.check = o.check;
    (given.merge ? o.survey.mergeFiles : o.survey.reportFiles) = std::move(given.files);
    // `o` and `pictures` refer into `given.options`, so neither is to be read after this move.
    parsed.options = std::move(o);
    return parsed;
}

std::string runnerUsage()
{
    std::string usage = SYNOPSIS;
    for (const Option& option : OPTIONS) {
        // Skips the alias -h, the one row without help lines.
        if (option.help == nullptr) continue;
        std::string label = "  " + std::string(option.name);
        if (option.valueName != nullptr) label += std::string(" ") + option.valueName;
        // Pads the label to the row's column, or adds two spaces when it is already that long. "
        // --seed N" has 10 characters and gets 3 spaces to reach 13; "  --survey FIRST-LAST" has
        // 21, past its column of 15, and gets 2.
        usage += label + std::string(label.size() < option.column ? option.column - label.size() : 2, ' ');
        // Each '\n' in the help text starts a new line indented to the column, so the text stays
        // aligned under its first line. The loop ends at the piece with no '\n' after it.
        for (const char* line = option.help;;) {
            const char* end = std::strchr(line, '\n');
            usage.append(line, end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line));
            usage += '\n';
            if (end == nullptr) break;
            line = end + 1;
            usage += std::string(option.column, ' ');
        }
    }
    return usage;
}

std::string usageErrorText(const Failure& problem)
{
    return failureText(problem) + "Try 'fennowort-sim --help' for more information.\n";
}

}  // namespace fennowort
