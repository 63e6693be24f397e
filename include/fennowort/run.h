// The ticks of a run, as every host drives them: the single run, a film's
// frames, each seed of a survey.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fennowort/world.h"

namespace fennowort {

/// What a host does while a run goes on. Both are optional.
struct TickObserver {
    /// After a tick that restarted the run, before its checks.
    std::function<void(const World& w)> restarted;
    /// After every tick that passed its checks; `done` counts the ticks of
    /// this runTicks call, this one included. "" to go on, else one line
    /// naming what failed, which ends the run.
    std::function<std::string(const World& w, uint64_t done)> afterTick;
};

/// How runTicks ended.
struct RunOutcome {
    uint64_t ticks = 0;     // ticks run, the last (broken or failed) one included
    uint64_t restarts = 0;  // runs ended by the stall check
    std::string broken;     // with check: what brokenAfterTick found after the last tick, else ""
    int32_t brokenRunTick = 0;  // with broken: which tick of its run that one was
    std::string failed;     // the line with which afterTick ended the run, else ""

    bool finished() const { return broken.empty() && failed.empty(); }
};

/// Runs up to `ticks` ticks of `w`. With `check`, brokenAfterTick
/// (fennowort/check.h) after every tick; the first fault ends the run with `w` as
/// that tick left it, and neither observer hook sees that tick after it.
RunOutcome runTicks(World& w, uint64_t ticks, bool check, const TickObserver& observer = {});

}  // namespace fennowort
