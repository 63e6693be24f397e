// Command-line options of fennowort-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fennowort {

struct RunnerOptions {
    std::optional<uint32_t> seed;  // unset: the clock's whole seconds
    uint64_t ticks = 1000;
    bool dump = false;
    bool check = false;  // check the invariants after every tick
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    RunnerOptions options;
    std::string error;  // empty when the arguments were good
};

/// Parses the arguments that follow the program name.
ParsedOptions parseRunnerOptions(std::span<const std::string_view> args);

extern const char* const RUNNER_USAGE;

}  // namespace fennowort
