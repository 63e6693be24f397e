// fennowort-sim --survey: many seeds' runs, every core busy, the results as
// CSV in seed order whatever the number of threads.
#pragma once

#include <cstdint>

#include "platform/failure.h"
#include "platform/reporter.h"
#include "survey/survey_options.h"

namespace fennowort {

/// A block of consecutive seeds; count may be 0, or 2^32 for the whole range.
struct SeedBlock {
    uint64_t first = 0;
    uint64_t count = 0;

    bool operator==(const SeedBlock&) const = default;
};

/// Block k of the n contiguous blocks of first..last: the first
/// (count mod n) blocks hold one seed more than the others, so no two differ
/// by more than one. Blocks past the count (n larger than it) are empty.
SeedBlock shardOf(uint32_t first, uint32_t last, uint64_t k, uint64_t n);

/// Runs the survey that `options` asks for; nothing, or why it stopped (the
/// status 128 + the signal when one stopped it).
///
/// Worker threads take seeds one at a time from a shared counter, so a seed
/// that costs a thousand times the median holds up one thread, not a block of
/// seeds. A finished line waits in a ring of slots until every earlier seed
/// is written; a thread that would run a seed beyond the ring's end waits for
/// room, so memory stays bounded by the ring whatever the range.
Outcome runSurvey(const SurveyOptions& options, const Reporter& reporter);

}  // namespace fennowort
