// fennowort-sim's command line as its parser reads it: every usage error in
// one table (the program prints the line, then where the usage is, with
// status 2; the command-line tests check that shape), and what good arguments
// give.
#include <gtest/gtest.h>

#include <vector>

#include "cli/options.h"

namespace fennowort {
namespace {

// The vector is gone once parse returns, but the views in it point at string literals, which last
// as long as the program, so a result that still referred to their text would stay valid.
ParsedOptions parse(std::vector<std::string_view> args) { return parseRunnerOptions(args); }

// The line of the usage error, "" when there is none.
std::string problemOf(const ParsedOptions& parsed)
{
    // Takes only the first line of the error, without the program's name or the pointer to --help
    // that usageErrorText adds. front() relies on an error holding at least one line. Giving ""
    // rather than touching an empty optional lets a test that expected an error fail with a
    // message instead of reading nothing.
    return parsed.usageError ? parsed.usageError->lines.front() : std::string();
}

// Checks the whole printed text, from the program's name to the closing newline. The table of
// errors further down compares the bare line through problemOf.
TEST(RunnerOptions, AUsageErrorIsItsLineThenWhereTheUsageIs)
{
    // The optional is dereferenced unchecked, so these arguments must fail to parse. --fit is
    // there because --size without it is a different error, and --film stands last to show that
    // the check of the size does not depend on the film being named first. The temporary result
    // lives until the end of the full expression, long enough for usageErrorText to read it.
    EXPECT_EQ(usageErrorText(*parse({"--size", "401x401", "--fit", "--film", "odd.mp4"}).usageError),
              "fennowort-sim: an .mp4 film needs an even width and height, not 401x401\n"
              "Try 'fennowort-sim --help' for more information.\n");
}

TEST(RunnerOptions, GoodArguments)
{
    // An empty command line is valid and gives the defaults: one run of 1000 ticks, with no seed
    // chosen and no dump.
    const ParsedOptions none = parse({});
    EXPECT_FALSE(none.usageError);
    EXPECT_EQ(none.options.mode, Mode::Run);
    // An empty optional keeps "no seed given" apart from --seed 0, which is a valid seed.
    EXPECT_FALSE(none.options.seed.has_value());
    EXPECT_EQ(none.options.ticks, 1000u);
    EXPECT_FALSE(none.options.dump);

    // Both numbers sit at an edge of their range: 0 is the fewest ticks and 4294967295, which is
    // 2^32 - 1, the largest seed. One more, 4294967296, is refused in the table of errors.
    const ParsedOptions all = parse({"--ticks", "0", "--dump", "--seed", "4294967295"});
    EXPECT_FALSE(all.usageError) << problemOf(all);
    // An empty optional compares unequal to any number, so this also checks that a seed was stored
    // at all.
    EXPECT_EQ(all.options.seed, 4294967295u);
    EXPECT_EQ(all.options.ticks, 0u);
    EXPECT_TRUE(all.options.dump);
    // The largest tick count, 2^64 - 1. Reading it through a signed or a 32-bit type would lose
    // it.
    EXPECT_EQ(parse({"--ticks", "18446744073709551615"}).options.ticks, 18446744073709551615u);

    // --opt=value is --opt value; an empty value after = is a value.
    const ParsedOptions equals = parse({"--seed=5", "--ticks=7", "--png=a=b.png", "--fit", "--size=64x32"});
    EXPECT_FALSE(equals.usageError) << problemOf(equals);
    EXPECT_EQ(equals.options.seed, 5u);
    EXPECT_EQ(equals.options.ticks, 7u);
    // Only the first = splits the argument: "--png=a=b.png" is the option --png with the value
    // "a=b.png".
    EXPECT_EQ(equals.options.pictures.file, "a=b.png");
    // --png and --film store their name in the same field, pictures.file, so this flag has to stay
    // false for a --png name.
    EXPECT_FALSE(equals.options.pictures.film);
    // The width comes before the x and the height after it. Two different numbers are used so that
    // swapping them would show.
    EXPECT_EQ(equals.options.pictures.framing.width, 64);
    EXPECT_EQ(equals.options.pictures.framing.height, 32);

    // A frame pattern is read once, by the parser.
    const ParsedOptions film = parse({"--png", "f-%04d.png", "--every", "5"});
    // Has to stop the test when there is no pattern, because the next line dereferences it.
    ASSERT_TRUE(film.options.pictures.frames.has_value()) << problemOf(film);
    // The field takes the tick itself, not a count of the pictures. With --every 5, tick 15 would
    // be the third picture, yet the name holds 15, padded by %04d to 0015.
    EXPECT_EQ(frameName(*film.options.pictures.frames, 15), "f-0015.png");

    // A command line and the mode it must select. The failure message uses the first argument, so
    // a row needs at least one.
    struct ModeCase {
        std::vector<std::string_view> args;
        Mode mode;
    };
    // Some rows name more than one thing to do and so pin which wins: --merge stays a merge when
    // --report is added, while --help and --version win over the options of a run that follow
    // them.
    const ModeCase modes[] = {
        {{"--seed", "1"}, Mode::Run},   {{"--view"}, Mode::View},       {{"--survey", "1-2"}, Mode::Survey},
        {{"--merge", "a"}, Mode::Merge}, {{"--help"}, Mode::Help},       {{"-h", "--seed", "1"}, Mode::Help},
        {{"--report", "page", "a.csv"}, Mode::Report}, {{"--merge", "a", "--report", "page"}, Mode::Merge},
        {{"--version", "--dump"}, Mode::Version},
    };
    for (const ModeCase& c : modes) EXPECT_EQ(parse(c.args).options.mode, c.mode) << c.args.front();
    // The default depends on the mode: 1000 ticks for a plain run, but 0 for --view, so the parser
    // can only settle it once it knows whether --view was given.
    EXPECT_EQ(parse({"--view"}).options.ticks, 0u) << "--view runs no ticks unless asked";
    // A count given by hand wins over the default of --view.
    EXPECT_EQ(parse({"--view", "--ticks", "9"}).options.ticks, 9u);
}

TEST(RunnerOptions, FilmTakesEveryTickAtThirtyFramesUnlessTold)
{
    // The ending is matched without regard to case, so .MP4 is an mp4 film, while the name itself
    // is kept as it was typed.
    const ParsedOptions film = parse({"--film", "a.MP4"});
    EXPECT_FALSE(film.usageError) << problemOf(film);
    EXPECT_EQ(film.options.pictures.file, "a.MP4");
    EXPECT_EQ(film.options.pictures.container(), FilmContainer::Mp4);
    EXPECT_EQ(film.options.pictures.every, 1u);
    EXPECT_EQ(film.options.pictures.framesPerSecond(), 30u);
    // Each default of a film replaced by hand. --scale 3 goes together with --fit here, so the
    // limit of 9 for the window's picture does not apply.
    const ParsedOptions told = parse({"--film", "a.gif", "--every", "5", "--fps", "12", "--fit", "--scale", "3"});
    EXPECT_FALSE(told.usageError) << problemOf(told);
    EXPECT_EQ(told.options.pictures.every, 5u);
    EXPECT_EQ(told.options.pictures.framesPerSecond(), 12u);
    EXPECT_EQ(told.options.pictures.framing.scale, 3);
    // Without --every a --png has 0 here, where a film has 1. The command line cannot ask for 0
    // itself, since --every takes numbers from 1, so 0 stays free to mean that it was not given.
    EXPECT_EQ(parse({"--png", "a.png"}).options.pictures.every, 0u);
    // An odd width and height are refused for .mp4 only: 321x241 passes for .webm, while 320x241
    // is an error for .mp4 in the table below.
    EXPECT_FALSE(parse({"--film", "a.webm", "--fit", "--size", "321x241"}).usageError);
    // The lossless container, and the window's picture enlarged: up to 9 times
    // (16200 x 9000) without --fit, 1000 pixels a square with it.
    EXPECT_FALSE(parse({"--film", "a.MKV"}).usageError);
    // The largest factor without --fit; 10 is refused in the table of errors.
    EXPECT_EQ(parse({"--film", "a.mp4", "--scale", "9"}).options.pictures.framing.scale, 9);
    EXPECT_EQ(parse({"--png", "a.png", "--scale", "2"}).options.pictures.framing.scale, 2);
    // The same option reaches 1000 once --fit is given, so its upper limit has to be checked after
    // all arguments are read.
    EXPECT_EQ(parse({"--png", "a.png", "--fit", "--scale", "1000"}).options.pictures.framing.scale, 1000);
}

TEST(RunnerOptions, SurveyAndMergeArguments)
{
    // All the options a survey takes on one command line, with the last seed and the thread count
    // at their upper limits.
    const ParsedOptions all = parse({"--survey", "3-4294967295", "--ticks", "5", "--threads", "4096", "--out", "x.csv",
                                     "--resume", "--shard", "2/3", "--check"});
    ASSERT_FALSE(all.usageError) << problemOf(all);
    // Refers into all, which must outlive it.
    const SurveyOptions& s = all.options.survey;
    EXPECT_TRUE(s.rangeGiven);
    EXPECT_EQ(s.first, 3u);
    EXPECT_EQ(s.last, 4294967295u);
    EXPECT_EQ(s.ticks, 5u);
    // Tells a count given by hand from a default, which the number alone could not; the merge
    // below, without --ticks, leaves it false.
    EXPECT_TRUE(s.ticksGiven);
    EXPECT_TRUE(s.check);
    EXPECT_EQ(s.threads, 4096u);
    EXPECT_EQ(s.out, "x.csv");
    EXPECT_TRUE(s.resume);
    // "2/3" is K/N with K counted from 0, so this is the last of three shards and 3/3 would be an
    // error.
    EXPECT_EQ(s.shard, 2u);
    EXPECT_EQ(s.shards, 3u);

    // --survey N is the one seed N.
    const ParsedOptions one = parse({"--survey=17"});
    ASSERT_FALSE(one.usageError) << problemOf(one);
    // A single number fills both ends, so a survey of one seed is the range 17-17 and needs no
    // case of its own later.
    EXPECT_EQ(one.options.survey.first, 17u);
    EXPECT_EQ(one.options.survey.last, 17u);

    // Files anywhere; after --, even one that starts with a dash.
    const ParsedOptions merge = parse({"--merge", "a.csv", "--out", "m.csv", "b.csv", "--survey", "0-9", "--", "-c.csv", "--out"});
    ASSERT_FALSE(merge.usageError) << problemOf(merge);
    // The list keeps the order of the command line and skips what belongs to an option, here m.csv
    // and 0-9. After -- even "--out" is a file name, so it must not ask for a value or replace
    // m.csv.
    EXPECT_EQ(merge.options.survey.mergeFiles, (std::vector<std::string>{"a.csv", "b.csv", "-c.csv", "--out"}));
    EXPECT_EQ(merge.options.survey.out, "m.csv");
    EXPECT_FALSE(merge.options.survey.ticksGiven);

    // The first word after --report is its folder. Files may follow on either side of another
    // option, as a.csv and b.csv do around --top=3.
    const ParsedOptions report = parse({"--report", "page", "a.csv", "--top=3", "b.csv"});
    ASSERT_FALSE(report.usageError) << problemOf(report);
    EXPECT_EQ(report.options.survey.report, "page");
    // Report files have a list apart from mergeFiles, and "page" must not turn up in it.
    EXPECT_EQ(report.options.survey.reportFiles, (std::vector<std::string>{"a.csv", "b.csv"}));
    EXPECT_EQ(report.options.survey.top, 3u);
}

// Every usage error the parser finds, with the whole line it gives.
TEST(RunnerOptions, UsageErrorsNameTheProblem)
{
    struct Case {
        std::vector<std::string_view> args;
        // The line without the "fennowort-sim: " that usageErrorText puts before it.
        const char* error;
    };
    // Where a row breaks more than one rule, its text also fixes which is reported. {"--view",
    // "--every", "5"} has no --png or --film either, yet the clash with --view is named. Values
    // are taken as they come, even with a dash: "--seed -3" complains about the number, not about
    // an option -3. Limits are probed one step outside: 16385 for a side, 4097 threads, 1001
    // frames a second. A change in the order of the parser's checks can break rows whose rules did
    // not change.
    const Case cases[] = {
        // Unknown options, stray arguments, missing and unwanted values.
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--bogus=1"}, "unknown option '--bogus=1'"},
        {{"-x"}, "unknown option '-x'"},
        {{"seed"}, "unexpected argument 'seed' (files are for --merge and --report)"},
        {{"--seed"}, "--seed needs a value"},
        {{"--ticks", "10", "--ticks"}, "--ticks needs a value"},
        {{"--dump=yes"}, "--dump takes no value"},
        // Numbers: digits only, in range.
        {{"--seed", "-3"}, "--seed takes a whole number from 0 to 4294967295, not '-3'"},
        {{"--seed", "4294967296"}, "--seed takes a whole number from 0 to 4294967295, not '4294967296'"},
        {{"--seed", "12abc"}, "--seed takes a whole number from 0 to 4294967295, not '12abc'"},
        {{"--seed="}, "--seed takes a whole number from 0 to 4294967295, not ''"},
        {{"--ticks", "ten"}, "--ticks takes a whole number from 0 to 18446744073709551615, not 'ten'"},
        {{"--ticks", "18446744073709551616"}, "--ticks takes a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
        {{"--ticks", " 5"}, "--ticks takes a whole number from 0 to 18446744073709551615, not ' 5'"},
        {{"--ticks", "+5"}, "--ticks takes a whole number from 0 to 18446744073709551615, not '+5'"},
        // Pictures and films.
        {{"--png"}, "--png needs a value"},
        {{"--png", ""}, "--png takes a file name, not ''"},
        {{"--fit"}, "--fit needs --png FILE or --film FILE"},
        {{"--size", "640x480"}, "--size needs --fit"},
        {{"--png", "a.png", "--size", "640x480"}, "--size needs --fit"},
        {{"--png", "a.png", "--fit", "--size", "640"}, "--size takes WxH, each a whole number from 1 to 16384, not '640'"},
        {{"--png", "a.png", "--fit", "--size", "0x480"}, "--size takes WxH, each a whole number from 1 to 16384, not '0x480'"},
        {{"--png", "a.png", "--fit", "--size", "16385x10"}, "--size takes WxH, each a whole number from 1 to 16384, not '16385x10'"},
        {{"--png", "a.png", "--fit", "--size", "axb"}, "--size takes WxH, each a whole number from 1 to 16384, not 'axb'"},
        {{"--every", "5"}, "--every needs --png FILE or --film FILE"},
        {{"--every", "0", "--png", "f-%d.png"}, "--every takes a whole number from 1 to 18446744073709551615, not '0'"},
        {{"--every", "x", "--png", "f-%d.png"}, "--every takes a whole number from 1 to 18446744073709551615, not 'x'"},
        {{"--every", "5", "--png", "frames.png"}, "with --every, FILE needs exactly one integer field for the tick (such as %06d), not 'frames.png'"},
        {{"--every", "5", "--png", "f-%d-%d.png"}, "with --every, FILE needs exactly one integer field for the tick (such as %06d), not 'f-%d-%d.png'"},
        {{"--every", "5", "--png", "f-%s.png"}, "with --every, FILE needs exactly one integer field for the tick (such as %06d), not 'f-%s.png'"},
        {{"--every", "5", "--png", "f-%123d.png"}, "with --every, FILE needs exactly one integer field for the tick (such as %06d), not 'f-%123d.png'"},
        {{"--every", "5", "--png", "f-%ld.png"}, "with --every, FILE needs exactly one integer field for the tick (such as %06d), not 'f-%ld.png'"},
        {{"--view", "--dump"}, "--view cannot be combined with --dump"},
        {{"--view", "--png", "a.png"}, "--view cannot be combined with --png"},
        {{"--view", "--check"}, "--view cannot be combined with --check"},
        {{"--view", "--every", "5"}, "--view cannot be combined with --every"},
        {{"--view", "--film", "a.mp4"}, "--view cannot be combined with --film"},
        {{"--film"}, "--film needs a value"},
        {{"--film", "a.avi"}, "--film takes a file name ending in .mp4, .webm, .gif or .mkv, not 'a.avi'"},
        {{"--film", "mp4"}, "--film takes a file name ending in .mp4, .webm, .gif or .mkv, not 'mp4'"},
        {{"--film", "dir.mp4/a"}, "--film takes a file name ending in .mp4, .webm, .gif or .mkv, not 'dir.mp4/a'"},
        {{"--film", "a.mp4", "--fit", "--size", "320x241"}, "an .mp4 film needs an even width and height, not 320x241"},
        {{"--film", "a.mp4", "--png", "a.png"}, "--png and --film cannot be combined"},
        {{"--film", "a.mp4", "--fps", "0"}, "--fps takes a whole number from 1 to 1000, not '0'"},
        {{"--film", "a.mp4", "--fps", "1001"}, "--fps takes a whole number from 1 to 1000, not '1001'"},
        {{"--fps", "30"}, "--fps needs --film FILE"},
        {{"--png", "a.png", "--fps", "30"}, "--fps needs --film FILE"},
        {{"--seed", "3", "--scale", "3"}, "--scale needs --png FILE or --film FILE"},
        {{"--film", "a.mp4", "--scale", "10"},
         "without --fit, --scale takes 1 to 9 (the window's picture that many times over), not 10"},
        {{"--png", "a.png", "--fit", "--scale", "0"}, "--scale takes a whole number from 1 to 1000, not '0'"},
        // Surveys.
        {{"--survey", "5-3"}, "--survey takes FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST, or one seed N, not '5-3'"},
        {{"--survey", "1-"}, "--survey takes FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST, or one seed N, not '1-'"},
        {{"--survey", "-4"}, "--survey takes FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST, or one seed N, not '-4'"},
        {{"--survey", "x"}, "--survey takes FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST, or one seed N, not 'x'"},
        {{"--survey", "0-4294967296"}, "--survey takes FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST, or one seed N, not '0-4294967296'"},
        {{"--survey", "4294967296"}, "--survey takes FIRST-LAST, two seeds from 0 to 4294967295 with FIRST <= LAST, or one seed N, not '4294967296'"},
        {{"--survey"}, "--survey needs a value"},
        {{"--survey", "1-2", "--threads", "0"}, "--threads takes a whole number from 1 to 4096, not '0'"},
        {{"--survey", "1-2", "--threads", "4097"}, "--threads takes a whole number from 1 to 4096, not '4097'"},
        {{"--survey", "1-2", "--shard", "4/4"}, "--shard takes K/N with 0 <= K < N <= 4294967295, not '4/4'"},
        {{"--survey", "1-2", "--shard", "1/0"}, "--shard takes K/N with 0 <= K < N <= 4294967295, not '1/0'"},
        {{"--survey", "1-2", "--shard", "1"}, "--shard takes K/N with 0 <= K < N <= 4294967295, not '1'"},
        {{"--survey", "1-2", "--out", ""}, "--out takes a file name, not ''"},
        {{"--survey", "1-2", "--resume"}, "--resume needs --out FILE"},
        {{"--out", "f"}, "--threads, --out, --resume and --shard need --survey"},
        {{"--threads", "2"}, "--threads, --out, --resume and --shard need --survey"},
        {{"--shard", "0/2"}, "--threads, --out, --resume and --shard need --survey"},
        {{"--survey", "1-2", "--seed", "3"}, "--seed and --dump are for one run, not with --survey or --merge"},
        {{"--survey", "1-2", "--dump"}, "--seed and --dump are for one run, not with --survey or --merge"},
        {{"--survey", "1-5", "--png", "a.png"}, "--png, --film and --view are for one run, not with --survey or --merge"},
        {{"--survey", "1-5", "--film", "a.mp4"}, "--png, --film and --view are for one run, not with --survey or --merge"},
        {{"--survey", "1-5", "--view"}, "--png, --film and --view are for one run, not with --survey or --merge"},
        {{"--merge"}, "--merge needs at least one file"},
        {{"--merge", "a", "--shard", "0/2"}, "--merge takes only --survey, --ticks, --out and --report"},
        {{"--merge", "a", "--check"}, "--merge takes only --survey, --ticks, --out and --report"},
        {{"--merge", "a", "--resume", "--out", "b"}, "--merge takes only --survey, --ticks, --out and --report"},
        // Reports.
        {{"--report"}, "--report needs a value"},
        {{"--report="}, "--report takes a folder, not ''"},
        {{"--report", "page"}, "--report DIR needs the survey's files after DIR (or --survey or --merge)"},
        {{"--report", "page", "a.csv", "--check"}, "--report DIR FILE... takes only --ticks, --threads and --top"},
        {{"--report", "page", "a.csv", "--out", "b.csv"}, "--report DIR FILE... takes only --ticks, --threads and --top"},
        {{"--report", "page", "a.csv", "--seed", "2"}, "--report DIR FILE... takes only --ticks, --threads and --top"},
        {{"--survey", "1-2", "--out", "s.csv", "--report", "page", "a.csv"},
         "--report DIR takes no files with --survey or --merge: it shows the survey they write"},
        {{"--survey", "1-2", "--report", "page"}, "--survey with --report needs --out FILE and the whole range, not --shard"},
        {{"--survey", "1-2", "--out", "s.csv", "--shard", "0/2", "--report", "page"},
         "--survey with --report needs --out FILE and the whole range, not --shard"},
        {{"--top", "5"}, "--top needs --report DIR"},
        {{"--survey", "0-9", "--top", "12"}, "--top needs --report DIR"},
        {{"--report", "page", "a.csv", "--top", "0"}, "--top takes a whole number from 1 to 1000, not '0'"},
        {{"--report", "page", "a.csv", "--top", "1001"}, "--top takes a whole number from 1 to 1000, not '1001'"},
    };
    for (const Case& c : cases) {
        // Rebuilds the command line for the failure message, since the expected text alone does
        // not tell which row failed: several rows share one error.
        std::string args;
        for (const std::string_view arg : c.args) {
            args += ' ';
            args += arg;
        }
        const ParsedOptions parsed = parse(c.args);
        // A command line that parses by mistake gives "" here and fails the comparison, as no row
        // expects an empty line.
        EXPECT_EQ(problemOf(parsed), c.error) << "arguments:" << args;
        // EXPECT_EQ does not stop the loop, so a row without an error still gets here and must not
        // be dereferenced.
        if (parsed.usageError) {
            EXPECT_EQ(parsed.usageError->status, 2) << "arguments:" << args;
        }
    }
}

}  // namespace
}  // namespace fennowort
