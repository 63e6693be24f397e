#include "sim/colony.h"

namespace fennowort {

Cell randomCell(Random& random)
{
    Cell cell;
    for (float& value : cell.state) value = uniform(random, 0.0f, 1.0f);
    cell.hasDivided = false;
    cell.generationsLeft = INITIAL_GENERATIONS;
    return cell;
}

}  // namespace fennowort
