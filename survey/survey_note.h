// What a survey and a merge say as they end: the closing note with the
// largest colonies; and the words for spans of seeds in their messages.
#pragma once

#include <cstdint>
#include <string>

#include "platform/reporter.h"
#include "survey/survey_file.h"
#include "survey/top.h"

namespace fennowort {

/// "seed S" or "seeds A-B".
std::string seedSpan(uint64_t first, uint64_t last);
/// "seed S is missing" or "seeds A-B are missing".
std::string areMissing(uint64_t first, uint64_t last);

struct LargerFirst {
    bool operator()(const SeedRecord& a, const SeedRecord& b) const
    {
        return a.cells != b.cells ? a.cells > b.cells : a.seed < b.seed;
    }
};

/// The largest colonies seen, for the progress line and the closing note.
class TopTen : public TopN<SeedRecord, LargerFirst> {
public:
    TopTen() : TopN(10) {}
};

/// The closing note of a survey, and of a merge for the whole survey:
/// "surveyed N seeds of T ticks (HOW), R restarts", then the largest colonies.
void printNote(const Reporter& reporter, uint64_t seeds, uint64_t ticks, const std::string& how, uint64_t restarts, const TopTen& top);

}  // namespace fennowort
