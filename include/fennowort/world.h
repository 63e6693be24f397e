// World: the whole state of one simulation.
//
// A fresh World has an empty colony, both counters at 0, the start-up genome
// and the generator as drawing that genome from its unseeded state (1) left
// it, so every World starts with the same genome. The draws are made once a
// process and copied into every World made. Any number
// of worlds can exist side by side; the window program keeps one for the life
// of the process, the runner and the tests make their own.
//
// The colony and the genome change only through the functions of the core
// (addCell, replaceColony, setGenome, tick, restart), because the tick keeps
// derived state about them (which cell stands on which square, the genome in
// the forms it evaluates, and more) that those functions keep in step. Both
// are read directly. Everything else is plain data: the generator and the
// counters may be read and set directly.
#pragma once

#include <atomic>
#include <cstddef>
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

/// The genome of a World, read as the Genome it holds: a conversion to
/// const Genome& and the read-only operations of one. Only setGenome and a
/// restart with a new genome change it, and they tell the tick.
class WorldGenome {
public:
    operator const Genome&() const { return rules_; }
    const Genome& rules() const { return rules_; }

    std::size_t size() const { return rules_.size(); }
    bool empty() const { return rules_.empty(); }
    const Rule& operator[](std::size_t i) const { return rules_[i]; }
    const Rule& front() const { return rules_.front(); }
    const Rule& back() const { return rules_.back(); }
    Genome::const_iterator begin() const { return rules_.begin(); }
    Genome::const_iterator end() const { return rules_.end(); }

    friend bool operator==(const WorldGenome& a, const Genome& b) { return a.rules_ == b; }
    friend bool operator==(const WorldGenome& a, const WorldGenome& b) { return a.rules_ == b.rules_; }

private:
    friend class World;
    friend struct detail::WorldAccess;
    WorldGenome() = default;
    explicit WorldGenome(const Genome& rules) : rules_(rules) {}
    WorldGenome(const WorldGenome&) = default;
    WorldGenome(WorldGenome&&) noexcept = default;
    WorldGenome& operator=(const WorldGenome&) = default;
    WorldGenome& operator=(WorldGenome&&) noexcept = default;

    Genome rules_;
};

class World {
public:
    World();
    ~World();
    World(const World& other);
    World& operator=(const World& other);
    World(World&& other) noexcept;
    World& operator=(World&& other) noexcept;

    Random random;

private:
    // Mutable: colony() writes the cells' newest state values into it when the
    // tick left them only in its own rows (cellsBehind_).
    mutable std::vector<Cell> colony_;
    std::vector<Cell> pendingBirths_;

public:
    int32_t tickCount = 0;   // ticks of the current run
    int32_t birthCount = 0;  // children placed in the current run
    int32_t conditionsPerRule = 1;
    /// Set with setGenome.
    WorldGenome genome;

    /// Every live cell, in insertion order: the order in which the tick
    /// visits them and the renderer draws them. Safe to call from several
    /// threads at once, as any const function of a World is. The reference
    /// shows the colony as it is now: a tick made since may have left the
    /// cells' newest values elsewhere, so read it again after a tick.
    const std::vector<Cell>& colony() const
    {
        if (cellsBehind_.load(std::memory_order_acquire) != CELLS_IN_STEP) catchUpCells();
        return colony_;
    }

    /// How many cells the colony holds: colony().size(), without writing
    /// the cells' newest values where a tick left them elsewhere, for what
    /// reads the size after every tick.
    std::size_t cellCount() const { return colony_.size(); }

    /// The children budded in the current tick; empty between ticks.
    const std::vector<Cell>& pendingBirths() const { return pendingBirths_; }

private:
    friend struct detail::WorldAccess;

    // Writes the cells' state values and hasDivided from the tick's rows,
    // once, whichever thread comes first; the others wait for it.
    void catchUpCells() const;

    // Whether the eight-lane turns left the cells' newest state values and
    // hasDivided only in the tick's rows (detail::StateRows), to be written
    // into colony_ when it is next read; CELLS_WRITING while one thread
    // writes them.
    static constexpr uint8_t CELLS_IN_STEP = 0;
    static constexpr uint8_t CELLS_BEHIND = 1;
    static constexpr uint8_t CELLS_WRITING = 2;
    mutable std::atomic<uint8_t> cellsBehind_{CELLS_IN_STEP};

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

/// Makes `genome` the world's genome, in place of the one it has; the colony,
/// the counters and the generator stay as they are. The next tick applies its
/// rules.
void setGenome(World& w, Genome genome);

/// Makes `w` what a fresh World is (no cell, both counters at 0, the
/// start-up genome and its generator), keeping the memory it has, so that a
/// world used for run after run allocates only when a run outgrows all those
/// before it.
void makeFresh(World& w);

/// Appends a seed cell from randomCell (six draws) at (SEED_X, SEED_Y).
void placeSeedCell(World& w);

/// What the programs do first (its draws, like the constructor's, in IEEE
/// 754's default float mode whatever the caller's): seeds the generator (after the start-up genome
/// was drawn by the World's constructor) and places the seed cell.
void startUp(World& w, uint32_t seed);

}  // namespace fennowort
