// CompiledGenome: the genome in the form that the tick evaluates. Private to
// the tick.
//
// What it is for: a cell's turn tests the conditions of every rule against
// one snapshot and applies the rules that pass in genome order. Here the
// rules are split by action, each rule's conditions are reduced to the slots
// it needs and a few comparisons (RuleTest), and each Modify operation is
// reduced to one branch-free formula. A turn one cell at a time tests only the
// rules whose slots its snapshot has, packed four rules to a block so that a
// block is tested with a few vector instructions, in a form made for each
// mask of present slots it meets (PresenceForms). What it costs: building it
// is one walk over the genome, and each form one walk over its rule tests;
// the tick keeps them until the genome changes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fennowort/genome.h"

// The vector form of the condition tests, where the processor has SSE2 and
// the build has not turned it off (FENNOWORT_VECTOR=OFF defines
// FENNOWORT_NO_VECTOR); otherwise the portable form, with the same results.
#if defined(__SSE2__) && !defined(FENNOWORT_NO_VECTOR)
#define FENNOWORT_SSE2 1
#include <emmintrin.h>
#else
#define FENNOWORT_SSE2 0
#endif

namespace fennowort::detail {

/// Where a lane with fewer comparisons than its block, or an unused lane,
/// points: an entry that always reads 0.0, after the 54 of the neighbourhood,
/// so that the comparison 0.0 <= 0.0 holds.
inline constexpr uint8_t ZERO_ENTRY = 54;
inline constexpr int TEST_VALUES = 55;  // the neighbourhood's 54 entries and ZERO_ENTRY

/// One rule's conditions as the tick tests them: the rule passes where every
/// slot of requiredSlots is present and values[comparisons[k][0]] <=
/// values[comparisons[k][1]] for every k below count, the comparisons in the
/// order of its conditions.
struct RuleTest {
    uint32_t requiredSlots;  // bit s set if slot s must be present
    uint32_t count;
    std::array<std::array<uint8_t, 2>, MAX_CONDITIONS> comparisons;
};

/// Whether `test` passes for `values` (TEST_VALUES entries) and the slots of
/// `present`, comparison by comparison: the plain form that the forms by
/// present slots (PresentTests) must match.
bool passesOneByOne(const RuleTest& test, const float* values, uint32_t present);

/// The rules of one action that can pass where the slots of one `present`
/// mask, and only those, are present: the rules whose required slots are all
/// in `present`, in genome order, four to a block, with their comparisons and
/// nothing else. The rules left out fail their required-slot test for every
/// snapshot with that mask, so a cell whose snapshot has that mask passes the
/// same rules by these tests as by passesOneByOne. Lane j of a block tests
/// action actions[j]; its comparison k is values[lowers[firstEntry + 4k + j]]
/// <= values[uppers[firstEntry + 4k + j]]. A lane that makes fewer
/// comparisons than its block is padded with ZERO_ENTRY <= ZERO_ENTRY, which
/// holds; lanes past `lanes` are masked off.
struct PresentBlock {
    std::array<uint32_t, 4> actions;
    uint32_t firstEntry;
    uint32_t comparisons;  // the most that a lane makes
    uint32_t lanes;        // 1 to 4
};

struct PresentTests {
    std::vector<PresentBlock> blocks;
    std::vector<uint8_t> lowers;
    std::vector<uint8_t> uppers;
    /// Whether every block's lanes test consecutive actions: where the form
    /// left no rule out, the passing lanes name their actions by an add.
    bool consecutive = true;

