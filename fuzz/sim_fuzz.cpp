// Fuzz target: the simulation under any genome the generator can produce.
//
// The bytes become a genome (any number of rules, none included, each drawn
// by randomRule from the bytes with 1 to 3 conditions, some with a field set
// to any value) and a small
// colony on distinct squares around the seed that keeps the invariants (each
// cell's generationsLeft leaves its lineage within reach of the seed square).
// Then some ticks, each followed by the invariant check and compared with the
// plain tick of testkit/reference.h, which must give the same world. The
// input also chooses the way the tick takes its pass (sim/detail/paths.h), so
// that every path meets small colonies.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <utility>

#include "detail/paths.h"
#include "fennowort/tick.h"
#include "fuzz/fuzz_support.h"
#include "testkit/reference.h"

using namespace fennowort;

namespace {

using enum Action;
using enum ConditionKind;
using enum Op;

constexpr int MAX_RULES = 120;
constexpr int MAX_CELLS = 16;
constexpr int MAX_TICKS = 24;
// Starting cells lie this close to the seed, so that runs meet each other.
constexpr int32_t START_REACH = 6;

// A rule as randomRule draws it, from the bytes; now and then one field is
// then set to any 32-bit value, most of them codes that the generator never
// draws.
Rule ruleFrom(FuzzedDataProvider& data)
{
    fuzz::FuzzedDraws draws{data};
    Rule rule = randomRule(draws, data.ConsumeIntegralInRange<int32_t>(1, 3));
    if (data.ConsumeIntegralInRange<int>(0, 7) != 0) return rule;
    const int32_t code = data.ConsumeIntegral<int32_t>();
    Condition& condition = rule.conditions[data.ConsumeIntegralInRange<size_t>(0, rule.conditions.size() - 1)];
    switch (data.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: rule.action = Action{code}; break;
    case 1: rule.op = Op{code}; break;
    case 2: rule.direction = code; break;
    case 3: rule.stateIndex = code; break;
    case 4: condition.kind = ConditionKind{code}; break;
    case 5: condition.slotA = code; break;
    default: condition.slotB = code; break;
    }
    return rule;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    World w = testkit::emptyWorld();
    w.random.seed(data.ConsumeIntegral<uint32_t>());
    const int ticks = data.ConsumeIntegralInRange<int>(1, MAX_TICKS);
    const int cells = data.ConsumeIntegralInRange<int>(1, MAX_CELLS);
    const int rules = data.ConsumeIntegralInRange<int>(0, MAX_RULES);
    constexpr detail::TickPath paths[] = {detail::TickPath::Automatic,        detail::TickPath::ColonyOrder,
                                          detail::TickPath::LevelsOneByOne,   detail::TickPath::LevelsEightLanes,
                                          detail::TickPath::LevelsEmitted,    detail::TickPath::LevelsSixteenLanes};
    constexpr int PATHS = static_cast<int>(std::size(paths));
    // PATHS: a path chosen afresh for every tick, from the bytes left after the colony.
    const int choice = data.ConsumeIntegralInRange<int>(0, PATHS);

    Genome genome;
    for (int i = 0; i < rules; ++i) genome.push_back(ruleFrom(data));
    setGenome(w, std::move(genome));

    std::set<std::pair<int32_t, int32_t>> taken;
    for (int i = 0; i < cells && data.remaining_bytes() > 0; ++i) {
        const int32_t dx = data.ConsumeIntegralInRange<int>(-START_REACH, START_REACH);
        const int32_t dy = data.ConsumeIntegralInRange<int>(-START_REACH, START_REACH);
        if (!taken.insert({dx, dy}).second) continue;
        Cell cell;
        for (float& value : cell.state) value = fuzz::uniformFrom(data, 0.0f, 1.0f);
        cell.x = SEED_X + dx;
        cell.y = SEED_Y + dy;
        cell.generationsLeft = data.ConsumeIntegralInRange<int>(0, INITIAL_GENERATIONS - std::max(std::abs(dx), std::abs(dy)));
        cell.hasDivided = data.ConsumeBool();
        addCell(w, cell);
    }
    if (w.colony().empty()) placeSeedCell(w);
    w.birthCount = static_cast<int32_t>(w.colony().size()) - 1;
    fuzz::requireInvariants(w, "building the colony");

    World plain = w;
    for (int i = 1; i <= ticks; ++i) {
        const int pathNumber = choice == PATHS ? data.ConsumeIntegralInRange<int>(0, PATHS - 1) : choice;
        detail::tickWith(w, paths[pathNumber]);
        testkit::referenceTick(plain);
        const std::string when = "tick " + std::to_string(i);
        fuzz::requireInvariants(w, when.c_str());
        if (w.colony() != plain.colony() || w.tickCount != plain.tickCount || w.birthCount != plain.birthCount ||
            w.genome != plain.genome)
            fuzz::fail(when + ": the tick and the plain tick disagree");
    }
    return 0;
}
