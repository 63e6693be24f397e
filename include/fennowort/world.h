// World: the whole state of one simulation.
//
// A fresh World has an unseeded generator (state 1), an empty colony, both
// counters at 0 and the start-up genome, which its constructor draws from that
// unseeded generator, so every World starts with the same genome. Any number
// of worlds can exist side by side; the window program keeps one for the life
// of the process, the runner and the tests make their own.
//
// The colony changes only through the functions of the core (addCell,
// replaceColony, tick, restart), because the tick keeps derived state about
// it (which cell stands on which square, and more) that must stay in step.
// Everything else is plain data: the generator, the genome and the counters
// may be read and set directly, and the tick reads the genome afresh every
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fennowort/colony.h"
#include "fennowort/genome.h"

namespace fennowort {

namespace detail {
class TickMachinery;
struct WorldAccess;
}  // namespace detail

class World {
public:
    World();
    ~World();
    World(const World& other);
    World& operator=(const World& other);
    World(World&& other) noexcept;
    World& operator=(World&& other) noexcept;

    // Declaration order is construction order: the generator and the lists
    // exist before the start-up genome is drawn.
    Random random;

private:
    std::vector<Cell> colony_;
    std::vector<Cell> pendingBirths_;

public:
    int32_t tickCount = 0;   // ticks of the current run
    int32_t birthCount = 0;  // children placed in the current run
    int32_t conditionsPerRule = 1;
    Genome genome;

    /// Every live cell, in insertion order: the order in which the tick
    /// visits them and the renderer draws them.
    const std::vector<Cell>& colony() const { return colony_; }

    /// The children budded in the current tick; empty between ticks.
    const std::vector<Cell>& pendingBirths() const { return pendingBirths_; }

private:
    friend struct detail::WorldAccess;
    // What the tick keeps about the colony; copied with the world.
    std::unique_ptr<detail::TickMachinery> machinery_;
};

/// Appends `cell` to the colony. Its square should be free: the tick's
/// results are defined only for a colony without two cells on one square.
void addCell(World& w, const Cell& cell);

/// Replaces the whole colony with `cells`, in order; the counters, the
/// genome and the generator stay as they are. For tools and tests that build
/// a colony of their own.
void replaceColony(World& w, std::vector<Cell> cells);

/// Appends a seed cell from randomCell (six draws) at (SEED_X, SEED_Y).
void placeSeedCell(World& w);

/// What the programs do first (its draws, like the constructor's, in IEEE
/// 754's default float mode whatever the caller's): seeds the generator (after the start-up genome
/// was drawn by the World's constructor) and places the seed cell.
void startUp(World& w, uint32_t seed);

}  // namespace fennowort
