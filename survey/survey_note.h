// What a survey, a merge and a report say on standard error as they go: notes
// and warnings, one line each, and the closing note with the largest colonies.
#pragma once

#include <cstdint>
#include <string>

#include "survey/survey_file.h"
#include "survey/top.h"

namespace fennowort {

/// "fennowort-sim: LINE" on standard error, for notes and warnings as the
/// work goes (what was left where); errors go up to main as a Failure
/// (platform/failure.h).
void say(const std::string& line);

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
void printNote(uint64_t seeds, uint64_t ticks, const std::string& how, uint64_t restarts, const TopTen& top);

}  // namespace fennowort
