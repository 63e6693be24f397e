/*
 * Runs one seed from start-up and condenses the world it ends in into a SeedRecord. runSeed drives
 * the loop: it notes the counters before each tick, lets tick change the world, and with checking
 * on has brokenAfterTick compare the two states. The first broken rule ends the loop, yet the
 * record is still filled from the world as it then stands. The hash and the bounding box are taken
 * once, after the last tick.
 */
#include "runner/seed_run.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

#include "picture/picture.h"
#include "sim/check.h"
#include "sim/tick.h"

namespace fennowort {

namespace {

class Bytes {
public:
    void u8(uint8_t value) { bytes_.push_back(value); }
    void u32(uint32_t value)
    {
        // Lowest byte first whatever the machine's byte order, so equal states hash alike
        // everywhere: 0x01020304 is stored as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
    }
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    void f32(float value) { u32(std::bit_cast<uint32_t>(value)); }
    uint64_t hash() const { return XXH64(bytes_.data(), bytes_.size(), 0); }

private:
    std::vector<uint8_t> bytes_;
};

// Fewest generations from the seed square to a square (a, b) away from it.
int64_t generationsTo(int64_t a, int64_t b)
{
    // (2, 3) counts as 5 generations, (2, -3) as 3.
    if (a > 0 && b > 0) return a + b;
    return std::max(std::abs(a), std::abs(b));
}

}  // namespace

uint64_t stateHash(const World& w)
{
    Bytes out;
    // The number of rules, conditions and cells goes in ahead of them, so that differently split
    // lists do not run together into the same bytes. tickCount and birthCount stay out of the
    // hash, and the order of the cells counts.
    out.u32(static_cast<uint32_t>(w.genome.size()));
    for (const Rule& rule : w.genome) {
        out.u32(static_cast<uint32_t>(rule.conditions.size()));
        for (const Condition& condition : rule.conditions) {
            out.i32(condition.slotA);
            out.i32(condition.slotB);
            out.i32(codeOf(condition.kind));
        }
        out.i32(codeOf(rule.action));
        out.i32(rule.direction);
        for (const float delta : rule.childDelta) out.f32(delta);
        out.i32(rule.stateIndex);
        out.i32(codeOf(rule.op));
        out.f32(rule.amount);
    }
    out.u32(static_cast<uint32_t>(w.colony().size()));
    for (const Cell& cell : w.colony()) {
        out.i32(cell.x);
        out.i32(cell.y);
        out.i32(cell.generationsLeft);
        out.u8(cell.hasDivided ? 1 : 0);
        for (const float value : cell.state) out.f32(value);
    }
    return out.hash();
}

void boundingBox(const World& w, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    if (w.colony().empty()) return;
    // 64 bits, because the distance between two 32-bit coordinates can exceed an int32_t. Both
    // ends count: x from -3 to 4 is 8 wide.
    int64_t minX = w.colony()[0].x, maxX = minX, minY = w.colony()[0].y, maxY = minY;
    for (const Cell& cell : w.colony()) {
        minX = std::min<int64_t>(minX, cell.x);
        maxX = std::max<int64_t>(maxX, cell.x);
        minY = std::min<int64_t>(minY, cell.y);
        maxY = std::max<int64_t>(maxY, cell.y);
    }
    width = static_cast<uint32_t>(maxX - minX + 1);
    height = static_cast<uint32_t>(maxY - minY + 1);
}

std::string brokenAfterTick(const World& w, const TickReport& report, int32_t tickBefore, int32_t birthsBefore)
{
    // A restart sets the run back, so the usual counting rules do not apply; it is allowed only
    // when two ticks had passed without a birth.
    if (report.restarted) {
        if (!(tickBefore == 2 && birthsBefore == 0)) return "restarted, but it was not the third tick of a run on trial";
        if (w.colony().size() != 1 || w.birthCount != 0) return "a restart left more than the seed cell";
    } else {
        if (w.tickCount != wrappingAdd(tickBefore, 1)) return "tickCount did not go up by one";
        if (w.birthCount != wrappingAdd(birthsBefore, report.placed)) return "birthCount did not count the placed children";
        if (w.tickCount > 2 && w.birthCount == 0) return "a run on trial outlived its third tick";
    }
    std::string broken = brokenInvariant(w);
    if (!broken.empty()) return broken;
    for (const Cell& cell : w.colony()) {
        const int64_t reach = generationsTo(static_cast<int64_t>(cell.x) - SEED_X, static_cast<int64_t>(cell.y) - SEED_Y);
        // A cell five generations from the seed may have at most INITIAL_GENERATIONS - 5 left.
        if (cell.generationsLeft + reach > INITIAL_GENERATIONS)
            return "cell at (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ") has generationsLeft " +
                   std::to_string(cell.generationsLeft) + " but is " + std::to_string(reach) +
                   " generations from the seed";
    }
    if (w.colony().size() > MAX_COLONY) return "the colony holds more than " + std::to_string(MAX_COLONY) + " cells";
    return {};
}

bool runSeed(uint32_t seed, uint64_t ticks, bool check, SeedRecord& record, std::string& fault)
{
    // A fresh World draws the start-up genome, as fennowort-sim's does.
    World w;
    startUp(w, seed);
    record = SeedRecord{};
    record.seed = seed;
    bool good = true;
    for (uint64_t done = 1; done <= ticks; ++done) {
        const int32_t tickBefore = w.tickCount;
        const int32_t birthsBefore = w.birthCount;
        const TickReport report = tick(w);
        if (report.restarted) ++record.restarts;
        record.ticks = done;
        if (!check) continue;
        const std::string broken = brokenAfterTick(w, report, tickBefore, birthsBefore);
        if (!broken.empty()) {
            // The two tick numbers differ once a restart has begun a new run: done counts on,
            // tickCount does not.
            fault = "tick " + std::to_string(done) + " (tick " + std::to_string(wrappingAdd(tickBefore, 1)) +
                    " of its run): " + broken;
            good = false;
            break;
        }
    }
    record.run = w.tickCount;
    record.births = w.birthCount;
    record.cells = w.colony().size();
    boundingBox(w, record.width, record.height);
    record.hash = stateHash(w);
    record.colours = countDrawnColours(w.colony());
    return good;
}

}  // namespace fennowort
