#include "detail/levels.h"

namespace fennowort::detail {

void TurnLevels::clear()
{
    levels_.clear();
    members_.clear();
    places_.clear();
    rowLinks_.clear();
    present_.clear();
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
    if (members_.size() <= level) {
        members_.resize(level + 1);
        rowLinks_.resize(level + 1);
        present_.resize(level + 1);
    }
    places_.push_back(static_cast<uint32_t>(members_[level].size()));
    members_[level].push_back(static_cast<uint32_t>(position));
    if (members_[level].size() % BATCH == 1) ++batches_;

    // The new cell's links and slots, and the one link and slot that each
    // earlier neighbour has gained: to the new cell, from the opposite slot.
    // The multiplication wraps for colonies past rowLinksFit(), which take no
    // eight-lane turns.
    const SquareIndex::Links& links = index.links(position);
    for (const int32_t other : links)
        rowLinks_[level].push_back(static_cast<int32_t>(static_cast<uint32_t>(other) * ROW_UNITS));
    present_[level].push_back(index.presentSlots()[position]);
    for (int slot = 0; slot < NEIGHBOURHOOD_SLOTS; ++slot) {
        const int32_t other = links[static_cast<std::size_t>(slot)];
        if (other == SquareIndex::NONE || other == position) continue;
        const auto at = static_cast<std::size_t>(other);
        const std::size_t place = places_[at];
        const uint32_t otherLevel = levels_[at];
        rowLinks_[otherLevel][place * NEIGHBOURHOOD_SLOTS + static_cast<std::size_t>(oppositeSlot(slot))] =
            static_cast<int32_t>(static_cast<uint32_t>(position) * ROW_UNITS);
        present_[otherLevel][place] = index.presentSlots()[at];
    }
}

}  // namespace fennowort::detail
