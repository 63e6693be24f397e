// World: the whole simulation state in one object.
//
// The program keeps exactly one, `world`; tests and benchmarks make their own.
// A fresh World has an unseeded generator (state 1), an empty colony, both
// counters at 0 and the start-up genome, which its constructor draws from that
// unseeded generator, so every World starts with the same genome.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/colony.h"
#include "sim/compiled.h"
#include "sim/genome.h"
#include "sim/index.h"

namespace fennowort {

struct World {
    // Declaration order is construction order: the generator and the lists
    // exist before the start-up genome is drawn.
    Random random;
    std::vector<Cell> colony;         // insertion order: visit and draw order
    std::vector<Cell> pendingBirths;  // children budded this tick; empty between ticks
    int32_t tickCount = 0;            // ticks of the current run
    int32_t birthCount = 0;           // children placed in the current run
    int32_t conditionsPerRule = 1;
    Genome genome = buildGenome(random, conditionsPerRule);

    /// Where restarts print "Restarting simulation\n"; nullptr prints nothing.
    std::FILE* console = stdout;

    // Derived state, kept in step by the tick and by restart.
    SquareIndex index;
    CompiledGenome compiled;
};

/// The program's one simulation state.
extern World world;

/// Appends `cell` to the colony (and to the index).
void addCell(World& w, const Cell& cell);

/// Appends a seed cell from randomCell (six draws) at (SEED_X, SEED_Y).
void placeSeedCell(World& w);

/// What the programs do first: seeds the generator (after the start-up genome
/// was drawn by the World's constructor) and places the seed cell.
void startUp(World& w, uint32_t seed);

}  // namespace fennowort
