#include "detail/lanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <span>

#include "detail/machinery.h"
#include "fennowort/rules.h"

#if FENNOWORT_EIGHT_LANES
#include <immintrin.h>
#endif

namespace fennowort::detail {

#if FENNOWORT_EIGHT_LANES

namespace {

#define LANES_TARGET __attribute__((target("avx2")))
#define LANES_INLINE __attribute__((target("avx2"), always_inline)) inline

constexpr int LANES = 8;

constexpr int32_t NO_ROW = SquareIndex::NO_ROW;
const int32_t* const NO_LINKS = SquareIndex::NO_ROW_LINKS.data();

// Four rows a, b, c, d become four registers: q[k] holds entry k of the
// four rows in its low 128 bits and entry k + 4 in its high 128 bits.
LANES_INLINE void transposeFour(__m256 a, __m256 b, __m256 c, __m256 d, __m256 (&q)[4])
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    q[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    q[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    q[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    q[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// The rows of transposeFour's `low` (rows 0 to 3) and `high` (rows 4 to 7)
// become columns: afterwards r[k] holds entry k of the eight rows.
LANES_INLINE void joinFours(const __m256 (&low)[4], const __m256 (&high)[4], __m256 (&r)[LANES])
{
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm256_permute2f128_ps(low[k], high[k], 0x20);
        r[k + 4] = _mm256_permute2f128_ps(low[k], high[k], 0x31);
    }
}

// Rows become columns: afterwards r[k] holds entry k of every input row.
LANES_INLINE void transpose(__m256 (&r)[LANES])
{
    __m256 low[4];
    __m256 high[4];
    transposeFour(r[0], r[1], r[2], r[3], low);
    transposeFour(r[4], r[5], r[6], r[7], high);
    joinFours(low, high, r);
}

LANES_INLINE __m256 load(const LaneRow& row) { return _mm256_load_ps(row.values); }

// The same row from the link as SquareIndex::rowLinks keeps it: the offset in
// units of 8 bytes, which the load scales by itself.
LANES_INLINE __m256 linkedRow(const LaneRow* rows, int32_t link)
{
    return _mm256_load_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(rows) + int64_t{link} * 8));
}

// The snapshots are one row per entry: snapshots[e] holds entry e of the
// eight lanes' neighbourhoods, and entry ZERO_ENTRY is 0.0 in every lane.
LANES_INLINE __m256 holds(const LaneRow* snapshots, uint16_t lower, uint16_t upper)
{
    const char* base = reinterpret_cast<const char*>(snapshots);
    return _mm256_cmp_ps(_mm256_load_ps(reinterpret_cast<const float*>(base + lower)),
                         _mm256_load_ps(reinterpret_cast<const float*>(base + upper)), _CMP_LE_OQ);
}

// Lane j set where the rule of `test` passes for lane j's snapshot. Ordered
// <=, false when either side is NaN: an entry of an empty square (NaN here)
// fails as its missing slot fails the one-cell test, and a present NaN value
// fails as it fails the one-cell comparison.
template <int Shape>
LANES_INLINE __m256 passes(const LaneProgram& program, const LaneProgram::Test& test, const LaneRow* snapshots,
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
    const LaneRow* snapshots;
    __m256i present;
    __m256 (&state)[STATE_SIZE];
    std::array<float, STATE_SIZE> (&budState)[LANES];
    const uint8_t* budBefore;
};

// Whether no lane is still searching; the masks are all ones or all zeros
// in each lane, so their sign bits tell.
LANES_INLINE bool noneSearching(__m256 searching) { return _mm256_testz_ps(searching, searching) != 0; }

// The Divide tests of one run, in order, for the lanes still searching (set
// in `searching`); returns the lanes still searching after it. Where
// `found` is given (the tests in genome order), a lane that finds its first
// passing test d gets found[d] (LaneProgram::divideFound) in its entry of
// `divideOf`: the blend does for all lanes at once what a loop over the bits
// of the lanes that found one would do lane by lane.
template <int Shape>
LANES_INLINE __m256 searchRun(const Batch& batch, const LaneProgram::Test* tests, const uint32_t* found,
                              const LaneProgram::Run& run, __m256 searching, __m256& divideOf)
{
    for (uint32_t d = run.from; d < run.to; ++d) {
        const __m256 pass = passes<Shape>(batch.program, tests[d], batch.snapshots, batch.present);
        if (found != nullptr) {
            const __m256 first = _mm256_and_ps(pass, searching);
            divideOf = _mm256_blendv_ps(divideOf, _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(found[d]))), first);
        }
        searching = _mm256_andnot_ps(pass, searching);
        if (noneSearching(searching)) break;
    }
    return searching;
}

// Whether some Divide rule of a run of one-comparison tests (a multiple of
// four) passes, for the lanes still searching, four rules at a time; returns
// the lanes still searching after it.
LANES_INLINE __m256 searchAnyOfOne(const LaneRow* snapshots, const LaneProgram::Test* tests,
                                   const LaneProgram::Run& run, __m256 searching)
{
    for (uint32_t d = run.from; d < run.to; d += 4) {
        const LaneProgram::Test* const t = tests + d;
        const __m256 any = _mm256_or_ps(
            _mm256_or_ps(holds(snapshots, t[0].lower[0], t[0].upper[0]), holds(snapshots, t[1].lower[0], t[1].upper[0])),
            _mm256_or_ps(holds(snapshots, t[2].lower[0], t[2].upper[0]), holds(snapshots, t[3].lower[0], t[3].upper[0])));
        searching = _mm256_andnot_ps(any, searching);
        if (noneSearching(searching)) break;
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
    const LaneRow* const snapshots = batch.snapshots;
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

// Premasked entries of one run: 0.0 where the rule's tests pass, NaN (every
// bit set) where they fail, so that the entry <= 0.0 (ZERO_ENTRY) holds
// exactly where the tests pass.
template <int Shape>
LANES_INLINE void premaskRun(const LaneProgram& program, const LaneProgram::Run& run, LaneRow* snapshots,
                             __m256i present)
{
    const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const LaneProgram::Test* const end = program.premasked.data() + run.to;
    LaneRow* entry = snapshots + TEST_VALUES + run.from;
    for (const LaneProgram::Test* test = program.premasked.data() + run.from; test != end; ++test, ++entry)
        _mm256_store_ps(entry->values, _mm256_xor_ps(passes<Shape>(program, *test, snapshots, present), all));
}

// `count` waves of `Members` steps, on the state values of ranks 0 to
// Members - 1; each step is the same multiply, add and bounds as in
// modifyRun, on a value held in a register.
template <int Members>
LANES_INLINE void runWaves(__m256 (&value)[STATE_SIZE], uint32_t count, const char* base,
                           const LaneProgram::Step*& step, const LaneRow*& constant)
{
    for (uint32_t wave = 0; wave < count; ++wave) {
#pragma GCC unroll 6
        for (int r = 0; r < Members; ++r) {
            const __m256 pass = _mm256_cmp_ps(_mm256_load_ps(reinterpret_cast<const float*>(base + step->lower)),
                                              _mm256_load_ps(reinterpret_cast<const float*>(base + step->upper)),
                                              _CMP_LE_OQ);
            const __m256 result = _mm256_add_ps(_mm256_mul_ps(value[r], load(constant[0])), load(constant[1]));
            const __m256 raised = _mm256_max_ps(load(constant[2]), result);
            const __m256 bounded = _mm256_min_ps(load(constant[3]), raised);
            value[r] = _mm256_blendv_ps(value[r], bounded, pass);
            ++step;
            constant += 4;
        }
    }
}

// The Modify rules of a batch in which no lane buds, by state value. Each
// lane applies the rules that pass for it in genome order (the one-cell turn
// does nothing else when no child is budded); a rule changes only its own
// state value, so rules of different state values commute and it is enough
// that the rules of each state value keep their genome order, which the
// waves do (LaneProgram::wavesOf).
LANES_INLINE void modifyByStateValue(const LaneProgram& program, LaneRow* snapshots, __m256i present,
                                     const __m256 (&state)[STATE_SIZE], __m256 (&out)[LANES])
{
    for (const LaneProgram::Run& run : program.premaskRuns) {
        switch (run.shape) {
        case 0: premaskRun<0>(program, run, snapshots, present); break;
        case 2: premaskRun<2>(program, run, snapshots, present); break;
        case 3: premaskRun<3>(program, run, snapshots, present); break;
        default: premaskRun<4>(program, run, snapshots, present); break;
        }
    }
    // value[r] is the state value of rank r.
    __m256 value[STATE_SIZE];
    for (int r = 0; r < STATE_SIZE; ++r) value[r] = state[program.byRules[static_cast<std::size_t>(r)]];
    const char* const base = reinterpret_cast<const char*>(snapshots);
    const LaneProgram::Step* step = program.steps.data();
    const LaneRow* constant = program.stepConstants.data();
    runWaves<6>(value, program.wavesOf[6], base, step, constant);
    runWaves<5>(value, program.wavesOf[5], base, step, constant);
    runWaves<4>(value, program.wavesOf[4], base, step, constant);
    runWaves<3>(value, program.wavesOf[3], base, step, constant);
    runWaves<2>(value, program.wavesOf[2], base, step, constant);
    runWaves<1>(value, program.wavesOf[1], base, step, constant);
    for (int r = 0; r < STATE_SIZE; ++r) out[program.byRules[static_cast<std::size_t>(r)]] = value[r];
}

// The turns of `count` (1 to 8) cells of one level, which are pairwise not
// neighbours: the same steps as takeTurn in tick.cpp, lane by lane, on the
// cells' state values. All conditions are tested against the snapshot before
// any rule acts, as there; the first passing Divide rule is the only one that
// can act; the Modify rules act in genome order (each state value's in its
// genome order, where no lane buds), each lane's only where its conditions
// pass.
//
// Full: a batch of LANES cells, whose turns are made without the tests for
// unused lanes. Rows: the lanes whose rows are gathered, 8, or 4 for a batch
// of at most four cells, whose lanes 4 to 7 get the empty square's entries
// without loading or transposing its row there (the same entries as the
// eight-lane gather gives them from NO_LINKS).
template <bool Full, uint32_t Rows>
LANES_TARGET uint32_t eightTurns(World& w, TickMachinery& machinery, const uint32_t* positions, uint32_t givenCount,
                             const EmittedFunctions* code)
{
    static_assert(Rows == LANES || (Rows == 4 && !Full));
    const uint32_t count = Full ? LANES : givenCount;
    std::vector<Cell>& colony = WorldAccess::colony(w);
    const CompiledGenome& compiled = machinery.compiled;
    LaneProgram& program = machinery.lanes;
    LaneRow* const rows = machinery.rows.rowsByPosition();

    // Each lane's links; slot 4 of every lane is its own cell, whose row
    // gives the lane's own state values and generations left (SquareIndex).
    const int32_t* links[Rows];
    for (uint32_t lane = 0; lane < Rows; ++lane)
        links[lane] = lane < count ? machinery.index.rowLinks(static_cast<int32_t>(positions[lane])) : NO_LINKS;
    // Each lane's present slots, as the index keeps them (an unused lane's:
    // none), for the rules that test presence and for who may bud.
    const auto* const presentSlots = reinterpret_cast<const int*>(machinery.index.presentSlots());
    __m256i present;
    if constexpr (Rows == 4) {
        // Four lanes at most: half the gather.
        const __m128i used = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(count)), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i lanePositions = _mm_maskload_epi32(reinterpret_cast<const int*>(positions), used);
        present = _mm256_zextsi128_si256(_mm_mask_i32gather_epi32(_mm_setzero_si128(), presentSlots, lanePositions, used, 4));
    } else {
        const __m256i used = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)),
                                                _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i lanePositions = _mm256_maskload_epi32(reinterpret_cast<const int*>(positions), used);
        present = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), presentSlots, lanePositions, used, 4);
    }

    // The snapshots, gathered from the links as takeTurn gathers one, a row
    // from each cell: its six state values, and its generations left and a
    // 0, which the transpose moves to the unused entries 6 and 7.
    LaneRow* const snapshots = program.snapshots.data();
    __m256 selfGenerations = _mm256_setzero_ps();
    // With four rows, lanes 4 to 7 are the empty square's in every slot:
    // its row's half of the transpose is made once.
    __m256 emptyFour[4];
    if constexpr (Rows == 4) {
        const __m256 empty = linkedRow(rows, NO_ROW);
        transposeFour(empty, empty, empty, empty, emptyFour);
    }
