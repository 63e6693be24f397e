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
#include <cstring>
#include <span>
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

const int32_t* const NO_LINKS = SquareIndex::NO_ROW_LINKS.data();

// What a batch of sixteen has gathered: the snapshots (entries 0 to
// TEST_VALUES - 1 of the sixteen lanes), their present slots and their
// generations left.
struct WideBatch {
    alignas(64) WideRow snapshots[TEST_VALUES];
    alignas(64) uint32_t present[WIDE];
    __m512i generations;
};

// The snapshots of the cells at `positions` gathered as in eightTurns: the
// first `count` lanes used (Full: all sixteen), the others linked to the
// empty square in every slot: NaN state values, no generations left (so
// they never search the Divide rules) and no slot present. Register i holds
// lane i's row in its low half and lane i + 8's in its high half, so that
// the transposes leave entry k of lanes 0 to 15 in order, and entry 6 of the
// own slot each lane's generations left. The present slots only where
// `needPresent`.
template <bool Full>
WIDE_INLINE void gatherSixteen(TickMachinery& machinery, const uint32_t* positions, uint32_t count, bool needPresent,
                               WideBatch& batch)
{
    const LaneRow* const rows = machinery.rows.rowsByPosition();
    // Each lane's links; slot 4 of every lane is its own cell, whose row
    // gives the lane's own state values and generations left (SquareIndex).
    const int32_t* links[WIDE];
    for (uint32_t lane = 0; lane < WIDE; ++lane)
        links[lane] = Full || lane < count ? machinery.index.rowLinks(static_cast<int32_t>(positions[lane])) : NO_LINKS;
    WideRow* const snapshots = batch.snapshots;
#pragma GCC unroll 9
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        __m512 gathered[NARROW];
#pragma GCC unroll 8
        for (uint32_t i = 0; i < NARROW; ++i)
            gathered[i] = twoRows(linkedRow(rows, links[i][slot]), linkedRow(rows, links[i + NARROW][slot]));
        transposeHalves(gathered);
#pragma GCC unroll 6
        for (int k = 0; k < STATE_SIZE; ++k) _mm512_store_ps(snapshots[slot * STATE_SIZE + k].values, gathered[k]);
        if (slot == SELF_SLOT) batch.generations = _mm512_castps_si512(gathered[STATE_SIZE]);
    }
    _mm512_store_ps(snapshots[ZERO_ENTRY].values, _mm512_setzero_ps());

    // Each lane's present slots, as the index keeps them, where they are
    // read: by the rules that test presence, and by who may bud. A batch in
    // which no lane can bud reads them only under a genome that has such
    // rules (LaneProgram::testsPresence), which a generated genome never has
    // (its conditions all compare two entries, and an entry of an empty
    // square fails every comparison), so the gather, random in memory, is
    // made only then. An unused lane's position is not read (the masked load
    // reads nothing past the used ones) and its present slots are none.
    if (!needPresent) return;
    const auto used = static_cast<__mmask16>(Full ? 0xFFFF : (1u << count) - 1);
    const __m512i lanePositions = Full ? _mm512_loadu_si512(positions) : _mm512_maskz_loadu_epi32(used, positions);
    _mm512_store_si512(batch.present, _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), used, lanePositions,
                                                                  machinery.index.presentSlots(), 4));
}

