// The first n entries of a stream in an order, kept as the stream goes by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace fennowort {

/// Holds the first `n` entries of those added, in the order `before` (a
/// strict weak order); of entries that tie, the earlier added comes first.
/// Cost: a look at the last entry for one that stays out, a binary search and
/// an insertion into at most n for one that goes in; memory for n entries.
template <typename Entry, typename Before>
class TopN {
public:
    explicit TopN(size_t n, Before before = {}) : n_(n), before_(std::move(before)) {}

    void add(const Entry& entry)
    {
        if (list_.size() == n_ && (n_ == 0 || !before_(entry, list_.back()))) return;
        list_.insert(std::upper_bound(list_.begin(), list_.end(), entry, before_), entry);
        if (list_.size() > n_) list_.pop_back();
    }

    const std::vector<Entry>& list() const { return list_; }

private:
    size_t n_;
    Before before_;
    std::vector<Entry> list_;
};

}  // namespace fennowort
