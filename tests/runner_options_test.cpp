#include <gtest/gtest.h>

#include <vector>

#include "runner/options.h"

namespace fennowort {
namespace {

ParsedOptions parse(std::vector<std::string_view> args) { return parseRunnerOptions(args); }

TEST(RunnerOptions, GoodArguments)
{
    const ParsedOptions none = parse({});
    EXPECT_TRUE(none.error.empty());
    EXPECT_FALSE(none.options.seed.has_value());
    EXPECT_EQ(none.options.ticks, 1000u);
    EXPECT_FALSE(none.options.dump);

    const ParsedOptions all = parse({"--ticks", "0", "--dump", "--seed", "4294967295"});
    EXPECT_TRUE(all.error.empty()) << all.error;
    EXPECT_EQ(all.options.seed, 4294967295u);
    EXPECT_EQ(all.options.ticks, 0u);
    EXPECT_TRUE(all.options.dump);

    EXPECT_EQ(parse({"--ticks", "18446744073709551615"}).options.ticks, 18446744073709551615u);
    EXPECT_TRUE(parse({"--help"}).options.help);
}

TEST(RunnerOptions, FilmTakesEveryTickAtThirtyFramesUnlessTold)
{
    const ParsedOptions film = parse({"--film", "a.MP4"});
    EXPECT_TRUE(film.error.empty()) << film.error;
    EXPECT_EQ(film.options.film, "a.MP4");
    EXPECT_EQ(film.options.every, 1u);
    EXPECT_EQ(film.options.fps, 30u);
    const ParsedOptions told = parse({"--film", "a.gif", "--every", "5", "--fps", "12", "--fit", "--scale", "3"});
    EXPECT_TRUE(told.error.empty()) << told.error;
    EXPECT_EQ(told.options.every, 5u);
    EXPECT_EQ(told.options.fps, 12u);
    EXPECT_EQ(told.options.scale, 3);
    EXPECT_EQ(parse({"--png", "a.png"}).options.every, 0u);
    EXPECT_TRUE(parse({"--film", "a.webm", "--fit", "--size", "321x241"}).error.empty());
}

TEST(RunnerOptions, BadArgumentsNameTheProblem)
{
    struct Case {
        std::vector<std::string_view> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"seed"}, "unknown option 'seed'"},
        {{"--seed"}, "--seed needs a value"},
        {{"--ticks", "10", "--ticks"}, "--ticks needs a value"},
        {{"--seed", "-1"}, "'-1'"},
        {{"--seed", "4294967296"}, "0 to 4294967295"},
        {{"--seed", "12abc"}, "'12abc'"},
        {{"--seed", ""}, "''"},
        {{"--ticks", "18446744073709551616"}, "0 to 18446744073709551615"},
        {{"--ticks", " 5"}, "' 5'"},
        {{"--ticks", "+5"}, "'+5'"},
        {{"--film", "a.avi"}, "ending in .mp4, .webm or .gif, not 'a.avi'"},
        {{"--film", "dir.mp4/a"}, "not 'dir.mp4/a'"},
        {{"--film", "a.mp4", "--fit", "--size", "320x241"}, "even width and height, not 320x241"},
        {{"--fps", "30"}, "--fps needs --film"},
        {{"--film", "a.mp4", "--scale", "2"}, "--scale needs --fit"},
        {{"--film", "a.mp4", "--png", "a.png"}, "cannot be combined"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parse(c.args);
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << "error was: " << parsed.error;
    }
}

}  // namespace
}  // namespace fennowort
