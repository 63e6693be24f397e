// What --survey, --merge and --report take from the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fennowort {

/// What --survey, --merge and --report take (survey/survey.h, survey/merge.h, report/report.h).
struct SurveyOptions {
    bool rangeGiven = false;  // --survey FIRST-LAST given (a merge's expected range)
    uint32_t first = 0;
    uint32_t last = 0;
    uint64_t ticks = 1000;
    bool ticksGiven = false;
    bool check = false;
    unsigned threads = 0;  // 0: the CPUs this process may use
    std::string out;       // empty: standard output
    bool resume = false;
    uint64_t shard = 0;  // --shard K/N: the K-th of N blocks
    uint64_t shards = 1;
    std::vector<std::string> mergeFiles;
    std::string report;                    // --report DIR: the page of the survey; empty: none
    std::vector<std::string> reportFiles;  // the files that follow DIR, when neither --survey nor --merge makes one
    unsigned top = 12;                     // --top N: cards in each gallery of the page
};

}  // namespace fennowort
