/*
 * Makes, copies, moves and resets a World, and lets its colony lag behind the state rows that a
 * lane-wise tick writes. A flag, cellsBehind_, says whether the cells or the rows hold the newest
 * values, and catchUpCells settles the difference when the cells are needed. The colony and the
 * machinery derived from it describe the same cells in the same order, so clearing or replacing
 * one goes with the same change to the other. A change of genome is likewise reported to the
 * machinery.
 */
#include "fennowort/world.h"

#include <thread>
#include <utility>

#include "detail/machinery.h"

namespace fennowort {

using detail::TickMachinery;
using detail::WorldAccess;

namespace {

// The start-up genome and the generator and conditionsPerRule as drawing it
// leaves them: the same for every World, so drawn once, on first use, and
// copied.
struct StartUpDraws {
    Random random;
    int32_t conditionsPerRule = 1;
    Genome genome;

    StartUpDraws() { buildGenomeInto(random, conditionsPerRule, genome); }
};

const StartUpDraws& startUpDraws()
{
    // A function-local static is initialised once even when several threads make their first World
    // together; after that it is const and only read.
    static const StartUpDraws draws;
    return draws;
}

}  // namespace

World::World()
    : random(startUpDraws().random),
      conditionsPerRule(startUpDraws().conditionsPerRule),
      genome(startUpDraws().genome),
      machinery_(std::make_unique<TickMachinery>())
{
}

World::~World() = default;

// The copy reads the colony through colony(), which brings its cells in step
// with the rows first, so the copy's are in step too.
World::World(const World& other)
    : random(other.random),
      colony_(other.colony()),
      pendingBirths_(other.pendingBirths_),
      tickCount(other.tickCount),
      birthCount(other.birthCount),
      conditionsPerRule(other.conditionsPerRule),
      genome(other.genome),
      machinery_(other.machinery_ ? std::make_unique<TickMachinery>(*other.machinery_)
                                  : std::make_unique<TickMachinery>())
{
}

// The copy is finished before anything here changes, so if an allocation throws, this World keeps
// its old state.
World& World::operator=(const World& other)
{
    if (this != &other) {
        World copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The flag travels with the machinery, whose rows hold the values it speaks of. The source is left
// in step, so a later catch-up there does not reach for the machinery it has given away.
World::World(World&& other) noexcept
    : random(std::move(other.random)),
      colony_(std::move(other.colony_)),
      pendingBirths_(std::move(other.pendingBirths_)),
      tickCount(other.tickCount),
      birthCount(other.birthCount),
      conditionsPerRule(other.conditionsPerRule),
      genome(std::move(other.genome)),
      cellsBehind_(other.cellsBehind_.exchange(CELLS_IN_STEP, std::memory_order_acq_rel)),
      machinery_(std::move(other.machinery_))
{
}

World& World::operator=(World&& other) noexcept
{
    if (this != &other) {
        random = std::move(other.random);
        colony_ = std::move(other.colony_);
        pendingBirths_ = std::move(other.pendingBirths_);
        tickCount = other.tickCount;
        birthCount = other.birthCount;
        conditionsPerRule = other.conditionsPerRule;
        genome = std::move(other.genome);
        cellsBehind_.store(other.cellsBehind_.exchange(CELLS_IN_STEP, std::memory_order_acq_rel),
                           std::memory_order_release);
        machinery_ = std::move(other.machinery_);
    }
    return *this;
}

void World::catchUpCells() const
{
    uint8_t expected = CELLS_BEHIND;
    // Of several readers arriving together, one wins the exchange and writes. The others fail it,
    // as does a caller whose cells are already in step, and that caller leaves the loop below at
    // once. The release store pairs with the loop's acquire load, so a waiting thread sees the
    // finished cells.
    if (cellsBehind_.compare_exchange_strong(expected, CELLS_WRITING, std::memory_order_acquire)) {
        machinery_->rows.writeCells(colony_);
        cellsBehind_.store(CELLS_IN_STEP, std::memory_order_release);
        return;
    }
    // Another thread is writing them (or has just written them).
    while (cellsBehind_.load(std::memory_order_acquire) != CELLS_IN_STEP) std::this_thread::yield();
}

namespace detail {

TickMachinery& WorldAccess::machinery(World& w)
{
    if (!w.machinery_) {
        // Only a moved-from world lacks one, and its colony is empty.
        w.machinery_ = std::make_unique<TickMachinery>();
        for (const Cell& cell : w.colony_) w.machinery_->add(cell);
    }
    return *w.machinery_;
}

void WorldAccess::clearColony(World& w)
{
    w.colony_.clear();
    // Values still waiting in the rows are dropped: a catch-up after this would write them into a
    // colony that no longer has those cells.
    w.cellsBehind_.store(World::CELLS_IN_STEP, std::memory_order_release);
    machinery(w).clear();
}

}  // namespace detail

void addCell(World& w, const Cell& cell)
{
    WorldAccess::colony(w).push_back(cell);
    WorldAccess::machinery(w).add(cell);
}

void replaceColony(World& w, std::vector<Cell> cells)
{
    WorldAccess::clearColony(w);
    TickMachinery& machinery = WorldAccess::machinery(w);
    // Added in the vector's order, since a turn looks up a cell's links by its position in the
    // colony, and before the move below empties `cells`.
    for (const Cell& cell : cells) machinery.add(cell);
    WorldAccess::colony(w) = std::move(cells);
}

void setGenome(World& w, Genome genome)
{
    WorldAccess::genome(w) = std::move(genome);
    WorldAccess::machinery(w).genomeChanged();
}

void makeFresh(World& w)
{
    const StartUpDraws& draws = startUpDraws();
    WorldAccess::clearColony(w);
    WorldAccess::pendingBirths(w).clear();
    w.tickCount = 0;
    w.birthCount = 0;
    w.random = draws.random;
    w.conditionsPerRule = draws.conditionsPerRule;
    WorldAccess::genome(w) = draws.genome;  // into the rules' own memory
    WorldAccess::machinery(w).genomeChanged();
}

void placeSeedCell(World& w)
{
    Cell seed = randomCell(w.random);
    // The square is set after the draws, so the generator advances as it does for any random cell.
    seed.x = SEED_X;
    seed.y = SEED_Y;
    addCell(w, seed);
}

void startUp(World& w, uint32_t seed)
{
    // The start-up genome is drawn already, so the seed decides the seed cell and later draws, not
    // that genome.
    w.random.seed(seed);
    placeSeedCell(w);
}

}  // namespace fennowort
