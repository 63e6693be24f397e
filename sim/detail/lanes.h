// Eight turns at once: the cells of one level (sim/detail/levels.h) take
// their turns side by side, one cell per lane of a 256-bit register, on
// processors with AVX2. Private to the tick.
//
// Each lane does the float operations of the one-cell turn of tick.cpp, in
// the same order, so every lane's result is that turn's result to the bit:
// the same comparisons of the same snapshot entries, the same multiply, add
// and two bounds (no fused multiply-add), the Modify rules in genome order,
// and the child budded from the state that the Modify rules before its
// Divide rule left. Where a shortcut differs in form (an empty square read
// as NaN instead of a missing flag, max and min for the two bounds, rules that
// act on no lane blended away), the comments in lanes.cpp say why it gives
// the same results. What it costs: a few kilobytes of stack per batch, a
// flat copy of the compiled conditions in two orders and a few kilobytes of
// scratch for the snapshots, made once a genome, and a 32-byte row per cell
// (StateRows) beside the cells, which the pass reads and writes in place.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "detail/compiled.h"
#include "fennowort/colony.h"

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

namespace fennowort {
class World;
}

namespace fennowort::detail {

class TickMachinery;

/// A child budded during a pass that does not run in colony order, with the
/// colony position of its parent, so that the children can be put back in
/// their parents' colony order.
struct BuddedChild {
    uint32_t parent;
    Cell child;
};

/// Eight floats, 32 bytes: one cell's row (StateRows), or one snapshot entry
/// of eight cells, or one constant for eight lanes.
struct alignas(32) LaneRow {
    float values[8];
};

/// The cells' state values again, for the eight-lane turns to gather from:
/// one 32-byte row per cell, which one aligned load reads whole (a cell of
/// the colony is 40 bytes long, so many of its rows would cross a cache
/// line). Row 0 is the empty square: NaN state values, which fail every
/// comparison, and no generations left; row p + 1 is the cell at colony
/// position p: its six state values, its generationsLeft (as the bits of
/// entry 6) and 0. So a link, NONE (-1) for an empty square, is the index
/// of its row less one, and a gather needs no branch.
///
/// The rows follow the colony while they are in step: cells appended to it
/// are appended here (add()), and the eight-lane pass writes each cell's new
/// state values to its row as it writes them to the cell. The one-cell
/// turns write only the cells; a tick that takes them leaves the rows out
/// of step (markStale()) and the next eight-lane pass copies them afresh
/// from the colony (bringInStep()). What it costs: 32 bytes a cell, and
/// nothing while a colony is too small for eight lanes.
class StateRows {
public:
    StateRows() { clear(); }

    /// For an emptied colony: in step, with only the empty square's row.
    void clear();

    /// Records a cell appended to the colony, while the rows are in step.
    void add(const Cell& cell)
    {
        if (inStep_) write(rows_.emplace_back(), cell);
    }

    /// After the one-cell turns have changed the cells.
    void markStale() { inStep_ = false; }

    /// Makes the rows those of `colony` again, if they are not.
    void bringInStep(const std::vector<Cell>& colony);

    /// Row p is the cell at colony position p; row -1 (NONE) the empty square.
    LaneRow* rowsByPosition() { return rows_.data() + 1; }

    /// Fills `row` from `cell` where the row stays: a row built apart and
    /// then copied would be read whole right after its parts were stored,
    /// which the processor cannot forward.
    static void write(LaneRow& row, const Cell& cell);

private:
    std::vector<LaneRow> rows_;
    bool inStep_ = true;
};

/// The conditions of the compiled genome one rule at a time, for testing one
/// rule against eight snapshots. In those snapshots an empty square reads as
/// NaN, so that a comparison with an entry of an empty square fails, as the
/// missing slot makes the one-cell test fail; the slots that a rule needs and
/// that none of its comparisons reads (conditions of other kinds) are tested
/// for presence on their own. Rule i of an action passes when every slot of
/// unreadSlots is present and values[lowers[c]] <= values[uppers[c]] for
/// every c in [first, first + count): the comparisons of the rule's RuleTest. Entries are kept as byte offsets into the snapshots, one
/// LaneRow an entry.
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

/// Machine code made for one genome (sim/detail/emitted.h). Both functions
/// read the snapshots of eight lanes (LaneProgram::snapshots, entries 0 to
/// TEST_VALUES - 1) and their present slots (eight 32-bit masks, read only
/// where some rule tests presence).
struct EmittedFunctions {
    /// What the batches that bud nothing do with their Modify rules: turns
    /// the six rows of eight state values at `state` (32-byte aligned) into
    /// their values after the rules.
    void (*modify)(const LaneRow* snapshots, float* state, const void* present);
    /// The search for each lane's first passing Divide rule in genome order,
    /// as the batches in which some lane may bud take it: search[0] holds
    /// the lanes still searching (every bit set) and search[1] each lane's
    /// rule found so far (a 32-bit index into CompiledGenome::divides); a
    /// lane that finds its rule d gets d and stops searching.
    void (*searchInOrder)(const LaneRow* snapshots, const void* present, LaneRow* search);
};

/// Rebuilds `program` from `compiled`.
void buildLaneProgram(const CompiledGenome& compiled, LaneProgram& program);

/// Whether this build has the eight-lane turns and this processor runs them.
bool eightLanesAvailable();

/// The pass over the colony, level by level and eight cells at a time:
/// every cell's turn, with the children appended to machinery.budded in the
/// order the turns ran. Needs eightLanesAvailable(), machinery.compiled and
/// machinery.lanes built from the world's genome, and machinery.budded empty.
/// Where `code` is given, its functions run in place of the generic code
/// that does the same.
void levelPassEightLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code);

}  // namespace fennowort::detail
