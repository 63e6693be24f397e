// fennowort-sim --merge: the shards of one survey checked and written as the
// one survey they make; the same checks serve --report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/reporter.h"
#include "survey/survey_file.h"
#include "survey/survey_options.h"

namespace fennowort {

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

/// Reads `file` of a good set once more (its copy, for a pipe), handing each
/// record and its line to `onRecord`. Nothing when it gave the records it
/// gave the first time (or a caught signal stopped it); else one line naming
/// the file.
Outcome rereadShard(const FileSummary& file, const ShardSet::OnRecord& onRecord);

/// Checks that --merge's files are the shards of one survey and writes it
/// whole; nothing, or why not (each problem a line, then "nothing was
/// merged").
Outcome runMerge(const SurveyOptions& options, const Reporter& reporter);

}  // namespace fennowort
