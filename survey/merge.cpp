/*
 * Joins the shard files of a survey into one survey in ascending seed order. It reads twice: the
 * first pass checks each file and sums it up, and planMerge then looks for gaps, overlaps and
 * differing tick counts among the summaries. Only if no problem was found does the second pass
 * copy the records out, keeping the totals for the closing note. Problems are gathered rather than
 * stopping at the first, so one run names as many as it can. A stop signal is polled between steps
 * and takes precedence over other errors.
 */
#include "survey/merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/output.h"
#include "platform/stop_signals.h"
#include "survey/survey_note.h"

namespace fennowort {

// Owns the unnamed files that hold the bytes of pipes. The summaries carry the same descriptors
// without owning them, so rereadShard needs the set still alive.
ShardSet::~ShardSet()
{
    for (const int fd : copies) ::close(fd);
}

MergePlan planMerge(const std::vector<FileSummary>& files, const SurveyOptions& s, std::optional<uint64_t> ticks)
{
    MergePlan plan;
    std::vector<std::string>& problems = plan.problems;
    for (const FileSummary& file : files) {
        if (!file.ticks) continue;
        // Without a tick count from the caller, the first file that has one sets it for the rest.
        if (!ticks) ticks = file.ticks;
        if (*file.ticks != *ticks)
            problems.push_back(file.name + " holds runs of " + std::to_string(*file.ticks) + " ticks, not " +
                               std::to_string(*ticks));
    }
    plan.ticks = ticks;

    // Files without records stay out, as `first` and `last` are dereferenced below without a
    // check.
    std::vector<const FileSummary*> order;
    for (const FileSummary& file : files)
        if (file.records > 0) order.push_back(&file);
    // Stable, so files that start at the same seed keep the order in which they were given.
    std::stable_sort(order.begin(), order.end(), [](const FileSummary* a, const FileSummary* b) { return *a->first < *b->first; });
    for (const FileSummary* file : order) plan.order.push_back(static_cast<size_t>(file - files.data()));
    if (s.rangeGiven && !order.empty()) {
        uint32_t lowest = *order.front()->first, highestSeed = 0;
        for (const FileSummary* file : order) highestSeed = std::max(highestSeed, *file->last);
        if (lowest > s.first) problems.push_back(areMissing(s.first, lowest - 1));
        if (lowest < s.first) problems.push_back("the files hold seeds before " + std::to_string(s.first) + " (from " + std::to_string(lowest) + ")");
        if (highestSeed > s.last) problems.push_back("the files hold seeds after " + std::to_string(s.last) + " (up to " + std::to_string(highestSeed) + ")");
    } else if (s.rangeGiven) {
        problems.push_back(areMissing(s.first, s.last) + ": the files hold no seed");
    }
    // 64 bits wide, because one past the last 32-bit seed, 4294967296, does not fit in 32.
    uint64_t highest = 0;                  // one past the highest seed so far
    const FileSummary* holder = nullptr;  // the file that holds that seed
    for (size_t i = 0; i < order.size(); ++i) {
        const FileSummary& file = *order[i];
        // With files of seeds 1 to 10 and 15 to 20, `highest` is 11 at the second file, so 11 to
        // 14 are missing.
        if (i > 0 && *file.first > highest) problems.push_back(areMissing(highest, *file.first - 1));
        // With 1 to 10 and 8 to 20, the shared span ends at min(11, 21) - 1 = 10, giving 8 to 10.
        // With 20 to 30 inside 1 to 100 it ends at min(101, 31) - 1 = 30.
        if (i > 0 && *file.first < highest)
            problems.push_back(seedSpan(*file.first, std::min<uint64_t>(highest, uint64_t{*file.last} + 1) - 1) +
                               (holder->name == file.name ? " are given twice (" + file.name + ")"
                                                          : " are in more than one file (" + holder->name + " and " + file.name + ")"));
        // A file lying wholly inside an earlier one leaves both alone, so the next file is still
        // compared with the one that reaches furthest.
        if (uint64_t{*file.last} + 1 > highest) {
            highest = uint64_t{*file.last} + 1;
            holder = &file;
        }
    }
    if (s.rangeGiven && !order.empty() && highest <= s.last) problems.push_back(areMissing(highest, s.last));

    return plan;
}

ShardSet readShards(const std::vector<std::string>& names, const SurveyOptions& s, std::optional<uint64_t> ticks,
                    const ShardSet::OnRecord& onRecord, const ShardSet::OnBytes& onBytes)
{
    ShardSet set;
    std::vector<std::string>& problems = set.problems;
    std::vector<FileSummary>& files = set.files;
    files.reserve(names.size());
    for (const std::string& name : names) {
        // O_NONBLOCK: opening a FIFO must not wait for a writer. Reads wait
        // again, but only while a writer has it open.
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            problems.push_back("cannot read " + name + ": " + std::strerror(errno));
            continue;
        }
        struct stat file {};
        // A directory can be opened for reading too, so the kind is checked on the open
        // descriptor.
        if (::fstat(fd, &file) != 0 || !(S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode))) {
            problems.push_back("cannot read " + name + ": it is " + fileKindOf(file.st_mode) + ", not a survey file");
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // A pipe can be read only once: its bytes are kept for reading again.
        const bool pipe = S_ISFIFO(file.st_mode);
        std::string error;
        const int copy = pipe ? unnamedFile(error) : -1;
        // Handed to the set at once, so its destructor closes the copy on every path from here,
        // including the early return below.
        if (copy >= 0) set.copies.push_back(copy);
        SurveyReader reader;
        reader.onRecord = onRecord;
        std::function<void(std::string_view)> bytes;
        if (onBytes) bytes = [&](std::string_view piece) { onBytes(name, piece); };
        const bool good = error.empty() && readSurveyFile(fd, name, reader, error, bytes, copy);
        ::close(fd);
        // This set has no order or tick count yet: a caller must check for a stop signal before
        // using it.
        if (stopSignalCaught() != 0) return set;
        if (!good) {
            problems.push_back(error);
            continue;
        }
        if (!reader.headerSeen()) {
            if (reader.torn())
                problems.push_back(name + " holds only the start of a survey's header: not a shard (run its shard again)");
            else if (pipe)
                problems.push_back(name + " is a pipe or FIFO that gave no bytes: not a survey shard");
            else
                problems.push_back(name + " is empty: not a survey shard (a shard starts with the survey's header)");
            continue;
        }
        files.push_back(summaryOf(name, reader));
        // Stays -1 for a regular file, which tells rereadShard to open it again by name.
        files.back().copy = copy;
        // The file's whole records still count in the plan, so the seeds it does hold are not
        // reported missing as well.
        if (reader.torn()) problems.push_back(name + " ends in a torn line: its shard did not finish (run it again with --resume)");
    }

