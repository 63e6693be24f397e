/*
 * Words the messages and the closing note as strings; the note is joined whole from its head, the
 * `how` text and a line per listed colony, then handed to the reporter in one call.
 */
#include "survey/survey_note.h"

#include <cinttypes>
#include <cstdio>

namespace fennowort {

std::string seedSpan(uint64_t first, uint64_t last)
{
    return first == last ? "seed " + std::to_string(first) : "seeds " + std::to_string(first) + "-" + std::to_string(last);
}

std::string areMissing(uint64_t first, uint64_t last)
{
    return seedSpan(first, last) + (first == last ? " is missing" : " are missing");
}

void printNote(const Reporter& reporter, uint64_t seeds, uint64_t ticks, const std::string& how, uint64_t restarts,
               const TopTen& top)
{
    char line[256];
    // `how` may be of any length, so it is joined as a string and never passes through the buffer;
    // with numbers alone the longest line is about 70 characters.
    std::snprintf(line, sizeof line, "surveyed %" PRIu64 " seeds of %" PRIu64 " ticks (", seeds, ticks);
    std::string note = line + how;
    std::snprintf(line, sizeof line, "), %" PRIu64 " restarts\n", restarts);
    note += line;
    if (!top.list().empty()) note += "largest colonies:\n";
    for (const SeedRecord& entry : top.list()) {
        std::snprintf(line, sizeof line, "  seed %" PRIu32 "  %" PRIu64 " cells  %" PRIu32 " x %" PRIu32 "\n",
                      entry.seed, entry.cells, entry.width, entry.height);
        note += line;
    }
    reporter.text(note);
}

}  // namespace fennowort
