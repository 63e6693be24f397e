// The plain tick: every cell scans the whole colony for its neighbours and
// every child scans it for its square. n x n work per tick; kept as the
// yardstick that the fast tick must match exactly.
#pragma once

#include <vector>

#include "fennowort/rules.h"
#include "fennowort/tick.h"
#include "fennowort/world.h"

namespace fennowort::testkit {

/// The neighbourhood of `cell`, gathered by scanning `colony` in order.
Neighbourhood referenceGather(const std::vector<Cell>& colony, const Cell& cell);

/// One tick the plain way, ending with checkStall like the fast tick, and
/// reporting what it did the same way.
TickReport referenceTick(World& w);

}  // namespace fennowort::testkit
