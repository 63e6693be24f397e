#include "sim/detail/lanes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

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
                LaneProgram::Test test{0, 0, static_cast<uint32_t>(program.lowers.size()), 0, 0, {}, {}};
                uint32_t readSlots = 0;
                for (uint32_t k = 0; k < block.comparisons; ++k) {
                    const uint8_t lower = tests.lowers[block.firstEntry + 4 * k + lane];
                    const uint8_t upper = tests.uppers[block.firstEntry + 4 * k + lane];
                    if (lower == ZERO_ENTRY && upper == ZERO_ENTRY) continue;
                    readSlots |= 1u << (lower / STATE_SIZE) | 1u << (upper / STATE_SIZE);
                    program.lowers.push_back(static_cast<uint16_t>(lower * sizeof(LaneRow)));
                    program.uppers.push_back(static_cast<uint16_t>(upper * sizeof(LaneRow)));
                    if (test.count < 3) {
                        test.lower[test.count] = program.lowers.back();
                        test.upper[test.count] = program.uppers.back();
                    }
                    ++test.count;
                }
                test.unreadSlots = block.requiredSlots[lane] & ~readSlots;
                test.shape = static_cast<uint16_t>(test.unreadSlots == 0 && test.count <= 3 ? test.count : 4);
                if (test.unreadSlots != 0) program.testsPresence = true;
                out.push_back(test);
            }
        }
    };
    program.lowers.clear();
    program.uppers.clear();
    program.testsPresence = false;
    flatten(compiled.modifyConditions, program.modifies);
    flatten(compiled.divideConditions, program.divides);
    auto runsOf = [](const std::vector<LaneProgram::Test>& tests, std::vector<LaneProgram::Run>& runs) {
        runs.clear();
        for (uint32_t i = 0; i < tests.size(); ++i) {
            if (runs.empty() || runs.back().shape != tests[i].shape) runs.push_back({tests[i].shape, i, i});
            runs.back().to = i + 1;
        }
    };
    runsOf(program.modifies, program.modifyRuns);
    runsOf(program.divides, program.divideRuns);
    for (std::size_t i = 0; i < compiled.modifies.size(); ++i)
        program.modifies[i].stateOffset = static_cast<uint16_t>(compiled.modifies[i].stateIndex * sizeof(LaneRow));

    program.constants.resize(4 * compiled.modifies.size());
    for (std::size_t i = 0; i < compiled.modifies.size(); ++i) {
        const ModifyAction& action = compiled.modifies[i];
        const float values[4] = {action.factor, action.addend, action.low, action.high};
        for (int c = 0; c < 4; ++c) {
            for (float& lane : program.constants[4 * i + static_cast<std::size_t>(c)].values) lane = values[c];
        }
    }
    program.budBefore.assign(compiled.modifies.size() + 1, 0);
}

#if FENNOWORT_EIGHT_LANES