#pragma GCC unroll 9
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        __m256 gathered[LANES];
        if constexpr (Rows == 4) {
            __m256 low[4];
            transposeFour(linkedRow(rows, links[0][slot]), linkedRow(rows, links[1][slot]),
                          linkedRow(rows, links[2][slot]), linkedRow(rows, links[3][slot]), low);
            joinFours(low, emptyFour, gathered);
        } else {
#pragma GCC unroll 8
            for (uint32_t lane = 0; lane < LANES; ++lane)
                gathered[lane] = linkedRow(rows, links[lane][slot]);
            transpose(gathered);
        }
#pragma GCC unroll 6
        for (int k = 0; k < STATE_SIZE; ++k) _mm256_store_ps(snapshots[slot * STATE_SIZE + k].values, gathered[k]);
        if (slot == SELF_SLOT) selfGenerations = gathered[STATE_SIZE];
    }
    _mm256_store_ps(snapshots[ZERO_ENTRY].values, _mm256_setzero_ps());

    // The live state values, one register per state value, and each lane's
    // generations left (an unused lane's row is the empty square's: none).
    // The state values start as the lanes' own snapshot entries; each branch
    // below loads them from `own` where it works on them (the machine code
    // from the snapshots itself), so they are copied once.
    __m256 state[STATE_SIZE];
    const __m256 generations = selfGenerations;
    const LaneRow* const own = snapshots + SELF_SLOT * STATE_SIZE;

    // The first passing Divide rule of each lane whose cell may divide; the
    // search ends when every such lane has found one.
    const __m256 mayDivideLanes =
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_castps_si256(generations), _mm256_setzero_si256()));
    const auto mayDivide = static_cast<uint32_t>(_mm256_movemask_ps(mayDivideLanes));
    // A lane whose slots 1 to 8 (every square a direction aims at) are all
    // present buds nothing, whichever Divide rule passes first. Every lane is
    // looked at at once (an unused lane has no slot present, and no
    // generations left).
    const __m256i aimedSlots = _mm256_set1_epi32(0x1FE);
    const __m256i allAimedPresent = _mm256_cmpeq_epi32(_mm256_and_si256(present, aimedSlots), aimedSlots);
    const __m256 mayBudLanes = _mm256_andnot_ps(_mm256_castsi256_ps(allAimedPresent), mayDivideLanes);
    const auto mayBud = static_cast<uint32_t>(_mm256_movemask_ps(mayBudLanes));
    std::array<float, STATE_SIZE> budState[LANES];
    uint8_t* const budBefore = program.budBefore.data();
    const Batch batch{program, snapshots, present, state, budState, budBefore};
    __m256 searching = mayDivideLanes;
    __m256 divideLanes = _mm256_setzero_ps();
    // Where no lane can bud, only whether some Divide rule passes matters:
    // the rules with the fewest comparisons, most likely to pass, go first.
    const bool inOrder = mayBud != 0;
    // Where no lane can bud and the code is made, its quietTurns makes that
    // search after the Modify rules (below), which change no snapshot entry.
    const bool quiet = !inOrder && code != nullptr;
    const LaneProgram::Test* const divideTests = inOrder ? program.divides.data() : program.dividesCheapFirst.data();
    const std::vector<LaneProgram::Run>& divideRuns = inOrder ? program.divideRuns : program.cheapDivideRuns;
    const uint32_t* const found = inOrder ? program.divideFound.data() : nullptr;
    // The state values at the end of the turns, one register per state
    // value; `modified` where the machine code has written them already.
    __m256 out[LANES];
    bool modified = false;
    if (inOrder && code != nullptr) {
        // The search, and the Modify rules where no lane buds (as below), in
        // one call.
        LaneRow search[3];
        _mm256_store_ps(search[0].values, searching);
        _mm256_store_ps(search[1].values, divideLanes);
        _mm256_store_ps(search[2].values, mayBudLanes);
        modified = code->budTurns(snapshots, reinterpret_cast<float*>(out), &present, search) == 0;
        searching = load(search[0]);
        divideLanes = load(search[1]);
    } else if (!quiet) {
        for (std::size_t r = 0; !noneSearching(searching) && r < divideRuns.size(); ++r) {
            const LaneProgram::Run& run = divideRuns[r];
            if (!inOrder && run.shape == 1) {
                searching = searchAnyOfOne(snapshots, divideTests, run, searching);
                continue;
            }
            switch (run.shape) {
            case 0: searching = searchRun<0>(batch, divideTests, found, run, searching, divideLanes); break;
            case 1: searching = searchRun<1>(batch, divideTests, found, run, searching, divideLanes); break;
            case 2: searching = searchRun<2>(batch, divideTests, found, run, searching, divideLanes); break;
            case 3: searching = searchRun<3>(batch, divideTests, found, run, searching, divideLanes); break;
            default: searching = searchRun<4>(batch, divideTests, found, run, searching, divideLanes); break;
            }
        }
    }
    alignas(32) uint32_t divideOf[LANES];
    _mm256_store_ps(reinterpret_cast<float*>(divideOf), divideLanes);
    // (Where the search is quietTurns' and not made yet, mayBud is 0: no
    // lane of `divided` buds either way.)
    const uint32_t divided = mayDivide & ~static_cast<uint32_t>(_mm256_movemask_ps(searching));
    // As in takeTurn, a child aimed at a square taken now is not made; only
    // the lanes that make one need their state at the Divide rule. Each
    // lane's rule found carries the bit of the slot its direction aims at
    // (LaneProgram::divideFound), so one and with the present slots tells
    // for all lanes at once what a look at each lane's link to that square
    // (takeTurn: links[aimedSlot(direction)] == NONE) would tell lane by
    // lane: the present slots are those links that are not NONE.
    uint32_t budding = 0;
    if (mayBud != 0) {
        const __m256i aimedTaken =
            _mm256_and_si256(present, _mm256_srli_epi32(_mm256_castps_si256(divideLanes), LaneProgram::FOUND_AIM_SHIFT));
        const auto aimedFree = static_cast<uint32_t>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(aimedTaken, _mm256_setzero_si256()))));
        budding = divided & mayBud & aimedFree;
    }
    for (uint32_t lanes = budding; lanes != 0; lanes &= lanes - 1) {
        const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
        budBefore[compiled.divides[LaneProgram::foundRule(divideOf[lane])].modifiesBefore] |= static_cast<uint8_t>(1u << lane);
    }

    // (Where budTurns ran, it found the same lanes budding: none where it
    // took the Modify rules.)
    if (quiet) {
        LaneRow search;
        _mm256_store_ps(search.values, searching);
        code->quietTurns(snapshots, reinterpret_cast<float*>(out), &present, &search);
        searching = load(search);
    } else if (modified) {
        // `out` holds them.
    } else if (budding == 0) {
        for (int k = 0; k < STATE_SIZE; ++k) state[k] = load(own[k]);
        modifyByStateValue(program, snapshots, present, state, out);
    } else if (code != nullptr) {
        // The machine code's Modify rules: the state after all of them, then,
        // for the lanes whose rules have the same number of Modify rules
        // before them at once, the state after those only, which their
        // children are budded from (as keepState keeps it below).
        const auto modifies = static_cast<uint32_t>(compiled.modifies.size());
        code->modifyPrefix(snapshots, reinterpret_cast<float*>(out), &present, modifies);
        for (uint32_t left = budding; left != 0;) {
            const uint32_t before =
                compiled.divides[LaneProgram::foundRule(divideOf[__builtin_ctz(left)])].modifiesBefore;
            LaneRow prefix[STATE_SIZE];
            code->modifyPrefix(snapshots, prefix[0].values, &present, before);
            for (uint32_t lanes = left; lanes != 0; lanes &= lanes - 1) {
                const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
                if (compiled.divides[LaneProgram::foundRule(divideOf[lane])].modifiesBefore != before) continue;
                for (int k = 0; k < STATE_SIZE; ++k) budState[lane][k] = prefix[k].values[lane];
                left &= ~(1u << lane);
            }
            budBefore[before] = 0;
        }
    } else {
        for (int k = 0; k < STATE_SIZE; ++k) state[k] = load(own[k]);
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
            budBefore[compiled.divides[LaneProgram::foundRule(divideOf[lane])].modifiesBefore] = 0;
        }
        for (int k = 0; k < STATE_SIZE; ++k) out[k] = state[k];
    }

    // Back into the rows only, with hasDivided as 1 or 0 (StateRows); the
    // cells are written from them when the colony is next read. The rows are
    // put together in registers of their own: `out`, whose address the
    // machine code took, would be written back and read again.
    __m256 back[LANES];
