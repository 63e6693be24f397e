// LaneProgram: the compiled genome (sim/detail/compiled.h) in the form that
// the eight-lane turns (sim/detail/lanes.h) test and apply it, built once a
// genome. Private to the tick.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "detail/compiled.h"
#include "detail/state_rows.h"

// The eight-lane turns exist in builds for x86-64 that have not turned the
// vector code off (FENNOWORT_VECTOR=OFF defines FENNOWORT_NO_VECTOR). They are
// compiled for AVX2 function by function, so one binary runs everywhere and
// uses them only where the processor has AVX2.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(FENNOWORT_NO_VECTOR)
#define FENNOWORT_EIGHT_LANES 1
#else
#define FENNOWORT_EIGHT_LANES 0
#endif

namespace fennowort::detail {

/// Whether this build has the eight-lane turns and this processor runs them.
bool eightLanesAvailable();

/// The conditions of the compiled genome one rule at a time, for testing one
/// rule against eight snapshots. In those snapshots an empty square reads as
/// NaN, so that a comparison with an entry of an empty square fails, as the
/// missing slot makes the one-cell test fail; the slots that a rule needs and
/// that none of its comparisons reads (conditions of other kinds) are tested
/// for presence on their own. Rule i of an action passes when every slot of
/// unreadSlots is present and values[lowers[c]] <= values[uppers[c]] for
/// every c in [first, first + count): the comparisons of the rule's RuleTest.
/// Entries are kept as byte offsets into the snapshots, one LaneRow an entry.
struct LaneProgram {
    struct Test {
        uint32_t unreadSlots;
        uint32_t count;
        uint32_t first;
        /// count when that is 0 to 3 and unreadSlots is 0; otherwise 4.
        uint16_t shape;
        /// Modify tests: the action's stateIndex, as a byte offset into
        /// eight lanes' state values (one LaneRow a state value).
        uint16_t stateOffset;
        /// The first three comparisons again, where the test reads them.
        uint16_t lower[3];
        uint16_t upper[3];
    };
    std::vector<Test> modifies;  // entry i: the rule of CompiledGenome::modifies[i]
    std::vector<Test> divides;   // entry i: the rule of CompiledGenome::divides[i]
    /// Consecutive tests of one shape, [from, to), in order.
    struct Run {
        uint32_t shape;
        uint32_t from;
        uint32_t to;
    };
    std::vector<Run> modifyRuns;
    std::vector<Run> divideRuns;
    /// What the search in genome order keeps for a lane whose first passing
    /// Divide rule is d: entry d holds d in its low bits (foundRule) and, from
    /// bit FOUND_AIM_SHIFT on, the bit of the slot that rule d's direction
    /// aims at, numbered as the present slots are. So whether each lane's
    /// child has a free square is one and with the lanes' present slots.
    std::vector<uint32_t> divideFound;
    static constexpr int FOUND_AIM_SHIFT = 16;
    static uint32_t foundRule(uint32_t found) { return found & ((1u << FOUND_AIM_SHIFT) - 1); }
    std::vector<uint16_t> lowers;
    std::vector<uint16_t> uppers;
    bool testsPresence = false;  // some rule has unreadSlots
    /// The Divide tests again, those with the fewest comparisons first, and
    /// their runs: for batches in which no lane can bud, where only whether
    /// some Divide rule passes matters, not which one comes first. The run of
    /// one-comparison tests is padded to a multiple of four with copies of
    /// its last test.
    std::vector<Test> dividesCheapFirst;
    std::vector<Run> cheapDivideRuns;

    /// The Modify rules in the order of the batches that bud nothing, where
    /// the rules of one state value keep their genome order and the rules of
    /// different state values take turns. The state values are ranked by how
    /// many rules they have, most first (byRules[r] is rank r's state
    /// value), and wave w holds the w-th rule of every state value that has
    /// one, by rank: so it holds ranks 0 to m - 1 for some m, and the waves
    /// of m members come before those of fewer (wavesOf[m] of them). Each
    /// step makes one comparison: its rule's own when the rule has exactly
    /// one, else premasked entry j <= ZERO_ENTRY, where the batch first fills
    /// entry j from the rule's tests (0.0 where they pass, NaN where they
    /// fail).
    struct Step {
        uint16_t lower;
        uint16_t upper;
    };
    std::array<uint8_t, STATE_SIZE> byRules{};
    std::array<uint32_t, STATE_SIZE + 1> wavesOf{};
    std::vector<Step> steps;
    /// Step s's factor, addend, low and high for eight lanes: entries 4s to 4s + 3.
    std::vector<LaneRow> stepConstants;
    /// The tests of the Modify rules that are not one comparison; premasked
    /// entry j (snapshot entry TEST_VALUES + j) is premasked[j]'s. Grouped by
    /// shape, in runs over this list.
    std::vector<Test> premasked;
    std::vector<Run> premaskRuns;
    /// Scratch of a batch: the snapshot entries and the premasked entries.
    std::vector<LaneRow> snapshots;
    /// Modify action i's factor, addend, low and high for eight lanes:
    /// entries 4i to 4i + 3.
    std::vector<LaneRow> constants;

    /// Scratch of a batch: entry i holds the lanes whose child is budded just
    /// before Modify action i acts (i = modifies.size(): after the last).
    /// All zero between batches.
    std::vector<uint8_t> budBefore;
};

/// Rebuilds `program` from `compiled`.
void buildLaneProgram(const CompiledGenome& compiled, LaneProgram& program);

}  // namespace fennowort::detail