namespace {

using detail::TickMachinery;
using detail::WorldAccess;

#define LANES_TARGET __attribute__((target("avx2")))
#define LANES_INLINE __attribute__((target("avx2"), always_inline)) inline

constexpr int LANES = 8;

// The links of an unused lane.
constexpr SquareIndex::Links NO_LINKS = {SquareIndex::NONE, SquareIndex::NONE, SquareIndex::NONE,
                                         SquareIndex::NONE, SquareIndex::NONE, SquareIndex::NONE,
                                         SquareIndex::NONE, SquareIndex::NONE, SquareIndex::NONE};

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

// One snapshot per lane, entry by entry: values[e] holds entry e of the eight
// lanes' neighbourhoods, and the last entry (ZERO_ENTRY) is 0.0 in every lane.
struct Snapshots {
    LaneRow values[TEST_VALUES];
};

LANES_INLINE __m256 load(const LaneRow& row) { return _mm256_load_ps(row.values); }

LANES_INLINE __m256 holds(const Snapshots& snapshots, uint16_t lower, uint16_t upper)
{
    const char* base = reinterpret_cast<const char*>(snapshots.values);
    return _mm256_cmp_ps(_mm256_load_ps(reinterpret_cast<const float*>(base + lower)),
                         _mm256_load_ps(reinterpret_cast<const float*>(base + upper)), _CMP_LE_OQ);
}

// Lane j set where the rule of `test` passes for lane j's snapshot. Ordered
// <=, false when either side is NaN: an entry of an empty square (NaN here)
// fails as its missing slot fails the one-cell test, and a present NaN value
// fails as it fails the one-cell comparison.
template <int Shape>
LANES_INLINE __m256 passes(const LaneProgram& program, const LaneProgram::Test& test, const Snapshots& snapshots,
                           __m256i present)
{
    const uint16_t* lower = test.lower;
    const uint16_t* upper = test.upper;
    if constexpr (Shape == 0) {
        return _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    } else if constexpr (Shape == 1) {
        return holds(snapshots, lower[0], upper[0]);
    } else if constexpr (Shape == 2) {
        return _mm256_and_ps(holds(snapshots, lower[0], upper[0]), holds(snapshots, lower[1], upper[1]));
    } else if constexpr (Shape == 3) {
        return _mm256_and_ps(holds(snapshots, lower[0], upper[0]),
                             _mm256_and_ps(holds(snapshots, lower[1], upper[1]), holds(snapshots, lower[2], upper[2])));
    } else {
        const __m256i required = _mm256_set1_epi32(static_cast<int>(test.unreadSlots));
        __m256 pass = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(present, required), required));
        for (uint32_t c = 0; c < test.count; ++c)
            pass = _mm256_and_ps(pass, holds(snapshots, program.lowers[test.first + c], program.uppers[test.first + c]));
        return pass;
    }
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

// What one batch's rule runs work on.
struct Batch {
    const LaneProgram& program;
    const Snapshots& snapshots;
    __m256i present;
    __m256 (&state)[STATE_SIZE];
    std::array<float, STATE_SIZE> (&budState)[LANES];
    const uint8_t* budBefore;
};

// The Divide tests of one run, in order, for the lanes still searching;
// returns the lanes still searching after it.
template <int Shape>
LANES_INLINE uint32_t searchRun(const Batch& batch, const LaneProgram::Run& run, uint32_t searching,
                                uint32_t (&divideOf)[LANES])
{
    for (uint32_t d = run.from; searching != 0 && d < run.to; ++d) {
        const __m256 pass = passes<Shape>(batch.program, batch.program.divides[d], batch.snapshots, batch.present);
        uint32_t found = static_cast<uint32_t>(_mm256_movemask_ps(pass)) & searching;
        searching &= ~found;
        for (; found != 0; found &= found - 1) divideOf[__builtin_ctz(found)] = d;
    }
    return searching;
}

// The Modify rules of one run, in genome order. A lane whose conditions fail
// keeps its value (the blend), so each lane sees exactly the Modify rules
// that act on its cell, in order; a lane's child is budded from the state
// that the Modify rules before its Divide rule left.
template <int Shape>
LANES_INLINE void modifyRun(const Batch& batch, const LaneProgram::Run& run)
{
    // Locals, so that the stores to the state values need not reload them.
    const LaneProgram& program = batch.program;
    const Snapshots& snapshots = batch.snapshots;
    const __m256i present = batch.present;
    const LaneProgram::Test* const tests = program.modifies.data();
    const LaneRow* const constants = program.constants.data();
    const uint8_t* const budBefore = batch.budBefore;
    char* const state = reinterpret_cast<char*>(batch.state);
    for (uint32_t m = run.from; m < run.to; ++m) {
        if (budBefore[m] != 0) keepState(batch.state, budBefore[m], batch.budState);
        const LaneProgram::Test& test = tests[m];
        const __m256 pass = passes<Shape>(program, test, snapshots, present);
        __m256* const value = reinterpret_cast<__m256*>(state + test.stateOffset);
        // value * factor + addend as a multiply and then an add; then
        // max(low, r) is (r < low ? low : r) and min(high, r) is
        // (r > high ? high : r), NaN included, as in takeTurn.
        const LaneRow* constant = constants + 4 * m;
        const __m256 result = _mm256_add_ps(_mm256_mul_ps(*value, load(constant[0])), load(constant[1]));
        const __m256 raised = _mm256_max_ps(load(constant[2]), result);
        const __m256 bounded = _mm256_min_ps(load(constant[3]), raised);
        *value = _mm256_blendv_ps(*value, bounded, pass);
    }
}