// The Modify rules of a batch and its Divide searches
// (SixteenLaneFunctions::turns, for the lanes in `lanes`), then its results
// back into the rows of the lanes in `used` (All: all sixteen), with
// hasDivided as 1 or 0 for the lanes of `mayDivide` for which some Divide
// rule passes, as in eightTurns. Returns the lanes whose child would be
// made: their results are those of their whole turns too, since budding
// changes nothing of the parent, but their children are still to be made;
// their rules found are in `divideOf` then.
template <bool All>
WIDE_INLINE uint32_t turnsAndWriteBack(TickMachinery& machinery, const SixteenLaneFunctions& code,
                                       const uint32_t* positions, uint32_t used, const WideBatch& batch,
                                       uint32_t lanes, uint32_t mayDivide, WideRow& divideOf)
{
    // The state values after the Modify rules, from the lanes' own snapshot
    // entries, and the lanes for which no Divide rule passes and those that
    // bud.
    alignas(64) WideRow state[STATE_SIZE + 1];
    const uint32_t found = code.turns(batch.snapshots, state[0].values, batch.present, lanes);
    const uint32_t divided = mayDivide & ~found & 0xFFFF;
    const uint32_t buds = found >> WIDE;
    if (buds != 0) divideOf = state[STATE_SIZE];

    // Register i then holds lane i's row in its low half and lane i + 8's
    // in its high half.
    LaneRow* const rows = machinery.rows.rowsByPosition();
    __m512 out[NARROW];
#pragma GCC unroll 6
    for (int k = 0; k < STATE_SIZE; ++k) out[k] = _mm512_load_ps(state[k].values);
    out[STATE_SIZE] = _mm512_castsi512_ps(batch.generations);
    out[STATE_SIZE + 1] = _mm512_castsi512_ps(_mm512_maskz_set1_epi32(static_cast<__mmask16>(divided), 1));
    transposeHalves(out);
    const bool all = All && used == 0xFFFF;
#pragma GCC unroll 8
    for (uint32_t i = 0; i < NARROW; ++i) {
        if (all || (used >> i & 1) != 0)
            _mm256_store_ps(rows[positions[i]].values, _mm512_castps512_ps256(out[i]));
        if (all || (used >> (i + NARROW) & 1) != 0)
            _mm256_store_pd(reinterpret_cast<double*>(rows[positions[i + NARROW]].values),
                            _mm512_extractf64x4_pd(_mm512_castps_pd(out[i]), 1));
    }
    return buds;
}

// The turns of the sixteen cells of one level at `positions`, pairwise not
// neighbours, none of which can bud: eightTurns in lanes.cpp for a full
// batch in which no lane buds, twice as wide. Each lane's float operations
// are the one-cell turn's, in its order; where no lane can bud, whether some
// Divide rule passes is all that the Divide rules decide (hasDivided), so
// they are tried cheap-first, as eightTurns tries them.
WIDE_TARGET void sixteenTurns(TickMachinery& machinery, const SixteenLaneFunctions& code, const uint32_t* positions)
{
    WideBatch batch;
    gatherSixteen<true>(machinery, positions, WIDE, machinery.lanes.testsPresence, batch);
    const uint32_t mayDivide = _mm512_cmpgt_epi32_mask(batch.generations, _mm512_setzero_si512());
    WideRow divideOf;
    turnsAndWriteBack<true>(machinery, code, positions, 0xFFFF, batch, mayDivide, mayDivide, divideOf);
}

