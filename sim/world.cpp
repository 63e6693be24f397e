#include "fennowort/world.h"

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

World::World(const World& other)
    : random(other.random),
      colony_(other.colony_),
      pendingBirths_(other.pendingBirths_),
      tickCount(other.tickCount),
      birthCount(other.birthCount),
      conditionsPerRule(other.conditionsPerRule),
      genome(other.genome),
      machinery_(other.machinery_ ? std::make_unique<TickMachinery>(*other.machinery_)
                                  : std::make_unique<TickMachinery>())
{
}

World& World::operator=(const World& other)
{
    if (this != &other) {
        World copy(other);
        *this = std::move(copy);
    }
    return *this;
}

World::World(World&& other) noexcept = default;
World& World::operator=(World&& other) noexcept = default;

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

}  // namespace detail

void addCell(World& w, const Cell& cell)
{
    WorldAccess::colony(w).push_back(cell);
    WorldAccess::machinery(w).add(cell);
}

void replaceColony(World& w, std::vector<Cell> cells)
{
    TickMachinery& machinery = WorldAccess::machinery(w);
    machinery.clear();
    for (const Cell& cell : cells) machinery.add(cell);
    WorldAccess::colony(w) = std::move(cells);
}

void setGenome(World& w, Genome genome)
{
    WorldAccess::genome(w) = std::move(genome);
    WorldAccess::machinery(w).genomeChanged();
}

void placeSeedCell(World& w)
{
    Cell seed = randomCell(w.random);
    seed.x = SEED_X;
    seed.y = SEED_Y;
    addCell(w, seed);
}

void startUp(World& w, uint32_t seed)
{
    w.random.seed(seed);
    placeSeedCell(w);
}

}  // namespace fennowort
