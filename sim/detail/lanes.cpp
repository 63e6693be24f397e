#include "sim/detail/lanes.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "sim/detail/machinery.h"
#include "sim/rules.h"

#if FENNOWORT_EIGHT_LANES
#include <immintrin.h>
#endif

namespace fennowort {

void buildLaneProgram(const CompiledGenome& compiled, LaneProgram& program)
{
    auto flatten = [&](const ConditionTests& tests, std::vector<LaneProgram::Test>& out) {
        out.clear();
        for (const ConditionBlock& block : tests.blocks) {
            for (uint32_t lane = 0; lane < block.lanes; ++lane) {
                LaneProgram::Test test{block.requiredSlots[lane], static_cast<uint32_t>(program.lowers.size()), 0};
                for (uint32_t k = 0; k < block.comparisons; ++k) {
                    const uint8_t lower = tests.lowers[block.firstEntry + 4 * k + lane];
                    const uint8_t upper = tests.uppers[block.firstEntry + 4 * k + lane];
                    if (lower == ZERO_ENTRY && upper == ZERO_ENTRY) continue;
                    program.lowers.push_back(lower);
                    program.uppers.push_back(upper);
                    ++test.count;
                }
                out.push_back(test);
            }
        }
    };
    program.lowers.clear();
    program.uppers.clear();
    flatten(compiled.modifyConditions, program.modifies);
    flatten(compiled.divideConditions, program.divides);
    program.budBefore.assign(program.modifies.size() + 1, 0);
}

#if FENNOWORT_EIGHT_LANES

namespace {

using detail::TickMachinery;
using detail::WorldAccess;

#define LANES_TARGET __attribute__((target("avx2")))
#define LANES_INLINE __attribute__((target("avx2"), always_inline)) inline

constexpr int LANES = 8;

// What an empty square reads as, and the links of an unused lane.
alignas(32) constexpr float ZERO_ROW[LANES] = {};
constexpr SquareIndex::Links NO_LINKS = {SquareIndex::NONE, SquareIndex::NONE, SquareIndex::NONE,
                                         SquareIndex::NONE, SquareIndex::NONE, SquareIndex::NONE,
                                         SquareIndex::NONE, SquareIndex::NONE, SquareIndex::NONE};

// A cell's six state values and then its x and y: eight floats' worth of
// bytes that one unaligned load reads without leaving the cell.
static_assert(offsetof(Cell, state) == 0 && offsetof(Cell, x) == 24 && offsetof(Cell, y) == 28 &&
              sizeof(Cell) >= 32);

// Rows become columns: afterwards r[k] holds entry k of every input row.
LANES_INLINE void transpose(__m256 (&r)[LANES])
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// One snapshot per lane, entry by entry: values[e][j] is entry e of lane j's
// neighbourhood, and the last entry (ZERO_ENTRY) is 0.0 in every lane.
struct alignas(32) Snapshots {
    float values[TEST_VALUES][LANES];
};

// Lane j set where the rule of `test` passes for lane j's snapshot: the same
// test as passMask's lane of the rule (ordered <=, so false when either side
// is NaN, as the one-cell test is).
LANES_INLINE __m256 passes(const LaneProgram& program, const LaneProgram::Test& test, const Snapshots& snapshots,
                           __m256i present)
{
    const __m256i required = _mm256_set1_epi32(static_cast<int>(test.requiredSlots));
    __m256 pass = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(present, required), required));
    const uint8_t* lower = program.lowers.data() + test.first;
    const uint8_t* upper = program.uppers.data() + test.first;
    for (uint32_t c = 0; c < test.count; ++c) {
        const __m256 lows = _mm256_load_ps(snapshots.values[lower[c]]);
        const __m256 highs = _mm256_load_ps(snapshots.values[upper[c]]);
        pass = _mm256_and_ps(pass, _mm256_cmp_ps(lows, highs, _CMP_LE_OQ));
    }
    return pass;
}

