/*
 * Makes cells with random state and a full count of generations, and finds the smallest box around
 * a list of cells.
 */
#include "fennowort/colony.h"

#include <algorithm>

#include "detail/float_mode.h"

namespace fennowort {

Cell randomCell(Random& random)
{
    const detail::IeeeDefaultMode mode;
    Cell cell;
    for (float& value : cell.state) value = uniform(random, 0.0f, 1.0f);
    cell.hasDivided = false;
    cell.generationsLeft = INITIAL_GENERATIONS;
    return cell;
}

BoundingBox boundingBox(const std::vector<Cell>& cells)
{
    if (cells.empty()) return {};
    // Starting from the first cell, not from zeros, keeps the origin out of a box that lies away
    // from it.
    BoundingBox box{cells[0].x, cells[0].y, cells[0].x, cells[0].y};
    for (const Cell& cell : cells) {
        box.minX = std::min(box.minX, cell.x);
        box.maxX = std::max(box.maxX, cell.x);
        box.minY = std::min(box.minY, cell.y);
        box.maxY = std::max(box.maxY, cell.y);
    }
    return box;
}

}  // namespace fennowort
