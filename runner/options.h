// Command-line options of fennowort-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fennowort {

/// --survey and --merge (runner/survey.h).
struct SurveyOptions {
    bool survey = false;  // --survey FIRST-LAST given
    uint32_t first = 0;
    uint32_t last = 0;
    unsigned threads = 0;  // 0: every hardware thread
    std::string out;       // empty: standard output
    bool resume = false;
    uint64_t shard = 0;  // --shard K/N: the K-th of N blocks
    uint64_t shards = 1;
    bool merge = false;
    std::vector<std::string> mergeFiles;
    std::string report;                    // --report DIR: the page of the survey; empty: none
    std::vector<std::string> reportFiles;  // the files that follow DIR, when neither --survey nor --merge makes one
    unsigned top = 12;                     // --top N: cards in each gallery of the page
};

struct RunnerOptions {
    std::optional<uint32_t> seed;  // unset: the clock's whole seconds
    uint64_t ticks = 1000;
    bool dump = false;
    bool check = false;  // check the invariants after every tick
    bool help = false;
    bool version = false;
    std::optional<std::string> png;  // write the picture (or, with every, the frames) there
    bool fit = false;                // the picture framed on the colony
    int width = 1800;                // the size of a fitted picture (--size)
    int height = 1000;
    uint64_t every = 0;              // a film: a picture after every this many ticks; 0: one picture
    std::optional<std::string> film;  // write a video there (--film), its container by the extension
    unsigned fps = 30;               // the video's frames a second (--fps)
    int scale = 0;                   // --fit at this many pixels a square (--scale); 0: the largest that fits
    bool view = false;               // open the window on the state after the ticks
    bool ticksGiven = false;  // --ticks was on the command line
    SurveyOptions survey;
};

struct ParsedOptions {
    RunnerOptions options;
    std::string error;  // empty when the arguments were good
};

/// Parses the arguments that follow the program name.
ParsedOptions parseRunnerOptions(std::span<const std::string_view> args);

extern const char* const RUNNER_USAGE;

}  // namespace fennowort
