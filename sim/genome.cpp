#include "sim/genome.h"

namespace fennowort {

Rule randomRule(Random& random, int32_t conditionsPerRule)
{
    Rule rule;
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
    return rule;
}

Genome buildGenome(Random& random, int32_t& conditionsPerRule)
{
    struct Batch {
        int32_t conditions;
        int rules;
    };
    static constexpr Batch batches[] = {{3, 10}, {2, 30}, {1, 50}};

    Genome genome;
    genome.reserve(GENOME_SIZE);
    for (const Batch& batch : batches) {
        conditionsPerRule = batch.conditions;
        for (int i = 0; i < batch.rules; ++i) genome.push_back(randomRule(random, conditionsPerRule));
    }
    return genome;
}

}  // namespace fennowort
