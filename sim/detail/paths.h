// The ways the tick can take its pass over the colony. Private to the core:
// `tick` chooses one by itself; the tests of the machinery force each one.
#pragma once

#include <cstddef>

#include "fennowort/tick.h"

namespace fennowort::detail {

enum class TickPath {
    /// What `tick` does: automaticPath() for the colony's size and levels.
    Automatic,
    /// One cell at a time in colony order.
    ColonyOrder,
    /// One cell at a time, level by level (sim/detail/levels.h): the portable
    /// form of the level order, which the eight-lane turns follow.
    LevelsOneByOne,
    /// Level by level, eight cells at a time (sim/detail/lanes.h); where that
    /// is not available (eightLanesAvailable()), LevelsOneByOne instead.
    LevelsEightLanes,
    /// LevelsEightLanes with the Modify rules of the batches that bud
    /// nothing in machine code made for the genome (sim/detail/emitted.h);
    /// where that is not available (emittedCodeAvailable()), LevelsEightLanes.
    LevelsEmitted,
    /// LevelsEmitted with the levels of nine cells or more taken sixteen
    /// at a time with AVX-512, a cell that buds eight at a time
    /// (sim/detail/lanes16.h); where that is not available
    /// (sixteenLanesAvailable()), LevelsEmitted.
    LevelsSixteenLanes,
};

/// The eight-lane turns with the machine code beat one cell at a time from
/// 20 to 30 cells on (scripts/crossover_table.sh: a growing colony of 47
/// cells ticks in 3.1 us against 4.4 us, a dense block of 33 cells in 2.8 us
/// against 3.0 us), and from 50 cells on they save 1.5 us a tick or more,
/// which pays for making the code (about 27 us a genome, BM_EmitModifyCode)
/// within 20 ticks. Surveys take the same time with the switch anywhere from 30
/// to 200 cells. The levels must fill the lanes: a batch of eight costs about
/// as much as 1.2 one-cell turns however few of its lanes are used
/// (BM_StripFill: break-even at about 1.3 cells a batch), and a survey runs
/// 7% slower when every colony of 100 cells or more goes eight at a time,
/// the same with the switch at 1.5 to 3 cells a batch; so a colony whose
/// levels hold one cell each (a line of cells, say) stays with one cell at a
/// time.
inline constexpr std::size_t EIGHT_LANES_FROM = 50;
inline constexpr std::size_t EIGHT_LANES_MIN_FILL = 2;  // cells per batch, on average

/// Sixteen lanes (LevelsSixteenLanes) go where the levels fill them:
/// colonies of SIXTEEN_LANES_FROM cells or more whose batches of eight hold
/// SIXTEEN_LANES_MIN_FILL cells or more on average (levels of some sixteen
/// cells and more); below that few batches go sixteen at a time, and the
/// code for them (1.1 times as long to make as the eight-lane code,
/// BM_EmitSixteenLaneCode against BM_EmitModifyCode in one run) would not
/// pay for itself within a run's ticks. They take some 72 instructions a
/// cell of the full colony against 115 eight at a time. On the processor
/// measured (AMD EPYC, Zen 4, whose 512-bit shuffles, loads and stores each
/// take two 256-bit steps) that buys little time: a one-thread survey of
/// seeds 0-99 at 300 ticks took 0.98x the time with them chosen (medians of
/// 30 interleaved pinned pairs); one tick of the crossover colonies, sixteen
/// against eight alternated tick by tick in one process (medians of 40),
/// 1.03x to 1.06x at 1,000 to 3,000 cells, 0.99x to 1.04x at 5,000 to
/// 20,000, 1.05x for the full 201 x 201 block: within this machine's noise,
/// and no threshold measured (300 to 1,000 cells, 4 to 6 cells a batch)
/// changed the survey's time. SIXTEEN_LANES_CHOSEN turns the choice off, for
/// a processor whose figures say otherwise.
inline constexpr bool SIXTEEN_LANES_CHOSEN = true;
inline constexpr std::size_t SIXTEEN_LANES_FROM = 1000;
inline constexpr std::size_t SIXTEEN_LANES_MIN_FILL = 6;  // cells per batch of eight, on average

/// The path `tick` takes for a colony of `cells` cells whose levels make
/// `batches` batches of up to eight (TurnLevels::batches), on this
/// processor.
TickPath automaticPath(std::size_t cells, std::size_t batches);

/// `tick` by the given path; every path gives the same results.
TickReport tickWith(World& w, TickPath path);

}  // namespace fennowort::detail
