// The engine of a survey: seeds run on a pool of threads, their lines written
// in seed order through a ring of slots, whatever the number of threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "survey/survey_file.h"

namespace fennowort {

/// What one seed gave: its line ('\n' included) and record, or the fault
/// that stops the survey.
struct SeedLine {
    std::string line;
    SeedRecord record;
    std::string fault;  // "" when the seed ran well
};

/// Runs the seeds first .. first + count - 1 on `threads` threads, through
/// the ordered parallel map (platform/parallel.h).
///
/// Worker threads take seeds one at a time, so a seed that costs a thousand
/// times the median holds up one thread, not a block of seeds. A finished
/// line waits in a ring of `ringSlots` slots until every earlier seed is
/// written; no seed starts more than ringSlots past the first one not yet
/// written, so memory stays bounded by the ring whatever the range. On one
/// thread the seeds run on the thread that calls run, one after another.
class SurveyEngine {
public:
    using SeedToLine = std::function<SeedLine(uint32_t seed)>;
    /// Writes a batch of whole lines; false when it cannot (the survey stops).
    using WriteLines = std::function<bool(std::string_view lines)>;
    /// The ring a survey on `threads` threads gets.
    static size_t ringFor(unsigned threads);

    SurveyEngine(uint64_t first, uint64_t count, unsigned threads, size_t ringSlots, SeedToLine seedToLine,
                 WriteLines write);

    /// Runs until every seed is written, a seed's fault, a failed write or
    /// `stopAsked` stops it. `onSeed` sees every written seed's record, in seed
    /// order; `onWait(done)` is called a few times a second with the seeds done
    /// so far, from the thread that called run, and once at the end. Returns why not every thread
    /// could be made, or nothing when they all were; no seed is run before
    /// they all are. What `seedToLine` throws (std::bad_alloc) stops the survey
    /// and is thrown again here once every thread has stopped; what was
    /// written stays whole lines.
    /// Lines are handed to `write` as soon as they continue the written
    /// prefix, unless this is called first: then they are kept until `bytes`
    /// of them are (never more, and whole lines), `longest` has passed since
    /// the last write, or the survey ends, and are written together, still in
    /// seed order. A seed counts as written (written(), restarts()) once its
    /// line is.
    void writeInBatches(size_t bytes, std::chrono::milliseconds longest)
    {
        batchBytes_ = bytes;
        batchLongest_ = longest;
    }

    Outcome run(const std::function<bool()>& stopAsked, const std::function<void(const SeedRecord&)>& onSeed,
                    const std::function<void(uint64_t done)>& onWait);

    struct Failure {
        uint64_t index;
        std::string what;  // "seed S, " and the fault
    };

    uint64_t written() const { return written_; }
    uint64_t restarts() const { return restarts_; }
    const std::optional<Failure>& failure() const { return failure_; }

private:
    uint64_t first_;
    uint64_t count_;
    unsigned threads_;
    size_t ringSlots_;
    SeedToLine seedToLine_;
    WriteLines write_;

    size_t batchBytes_ = 0;  // 0: each delivery written at once
    std::chrono::milliseconds batchLongest_{0};

    uint64_t written_ = 0;
    uint64_t restarts_ = 0;
    std::optional<Failure> failure_;
};

}  // namespace fennowort
