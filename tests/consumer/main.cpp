// Runs a few ticks of the core from another project's program.
#include "fennowort/tick.h"
#include "fennowort/world.h"

int main()
{
    fennowort::World world;
    fennowort::startUp(world, 1);
    for (int i = 0; i < 10; ++i) fennowort::tick(world);
    return world.colony().empty() ? 1 : 0;
}
