// Rules, the genome, and the generators that draw them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "fennowort/colony.h"

namespace fennowort {

// The codes a rule holds. Each is a 32-bit signed integer with fixed values;
// a record may hold any other value of that type (a test's or a fuzzer's),
// which the rule's code then treats as described at applyRule.

/// What a rule does when its conditions pass.
enum class Action : int32_t { Divide = 0, Modify = 2 };
/// How a condition compares its two entries.
enum class ConditionKind : int32_t { AtMost = 0, AtLeast = 1 };
/// What a Modify rule does to its state value.
enum class Op : int32_t { Subtract = 0, Add = 1, Multiply = 2 };

/// The code as the plain integer it is stored as.
template <typename Code>
constexpr int32_t codeOf(Code code)
{
    return static_cast<int32_t>(code);
}

inline constexpr int GENOME_SIZE = 90;
/// The most conditions a rule holds; the generator gives a rule 1 to 3.
inline constexpr std::size_t MAX_CONDITIONS = 3;

/// One comparison between two entries of a Neighbourhood (fennowort/rules.h).
struct Condition {
    int32_t slotA = 0;  // 0..53
    int32_t slotB = 0;  // 0..53
    ConditionKind kind = ConditionKind::AtMost;

    bool operator==(const Condition&) const = default;
};

/// The conditions of one rule, up to MAX_CONDITIONS of them, held inside the
/// rule: a rule is one flat value, so a genome is one block of memory and
/// copying or drawing one allocates nothing per rule. A list, as far as its
/// readers go; adding past MAX_CONDITIONS throws std::length_error.
class Conditions {
public:
    constexpr Conditions() = default;
    Conditions(std::initializer_list<Condition> conditions)
    {
        for (const Condition& condition : conditions) push_back(condition);
    }

    void push_back(const Condition& condition)
    {
        if (count_ == MAX_CONDITIONS) throw std::length_error("a rule holds at most 3 conditions");
        items_[count_++] = condition;
    }
    void pop_back() { --count_; }
    void clear() { count_ = 0; }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Condition& operator[](std::size_t i) { return items_[i]; }
    const Condition& operator[](std::size_t i) const { return items_[i]; }
    Condition* begin() { return items_.data(); }
    Condition* end() { return items_.data() + count_; }
    const Condition* begin() const { return items_.data(); }
    const Condition* end() const { return items_.data() + count_; }

    /// Equal when they hold the same conditions in the same order; what lies
    /// past the last one does not count.
    bool operator==(const Conditions& other) const
    {
        return count_ == other.count_ && std::equal(begin(), end(), other.begin());
    }

private:
    std::array<Condition, MAX_CONDITIONS> items_{};
    uint32_t count_ = 0;
};

/// Every rule carries every field, whatever its action; the generator draws
/// them all.
struct Rule {
    Conditions conditions;  // all must pass
    Action action = Action::Modify;
    int32_t direction = 0;                        // Divide: row of the direction table
    std::array<float, STATE_SIZE> childDelta{};   // Divide: added to the inherited state
    int32_t stateIndex = 0;                       // Modify: which state value
    Op op = Op::Subtract;                         // Modify: the operation
    float amount = 0.0f;                          // Modify: the operand

    bool operator==(const Rule&) const = default;
};

using Genome = std::vector<Rule>;

/// Draws one rule with conditionsPerRule conditions into `rule`, every field
/// of which it sets. Draw order: per condition slotA, slotB, kind; then action
/// (uniform(0,1) < 0.5 is Divide), direction, six childDelta values,
/// stateIndex, op, and amount (one draw for Multiply, otherwise the float
/// product of two uniform(0, 0.1) draws).
template <DrawSource Source>
void drawRule(Source& random, int32_t conditionsPerRule, Rule& rule)
{
    rule.conditions.clear();
    for (int32_t i = 0; i < conditionsPerRule; ++i) {
        Condition condition;
        condition.slotA = drawBelow(random, 54);
        condition.slotB = drawBelow(random, 54);
        condition.kind = static_cast<ConditionKind>(drawBelow(random, 2));
        rule.conditions.push_back(condition);
    }
    rule.action = uniform(random, 0.0f, 1.0f) < 0.5f ? Action::Divide : Action::Modify;
    rule.direction = drawBelow(random, 8);
    for (float& delta : rule.childDelta) delta = uniform(random, -0.05f, 0.05f);
    rule.stateIndex = drawBelow(random, STATE_SIZE);
    rule.op = static_cast<Op>(drawBelow(random, 3));
    if (rule.op == Op::Multiply) {
        rule.amount = uniform(random, 0.95f, 1.05f);
    } else {
        const float first = uniform(random, 0.0f, 0.1f);
        const float second = uniform(random, 0.0f, 0.1f);
        rule.amount = first * second;
    }
}

/// A new rule drawn by drawRule.
template <DrawSource Source>
Rule randomRule(Source& random, int32_t conditionsPerRule)
{
    Rule rule;
    drawRule(random, conditionsPerRule, rule);
    return rule;
}

/// Draws the 90 rules of a genome: 10 with three conditions, 30 with two, 50
/// with one, in that order. Sets conditionsPerRule to 3, 2 and 1 in turn and
/// leaves it at 1. Draws in IEEE 754's default float mode whatever the
/// caller's (round to nearest, subnormals kept), and gives the caller's back.
Genome buildGenome(Random& random, int32_t& conditionsPerRule);

/// buildGenome into `genome`, whose rules it replaces: the same draws, and no
/// allocation where `genome` has room for them.
void buildGenomeInto(Random& random, int32_t& conditionsPerRule, Genome& genome);

}  // namespace fennowort