// The turns of `count` (1 to 8) cells of one level, which are pairwise not
// neighbours: the same steps as takeTurn in tick.cpp, lane by lane, on the
// state values in program.rows. All conditions are tested against the
// snapshot before any rule acts, as there; the first passing Divide rule is
// the only one that can act; the Modify rules act in genome order, each
// lane's only where its conditions pass.
LANES_TARGET void eightTurns(World& w, TickMachinery& machinery, const uint32_t* positions, uint32_t count)
{
    std::vector<Cell>& colony = WorldAccess::colony(w);
    const CompiledGenome& compiled = machinery.compiled;
    LaneProgram& program = machinery.lanes;
    LaneRow* const rows = program.rows.data() + 1;  // rows[-1] is an empty square

    const SquareIndex::Links* links[LANES];
    bool ownSquares = true;  // every lane's slot 4 is its own cell, as in any colony with one cell a square
    for (uint32_t lane = 0; lane < LANES; ++lane) {
        links[lane] = lane < count ? &machinery.index.links(static_cast<int32_t>(positions[lane])) : &NO_LINKS;
        if (lane < count && (*links[lane])[SELF_SLOT] != static_cast<int32_t>(positions[lane])) ownSquares = false;
    }
    __m256i present = _mm256_setzero_si256();
    if (program.testsPresence) {
        alignas(32) int32_t presentSlots[LANES];
        for (uint32_t lane = 0; lane < LANES; ++lane) {
            uint32_t slots = 0;
            for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot)
                slots |= static_cast<uint32_t>((*links[lane])[static_cast<std::size_t>(slot)] != SquareIndex::NONE) << slot;
            presentSlots[lane] = static_cast<int32_t>(slots);
        }
        present = _mm256_load_si256(reinterpret_cast<const __m256i*>(presentSlots));
    }

    // The snapshots, gathered from the links as takeTurn gathers one; NONE
    // (-1) names the empty square's row.
    Snapshots snapshots;
#pragma GCC unroll 9
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        __m256 gathered[LANES];
#pragma GCC unroll 8
        for (uint32_t lane = 0; lane < LANES; ++lane)
            gathered[lane] = load(rows[(*links[lane])[static_cast<std::size_t>(slot)]]);
        transpose(gathered);