    MergePlan plan = planMerge(files, s, ticks);
    set.ticks = plan.ticks;
    // Pointers into `files` are taken only now, when nothing more is added that could move its
    // elements.
    for (const size_t index : plan.order) set.order.push_back(&files[index]);
    problems.insert(problems.end(), plan.problems.begin(), plan.problems.end());
    return set;
}

// Reads one shard again, passing its records on as they come, so a failure may be known only after
// some have gone out. A file that no longer opens, or gives another number of records than the
// first time, counts as changed. When a stop signal cut the reading short, the result is no
// failure at all, and the caller has to ask stopSignalCaught itself.
Outcome rereadShard(const FileSummary& file, const ShardSet::OnRecord& onRecord)
{
    const int in = file.copy >= 0 ? file.copy : ::open(file.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.copy >= 0) ::lseek(in, 0, SEEK_SET);
    SurveyReader reader;
    reader.onRecord = onRecord;
    std::string failure;
    if (in < 0 || !readSurveyFile(in, file.name, reader, failure) || reader.records() != file.records) {
        if (failure.empty() && stopSignalCaught() == 0) failure = file.name + " changed while it was read";
    }
    // A pipe's copy belongs to the ShardSet and stays open.
    if (in >= 0 && file.copy < 0) ::close(in);
    if (failure.empty()) return std::nullopt;
    return fennowort::failure(std::move(failure));
}

