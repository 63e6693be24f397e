#include "fennowort/tick.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "detail/float_mode.h"
#include "detail/lanes16.h"
#include "detail/machinery.h"
#include "detail/paths.h"
#include "fennowort/restart.h"
#include "fennowort/rules.h"

namespace fennowort::detail {

namespace {

constexpr uint32_t NO_RULE = UINT32_MAX;

using Values = std::array<float, TEST_VALUES>;

// The first action, in genome order, whose conditions pass, or NO_RULE.
uint32_t firstPassing(const PresentTests& tests, const Values& values)
{
    for (const PresentBlock& block : tests.blocks) {
        const uint32_t mask = presentMask(tests, block, values.data());
        if (mask != 0) return block.actions[static_cast<std::size_t>(__builtin_ctz(mask))];
    }
    return NO_RULE;
}

// Bit s set where slot s of `links` names a cell: the same bits as testing
// each link in turn, the first eight four at a time.
uint32_t presentSlots(const SquareIndex::Links& links)
{
    static_assert(NEIGHBOURHOOD_SLOTS == 9);
#if FENNOWORT_SSE2
    const __m128i none = _mm_set1_epi32(SquareIndex::NONE);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(links.data()));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(links.data() + 4));
    const auto absent = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(low, none))) |
                                              _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(high, none))) << 4);
    return (~absent & 0xFFu) | static_cast<uint32_t>(links[8] != SquareIndex::NONE) << 8;
#else
    uint32_t present = 0;
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot)
        present |= static_cast<uint32_t>(links[static_cast<std::size_t>(slot)] != SquareIndex::NONE) << slot;
    return present;
#endif
}

// One cell's turn. The snapshot is gathered from the index's links, which
// name exactly the cells that a scan of the colony would find; the cells
// before this one have already had their turn and are read as they are now.
// The turn finds the first Divide rule that passes, then applies the Modify
// rules that pass in genome order, budding the child in its place among
// them, from the state that the earlier ones left: what applying every rule
// in genome order does. The child, if any, goes to `bud`.
template <typename Bud>
void takeTurn(World& w, TickMachinery& machinery, std::size_t position, Bud&& bud)
{
    CompiledGenome& compiled = machinery.compiled;
    std::vector<Cell>& colony = WorldAccess::colony(w);
    Cell& cell = colony[position];
    cell.hasDivided = false;

    // Only the entries of the slots present are gathered, with ZERO_ENTRY:
    // the form for the mask of those slots holds only rules that need every
    // slot they read present, and pads its tests with ZERO_ENTRY, so no test
    // reads another entry.
    Values values;
    values[ZERO_ENTRY] = 0.0f;
    const SquareIndex::Links& links = machinery.index.links(static_cast<int32_t>(position));
    const uint32_t present = presentSlots(links);
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        const int32_t other = links[static_cast<std::size_t>(slot)];
        if (other == SquareIndex::NONE) continue;
        const float* state = colony[static_cast<std::size_t>(other)].state.data();
        float* entries = values.data() + slot * STATE_SIZE;
        for (int k = 0; k < STATE_SIZE; ++k) entries[k] = state[k];
    }

    // Conditions read the snapshot only, never the live cell, so whether
    // each rule passes is settled before any rule acts, and a rule may be
    // tested after the rules before it have acted. Conditions have no side
    // effects, so testing them four rules at a time gives what testing them
    // rule by rule and stopping at the first failing condition does. The
    // rules that need a slot missing here fail whatever the values, and the
    // form for this mask of slots has left them out already. Only the first
    // passing Divide rule can act, since it sets hasDivided, which stops
    // every later one.
    const PresenceForms::Form& form =
        compiled.byPresence.formFor(compiled.modifyConditions, compiled.divideConditions, present);
    const uint32_t divide = cell.generationsLeft > 0 ? firstPassing(form.divides, values) : NO_RULE;

    // Then the Modify rules, four tested at a time, each one that passes
    // applied at once, in genome order. Each lane is a branch of its own on
    // the block's mask rather than a list of the passing rules made without
    // branches, so that which state value a rule changes and its constants
    // are read without waiting for the tests (the 101-cell lines that many
    // survey seeds end as, each cell reading the one before it, take 0.85x
    // to 0.91x the time).
    const auto apply = [&](uint32_t at) {
        const ModifyAction& action = compiled.modifies[at];
        float& value = cell.state[action.stateIndex];
        const float result = value * action.factor + action.addend;
        const float raised = result < action.low ? action.low : result;
        value = raised > action.high ? action.high : raised;
    };
    // A child aimed at a square that is taken now is dropped when the
    // children are placed, since no square is freed during a tick: such a
    // child is not made at all.
    const auto divideNow = [&] {
        const DivideAction& divideAction = compiled.divides[divide];
        cell.hasDivided = true;
        if (links[static_cast<std::size_t>(aimedSlot(static_cast<int32_t>(divideAction.direction)))] ==
            SquareIndex::NONE) {
            const Rule& rule = w.genome[divideAction.rule];
            bud(buddedChild(cell, rule, DIRECTIONS[divideAction.direction]));
        }
    };
    // The Divide rule acts before the first Modify action at or past `split`.
    uint32_t split = divide == NO_RULE ? UINT32_MAX : compiled.divides[divide].modifiesBefore;
    for (const PresentBlock& block : form.modifies.blocks) {
        const uint32_t mask = presentMask(form.modifies, block, values.data());
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if ((mask >> lane & 1u) == 0) continue;
            const uint32_t at = block.actions[lane];
            if (at >= split) {
                divideNow();
                split = UINT32_MAX;
            }
            apply(at);
        }
    }
    if (split != UINT32_MAX) divideNow();
}