// The turns of `count` cells (9 to 16; Full: 16) of one level at
// `positions`, pairwise not neighbours, some of which may bud: eightTurns
// for batches of eight, where no lane buds. Each lane that may bud finds
// its first passing Divide rule in genome order, as eightTurns finds it,
// and with it whether its child would be made (the square its rule aims at
// free); the other lanes that may divide, all of whose aimed squares are
// taken, bud nothing whichever rule passes first, and only ask whether some
// Divide rule passes, cheap-first, as in sixteenTurns (one call of machine
// code for both searches and the Modify rules: SixteenLaneFunctions::turns).
// Every used lane's results go back: the state after all the Modify rules
// and hasDivided, which budding does not change. A lane whose child is made
// has it budded right away, from the state that the Modify rules before its
// Divide rule leave (SixteenLaneFunctions::modifyPrefix on the batch's
// snapshots, once for the lanes whose rules have the same number of Modify
// rules before them), as eightTurns buds it. The unused lanes take the empty
// square's turn (gatherSixteen), whose results are not written back.
// Returns the lanes that may bud, as eightLaneTurns returns them.
template <bool Full>
WIDE_TARGET uint32_t searchingSixteenTurns(World& w, TickMachinery& machinery, const SixteenLaneFunctions& wide,
                                           const uint32_t* positions, uint32_t givenCount)
{
    const uint32_t count = Full ? WIDE : givenCount;
    WideBatch batch;
    gatherSixteen<Full>(machinery, positions, count, true, batch);
    const uint32_t mayDivide = _mm512_cmpgt_epi32_mask(batch.generations, _mm512_setzero_si512());
    // A lane whose slots 1 to 8 (every square a direction aims at) are all
    // present buds nothing, whichever Divide rule passes first.
    const __m512i aimedSlots = _mm512_set1_epi32(0x1FE);
    const __m512i present = _mm512_load_si512(batch.present);
    const uint32_t mayBud =
        mayDivide & ~uint32_t{_mm512_cmpeq_epi32_mask(_mm512_and_si512(present, aimedSlots), aimedSlots)};
    const uint32_t used = Full ? 0xFFFF : (1u << count) - 1;
    WideRow divideOf;
    const uint32_t buds = turnsAndWriteBack<Full>(machinery, wide, positions, used, batch,
                                                  (mayDivide & ~mayBud) | mayBud << WIDE, mayDivide, divideOf);
    if (buds != 0) {
        const CompiledGenome& compiled = machinery.compiled;
        const std::vector<Cell>& colony = WorldAccess::colony(w);
        uint32_t found[WIDE];
        std::memcpy(found, divideOf.values, sizeof found);
        for (uint32_t left = buds; left != 0;) {
            const auto first = static_cast<uint32_t>(__builtin_ctz(left));
            const uint32_t before = compiled.divides[LaneProgram::foundRule(found[first])].modifiesBefore;
            alignas(64) WideRow state[STATE_SIZE];
            wide.modifyPrefix(batch.snapshots, state[0].values, batch.present, before);
            for (uint32_t lanes = left; lanes != 0; lanes &= lanes - 1) {
                const auto lane = static_cast<uint32_t>(__builtin_ctz(lanes));
                const DivideAction& action = compiled.divides[LaneProgram::foundRule(found[lane])];
                if (action.modifiesBefore != before) continue;
                Cell parent = colony[positions[lane]];
                for (int k = 0; k < STATE_SIZE; ++k) parent.state[k] = state[k].values[lane];
                machinery.budded.push_back(
                        {positions[lane], buddedChild(parent, w.genome[action.rule], DIRECTIONS[action.direction])});
                left &= ~(1u << lane);
            }
        }
    }
    return mayBud;
}

}  // namespace

WIDE_TARGET void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code)
{
    static_assert(TurnLevels::MOST == WIDE, "a level is at most one batch of sixteen");
    const SixteenLaneFunctions* wide = nullptr;
    bool tried = false;
    const TurnLevels& levels = machinery.levels;
    std::vector<uint8_t>& quiet = machinery.quietLevels;
    if (quiet.size() < levels.levelCount()) quiet.resize(levels.levelCount(), 0);
    for (std::size_t l = 0; l < levels.levelCount(); ++l) {
        const std::span<const uint32_t> members = levels.members(l);
        const uint32_t* const cells = members.data();
        const auto size = static_cast<uint32_t>(members.size());
        if (size > NARROW) {
            // The code is made the first time under a genome that a batch
            // goes sixteen at a time.
            if (!tried) {
                wide = machinery.emitSixteenCode();
                tried = true;
            }
            if (wide != nullptr) {
                // A level of sixteen whose cells were all found unable to
                // bud takes the batch that only asks whether some Divide
                // rule passes; it stays so, since a full level gains no
                // cell and a cell that cannot bud never can again (its
                // generations left never change, and a square around it,
                // once taken, stays so until the colony is emptied, which
                // empties `quiet` too). Any other level of 9 to 16 searches
                // its Divide rules in genome order where a cell may bud,
                // and buds the children of those whose child is made.
                if (size < WIDE) searchingSixteenTurns<false>(w, machinery, *wide, cells, size);
                else if (quiet[l] != 0) sixteenTurns(machinery, *wide, cells);
                else quiet[l] = searchingSixteenTurns<true>(w, machinery, *wide, cells, WIDE) == 0;
                continue;
            }
        }
        // A level of 1 to 8 is one batch of eight; where the code could not
        // be made, every level goes eight at a time.
        for (uint32_t at = 0; at < size; at += NARROW)
            eightLaneTurns(w, machinery, cells + at, std::min(NARROW, size - at), code);
    }
}

#else

void levelPassSixteenLanes(World& w, TickMachinery& machinery, const EmittedFunctions* code)
{
    levelPassEightLanes(w, machinery, code);
}

#endif

}  // namespace fennowort::detail