Outcome runMerge(const SurveyOptions& s, const Reporter& reporter)
{
    const bool toFile = !s.out.empty();
    // A second signal ends a merge to standard output at once; one to a file
    // stops it just as the first does, so that it removes its temporary file.
    catchStopSignals(false, false, !toFile);
    const auto stopped = [&](const std::string& what) {
        const int signal = stopSignalCaught();
        // The shell's convention for a process ended by a signal: SIGINT, 2, gives 130.
        return failure(std::string("stopped by ") + stopSignalName(signal) + "; " + what, 128 + signal);
    };
    const ShardSet set = readShards(s.mergeFiles, s, s.ticksGiven ? std::optional<uint64_t>(s.ticks) : std::nullopt);
    if (stopSignalCaught() != 0) return stopped("nothing was merged");
    const std::vector<std::string>& problems = set.problems;
    const std::vector<const FileSummary*>& order = set.order;
    if (!problems.empty()) {
        Failure failed{problems};
        failed.lines.push_back("nothing was merged");
        return failed;
    }

    // The files are good: copy their lines in seed order. A named output is
    // written to a temporary file beside it and linked into place only when
    // whole, so it never holds a partial merge and never replaces a file.
    std::optional<WholeFile> whole;
    int fd = STDOUT_FILENO;
    if (toFile) {
        struct stat existing {};
        // lstat does not follow links, so even a symbolic link to nothing counts as an existing
        // output.
        if (::lstat(s.out.c_str(), &existing) == 0) {
            return failure(s.out + " exists; give another file for the merged survey");
        }
        if (Outcome failed = whole.emplace().open(s.out, WholeFile::Existing::Refuse))
            return within("cannot write " + s.out + ": ", std::move(*failed));
        fd = whole->fd();
    }
    LineSink sink(fd, toFile ? s.out : std::string("standard output"), toFile, 0);
    std::string problem;
    std::string batch;
    TopTen top;
    uint64_t seeds = 0, restarts = 0;
    // Taken after the checking pass, so the time in the note covers the copying and the commit
    // only.
    const auto start = std::chrono::steady_clock::now();
    bool good = sink.write(SURVEY_HEADER);
    for (const FileSummary* file : order) {
        if (!good) break;
        const Outcome reread = rereadShard(*file, [&](const SeedRecord& record, std::string_view line) {
            top.add(record);
            restarts += record.restarts;
            ++seeds;
            batch += line;
            // Lines gather into writes of 64 KiB or slightly more, and a line is not split between
            // batches. After a failed write the rest of this shard is still read, but its batches
            // are dropped.
            if (batch.size() >= (1 << 16)) {
                good = good && sink.write(batch);
                batch.clear();
            }
        });
        if (reread) problem = reread->lines.front();
        if (reread || stopSignalCaught() != 0) good = false;
        good = good && sink.write(batch);
        batch.clear();
    }
    // The last look for a signal before the commit. One that arrives during the commit leaves
    // `good` true, so a merge already linked into place is not reported as stopped.
    good = good && sink.sync() && stopSignalCaught() == 0;
    if (good && toFile) {
        if (Outcome failed = whole->commit()) problem = "cannot write " + s.out + ": " + failed->lines.front();
    }
    // Let go of before the outcome is reported, whether or not it was committed.
    whole.reset();
    if (!good && stopSignalCaught() != 0)
        return stopped(toFile ? "nothing was merged" : "standard output holds part of the merged survey");
    // The reason from a shard or the commit goes first; the sink's is used only when there is
    // none.
    if (problem.empty() && !sink.error().empty()) problem = sink.error();
    if (!problem.empty() || !good) {
        return failure((problem.empty() ? "cannot write the merged survey" : problem) + (toFile ? "; nothing was merged" : ""));
    }
    // The note of the whole survey, as one process running it would give.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char how[96];
    std::snprintf(how, sizeof how, "merged from %zu files in %.1f s", s.mergeFiles.size(), seconds);
    // With no records there is no shard to take the tick count from, so the option's value stands
    // in.
    printNote(reporter, seeds, order.empty() ? s.ticks : *order.front()->ticks, how, restarts, top);
    return std::nullopt;
}

}  // namespace fennowort
