#include "fennowort/rules.h"

namespace fennowort {

namespace {

constexpr float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

bool conditionsPass(const Rule& rule, const Neighbourhood& neighbourhood)
{
    for (const Condition& condition : rule.conditions) {
        if (!validSlot(condition.slotA) || !validSlot(condition.slotB)) return false;
        if (neighbourhood.present[condition.slotA] == 0 || neighbourhood.present[condition.slotB] == 0)
            return false;
        const float a = neighbourhood.values[condition.slotA];
        const float b = neighbourhood.values[condition.slotB];
        if (condition.kind == ConditionKind::AtMost && !(b <= a)) return false;
        if (condition.kind == ConditionKind::AtLeast && !(b >= a)) return false;
    }
    return true;
}

float modifiedValue(Op op, float amount, float v)
{
    switch (op) {
    case Op::Subtract: {
        const float result = v - amount;
        return result < 0.0f ? 0.0f : result;
    }
    case Op::Add: {
        const float result = v + amount;
        return result > 1.0f ? 1.0f : result;
    }
    case Op::Multiply: {
        const float result = v * amount;
        return result > 1.0f ? 1.0f : result;
    }
    default:
        return v;
    }
}

Cell buddedChild(const Cell& parent, const Rule& rule, Offset offset)
{
    Cell child;
    for (int k = 0; k < STATE_SIZE; ++k) {
        const float inherited = parent.state[k] + rule.childDelta[k];
        child.state[k] = clampUnit(inherited);
    }
    child.x = wrappingAdd(parent.x, offset.dx);
    child.y = wrappingAdd(parent.y, offset.dy);
    child.generationsLeft = parent.generationsLeft - 1;
    child.hasDivided = false;
    return child;
}

void applyRule(const Rule& rule, const Neighbourhood& neighbourhood, Cell& cell,
               std::vector<Cell>& pendingBirths)
{
    if (rule.action == Action::Divide && cell.generationsLeft <= 0) return;
    if (!conditionsPass(rule, neighbourhood)) return;

    if (rule.action == Action::Divide) {
        if (rule.direction < 0 || rule.direction >= static_cast<int32_t>(DIRECTIONS.size())) return;
        if (cell.hasDivided) return;
        pendingBirths.push_back(buddedChild(cell, rule, DIRECTIONS[rule.direction]));
        cell.hasDivided = true;
    } else if (rule.action == Action::Modify) {
        if (rule.stateIndex < 0 || rule.stateIndex >= STATE_SIZE) return;
        float& value = cell.state[rule.stateIndex];
        value = modifiedValue(rule.op, rule.amount, value);
    }
}

}  // namespace fennowort