// The pass in colony order, as the plain tick takes it.
void passInColonyOrder(World& w, TickMachinery& machinery)
{
    std::vector<Cell>& pendingBirths = WorldAccess::pendingBirths(w);
    const std::size_t cells = WorldAccess::colony(w).size();
    for (std::size_t position = 0; position < cells; ++position)
        takeTurn(w, machinery, position, [&](const Cell& child) { pendingBirths.push_back(child); });
}

// The same turns level by level (sim/detail/levels.h says why each cell sees
// what it sees in colony order), one cell at a time.
void passByLevels(World& w, TickMachinery& machinery)
{
    const TurnLevels& levels = machinery.levels;
    for (std::size_t level = 0; level < levels.levelCount(); ++level) {
        for (const uint32_t position : levels.members(level)) {
            takeTurn(w, machinery, position, [&](const Cell& child) { machinery.budded.push_back({position, child}); });
        }
    }
}

// The children of a pass by levels, in their parents' colony order: the
// order in which the pass in colony order buds them. A cell buds at most one
// child a tick, so no two have the same parent. Each parent sets its bit in a
// bitmap of the colony's positions, and reading the bits in ascending order
// gives the children in the order that sorting them by parent does.
void pendInColonyOrder(World& w, TickMachinery& machinery)
{
    std::vector<BuddedChild>& budded = machinery.budded;
    if (budded.empty()) return;
    const std::size_t cells = WorldAccess::colony(w).size();
    std::vector<uint64_t>& parents = machinery.parents;
    std::vector<uint32_t>& childOf = machinery.childOf;
    const std::size_t words = (cells + 63) / 64;
    parents.assign(words, 0);
    if (childOf.size() < cells) childOf.resize(cells);
    for (std::size_t i = 0; i < budded.size(); ++i) {
        const uint32_t parent = budded[i].parent;
        parents[parent / 64] |= uint64_t{1} << (parent % 64);
        childOf[parent] = static_cast<uint32_t>(i);
    }
    std::vector<Cell>& pendingBirths = WorldAccess::pendingBirths(w);
    for (std::size_t word = 0; word < words; ++word) {
        for (uint64_t rest = parents[word]; rest != 0; rest &= rest - 1) {
            const std::size_t parent = word * 64 + static_cast<std::size_t>(__builtin_ctzll(rest));
            pendingBirths.push_back(budded[childOf[parent]].child);
        }
    }
    budded.clear();
}

}  // namespace

TickPath automaticPath(std::size_t cells, std::size_t batches)
{
    const bool worthIt = cells >= EIGHT_LANES_FROM && cells >= EIGHT_LANES_MIN_FILL * batches;
    if (!worthIt || !eightLanesAvailable()) return TickPath::ColonyOrder;
    const bool wide = SIXTEEN_LANES_CHOSEN && cells >= SIXTEEN_LANES_FROM && cells >= SIXTEEN_LANES_MIN_FILL * batches;
    return wide && sixteenLanesAvailable() ? TickPath::LevelsSixteenLanes : TickPath::LevelsEmitted;
}

