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

// Where the cells of one level go, by whether they can bud: `quiet` those
// that cannot (no generations left, or every square around them taken),
// with their present slots and generations left, for the sixteen-lane
// turns; `budding` the others. Each list keeps the level's order.
struct Split {
    std::vector<uint32_t>& quiet;
    std::vector<uint32_t>& present;
    std::vector<uint32_t>& generations;
    std::vector<uint32_t>& budding;
    std::size_t quietCount = 0;
    std::size_t buddingCount = 0;
};

// Fills `split` from the level's cells, sixteen at a time: each lane's
// present slots, as the index keeps them, and its generations left, entry 6
// of its own row (as 8-byte units, which fit 32 bits where the row links
// do). A cell may bud where it may divide and some square it could aim at is
// free (eightTurns in lanes.cpp tests the same). Each list has room for
// sixteen entries past its end, so that every store is a whole register.
WIDE_TARGET void splitLevel(TickMachinery& machinery, const std::vector<uint32_t>& level, Split& split)
{
    const std::size_t room = level.size() + WIDE;
    for (std::vector<uint32_t>* list : {&split.quiet, &split.present, &split.generations, &split.budding})
        if (list->size() < room) list->resize(room);
    const uint32_t* const slots = machinery.index.presentSlots();
    const LaneRow* const rows = machinery.rows.rowsByPosition();
    const __m512i aimedSlots = _mm512_set1_epi32(0x1FE);
    for (std::size_t at = 0; at < level.size(); at += WIDE) {
        const std::size_t left = level.size() - at;
        const auto used = static_cast<__mmask16>(left >= WIDE ? 0xFFFF : (1u << left) - 1);
        const __m512i positions = _mm512_maskz_loadu_epi32(used, level.data() + at);
        const __m512i present = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), used, positions, slots, 4);
        const __m512i generationsAt = _mm512_add_epi32(_mm512_slli_epi32(positions, 2), _mm512_set1_epi32(3));
        const __m512i generations =
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), used, generationsAt, rows, 8);
        const __mmask16 mayDivide = _mm512_cmpgt_epi32_mask(generations, _mm512_setzero_si512());
        const __mmask16 allAimedPresent =
            _mm512_cmpeq_epi32_mask(_mm512_and_si512(present, aimedSlots), aimedSlots);
        const auto budding = static_cast<__mmask16>(mayDivide & ~allAimedPresent & used);
        const auto quiet = static_cast<__mmask16>(used & ~budding);
        // Compressed in registers and stored whole: a compressing store to
        // memory is slow on some processors.
        const std::size_t q = split.quietCount;
        _mm512_storeu_si512(split.quiet.data() + q, _mm512_maskz_compress_epi32(quiet, positions));
        _mm512_storeu_si512(split.present.data() + q, _mm512_maskz_compress_epi32(quiet, present));
        _mm512_storeu_si512(split.generations.data() + q, _mm512_maskz_compress_epi32(quiet, generations));
        _mm512_storeu_si512(split.budding.data() + split.buddingCount, _mm512_maskz_compress_epi32(budding, positions));
        split.quietCount += static_cast<std::size_t>(__builtin_popcount(quiet));
        split.buddingCount += static_cast<std::size_t>(__builtin_popcount(budding));
    }
}

