#include "sim/world.h"

namespace fennowort {

World world;

void addCell(World& w, const Cell& cell)
{
    w.index.sync(w.colony);
    w.colony.push_back(cell);
    w.index.add(cell);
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