TickReport tickWith(World& w, TickPath path)
{
    const IeeeDefaultMode mode;
    TickMachinery& machinery = WorldAccess::machinery(w);
    std::vector<Cell>& colony = WorldAccess::colony(w);
    std::vector<Cell>& pendingBirths = WorldAccess::pendingBirths(w);

    // The counters wrap instead of overflowing; they never get near 2^31 in a
    // run that the stall check has not ended.
    w.tickCount = wrappingAdd(w.tickCount, 1);
    machinery.compileFor(w.genome);

    // The colony does not change during the pass: children wait in
    // pendingBirths, so every cell present now takes exactly one turn.
    if (path == TickPath::Automatic) path = automaticPath(colony.size(), machinery.levels.batches());
    if (path == TickPath::LevelsSixteenLanes && !sixteenLanesAvailable()) path = TickPath::LevelsEmitted;
    const bool eightLanes =
        path == TickPath::LevelsEightLanes || path == TickPath::LevelsEmitted || path == TickPath::LevelsSixteenLanes;
    if (eightLanes && (!eightLanesAvailable() || !machinery.index.rowLinksFit())) path = TickPath::LevelsOneByOne;
    switch (path) {
    case TickPath::LevelsEightLanes:
    case TickPath::LevelsEmitted:
    case TickPath::LevelsSixteenLanes: {
        machinery.buildLanes();
        machinery.rows.bringInStep(colony);
        machinery.index.bringLaneLinksInStep();
        // The code is made here, the first time under a genome that the
        // turns go eight at a time: most genomes of a survey never grow so
        // far, and never pay for it.
        const EmittedFunctions* code = path == TickPath::LevelsEightLanes ? nullptr : machinery.emitCode();
        if (path == TickPath::LevelsSixteenLanes) levelPassSixteenLanes(w, machinery, code);
        else levelPassEightLanes(w, machinery, code);
        // The pass wrote the new state values and hasDivided to the rows
        // only; the cells get them when the colony is next read, the same
        // values that writing them here would have given (StateRows).
        WorldAccess::markCellsBehind(w);
        pendInColonyOrder(w, machinery);
        break;
    }
    case TickPath::LevelsOneByOne:
        // The one-cell turns read and write the cells.
        WorldAccess::catchUpCells(w);
        passByLevels(w, machinery);
        pendInColonyOrder(w, machinery);
        machinery.rows.markStale();
        break;
    default:
        WorldAccess::catchUpCells(w);
        passInColonyOrder(w, machinery);
        machinery.rows.markStale();
        break;
    }

    // A child takes its square only if no cell stands there, counting the
    // children placed earlier in this loop; the look-up finds exactly what a
    // scan of the colony would.
    TickReport report;
    for (const Cell& child : pendingBirths) {
        if (machinery.index.find(child.x, child.y) != SquareIndex::NONE) continue;
        colony.push_back(child);
        machinery.add(child);
        w.birthCount = wrappingAdd(w.birthCount, 1);
        ++report.placed;
    }
    pendingBirths.clear();

    report.restarted = checkStall(w);
    return report;
}

}  // namespace fennowort::detail

namespace fennowort {

TickReport tick(World& w) { return detail::tickWith(w, detail::TickPath::Automatic); }

std::string largeColonyCode()
{
    using detail::emittedCodeAbsence;
    if (detail::sixteenLanesAvailable() && detail::SIXTEEN_LANES_CHOSEN)
        return "sixteen cells at a time (AVX-512) where levels fill them, else eight (AVX2 with AVX-512VL masks), "
               "Modify rules and Divide search in machine code made for each genome";
    if (detail::sixteenLanesAvailable())
        return "eight cells at a time (AVX2 with AVX-512VL masks), Modify rules and Divide search in machine code "
               "made for each genome; sixteen (AVX-512) not chosen: no faster than eight where measured";
    if (detail::emittedCodeAvailable())
        return std::string("eight cells at a time (AVX2), Modify rules and Divide search in machine code made for "
                           "each genome; no sixteen: ") +
               detail::sixteenLanesAbsence();
    if (detail::eightLanesAvailable()) return std::string("eight cells at a time (AVX2), generic code: ") + emittedCodeAbsence();
    return std::string("one cell at a time: ") + emittedCodeAbsence();
}

}  // namespace fennowort
