#include "detail/state_rows.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fennowort::detail {

void StateRows::clear()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rows_.assign(1, LaneRow{{nan, nan, nan, nan, nan, nan, 0.0f, 0.0f}});
    inStep_ = true;
}

void StateRows::write(LaneRow& row, const Cell& cell)
{
    std::memcpy(row.values, cell.state.data(), sizeof cell.state);
    row.values[STATE_SIZE] = std::bit_cast<float>(cell.generationsLeft);
    row.values[STATE_SIZE + 1] = std::bit_cast<float>(static_cast<int32_t>(cell.hasDivided));
}

void StateRows::writeCells(std::vector<Cell>& colony) const
{
    const LaneRow* row = rows_.data() + 1;
    for (Cell& cell : colony) {
        // A copy of known size, made in two moves where std::copy called memcpy.
        std::memcpy(cell.state.data(), row->values, sizeof cell.state);
        cell.hasDivided = std::bit_cast<int32_t>(row->values[STATE_SIZE + 1]) != 0;
        ++row;
    }
}

void StateRows::bringInStep(const std::vector<Cell>& colony)
{
    if (inStep_) return;
    rows_.resize(1 + colony.size());
    for (std::size_t i = 0; i < colony.size(); ++i) write(rows_[i + 1], colony[i]);
    inStep_ = true;
}

}  // namespace fennowort::detail