#pragma GCC unroll 6
    for (int k = 0; k < STATE_SIZE; ++k) back[k] = _mm256_load_ps(reinterpret_cast<const float*>(out + k));
    back[STATE_SIZE] = generations;
    back[STATE_SIZE + 1] = _mm256_and_ps(_mm256_andnot_ps(searching, mayDivideLanes),
                                         _mm256_castsi256_ps(_mm256_set1_epi32(1)));
    transpose(back);
    // One bound, so that the unrolling asked for applies (a loop with two
    // exit tests keeps no annotation when not optimised).
    const uint32_t written = std::min(Rows, count);
#pragma GCC unroll 8
    for (uint32_t lane = 0; lane < written; ++lane) _mm256_store_ps(rows[positions[lane]].values, back[lane]);

    for (uint32_t lanes = budding; lanes != 0; lanes &= lanes - 1) {
        const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
        const DivideAction& action = compiled.divides[LaneProgram::foundRule(divideOf[lane])];
        Cell parent = colony[positions[lane]];
        parent.state = budState[lane];
        machinery.budded.push_back({positions[lane], buddedChild(parent, w.genome[action.rule], DIRECTIONS[action.direction])});
    }
    return mayBud;
}

}  // namespace

bool eightLanesAvailable()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

LANES_TARGET uint32_t eightLaneTurns(World& w, TickMachinery& machinery, const uint32_t* positions, uint32_t count,
                                     const EmittedFunctions* code)
{
    if (count == LANES) return eightTurns<true, LANES>(w, machinery, positions, count, code);
    if (count <= 4) return eightTurns<false, 4>(w, machinery, positions, count, code);
    return eightTurns<false, LANES>(w, machinery, positions, count, code);
}

LANES_TARGET void levelPassEightLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code)
{
    const TurnLevels& levels = machinery.levels;
    for (std::size_t level = 0; level < levels.levelCount(); ++level) {
        const std::span<const uint32_t> cells = levels.members(level);
        for (std::size_t at = 0; at < cells.size(); at += LANES) {
            const auto count = static_cast<uint32_t>(std::min<std::size_t>(LANES, cells.size() - at));
            eightLaneTurns(w, machinery, cells.data() + at, count, code);
        }
    }
}

#else

bool eightLanesAvailable() { return false; }

uint32_t eightLaneTurns(World&, TickMachinery&, const uint32_t*, uint32_t, const EmittedFunctions*) { return 0; }

void levelPassEightLanes(World&, TickMachinery&, const EmittedFunctions*) {}

#endif

}  // namespace fennowort::detail
