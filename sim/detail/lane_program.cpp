/*
 * Turns the compiled genome into flat tables that the eight-lane turns walk without looking at the
 * genome's own rule layout. Conditions are flattened first, since the runs, the premasked list and
 * the waves are all derived from the shapes this step assigns. Modify rules end up in two forms:
 * in genome order for batches that may bud, and as per-state-value waves for those that don't.
 * Divide rules likewise get a genome-order list and a cheapest-first one. Vectors are cleared or
 * resized rather than replaced, so a program can be rebuilt in place.
 */
#include "detail/lane_program.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "fennowort/rules.h"

namespace fennowort::detail {

void buildLaneProgram(const CompiledGenome& compiled, LaneProgram& program)
{
    auto flatten = [&](const std::vector<RuleTest>& tests, std::vector<LaneProgram::Test>& out) {
        out.clear();
        for (const RuleTest& rule : tests) {
            // `first` is taken before this rule's comparisons are pushed, so it indexes the shared
            // lists, not this rule alone.
            LaneProgram::Test test{0, 0, static_cast<uint32_t>(program.lowers.size()), 0, 0, {}, {}};
            uint32_t readSlots = 0;
            for (uint32_t k = 0; k < rule.count; ++k) {
                const uint8_t lower = rule.comparisons[k][0];
                const uint8_t upper = rule.comparisons[k][1];
                readSlots |= 1u << (lower / STATE_SIZE) | 1u << (upper / STATE_SIZE);
                program.lowers.push_back(static_cast<uint16_t>(lower * sizeof(LaneRow)));
                program.uppers.push_back(static_cast<uint16_t>(upper * sizeof(LaneRow)));
                if (test.count < 3) {
                    test.lower[test.count] = program.lowers.back();
                    test.upper[test.count] = program.uppers.back();
                }
                ++test.count;
            }
            test.unreadSlots = rule.requiredSlots & ~readSlots;
            // Two comparisons with no unread slot give shape 2; five comparisons, or one plus an
            // unread slot, give 4, which loops over the shared lists.
            test.shape = static_cast<uint16_t>(test.unreadSlots == 0 && test.count <= 3 ? test.count : 4);
            if (test.unreadSlots != 0) program.testsPresence = true;
            out.push_back(test);
        }
    };
    // Cleared once for both calls: Divide tests append after the Modify ones, and their `first`
    // counts on that.
    program.lowers.clear();
    program.uppers.clear();
    program.testsPresence = false;
    flatten(compiled.modifyConditions, program.modifies);
    flatten(compiled.divideConditions, program.divides);
    auto runsOf = [](const std::vector<LaneProgram::Test>& tests, std::vector<LaneProgram::Run>& runs) {
        runs.clear();
        for (uint32_t i = 0; i < tests.size(); ++i) {
            // Shapes 1, 1, 2, 1 give runs [0, 2), [2, 3) and [3, 4): order is kept, so a shape can
            // recur.
            if (runs.empty() || runs.back().shape != tests[i].shape) runs.push_back({tests[i].shape, i, i});
            runs.back().to = i + 1;
        }
    };
    runsOf(program.modifies, program.modifyRuns);
    runsOf(program.divides, program.divideRuns);
    // A genome has at most 90 rules, far below the aim bits.
    program.divideFound.resize(compiled.divides.size());
    for (std::size_t d = 0; d < compiled.divides.size(); ++d) {
        const uint32_t aimed = 1u << aimedSlot(static_cast<int32_t>(compiled.divides[d].direction));
        // Rule 5 aiming at slot 3 gives 0x00080005.
        program.divideFound[d] = static_cast<uint32_t>(d) | aimed << LaneProgram::FOUND_AIM_SHIFT;
    }
    // Must precede the premasked copies below, which take the whole test.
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
    // The extra entry serves children budded after the last Modify rule. Batches set lanes with
    // |=, so it has to start at zero.
    program.budBefore.assign(compiled.modifies.size() + 1, 0);

    // Fewest comparisons first; a test of presence (shape 4) last.
    program.dividesCheapFirst = program.divides;
    std::stable_sort(program.dividesCheapFirst.begin(), program.dividesCheapFirst.end(),
                     [](const LaneProgram::Test& a, const LaneProgram::Test& b) { return a.shape < b.shape; });
    // The one-comparison tests are taken four at a time: their run is padded
    // to a multiple of four with copies of its last test, which change no
    // answer to "does some rule pass".
    {
        auto& tests = program.dividesCheapFirst;
        const auto end = std::find_if(tests.begin(), tests.end(), [](const LaneProgram::Test& t) { return t.shape > 1; });
        const auto ones = std::count_if(tests.begin(), end, [](const LaneProgram::Test& t) { return t.shape == 1; });
        // Six such tests gain two copies. Without them the four-at-a-time search would read past
        // its run. A nonzero remainder also guarantees that `end - 1` is a one-comparison test.
        if (ones % 4 != 0) {
            const LaneProgram::Test last = *(end - 1);
            tests.insert(end, static_cast<std::size_t>(4 - ones % 4), last);
        }
    }
    runsOf(program.dividesCheapFirst, program.cheapDivideRuns);

    // The rules that are not one comparison, grouped by shape.
    program.premasked.clear();
    std::vector<uint16_t> entryOf(program.modifies.size());
    for (uint32_t shape = 0; shape <= 4; ++shape) {
        if (shape == 1) continue;
        for (uint32_t i = 0; i < program.modifies.size(); ++i) {
            if (program.modifies[i].shape != shape) continue;
            // Premasked entries sit right after the snapshot values, so a step addresses both
            // kinds with the same byte offsets.
            entryOf[i] = static_cast<uint16_t>((TEST_VALUES + program.premasked.size()) * sizeof(LaneRow));
            program.premasked.push_back(program.modifies[i]);
        }
    }
    runsOf(program.premasked, program.premaskRuns);

    // Each state value's rules in genome order, then taken in waves.
    std::vector<uint32_t> chains[STATE_SIZE];
    for (uint32_t i = 0; i < compiled.modifies.size(); ++i) chains[compiled.modifies[i].stateIndex].push_back(i);
    for (int r = 0; r < STATE_SIZE; ++r) program.byRules[static_cast<std::size_t>(r)] = static_cast<uint8_t>(r);
    std::stable_sort(program.byRules.begin(), program.byRules.end(),
                     [&](uint8_t a, uint8_t b) { return chains[a].size() > chains[b].size(); });
    program.wavesOf.fill(0);
    program.steps.clear();
    program.stepConstants.clear();
    for (std::size_t wave = 0;; ++wave) {
        uint32_t members = 0;
        for (const uint8_t k : program.byRules) {
            // Ranks are sorted by chain length, so the first exhausted chain ends the wave. Chains
            // of 3, 1 and 1 rules give one wave of three members and two of one.
            if (wave >= chains[k].size()) break;
            ++members;
            const uint32_t i = chains[k][wave];
            const LaneProgram::Test& test = program.modifies[i];
            if (test.shape == 1) program.steps.push_back({test.lower[0], test.upper[0]});
            else program.steps.push_back({entryOf[i], static_cast<uint16_t>(ZERO_ENTRY * sizeof(LaneRow))});
            // Pushed in step with `steps`, because the waves advance both pointers together, four
            // rows a step.
            for (int c = 0; c < 4; ++c) program.stepConstants.push_back(program.constants[4 * i + static_cast<std::size_t>(c)]);
        }
        if (members == 0) break;
        ++program.wavesOf[members];
    }
    // Sized last, once the number of premasked entries is known.
    program.snapshots.resize(TEST_VALUES + program.premasked.size());
}

}  // namespace fennowort::detail
