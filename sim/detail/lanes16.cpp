// GCC 12's AVX-512 intrinsics start their results from an undefined
// register (_mm512_undefined_ps), which its own uninitialized-value warnings
// then report from inside the header, once a use is inlined here. The
// header is read under this setting, before anything else includes it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "detail/lanes16.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "detail/lanes.h"
#include "detail/machinery.h"
#include "fennowort/rules.h"


namespace fennowort::detail {

#if FENNOWORT_EMITTED

namespace {

#define WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#define WIDE_INLINE __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline

constexpr uint32_t WIDE = 16;
constexpr uint32_t NARROW = 8;

// Two 8 x 8 transposes side by side, one in each 256-bit half: afterwards
// the low half of r[k] holds entry k of the low halves of the inputs, the
// high half entry k of their high halves. The steps of the eight-lane
// transpose (lanes.cpp), per half; the last one, which crosses the 128-bit
// quarters, is one two-source permute per output. Only moves: every float
// comes out with its bits, NaNs included.
WIDE_INLINE void transposeHalves(__m512 (&r)[NARROW])
{
    const __m512 t0 = _mm512_unpacklo_ps(r[0], r[1]);
    const __m512 t1 = _mm512_unpackhi_ps(r[0], r[1]);
    const __m512 t2 = _mm512_unpacklo_ps(r[2], r[3]);
    const __m512 t3 = _mm512_unpackhi_ps(r[2], r[3]);
    const __m512 t4 = _mm512_unpacklo_ps(r[4], r[5]);
    const __m512 t5 = _mm512_unpackhi_ps(r[4], r[5]);
    const __m512 t6 = _mm512_unpacklo_ps(r[6], r[7]);
    const __m512 t7 = _mm512_unpackhi_ps(r[6], r[7]);
    const __m512 s0 = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512 s1 = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m512 s2 = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512 s3 = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m512 s4 = _mm512_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512 s5 = _mm512_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m512 s6 = _mm512_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512 s7 = _mm512_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    // Per half, the low quarters of a and b (entries k), or their high
    // quarters (entries k + 4): the eight-lane transpose's permute2f128.
    const __m512i low = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    const __m512i high = _mm512_setr_epi32(4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
    r[0] = _mm512_permutex2var_ps(s0, low, s4);
    r[1] = _mm512_permutex2var_ps(s1, low, s5);
    r[2] = _mm512_permutex2var_ps(s2, low, s6);
    r[3] = _mm512_permutex2var_ps(s3, low, s7);
    r[4] = _mm512_permutex2var_ps(s0, high, s4);
    r[5] = _mm512_permutex2var_ps(s1, high, s5);
    r[6] = _mm512_permutex2var_ps(s2, high, s6);
    r[7] = _mm512_permutex2var_ps(s3, high, s7);
}

// Two rows (StateRows) in one register: `low` in the low half, `high` in the
// high half.
WIDE_INLINE __m512 twoRows(const float* low, const float* high)
{
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(_mm256_load_ps(low))),
                                               _mm256_load_pd(reinterpret_cast<const double*>(high)), 1));
}

// The row of a link as SquareIndex::rowLinks keeps it (lanes.cpp, linkedRow).
WIDE_INLINE const float* linkedRow(const LaneRow* rows, int32_t link)
{
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(rows) + int64_t{link} * 8);
}

// The turns of the sixteen cells of one level at `positions`, pairwise not
// neighbours, none of which can bud: eightTurns in lanes.cpp for a full
// batch in which no lane buds, twice as wide. Each lane's float operations
// are the one-cell turn's, in its order; where no lane can bud, whether some
// Divide rule passes is all that the Divide rules decide (hasDivided), so
// they are tried cheap-first, as eightTurns tries them.
WIDE_TARGET void sixteenTurns(TickMachinery& machinery, const SixteenLaneFunctions& code, const uint32_t* positions)
{
    LaneRow* const rows = machinery.rows.rowsByPosition();

    // Each lane's links; slot 4 of every lane is its own cell, whose row
    // gives the lane's own state values and generations left (SquareIndex).
    const int32_t* links[WIDE];
    for (uint32_t lane = 0; lane < WIDE; ++lane)
        links[lane] = machinery.index.rowLinks(static_cast<int32_t>(positions[lane]));

    // The snapshots, gathered as in eightTurns: register i holds lane i's
    // row in its low half and lane i + 8's in its high half, so that the
    // transposes leave entry k of lanes 0 to 15 in order, and entry 6 of
    // the own slot each lane's generations left.
    alignas(64) WideRow snapshots[TEST_VALUES];
    __m512i generations = _mm512_setzero_si512();
#pragma GCC unroll 9
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        __m512 gathered[NARROW];
#pragma GCC unroll 8
        for (uint32_t i = 0; i < NARROW; ++i)
            gathered[i] = twoRows(linkedRow(rows, links[i][slot]), linkedRow(rows, links[i + NARROW][slot]));
        transposeHalves(gathered);
#pragma GCC unroll 6
        for (int k = 0; k < STATE_SIZE; ++k) _mm512_store_ps(snapshots[slot * STATE_SIZE + k].values, gathered[k]);
        if (slot == SELF_SLOT) generations = _mm512_castps_si512(gathered[STATE_SIZE]);
    }
    _mm512_store_ps(snapshots[ZERO_ENTRY].values, _mm512_setzero_ps());

    // Each lane's present slots, as the index keeps them, for the rules
    // that test presence; the code reads them only under a genome that has
    // such rules (LaneProgram::testsPresence), which a generated genome never
    // has (its conditions all compare two entries, and an entry of an empty
    // square fails every comparison), so the gather, random in memory, is
    // made only then.
    alignas(64) uint32_t present[WIDE];
    if (machinery.lanes.testsPresence)
        _mm512_store_si512(present, _mm512_i32gather_epi32(_mm512_loadu_si512(positions), machinery.index.presentSlots(), 4));
    const uint32_t mayDivide = _mm512_cmpgt_epi32_mask(generations, _mm512_setzero_si512());

    // The state values after the Modify rules, from the lanes' own snapshot
    // entries, and the lanes for which some Divide rule passes.
    alignas(64) WideRow state[STATE_SIZE];
    const uint32_t divided = mayDivide & ~code.turns(snapshots, state[0].values, present, mayDivide);

    // Back into the rows only, with hasDivided as 1 or 0, as in eightTurns:
    // register i then holds lane i's row in its low half and lane i + 8's
    // in its high half.
    __m512 out[NARROW];
