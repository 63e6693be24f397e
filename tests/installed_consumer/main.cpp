// Runs seed 17 for 3,000 ticks, past the subnormal state value of tick 2331,
// and prints what fennowort-sim prints for it, then the state hash.
#include <cinttypes>
#include <cstdio>

#include "fennowort/fennowort.h"

int main()
{
    fennowort::World world;
    fennowort::startUp(world, 17);
    for (int i = 0; i < 3000; ++i) fennowort::tick(world);
    std::printf("ticks 3000 run %d births %d cells %zu\nstate %016" PRIx64 "\n", world.tickCount, world.birthCount,
                world.colony().size(), fennowort::stateHash(world));
    return 0;
}
