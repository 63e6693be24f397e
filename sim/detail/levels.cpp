#include "detail/levels.h"

#include <algorithm>
#include <utility>

namespace fennowort::detail {

void TurnLevels::clear()
{
    levels_.clear();
    onward_.clear();
    members_.clear();
    sizes_.clear();
    batches_ = 0;
}

uint32_t TurnLevels::roomFrom(uint32_t level)
{
    auto full = [&](uint32_t l) { return l < sizes_.size() && sizes_[l] >= MOST; };
    uint32_t room = level;
    while (full(room)) room = onward_[room];
    while (full(level)) level = std::exchange(onward_[level], room);
    return room;
}

void TurnLevels::add(const SquareIndex& index)
{
    const auto position = static_cast<int32_t>(levels_.size());
    uint32_t level = 0;
    if (position > 0) {
        // Every link other than the cell's own names an earlier cell: links to
        // later cells are filled in only when those cells arrive. Taken
        // without a branch on each: NONE, as unsigned, is no earlier position,
        // and such a slot reads the level of position 0 and counts as nothing.
        for (const int32_t other : index.links(position)) {
            const bool earlier = static_cast<uint32_t>(other) < static_cast<uint32_t>(position);
            const uint32_t next = levels_[earlier ? static_cast<std::size_t>(other) : 0] + 1;
            level = std::max(level, earlier ? next : 0);
        }
    }
    level = roomFrom(level);
    levels_.push_back(level);
    // A new level is one past the highest so far, since the cell's
    // neighbours' levels are all below levelCount().
    if (level == sizes_.size()) {
        members_.resize(members_.size() + MOST);
        sizes_.push_back(0);
        onward_.push_back(level + 1);
    }
    const uint8_t size = sizes_[level]++;
    members_[level * MOST + size] = static_cast<uint32_t>(position);
    if (size % BATCH == 0) ++batches_;
}

}  // namespace fennowort::detail