#pragma GCC unroll 6
    for (int k = 0; k < STATE_SIZE; ++k) out[k] = _mm512_load_ps(state[k].values);
    out[STATE_SIZE] = _mm512_castsi512_ps(generations);
    out[STATE_SIZE + 1] = _mm512_castsi512_ps(_mm512_maskz_set1_epi32(static_cast<__mmask16>(divided), 1));
    transposeHalves(out);
#pragma GCC unroll 8
    for (uint32_t i = 0; i < NARROW; ++i) {
        _mm256_store_ps(rows[positions[i]].values, _mm512_castps512_ps256(out[i]));
        _mm256_store_pd(reinterpret_cast<double*>(rows[positions[i + NARROW]].values),
                        _mm512_extractf64x4_pd(_mm512_castps_pd(out[i]), 1));
    }
}

}  // namespace

WIDE_TARGET void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code)
{
    const SixteenLaneFunctions* wide = nullptr;
    bool tried = false;
    const auto levels = machinery.levels.members();
    std::vector<WideLevel>& orders = machinery.wideLevels;
    if (orders.size() < levels.size()) orders.resize(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const std::vector<uint32_t>& level = levels[l];
        if (level.size() < WIDE) {
            // No batch of sixteen: eight at a time, in the level's order. Its
            // own order (below) catches up once the level has grown.
            for (std::size_t at = 0; at < level.size(); at += NARROW) {
                const auto batch = static_cast<uint32_t>(std::min<std::size_t>(NARROW, level.size() - at));
                eightLaneTurns(w, machinery, level.data() + at, batch, code);
            }
            continue;
        }
        WideLevel& order = orders[l];
        std::vector<uint32_t>& cells = order.cells;
        // The level's cells in the order of its batches (WideLevel): the
        // cells that joined it since last time come last.
        cells.insert(cells.end(), level.begin() + static_cast<std::ptrdiff_t>(cells.size()), level.end());
        const std::size_t count = cells.size();
        std::size_t at = 0;
        if (order.quiet >= WIDE && !tried) {
            // The code is made the first time under a genome that a batch
            // goes sixteen at a time.
            wide = machinery.emitSixteenCode();
            tried = true;
        }
        // The cells that cannot bud, sixteen at a time.
        if (wide != nullptr) {
            for (; at + WIDE <= order.quiet; at += WIDE) sixteenTurns(machinery, *wide, cells.data() + at);
        }
        // The others and the ones left over, eight at a time; those found
        // unable to bud join the ones before them, for the next pass: a cell
        // that cannot bud never can again (its generations left never
        // change, and a square around it, once taken, stays so until the
        // colony is emptied, which empties these lists too).
        std::size_t quiet = order.quiet;
        for (; at < count; at += NARROW) {
            const auto batch = static_cast<uint32_t>(std::min<std::size_t>(NARROW, count - at));
            const uint32_t mayBud = eightLaneTurns(w, machinery, cells.data() + at, batch, code);
            for (uint32_t lane = 0; lane < batch; ++lane) {
                const std::size_t i = at + lane;
                if (i >= quiet && (mayBud >> lane & 1) == 0) std::swap(cells[i], cells[quiet++]);
            }
        }
        order.quiet = quiet;
    }
}

#else

void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code)
{
    levelPassEightLanes(w, machinery, code);
}

#endif

}  // namespace fennowort::detail
