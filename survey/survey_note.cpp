#include "survey/survey_note.h"

#include <cinttypes>
#include <cstdio>

namespace fennowort {

void say(const std::string& line) { std::fprintf(stderr, "fennowort-sim: %s\n", line.c_str()); }

std::string seedSpan(uint64_t first, uint64_t last)
{
    return first == last ? "seed " + std::to_string(first) : "seeds " + std::to_string(first) + "-" + std::to_string(last);
}

std::string areMissing(uint64_t first, uint64_t last)
{
    return seedSpan(first, last) + (first == last ? " is missing" : " are missing");
}

namespace {

void printLargest(const TopTen& top)
{
    if (top.list().empty()) return;
    std::fputs("largest colonies:\n", stderr);
    for (const SeedRecord& entry : top.list())
        std::fprintf(stderr, "  seed %" PRIu32 "  %" PRIu64 " cells  %" PRIu32 " x %" PRIu32 "\n", entry.seed,
                     entry.cells, entry.width, entry.height);
}

}  // namespace

void printNote(uint64_t seeds, uint64_t ticks, const std::string& how, uint64_t restarts, const TopTen& top)
{
    std::fprintf(stderr, "surveyed %" PRIu64 " seeds of %" PRIu64 " ticks (%s), %" PRIu64 " restarts\n", seeds, ticks,
                 how.c_str(), restarts);
    printLargest(top);
}

}  // namespace fennowort
