// Measures of a colony beyond its size: how symmetric its shape is, how much
// its shape resists compression, and when its run grew. Each is an integer,
// defined without floating point, so every build and machine gives the same
// values.
#pragma once

#include <cstdint>
#include <vector>

#include "fennowort/colony.h"
#include "fennowort/world.h"

namespace fennowort {

/// The shape's best symmetry, 0 to 1000. The symmetries are those that map
/// the colony's bounding box onto itself: the left-right mirror, the
/// top-bottom mirror and the half turn, and when the box is square also the
/// two quarter turns and the two diagonal mirrors. For each, count the cells
/// whose image square also holds a cell; the value is the largest
/// floor(1000 * count / cells). A lone cell gives 1000, an empty colony 0.
/// Costs one byte per square of the bounding box and seven look-ups a cell.
uint32_t symmetry(const std::vector<Cell>& colony);

/// The number of phrases of the LZ78 parse of the shape: the bounding box
/// read row by row from its smallest y, each row from its smallest x, 1 for a
/// square that holds a cell and 0 for one that does not. The bits are cut
/// into phrases from the start, each the shortest run of the bits left that
/// is no earlier phrase; the last may repeat an earlier one. A lone cell gives
/// 1, an empty colony 0. Costs a few bytes per square of the bounding box.
uint32_t lzPhrases(const std::vector<Cell>& colony);

/// symmetry() and lzPhrases() of one colony, with the bitmap of its shape
/// made once for both.
struct ShapeMeasures {
    uint32_t symmetry = 0;
    uint32_t lz = 0;
};
ShapeMeasures shapeMeasures(const std::vector<Cell>& colony);

/// A run's size over its ticks, kept as the ticks at which it grew, so at
/// most one entry per cell whatever the number of ticks. Fed the world after
/// every tick (and once before the first); a tick that left the run's tick
/// count at 0 or below the last one seen began a new run.
class GrowthLog {
public:
    /// Records the size of `w`'s colony at its tick of the current run.
    void observe(const World& w);

    /// `half`: the first tick of the current run at which the colony held at
    /// least ceil(cells / 2) of the `cells` it holds at the last observed
    /// tick; tick 0 is the lone seed cell. 0 before anything was observed.
    int32_t half() const;

private:
    struct Point {
        int32_t tick;
        uint64_t cells;
    };
    std::vector<Point> points_;
};

}  // namespace fennowort
