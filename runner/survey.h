// fennowort-sim --survey and --merge: many seeds' runs, every core busy, the
// results as CSV in seed order whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/options.h"
#include "runner/survey_file.h"

namespace fennowort {

/// A block of consecutive seeds; count may be 0, or 2^32 for the whole range.
struct SeedBlock {
    uint64_t first = 0;
    uint64_t count = 0;

    bool operator==(const SeedBlock&) const = default;
};

/// The CPUs this process may run on (its affinity mask, which taskset and
/// Slurm set), at least 1: the survey's threads when --threads is not given.
unsigned usableCpus();

/// Block k of the n contiguous blocks of first..last: the first
/// (count mod n) blocks hold one seed more than the others, so no two differ
/// by more than one. Blocks past the count (n larger than it) are empty.
SeedBlock shardOf(uint32_t first, uint32_t last, uint64_t k, uint64_t n);

/// Runs the survey that `options` asks for; returns the exit status.
///
/// Worker threads take seeds one at a time from a shared counter, so a seed
/// that costs a thousand times the median holds up one thread, not a block of
/// seeds. A finished line waits in a ring of slots until every earlier seed
/// is written; a thread that would run a seed beyond the ring's end waits for
/// room, so memory stays bounded by the ring whatever the range.
int runSurvey(const SurveyOptions& options);

/// From here on the first SIGINT or SIGTERM only sets stopSignalCaught()
/// (and, with `secondStops`, puts the default action back, so that a second
/// one ends the process). With `announce` the first one is answered at once
/// on standard error: the running seeds are finishing, a second signal stops
/// at once (`progressShown`: after erasing the progress line).
void catchStopSignals(bool announce = false, bool progressShown = false, bool secondStops = true);
/// The signal caught since catchStopSignals, or 0.
int stopSignalCaught();

/// What reading one survey file found.
struct FileSummary {
    std::string name;
    std::optional<uint32_t> first;
    std::optional<uint32_t> last;
    std::optional<uint64_t> ticks;
    uint64_t records = 0;
    uint64_t wholeBytes = 0;
    bool torn = false;
    int copy = -1;  // a pipe's bytes, read once into a file of no name; -1 for a regular file
};

FileSummary summaryOf(const std::string& name, const SurveyReader& reader);

/// How the files of a survey in shards make it whole, or why they do not.
struct MergePlan {
    std::optional<uint64_t> ticks;      // the ticks of their runs
    std::vector<size_t> order;          // the files holding seeds (indices), by first seed
    std::vector<std::string> problems;  // each one line naming the files; empty when they are one survey
};

/// The merge of `files`, as reading them summed them up: every run of `ticks`
/// ticks (when set; else of one tick count), no seed missing between them or
/// in two files, and with range.rangeGiven exactly range.first..range.last.
/// Pure: it reads nothing.
MergePlan planMerge(const std::vector<FileSummary>& files, const SurveyOptions& range, std::optional<uint64_t> ticks);

/// The files of a survey in shards, as --merge and --report check them.
struct ShardSet {
    using OnRecord = std::function<void(const SeedRecord&, std::string_view line)>;
    using OnBytes = std::function<void(const std::string& file, std::string_view bytes)>;

    ShardSet() = default;
    ShardSet(const ShardSet&) = delete;  // order points into files
    ShardSet(ShardSet&&) = default;

    std::vector<FileSummary> files;       // those that could be read, in the order given
    std::vector<const FileSummary*> order;  // those holding seeds, by first seed
    std::optional<uint64_t> ticks;        // the ticks of their runs
    std::vector<std::string> problems;    // each one line; empty when they are one survey
    std::vector<int> copies;              // the files' copies, closed with the set

    ~ShardSet();
};

/// Reads every file once, whole, through a SurveyReader that hands each
/// record to `onRecord` and each piece read to `onBytes` (when set), and
/// checks that together they are one survey: each file a regular one or a
/// pipe (read into a copy), holding a header, good and not torn,
/// every run of `ticks` ticks (when set; else of one tick count), no seed
/// missing between them or in two files, and with range.rangeGiven exactly
/// range.first..range.last (planMerge). A file that cannot be read or is bad still had
/// its records up to the fault handed on. Stops early once a caught signal
/// (stopSignalCaught) asks it to.
ShardSet readShards(const std::vector<std::string>& names, const SurveyOptions& range, std::optional<uint64_t> ticks,
                    const ShardSet::OnRecord& onRecord = {}, const ShardSet::OnBytes& onBytes = {});

/// Checks that --merge's files are the shards of one survey and writes it
/// whole; returns the exit status.
int runMerge(const SurveyOptions& options);

}  // namespace fennowort
