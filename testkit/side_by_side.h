// A tick run side by side with the plain tick of testkit/reference.h, for the
// tests: both must give the same world and the same report after every tick.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fennowort/check.h"
#include "fennowort/tick.h"
#include "fennowort/world.h"
#include "testkit/reference.h"

namespace fennowort::testkit {

using TickFunction = std::function<TickReport(World&)>;

/// Everything a run can show: the colony in order, the pending children, the
/// counters, the genome and the generator.
inline void expectSameWorld(const World& fast, const World& plain, const std::string& where)
{
    ASSERT_EQ(fast.colony().size(), plain.colony().size()) << where;
    for (size_t i = 0; i < fast.colony().size(); ++i)
        ASSERT_EQ(fast.colony()[i], plain.colony()[i]) << where << ", cell " << i;
    ASSERT_EQ(fast.pendingBirths(), plain.pendingBirths()) << where;
    ASSERT_EQ(fast.tickCount, plain.tickCount) << where;
    ASSERT_EQ(fast.birthCount, plain.birthCount) << where;
    ASSERT_EQ(fast.genome, plain.genome) << where;
    ASSERT_EQ(fast.random.state(), plain.random.state()) << where;
}

/// Runs `fastTick` on `fast` and the plain tick on a copy, `ticks` times:
/// after each, the same world and the same report, a report that tells the
/// truth (restarted exactly when a fresh run was left; placed the children
/// the counter gained), and for a world that began with startUp (`isRun`) the
/// invariants of a run.
inline void runSideBySide(World fast, int ticks, const std::string& what, const TickFunction& fastTick,
                          bool isRun = false)
{
    World plain = fast;
    for (int t = 1; t <= ticks; ++t) {
        const std::string where = what + ", tick " + std::to_string(t);
        const int32_t birthsBefore = fast.birthCount;
        const TickReport fastReport = fastTick(fast);
        const TickReport plainReport = referenceTick(plain);
        expectSameWorld(fast, plain, where);
        ASSERT_EQ(fastReport, plainReport) << where;
        ASSERT_EQ(fastReport.restarted, fast.tickCount == 0 && fast.colony().size() == 1) << where;
        if (!fastReport.restarted) {
            ASSERT_EQ(fast.birthCount, wrappingAdd(birthsBefore, fastReport.placed)) << where;
        }
        if (isRun) {
            ASSERT_EQ(brokenInvariant(fast), "") << where;
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace fennowort::testkit