// The turns of the sixteen cells of one level at `positions`, pairwise not
// neighbours, none of which can bud (splitLevel), with their present slots
// and generations left: eightTurns in lanes.cpp for a full batch in which
// no lane buds, twice as wide.
WIDE_TARGET void sixteenTurns(TickMachinery& machinery, const SixteenLaneFunctions& code, const uint32_t* positions,
                              const uint32_t* presentSlots, const uint32_t* generationsLeft)
{
    LaneRow* const rows = machinery.rows.rowsByPosition();
    const __m512i generations = _mm512_loadu_si512(generationsLeft);
    const __mmask16 mayDivide = _mm512_cmpgt_epi32_mask(generations, _mm512_setzero_si512());

    const int32_t* links[WIDE];
    bool ownSquares = true;  // every lane's slot 4 is its own cell
    for (uint32_t lane = 0; lane < WIDE; ++lane) {
        links[lane] = machinery.index.rowLinks(static_cast<int32_t>(positions[lane]));
        if (links[lane][SELF_SLOT] != static_cast<int32_t>(positions[lane] * uint32_t{SquareIndex::ROW_UNITS}))
            ownSquares = false;
    }

    // The snapshots, gathered as in eightTurns: register i holds lane i's
    // row in its low half and lane i + 8's in its high half, so that the
    // transposes leave entry k of lanes 0 to 15 in order.
    alignas(64) WideRow snapshots[TEST_VALUES];
#pragma GCC unroll 9
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        __m512 gathered[NARROW];
#pragma GCC unroll 8
        for (uint32_t i = 0; i < NARROW; ++i)
            gathered[i] = twoRows(linkedRow(rows, links[i][slot]), linkedRow(rows, links[i + NARROW][slot]));
        transposeHalves(gathered);
#pragma GCC unroll 6
        for (int k = 0; k < STATE_SIZE; ++k) _mm512_store_ps(snapshots[slot * STATE_SIZE + k].values, gathered[k]);
    }
    _mm512_store_ps(snapshots[ZERO_ENTRY].values, _mm512_setzero_ps());

    // The state values, from the own snapshot entries where every lane's
    // slot 4 is its own cell, else from the own rows.
    alignas(64) WideRow state[STATE_SIZE];
    if (ownSquares) {
        for (int k = 0; k < STATE_SIZE; ++k)
            _mm512_store_ps(state[k].values, _mm512_load_ps(snapshots[SELF_SLOT * STATE_SIZE + k].values));
    } else {
        __m512 own[NARROW];
        for (uint32_t i = 0; i < NARROW; ++i) own[i] = twoRows(rows[positions[i]].values, rows[positions[i + NARROW]].values);
        transposeHalves(own);
        for (int k = 0; k < STATE_SIZE; ++k) _mm512_store_ps(state[k].values, own[k]);
    }

    const uint32_t searching = code.turns(snapshots, state[0].values, presentSlots, mayDivide);
    const uint32_t divided = mayDivide & ~searching;

    // Back into the rows only, with hasDivided as 1 or 0, as in eightTurns:
    // register i then holds lane i's row in its low half and lane i + 8's
    // in its high half.
    __m512 out[NARROW];
    for (int k = 0; k < STATE_SIZE; ++k) out[k] = _mm512_load_ps(state[k].values);
    out[STATE_SIZE] = _mm512_castsi512_ps(generations);
    out[STATE_SIZE + 1] = _mm512_castsi512_ps(_mm512_maskz_set1_epi32(static_cast<__mmask16>(divided), 1));
    transposeHalves(out);
    for (uint32_t i = 0; i < NARROW; ++i) {
        _mm256_store_ps(rows[positions[i]].values, _mm512_castps512_ps256(out[i]));
        _mm256_store_pd(reinterpret_cast<double*>(rows[positions[i + NARROW]].values),
                        _mm512_extractf64x4_pd(_mm512_castps_pd(out[i]), 1));
    }
}

// Eight-lane turns for `count` cells of one level at `positions`.
void eightLaneBatches(World& w, TickMachinery& machinery, const uint32_t* positions, std::size_t count,
                      const EmittedFunctions* code)
{
    for (std::size_t at = 0; at < count; at += NARROW) {
        const auto batch = static_cast<uint32_t>(std::min<std::size_t>(NARROW, count - at));
        eightLaneTurns(w, machinery, positions + at, batch, code);
    }
}

}  // namespace

WIDE_TARGET void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code)
{
    const SixteenLaneFunctions* wide = nullptr;
    bool tried = false;
    Split split{machinery.wideScratch[0], machinery.wideScratch[1], machinery.wideScratch[2], machinery.wideScratch[3]};
    for (const std::vector<uint32_t>& level : machinery.levels.members()) {
        if (level.size() < WIDE) {
            eightLaneBatches(w, machinery, level.data(), level.size(), code);
            continue;
        }
        split.quietCount = 0;
        split.buddingCount = 0;
        splitLevel(machinery, level, split);
        std::size_t at = 0;
        if (split.quietCount >= WIDE && !tried) {
            // The code is made the first time under a genome that a batch
            // goes sixteen at a time.
            wide = machinery.emitSixteenCode();
            tried = true;
        }
        if (wide != nullptr) {
            for (; at + WIDE <= split.quietCount; at += WIDE)
                sixteenTurns(machinery, *wide, split.quiet.data() + at, split.present.data() + at,
                             split.generations.data() + at);
        }
        // The quiet cells left over join the budding ones, in batches of eight.
        std::copy(split.quiet.begin() + static_cast<std::ptrdiff_t>(at),
                  split.quiet.begin() + static_cast<std::ptrdiff_t>(split.quietCount),
                  split.budding.begin() + static_cast<std::ptrdiff_t>(split.buddingCount));
        eightLaneBatches(w, machinery, split.budding.data(), split.buddingCount + split.quietCount - at, code);
    }
}

#else

void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code)
{
    levelPassEightLanes(w, machinery, code);
}

#endif

}  // namespace fennowort::detail
