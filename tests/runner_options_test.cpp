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
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parse(c.args);
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << "error was: " << parsed.error;
    }
}

}  // namespace
}  // namespace fennowort
