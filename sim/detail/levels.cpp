#include "detail/levels.h"

namespace fennowort::detail {

void TurnLevels::clear()
{
    levels_.clear();
    members_.clear();
    batches_ = 0;
}

void TurnLevels::add(const SquareIndex& index)
{
    const auto position = static_cast<int32_t>(levels_.size());
    uint32_t level = 0;
    for (const int32_t other : index.links(position)) {
        // Links to later cells are filled in only when those cells arrive.
        if (other == SquareIndex::NONE || other >= position) continue;
        const uint32_t next = levels_[static_cast<std::size_t>(other)] + 1;
        if (next > level) level = next;
    }
    levels_.push_back(level);
    if (members_.size() <= level) members_.resize(level + 1);
    members_[level].push_back(static_cast<uint32_t>(position));
    if (members_[level].size() % BATCH == 1) ++batches_;
}

}  // namespace fennowort::detail