    /// Becomes the rules of `tests` (action i is tests[i]) that can pass with
    /// the slots of `present`.
    void select(const std::vector<RuleTest>& tests, uint32_t present);
};

/// Bit j set when the comparisons of lane j of `block` all hold in `values`,
/// one lane at a time: the plain form of presentMask, which it must match.
uint32_t presentMaskOneByOne(const PresentTests& tests, const PresentBlock& block, const float* values);

#if FENNOWORT_SSE2
template <int Count>
[[gnu::always_inline]] inline uint32_t presentMaskOf(const PresentTests& tests, const PresentBlock& block,
                                                     const float* values)
{
    const uint32_t comparisons = Count >= 0 ? static_cast<uint32_t>(Count) : block.comparisons;
    __m128 pass = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const uint8_t* lower = tests.lowers.data() + block.firstEntry;
    const uint8_t* upper = tests.uppers.data() + block.firstEntry;
    for (uint32_t k = 0; k < comparisons; ++k, lower += 4, upper += 4) {
        const __m128 lows = _mm_setr_ps(values[lower[0]], values[lower[1]], values[lower[2]], values[lower[3]]);
        const __m128 highs = _mm_setr_ps(values[upper[0]], values[upper[1]], values[upper[2]], values[upper[3]]);
        // Ordered less-or-equal: false when either side is NaN, as <= is.
        pass = _mm_and_ps(pass, _mm_cmple_ps(lows, highs));
    }
    return static_cast<uint32_t>(_mm_movemask_ps(pass)) & ((1u << block.lanes) - 1);
}

/// Bit j set when the comparisons of lane j of `block` all hold in `values`,
/// four lanes at once.
[[gnu::always_inline]] inline uint32_t presentMask(const PresentTests& tests, const PresentBlock& block,
                                                   const float* values)
{
    switch (block.comparisons) {
    case 1: return presentMaskOf<1>(tests, block, values);
    case 2: return presentMaskOf<2>(tests, block, values);
    case 3: return presentMaskOf<3>(tests, block, values);
    default: return presentMaskOf<-1>(tests, block, values);
    }
}
#else
[[gnu::always_inline]] inline uint32_t presentMask(const PresentTests& tests, const PresentBlock& block,
                                                   const float* values)
{
    return presentMaskOneByOne(tests, block, values);
}
#endif

/// The PresentTests of both actions for each mask of present slots that the
/// turns meet, each made the first time it is asked for under a genome. What
/// it costs: making one takes a walk over the compiled conditions, about as
/// long as one turn; a turn by them skips every rule that needs a slot the
/// cell's snapshot lacks, most of the rules for the cells at a colony's edge.
class PresenceForms {
public:
    struct Form {
        PresentTests modifies;
        PresentTests divides;
    };

    /// Forgets every form, for a genome compiled afresh.
    void clear();

    /// The form for `present` (bits 0 to 8) of the rules whose conditions are
    /// `modifies` and `divides`, which must be the same tests at every call
    /// since the last clear().
    const Form& formFor(const std::vector<RuleTest>& modifies, const std::vector<RuleTest>& divides, uint32_t present)
    {
        const int16_t made = formOf_[present];
        if (made >= 0) return forms_[static_cast<std::size_t>(made)];
        return make(modifies, divides, present);
    }

private:
    const Form& make(const std::vector<RuleTest>& modifies, const std::vector<RuleTest>& divides, uint32_t present);

    std::array<int16_t, 512> formOf_ = unmade();
    std::vector<Form> forms_;  // the first used_ are made; the rest keep their memory
    std::size_t used_ = 0;

    static constexpr std::array<int16_t, 512> unmade()
    {
        std::array<int16_t, 512> none{};
        none.fill(-1);
        return none;
    }
};

/// A Modify rule: state value v becomes v * factor + addend, raised to `low`
/// if below it and lowered to `high` if above it, each step in float.
struct ModifyAction {
    uint32_t rule;  // position in the genome
    uint32_t stateIndex;
    float factor;
    float addend;
    float low;
    float high;
};

struct DivideAction {
    uint32_t rule;            // position in the genome
    uint32_t modifiesBefore;  // how many Modify actions come before it in the genome
    uint32_t direction;
};

struct CompiledGenome {
    std::vector<ModifyAction> modifies;
    std::vector<RuleTest> modifyConditions;  // entry i: the tests of modifies[i]
    std::vector<DivideAction> divides;
    std::vector<RuleTest> divideConditions;  // entry i: the tests of divides[i]
    /// The conditions by the slots present, for the turns one cell at a time;
    /// compileGenome() empties it.
    PresenceForms byPresence;
};

/// Reduces `genome` to the form that the tick evaluates. Only the rules that
/// can act are kept: a rule whose action, direction, state index or op is
/// outside the generator's codes, or that names a slot outside 0..53, never
/// changes anything. A condition puts its two slots in the required-slot
/// mask and becomes one comparison: AtMost (B <= A) keeps its order and
/// AtLeast (B >= A) swaps it, which is the same test for every pair of
/// floats, NaN included. Other kinds add no comparison.
void compileGenome(const Genome& genome, CompiledGenome& compiled);

}  // namespace fennowort::detail
