// Small scenario builders shared by the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "fennowort/world.h"

namespace fennowort {

// Codes print as their numbers in test messages.
inline std::ostream& operator<<(std::ostream& out, Action code) { return out << codeOf(code); }
inline std::ostream& operator<<(std::ostream& out, ConditionKind code) { return out << codeOf(code); }
inline std::ostream& operator<<(std::ostream& out, Op code) { return out << codeOf(code); }

}  // namespace fennowort

namespace fennowort::testkit {

/// A world with the start-up genome, its generator seeded with `seed` and the
/// seed cell placed.
World startedWorld(uint32_t seed);

/// A world with the start-up genome and no cells.
World emptyWorld();

/// A cell at (x, y) with the given state and generationsLeft.
Cell cellAt(int32_t x, int32_t y, std::initializer_list<float> state = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
            int32_t generationsLeft = INITIAL_GENERATIONS);

/// Every square of the 201 x 201 block around the seed filled in row order,
/// states from randomCell on a generator seeded with `seed`, generationsLeft
/// 100 less the larger of the distances from the seed; the start-up genome.
World fullColony(uint32_t seed = 1);

/// `count` cells on distinct random squares of a `side` x `side` block whose
/// top-left square is (left, top), random states and generationsLeft 0..100.
std::vector<Cell> randomColony(Random& random, int count, int32_t left, int32_t top, int32_t side);

/// A genome of `rules` rules drawn with randomRule, with 1 to 3 conditions each.
Genome randomGenome(Random& random, int rules);

/// `rule` with one field set to a code that the generator never draws: an
/// action other than Divide and Modify, a condition kind other than AtMost
/// and AtLeast, an op other than the three, or a slot, direction or state
/// index out of range.
Rule withOddCode(Random& random, Rule rule);

/// A genome of `rules` rules like randomGenome's, about a third of them with
/// an odd code (withOddCode).
Genome oddGenome(Random& random, int rules);

/// A rule with the given conditions and action; other fields zero.
Rule ruleWith(std::initializer_list<Condition> conditions, Action action);

/// A Divide rule toward `direction`, with no childDelta.
Rule divideRule(int32_t direction, std::initializer_list<Condition> conditions = {});

/// A Modify rule that changes state value `stateIndex` by `op` and `amount`.
Rule modifyRule(int32_t stateIndex, Op op, float amount, std::initializer_list<Condition> conditions = {});

}  // namespace fennowort::testkit

namespace fennowort::testkit {

/// The first seed (counting up from 0) whose generator satisfies `wanted`,
/// which may draw from the generator it is given. For tests that need a
/// particular draw at a particular place.
template <typename Predicate>
uint32_t seedWhere(Predicate wanted)
{
    for (uint32_t seed = 0;; ++seed) {
        Random random(seed);
        if (wanted(random)) return seed;
    }
}

/// A generator whose next draw is `value`.
Random randomWithNextDraw(int32_t value);

/// A 64-bit hash of everything a run can show: XXH64 (seed 0) of 20
/// little-endian bytes, u64 stateHash (fennowort/state.h: the genome and the colony),
/// i32 tickCount, i32 birthCount, u32 the generator's state.
uint64_t worldHash(const World& w);

}  // namespace fennowort::testkit
