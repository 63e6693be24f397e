// Command-line options of fennowort-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "film/settings.h"
#include "platform/failure.h"
#include "survey/survey_options.h"

namespace fennowort {

/// What the command line asks fennowort-sim to do.
enum class Mode {
    Run,      // one run: the summary, --dump, --png
    View,     // one run, then the window on its state
    Survey,   // --survey
    Merge,    // --merge
    Report,   // --report DIR FILE...: the page of a survey already written
    Help,     // --help
    Version,  // --version
};

struct RunnerOptions {
    Mode mode = Mode::Run;
    std::optional<uint32_t> seed;  // unset: the clock's whole seconds
    uint64_t ticks = 1000;
    bool ticksGiven = false;  // --ticks was on the command line
    bool dump = false;
    bool check = false;  // check the invariants after every tick
    PictureSettings pictures;  // --png or --film and how they are framed; no file: no picture
    SurveyOptions survey;
};

struct ParsedOptions {
    RunnerOptions options;
    Outcome usageError;  // what is wrong with the arguments: one line, status 2; nothing when they are good
};

/// Parses the arguments that follow the program name, GNU style: `--opt
/// value` and `--opt=value`, operands (--merge's files) anywhere, and every
/// argument after `--` an operand. Each option is read once, by the row of
/// one table.
ParsedOptions parseRunnerOptions(std::span<const std::string_view> args);

/// The usage that --help prints: the forms of the command, then a line or
/// more for each option of the table that parses them, in its order.
std::string runnerUsage();

/// What a usage error prints on standard error before fennowort-sim exits
/// with its status (2): the problem on one line, then where the usage is.
std::string usageErrorText(const Failure& problem);

}  // namespace fennowort