#pragma GCC unroll 6
        for (int k = 0; k < STATE_SIZE; ++k) _mm256_store_ps(snapshots.values[slot * STATE_SIZE + k].values, gathered[k]);
    }
    _mm256_store_ps(snapshots.values[ZERO_ENTRY].values, _mm256_setzero_ps());

    // The live state values, one register per state value.
    __m256 state[STATE_SIZE];
    if (ownSquares) {
        for (int k = 0; k < STATE_SIZE; ++k) state[k] = load(snapshots.values[SELF_SLOT * STATE_SIZE + k]);
    } else {
        __m256 own[LANES];
        for (uint32_t lane = 0; lane < LANES; ++lane)
            own[lane] = load(rows[lane < count ? static_cast<int32_t>(positions[lane]) : SquareIndex::NONE]);
        transpose(own);
        for (int k = 0; k < STATE_SIZE; ++k) state[k] = own[k];
    }

    // The first passing Divide rule of each lane whose cell may divide; the
    // search ends when every such lane has found one.
    uint32_t divideOf[LANES] = {};
    uint32_t mayDivide = 0;
    for (uint32_t lane = 0; lane < count; ++lane)
        mayDivide |= static_cast<uint32_t>(colony[positions[lane]].generationsLeft > 0) << lane;
    std::array<float, STATE_SIZE> budState[LANES];
    uint8_t* const budBefore = program.budBefore.data();
    const Batch batch{program, snapshots, present, state, budState, budBefore};
    uint32_t searching = mayDivide;
    for (std::size_t r = 0; searching != 0 && r < program.divideRuns.size(); ++r) {
        const LaneProgram::Run& run = program.divideRuns[r];
        switch (run.shape) {
        case 0: searching = searchRun<0>(batch, run, searching, divideOf); break;
        case 1: searching = searchRun<1>(batch, run, searching, divideOf); break;
        case 2: searching = searchRun<2>(batch, run, searching, divideOf); break;
        case 3: searching = searchRun<3>(batch, run, searching, divideOf); break;
        default: searching = searchRun<4>(batch, run, searching, divideOf); break;
        }
    }
    const uint32_t divided = mayDivide & ~searching;
    // As in takeTurn, a child aimed at a square taken now is not made; only
    // the lanes that make one need their state at the Divide rule.
    uint32_t budding = 0;
    for (uint32_t lanes = divided; lanes != 0; lanes &= lanes - 1) {
        const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
        const DivideAction& action = compiled.divides[divideOf[lane]];
        if ((*links[lane])[static_cast<std::size_t>(aimedSlot(static_cast<int32_t>(action.direction)))] !=
            SquareIndex::NONE)
            continue;
        budding |= 1u << lane;
        budBefore[action.modifiesBefore] |= static_cast<uint8_t>(1u << lane);
    }

    for (const LaneProgram::Run& run : program.modifyRuns) {
        switch (run.shape) {
        case 0: modifyRun<0>(batch, run); break;
        case 1: modifyRun<1>(batch, run); break;
        case 2: modifyRun<2>(batch, run); break;
        case 3: modifyRun<3>(batch, run); break;
        default: modifyRun<4>(batch, run); break;
        }
    }
    const auto modifies = static_cast<uint32_t>(compiled.modifies.size());
    if (budBefore[modifies] != 0) keepState(state, budBefore[modifies], budState);
    for (uint32_t lanes = budding; lanes != 0; lanes &= lanes - 1) {
        const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
        budBefore[compiled.divides[divideOf[lane]].modifiesBefore] = 0;
    }

    // Back into the rows; the cells get them at the end of the pass.
    __m256 out[LANES];
    for (int k = 0; k < STATE_SIZE; ++k) out[k] = state[k];
    out[6] = _mm256_setzero_ps();
    out[7] = _mm256_setzero_ps();
    transpose(out);
    for (uint32_t lane = 0; lane < count; ++lane) {
        _mm256_store_ps(rows[positions[lane]].values, out[lane]);
        colony[positions[lane]].hasDivided = (divided >> lane & 1u) != 0;
    }

    for (uint32_t lanes = budding; lanes != 0; lanes &= lanes - 1) {
        const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
        const DivideAction& action = compiled.divides[divideOf[lane]];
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
    std::vector<Cell>& colony = WorldAccess::colony(w);
    std::vector<LaneRow>& rows = machinery.lanes.rows;
    rows.resize(colony.size() + 1);
    for (float& value : rows[0].values) value = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t p = 0; p < colony.size(); ++p) {
        LaneRow& row = rows[p + 1];
        std::memcpy(row.values, colony[p].state.data(), sizeof colony[p].state);
        row.values[6] = 0.0f;
        row.values[7] = 0.0f;
    }
    for (const std::vector<uint32_t>& level : machinery.levels.members()) {
        for (std::size_t at = 0; at < level.size(); at += LANES) {
            const auto count = static_cast<uint32_t>(std::min<std::size_t>(LANES, level.size() - at));
            eightTurns(w, machinery, level.data() + at, count);
        }
    }
    for (std::size_t p = 0; p < colony.size(); ++p)
        std::memcpy(colony[p].state.data(), rows[p + 1].values, sizeof colony[p].state);
    // Emptied, not freed: the next tick reuses the room, and a copy of the
    // world does not copy the rows.
    rows.clear();
}

#else

bool eightLanesAvailable() { return false; }

void levelPassEightLanes(World&, detail::TickMachinery&) {}

#endif

}  // namespace fennowort