// Copies the live state of the lanes in `mask` out of the registers.
LANES_INLINE void keepState(const __m256 (&state)[STATE_SIZE], uint32_t mask,
                            std::array<float, STATE_SIZE> (&kept)[LANES])
{
    alignas(32) float rows[STATE_SIZE][LANES];
    for (int k = 0; k < STATE_SIZE; ++k) _mm256_store_ps(rows[k], state[k]);
    for (; mask != 0; mask &= mask - 1) {
        const auto lane = static_cast<std::size_t>(__builtin_ctz(mask));
        for (int k = 0; k < STATE_SIZE; ++k) kept[lane][static_cast<std::size_t>(k)] = rows[k][lane];
    }
}

// The turns of `count` (1 to 8) cells of one level, which are pairwise not
// neighbours: the same steps as takeTurn in tick.cpp, lane by lane. All
// conditions are tested against the snapshot before any rule acts, as there;
// the first passing Divide rule is the only one that can act; the Modify
// rules act in genome order, each lane's only where its conditions pass.
LANES_TARGET void eightTurns(World& w, TickMachinery& machinery, const uint32_t* positions, uint32_t count)
{
    std::vector<Cell>& colony = WorldAccess::colony(w);
    const CompiledGenome& compiled = machinery.compiled;
    LaneProgram& program = machinery.lanes;

    const SquareIndex::Links* links[LANES];
    alignas(32) int32_t presentSlots[LANES];
    bool ownSquares = true;  // every lane's slot 4 is its own cell, as in any colony with one cell a square
    for (uint32_t lane = 0; lane < LANES; ++lane) {
        links[lane] = lane < count ? &machinery.index.links(static_cast<int32_t>(positions[lane])) : &NO_LINKS;
        uint32_t present = 0;
        for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
            present |= static_cast<uint32_t>((*links[lane])[static_cast<std::size_t>(slot)] != SquareIndex::NONE) << slot;
        }
        presentSlots[lane] = static_cast<int32_t>(present);
        if (lane < count && (*links[lane])[SELF_SLOT] != static_cast<int32_t>(positions[lane])) ownSquares = false;
    }
    const __m256i present = _mm256_load_si256(reinterpret_cast<const __m256i*>(presentSlots));

    // The snapshots, gathered from the links as takeTurn gathers one.
    Snapshots snapshots;
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        __m256 rows[LANES];
        for (uint32_t lane = 0; lane < LANES; ++lane) {
            const int32_t other = (*links[lane])[static_cast<std::size_t>(slot)];
            const float* row = other == SquareIndex::NONE ? ZERO_ROW : colony[static_cast<std::size_t>(other)].state.data();
            rows[lane] = _mm256_loadu_ps(row);
        }
        transpose(rows);
        for (int k = 0; k < STATE_SIZE; ++k) _mm256_store_ps(snapshots.values[slot * STATE_SIZE + k], rows[k]);
    }
    _mm256_store_ps(snapshots.values[ZERO_ENTRY], _mm256_setzero_ps());

    // The live state values, one register per state value.
    __m256 state[STATE_SIZE];
    if (ownSquares) {
        for (int k = 0; k < STATE_SIZE; ++k) state[k] = _mm256_load_ps(snapshots.values[SELF_SLOT * STATE_SIZE + k]);
    } else {
        __m256 rows[LANES];
        for (uint32_t lane = 0; lane < LANES; ++lane)
            rows[lane] = _mm256_loadu_ps(lane < count ? colony[positions[lane]].state.data() : ZERO_ROW);
        transpose(rows);
        for (int k = 0; k < STATE_SIZE; ++k) state[k] = rows[k];
    }

    // The first passing Divide rule of each lane whose cell may divide; the
    // search ends when every such lane has found one.
    uint32_t divideOf[LANES] = {};
    uint32_t mayDivide = 0;
    for (uint32_t lane = 0; lane < count; ++lane)
        mayDivide |= static_cast<uint32_t>(colony[positions[lane]].generationsLeft > 0) << lane;
    uint32_t searching = mayDivide;
    for (uint32_t d = 0; searching != 0 && d < program.divides.size(); ++d) {
        uint32_t found =
            static_cast<uint32_t>(_mm256_movemask_ps(passes(program, program.divides[d], snapshots, present))) &
            searching;
        searching &= ~found;
        for (; found != 0; found &= found - 1) divideOf[__builtin_ctz(found)] = d;
    }
    const uint32_t divided = mayDivide & ~searching;
    uint8_t* const budBefore = program.budBefore.data();
    for (uint32_t lanes = divided; lanes != 0; lanes &= lanes - 1) {
        const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
        budBefore[compiled.divides[divideOf[lane]].modifiesBefore] |= static_cast<uint8_t>(1u << lane);
    }

    // The Modify rules in genome order; each lane's child is budded from the
    // state that the Modify rules before its Divide rule left. A lane whose
    // conditions fail keeps its value (the blend), so each lane sees exactly
    // the Modify rules that act on its cell, in order.
    std::array<float, STATE_SIZE> budState[LANES];
    const std::size_t modifies = compiled.modifies.size();
    for (std::size_t m = 0; m < modifies; ++m) {
        if (budBefore[m] != 0) keepState(state, budBefore[m], budState);
        const __m256 pass = passes(program, program.modifies[m], snapshots, present);
        const ModifyAction& action = compiled.modifies[m];
        __m256& value = state[action.stateIndex];
        // value * factor + addend as a multiply and then an add; then
        // max(low, r) is (r < low ? low : r) and min(high, r) is
        // (r > high ? high : r), NaN included, as in takeTurn.
        const __m256 result = _mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(action.factor)),
                                            _mm256_set1_ps(action.addend));
        const __m256 raised = _mm256_max_ps(_mm256_set1_ps(action.low), result);
        const __m256 bounded = _mm256_min_ps(_mm256_set1_ps(action.high), raised);
        value = _mm256_blendv_ps(value, bounded, pass);
    }
    if (budBefore[modifies] != 0) keepState(state, budBefore[modifies], budState);
    for (uint32_t lanes = divided; lanes != 0; lanes &= lanes - 1) {
        const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
        budBefore[compiled.divides[divideOf[lane]].modifiesBefore] = 0;
    }

    // Back into the cells: six floats each, leaving x and y alone.
    __m256 rows[LANES];
    for (int k = 0; k < STATE_SIZE; ++k) rows[k] = state[k];
    rows[6] = _mm256_setzero_ps();
    rows[7] = _mm256_setzero_ps();
    transpose(rows);
    for (uint32_t lane = 0; lane < count; ++lane) {
        Cell& cell = colony[positions[lane]];
        float* values = cell.state.data();
        _mm_storeu_ps(values, _mm256_castps256_ps128(rows[lane]));
        _mm_storel_pi(reinterpret_cast<__m64*>(values + 4), _mm256_extractf128_ps(rows[lane], 1));
        cell.hasDivided = (divided >> lane & 1u) != 0;
    }

    // As in takeTurn, a child aimed at a square taken now is not made.
    for (uint32_t lanes = divided; lanes != 0; lanes &= lanes - 1) {
        const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
        const DivideAction& action = compiled.divides[divideOf[lane]];
        if ((*links[lane])[static_cast<std::size_t>(aimedSlot(static_cast<int32_t>(action.direction)))] !=
            SquareIndex::NONE)
            continue;
        Cell parent = colony[positions[lane]];
        parent.state = budState[lane];
        machinery.budded.push_back({positions[lane], buddedChild(parent, w.genome[action.rule], DIRECTIONS[action.direction])});
    }
}

}  // namespace

bool eightLanesAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

LANES_TARGET void levelPassEightLanes(World& w, TickMachinery& machinery)
{
    for (const std::vector<uint32_t>& level : machinery.levels.members()) {
        for (std::size_t at = 0; at < level.size(); at += LANES) {
            const auto count = static_cast<uint32_t>(std::min<std::size_t>(LANES, level.size() - at));
            eightTurns(w, machinery, level.data() + at, count);
        }
    }
}

#else

bool eightLanesAvailable() { return false; }

void levelPassEightLanes(World&, detail::TickMachinery&) {}

#endif

}  // namespace fennowort
