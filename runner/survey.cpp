/*
 * Surveys a range of seeds on several threads into a text of one line per seed, and merges such
 * files into one. runSurvey picks its shard, takes up what a resumed file already holds, and lets
 * a SurveyEngine compute the rest and write through a LineSink. runMerge reads the shards once
 * through readShards, has planMerge look for gaps and overlaps, and only then reads them again to
 * copy their lines. Both paths share the SurveyReader loop in readThrough and the flag that the
 * signal handler sets, which long loops poll so as to end in an orderly way.
 */
#include "runner/survey.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/output.h"
#include "runner/progress.h"
#include "runner/seed_run.h"
#include "runner/survey_engine.h"
#include "runner/survey_file.h"
#include "runner/top.h"

namespace fennowort {

// Counts the CPUs this process may run on, which an affinity mask can make fewer than the machine
// has. The kernel answers EINVAL when the mask offered is too small, so the size doubles from 1024
// up to 2^20; another error goes straight to the fallback. hardware_concurrency may return 0 for
// unknown, hence the floor of 1.
unsigned usableCpus()
{
    // The mask may be larger than the default cpu_set_t on machines with many
    // CPUs: grow it until the call fits.
    for (size_t cpus = 1024; cpus <= (size_t{1} << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        if (sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return static_cast<unsigned>(std::max(1, count));
        }
        CPU_FREE(set);
        if (errno != EINVAL) break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Splits first..last into n blocks whose sizes differ by at most one; the first `extra` blocks get
// the additional seed. For seeds 0-9 and n = 3, base is 3 and extra 1, giving blocks 0-3, 4-6 and
// 7-9. Here k counts from 0 and n must not be 0. The count is 64 bits wide because the full 32-bit
// range holds 2^32 seeds. With more shards than seeds the later blocks are empty.
SeedBlock shardOf(uint32_t first, uint32_t last, uint64_t k, uint64_t n)
{
    const uint64_t count = static_cast<uint64_t>(last) - first + 1;
    const uint64_t base = count / n;
    const uint64_t extra = count % n;
    return {first + base * k + std::min(k, extra), base + (k < extra ? 1 : 0)};
}

namespace {

std::string seedSpan(uint64_t first, uint64_t last)
{
    return first == last ? "seed " + std::to_string(first) : "seeds " + std::to_string(first) + "-" + std::to_string(last);
}

// "seed S is missing" or "seeds A-B are missing".
std::string areMissing(uint64_t first, uint64_t last)
{
    return seedSpan(first, last) + (first == last ? " is missing" : " are missing");
}

void say(const std::string& line) { std::fprintf(stderr, "fennowort-sim: %s\n", line.c_str()); }

// ---------------------------------------------------------------------------
// Signals: the first SIGINT or SIGTERM asks the survey to stop starting
// seeds (and a merge to stop); the handler then puts the default action back,
// unless told not to, so a second one ends the process at once. A survey
// answers the first one at once with the line in firstSignalNote, written by
// the handler itself.

std::atomic<int> stopSignal{0};
// A signal handler may touch an atomic only if it is lock-free: with a lock inside, it could wait
// for the very thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

// A message made ready in advance, since snprintf is not allowed in a signal handler while write
// is.
struct SignalNote {
    char text[160] = {};
    size_t length = 0;
};
SignalNote firstSignalNote[2];  // for SIGINT, for SIGTERM; empty: say nothing
bool secondSignalStops = true;

extern "C" void onStopSignal(int signal)
{
    // The handler may land between a failed call and the code that looks at its errno, which write
    // could overwrite.
    const int saved = errno;
    stopSignal.store(signal);
    if (secondSignalStops) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    const SignalNote& note = firstSignalNote[signal == SIGINT ? 0 : 1];
    if (note.length > 0 && ::write(STDERR_FILENO, note.text, note.length) < 0) {
        // Nowhere else to say it.
    }
    errno = saved;
}

const char* signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace

// Prepares the handler's notes and flags, then installs the handler. The order matters: a handler
// installed first could run on half-written notes. With announce false the lengths are 0 and the
// handler prints nothing; with progressShown the note begins by wiping the progress line.
void catchStopSignals(bool announce, bool progressShown, bool secondStops)
{
    secondSignalStops = secondStops;
    for (const int signal : {SIGINT, SIGTERM}) {
        SignalNote& note = firstSignalNote[signal == SIGINT ? 0 : 1];
        const int length =
            announce ? std::snprintf(note.text, sizeof note.text,
                                     "%sfennowort-sim: %s: the running seeds are finishing; a second signal stops at once\n",
                                     progressShown ? "\r\033[K" : "", signalName(signal))
                     : 0;
        note.length = length > 0 ? static_cast<size_t>(length) : 0;
    }
    // No SA_RESTART: a read that waits (on a pipe) comes back to look at stopSignal.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignalCaught() { return stopSignal.load(); }

namespace {


// ---------------------------------------------------------------------------
// The largest colonies seen, for the progress line and the closing note.

struct LargerFirst {
    bool operator()(const SeedRecord& a, const SeedRecord& b) const
    {
        // Ties go to the lower seed, so two different seeds never rank equal and the list does not
        // hinge on the order in which records arrive.
        return a.cells != b.cells ? a.cells > b.cells : a.seed < b.seed;
    }
};

class TopTen : public TopN<SeedRecord, LargerFirst> {
public:
    TopTen() : TopN(10) {}
};

// ---------------------------------------------------------------------------
// Reading a survey file that --resume or --merge was given.

// What a file that is not a regular one is, for the messages that refuse it.
const char* kindOf(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a pipe or FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A file of no name in $TMPDIR (or /tmp), open for reading and writing: it
// goes when it is closed, however the process ends.
int unnamedFile(std::string& error)
{
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without O_TMPFILE: a named file, unlinked at once.
        std::string name = folder + "/fennowort-sim.XXXXXX";
        // mkostemp replaces the X's in place, which is why the name is a mutable string. After the
        // unlink the open descriptor is the file's last hold, so closing it frees the space.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) error = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
    return fd;
}

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool writeAll(int fd, std::string_view bytes)
{
    // write may take only part of the bytes, so the loop goes on with the rest; a call interrupted
    // by a signal is repeated.
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of 0 bytes sets no errno; ENOSPC gives the caller's strerror a reason to
            // print.
            if (wrote == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

// Reads the whole file through `reader`, handing every piece read to
// `onBytes` when set and writing it into `copy` unless that is -1; an error
// names the file. Gives up, with an empty error, once stopSignal is set.
bool readThrough(int fd, const std::string& name, SurveyReader& reader, std::string& error,
                 const std::function<void(std::string_view)>& onBytes = {}, int copy = -1)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // Looked at before each read. A signal during a waiting read makes it fail with EINTR, and
        // the continue below leads back here, so a merge stuck on a silent pipe still ends.
        if (stopSignal.load() != 0) return false;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
        if (copy >= 0 && !writeAll(copy, bytes)) {
            error = "cannot copy " + name + " to a temporary file: " + std::strerror(errno);
            return false;
        }
        if (onBytes) onBytes(bytes);
        if (!reader.feed(bytes)) break;
    }
    if (!reader.finish()) {
        error = name + ": " + reader.error();
        return false;
    }
    return true;
}

}  // namespace

FileSummary summaryOf(const std::string& name, const SurveyReader& reader)
{
    return {name, reader.firstSeed(), reader.lastSeed(), reader.ticks(), reader.records(), reader.wholeBytes(), reader.torn()};
}

namespace {

// The line of a survey's progress: seeds done, the rate, the time left and
// the largest colony so far.
void showSeeds(Progress& progress, uint64_t done, uint64_t total, const std::vector<SeedRecord>& largest)
{
    progress.show(done, [&](const Rate& rate) {
        char text[200];
        int length = std::snprintf(text, sizeof text, "seeds %" PRIu64 " of %" PRIu64 "  %.1f seeds/s", done, total,
                                   rate.overall);
        std::string line(text, static_cast<size_t>(length));
        // Without a rate there is nothing to divide by. The remaining seconds are shown as
        // h:mm:ss: 7384 become 2:03:04.
        if (rate.overall > 0 && done < total) {
            const auto left = static_cast<uint64_t>(static_cast<double>(total - done) / rate.overall);
            length = std::snprintf(text, sizeof text, "  %" PRIu64 ":%02" PRIu64 ":%02" PRIu64 " left", left / 3600,
                                   left / 60 % 60, left % 60);
            line.append(text, static_cast<size_t>(length));
        }
        if (!largest.empty()) {
            length = std::snprintf(text, sizeof text, "  largest: seed %" PRIu32 ", %" PRIu64 " cells", largest[0].seed,
                                   largest[0].cells);
            line.append(text, static_cast<size_t>(length));
        }
        return line;
    });
}

// The closing note of a survey, and of a merge for the whole survey:
// "surveyed N seeds of T ticks (HOW), R restarts", then the largest colonies.
void printNote(uint64_t seeds, uint64_t ticks, const std::string& how, uint64_t restarts, const TopTen& top);

void printLargest(const TopTen& top)
{
    if (top.list().empty()) return;
    std::fputs("largest colonies:\n", stderr);
    for (const SeedRecord& entry : top.list())
        std::fprintf(stderr, "  seed %" PRIu32 "  %" PRIu64 " cells  %" PRIu32 " x %" PRIu32 "\n", entry.seed,
                     entry.cells, entry.width, entry.height);
}

// Opens `name` for writing a new survey, refusing one that exists.
int openNew(const std::string& name)
{
    // O_EXCL makes the test for an existing file and its creation one step, so two surveys started
    // together cannot both create it.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            say(name + " exists; add --resume to finish the survey it holds, or give another file");
        else
            say("cannot create " + name + ": " + std::strerror(errno));
    }
    return fd;
}

}  // namespace

// Surveys one shard and returns the exit code: 0 when every seed is written, 1 on an error, 128
// plus the signal number when stopped. The stages depend on each other: open, lock, read back and
// cut a resumed file, catch signals, write the header if needed, compute.
int runSurvey(const SurveyOptions& s)
{
    const SeedBlock block = shardOf(s.first, s.last, s.shard, s.shards);
    const bool toFile = !s.out.empty();
    const std::string name = toFile ? s.out : "standard output";
    TopTen top;
    uint64_t resumedSeeds = 0;
    uint64_t resumedRestarts = 0;
    uint64_t size = 0;

    int fd = STDOUT_FILENO;
    if (toFile && !s.resume) {
        fd = openNew(s.out);
        if (fd < 0) return 1;
    } else if (toFile) {
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        fd = ::open(s.out.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) {
            say("cannot open " + s.out + ": " + std::strerror(errno));
            return 1;
        }
        struct stat file {};
        if (::fstat(fd, &file) == 0 && !S_ISREG(file.st_mode)) {
            say("cannot resume " + s.out + ": it is " + kindOf(file.st_mode) +
                ", and --resume reads a survey file, then adds to it");
            return 1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    // The lock comes before the file is read or cut, so that no second run of this function can
    // append to it meanwhile. LOCK_NB makes a held lock an error instead of a wait.
    if (toFile && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        say(s.out + " is being written by another survey");
        return 1;
    }
    if (toFile && s.resume) {
        SurveyReader reader;
        reader.onRecord = [&](const SeedRecord& r, std::string_view) {
            top.add(r);
            resumedRestarts += r.restarts;
        };
        std::string error;
        if (!readThrough(fd, s.out, reader, error)) {
            say(error + "; nothing was changed");
            return 1;
        }
        const FileSummary file = summaryOf(s.out, reader);
        // A resumed file must have the same tick count, start at the shard's first seed and not
        // reach past its last one. For a shard of seeds 100-199, a file with 100-149 passes and
        // one with 90-149 is refused. A file without records has no seeds to compare, so it passes
        // the seed tests.
        std::string mismatch;
        if (file.ticks && *file.ticks != s.ticks)
            mismatch = "its seeds ran " + std::to_string(*file.ticks) + " ticks, not " + std::to_string(s.ticks);
        else if (file.first && (*file.first != block.first || block.count == 0))
            mismatch = "it starts at seed " + std::to_string(*file.first) + ", this survey " +
                       (block.count == 0 ? "holds no seed" : "at seed " + std::to_string(block.first));
        else if (file.last && *file.last >= block.first + block.count)
            mismatch = "it holds seed " + std::to_string(*file.last) + ", past the survey's last, " +
                       std::to_string(block.first + block.count - 1);
        if (!mismatch.empty()) {
            say(s.out + " is not part of this survey: " + mismatch + "; nothing was changed");
            return 1;
        }
        resumedSeeds = file.records;
        size = file.wholeBytes;
        // Cut back to the last whole line, or the next record would be glued to the torn one.
        if (file.torn && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            say("cannot cut the torn last line off " + s.out + ": " + std::strerror(errno));
            return 1;
        }
        ::lseek(fd, 0, SEEK_END);
    }

    // From here a signal lets the seeds that run finish.
    const bool onTerminal = isatty(STDERR_FILENO) == 1;
    catchStopSignals(true, onTerminal);
    LineSink sink(fd, name, toFile, size);
    // Also true of a resumed file of which nothing whole was left, not just of a new one.
    if (size == 0 && !sink.write(SURVEY_HEADER)) {
        say(sink.error());
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    Progress progress(onTerminal, resumedSeeds);
    const unsigned threads = s.threads != 0 ? s.threads : usableCpus();
    // Starts after the seeds already held, which relies on them running without a gap from
    // block.first: with 50 of seeds 100-199 on file, it starts at 150 with 50 to go. The first
    // callback runs a seed and formats its line, sharing nothing but the options, which it only
    // reads; the second passes finished lines to the sink.
    SurveyEngine survey(
        block.first + resumedSeeds, block.count - resumedSeeds, threads, SurveyEngine::ringFor(threads),
        [&s](uint32_t seed) {
            SeedLine result;
            runSeed(seed, s.ticks, s.check, result.record, result.fault);
            result.line = formatRecord(result.record);
            return result;
        },
        [&sink](std::string_view lines) { return sink.write(lines); });
    const std::string threadError = survey.run([] { return stopSignal.load() != 0; },
                                               [&top](const SeedRecord& record) { top.add(record); },
                                               [&](uint64_t done) { showSeeds(progress, resumedSeeds + done, block.count, top.list()); });
    // The progress line goes before anything is printed below, and the sync comes before a message
    // claims what the file holds.
    progress.erase();
    sink.sync();

    const uint64_t written = resumedSeeds + survey.written();
    const auto lastWritten = [&] {
        return written == 0 ? std::string("no seed yet") : "seed " + std::to_string(block.first + written - 1);
    };
    const std::string resumable = toFile ? " (" + s.out + " holds whole lines up to " + lastWritten() + "; --resume finishes it)" : "";
    if (!sink.error().empty()) {
        say(sink.error() + resumable);
        return 1;
    }
    if (!threadError.empty()) {
        say(threadError + resumable);
        return 1;
    }
    if (survey.failure()) {
        say("invariant broken: " + survey.failure()->what);
        return 1;
    }
    // A signal that came when the last seed was already written changes nothing: the survey is
    // complete and ends as usual.
    if (const int signal = stopSignal.load(); signal != 0 && written < block.count) {
        const std::string rest = seedSpan(block.first + written, block.first + block.count - 1);
        say(std::string("stopped by ") + signalName(signal) + " after " + lastWritten() + "; " +
            (toFile ? "run the same command with --resume to survey " + rest
                    : rest + " are left (--survey " + std::to_string(block.first + written) + "-" +
                          std::to_string(block.first + block.count - 1) + ")"));
        // The shell's convention for a death by signal: 130 for SIGINT, 143 for SIGTERM.
        return 128 + signal;
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char how[96];
    std::snprintf(how, sizeof how, "%" PRIu64 " of them by this run, in %.1f s", survey.written(), seconds);
    printNote(block.count, s.ticks, how, resumedRestarts + survey.restarts(), top);
    return 0;
}

namespace {

void printNote(uint64_t seeds, uint64_t ticks, const std::string& how, uint64_t restarts, const TopTen& top)
{
    std::fprintf(stderr, "surveyed %" PRIu64 " seeds of %" PRIu64 " ticks (%s), %" PRIu64 " restarts\n", seeds, ticks,
                 how.c_str(), restarts);
    printLargest(top);
}

}  // namespace

// ---------------------------------------------------------------------------

ShardSet::~ShardSet()
{
    for (const int fd : copies) ::close(fd);
}

// Judges from the summaries alone whether the files make up one survey, and in which order to copy
// them. It does not stop at the first problem but gathers them, so that one attempt shows what has
// to be mended. If no tick count is passed in, the first file that has one sets it for the rest.
MergePlan planMerge(const std::vector<FileSummary>& files, const SurveyOptions& s, std::optional<uint64_t> ticks)
{
    MergePlan plan;
    std::vector<std::string>& problems = plan.problems;
    for (const FileSummary& file : files) {
        if (!file.ticks) continue;
        if (!ticks) ticks = file.ticks;
        if (*file.ticks != *ticks)
            problems.push_back(file.name + " holds runs of " + std::to_string(*file.ticks) + " ticks, not " +
                               std::to_string(*ticks));
    }
    plan.ticks = ticks;

    std::vector<const FileSummary*> order;
    for (const FileSummary& file : files)
        if (file.records > 0) order.push_back(&file);
    // Files starting at the same seed keep the order they were given in. Files without records
    // were left out above, so first is set.
    std::stable_sort(order.begin(), order.end(), [](const FileSummary* a, const FileSummary* b) { return *a->first < *b->first; });
    for (const FileSummary* file : order) plan.order.push_back(static_cast<size_t>(file - files.data()));
    if (s.rangeGiven && !order.empty()) {
        uint32_t lowest = *order.front()->first, highestSeed = 0;
        // The last file by first seed need not reach furthest: after 0-99 comes 10-20, yet the
        // highest seed is 99.
        for (const FileSummary* file : order) highestSeed = std::max(highestSeed, *file->last);
        if (lowest > s.first) problems.push_back(areMissing(s.first, lowest - 1));
        if (lowest < s.first) problems.push_back("the files hold seeds before " + std::to_string(s.first) + " (from " + std::to_string(lowest) + ")");
        if (highestSeed > s.last) problems.push_back("the files hold seeds after " + std::to_string(s.last) + " (up to " + std::to_string(highestSeed) + ")");
    } else if (s.rangeGiven) {
        problems.push_back(areMissing(s.first, s.last) + ": the files hold no seed");
    }
    uint64_t highest = 0;                  // one past the highest seed so far
    const FileSummary* holder = nullptr;  // the file that holds that seed
    for (size_t i = 0; i < order.size(); ++i) {
        const FileSummary& file = *order[i];
        // Walks the files in seed order. With 0-9, 8-14 and 20-29, highest is 10 after the first;
        // the second starts below it, so seeds 8-9 are reported as held twice, and highest becomes
        // 15; the third starts above it, so seeds 15-19 are missing.
        if (i > 0 && *file.first > highest) problems.push_back(areMissing(highest, *file.first - 1));
        if (i > 0 && *file.first < highest)
            problems.push_back(seedSpan(*file.first, std::min<uint64_t>(highest, uint64_t{*file.last} + 1) - 1) +
                               (holder->name == file.name ? " are given twice (" + file.name + ")"
                                                          : " are in more than one file (" + holder->name + " and " + file.name + ")"));
        if (uint64_t{*file.last} + 1 > highest) {
            highest = uint64_t{*file.last} + 1;
            holder = &file;
        }
    }
    if (s.rangeGiven && !order.empty() && highest <= s.last) problems.push_back(areMissing(highest, s.last));

    return plan;
}

// Reads each file through once, collecting summaries and problems; a bad file is noted and the
// next one tried. Records go to onRecord as they are read, before it is known whether the set is
// good, so the caller has to look at problems before it uses what it gathered. After a stop signal
// the set comes back half done and without a plan, with perhaps no problem in it, so the signal
// must be looked at first.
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
        if (::fstat(fd, &file) != 0 || !(S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode))) {
            problems.push_back("cannot read " + name + ": it is " + kindOf(file.st_mode) + ", not a survey file");
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // A pipe can be read only once: its bytes are kept for reading again.
        const bool pipe = S_ISFIFO(file.st_mode);
        std::string error;
        const int copy = pipe ? unnamedFile(error) : -1;
        if (copy >= 0) set.copies.push_back(copy);
        SurveyReader reader;
        reader.onRecord = onRecord;
        std::function<void(std::string_view)> bytes;
        if (onBytes) bytes = [&](std::string_view piece) { onBytes(name, piece); };
        const bool good = error.empty() && readThrough(fd, name, reader, error, bytes, copy);
        ::close(fd);
        // Must come before the test of good: a stopped read fails with an empty error, which would
        // be listed as a blank problem.
        if (stopSignal.load() != 0) return set;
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
        files.back().copy = copy;
        // A torn file stays in the plan all the same, so gaps and overlaps are reported along with
        // it.
        if (reader.torn()) problems.push_back(name + " ends in a torn line: its shard did not finish (run it again with --resume)");
    }

    MergePlan plan = planMerge(files, s, ticks);
    set.ticks = plan.ticks;
    for (const size_t index : plan.order) set.order.push_back(&files[index]);
    problems.insert(problems.end(), plan.problems.begin(), plan.problems.end());
    return set;
}

// Merges in two passes. The first checks the shards and writes nothing; the second copies their
// lines, so a faulty set is refused before the output is touched. Returns 0, 1 on a problem, or
// 128 plus the signal number when stopped.
int runMerge(const SurveyOptions& s)
{
    const bool toFile = !s.out.empty();
    // A second signal ends a merge to standard output at once; one to a file
    // stops it just as the first does, so that it removes its temporary file.
    catchStopSignals(false, false, !toFile);
    const auto stopped = [&](const std::string& what) {
        const int signal = stopSignal.load();
        say(std::string("stopped by ") + signalName(signal) + "; " + what);
        return 128 + signal;
    };
    const ShardSet set = readShards(s.mergeFiles, s, s.ticksGiven ? std::optional<uint64_t>(s.ticks) : std::nullopt);
    if (stopSignal.load() != 0) return stopped("nothing was merged");
    const std::vector<std::string>& problems = set.problems;
    const std::vector<const FileSummary*>& order = set.order;
    if (!problems.empty()) {
        for (const std::string& problem : problems) say(problem);
        say("nothing was merged");
        return 1;
    }

    // The files are good: copy their lines in seed order. A named output is
    // written to a temporary file beside it and linked into place only when
    // whole, so it never holds a partial merge and never replaces a file.
    std::optional<WholeFile> whole;
    int fd = STDOUT_FILENO;
    if (toFile) {
        struct stat existing {};
        // lstat does not follow links, so a symbolic link that leads nowhere also counts as
        // existing.
        if (::lstat(s.out.c_str(), &existing) == 0) {
            say(s.out + " exists; give another file for the merged survey");
            return 1;
        }
        whole.emplace(s.out, WholeFile::Existing::Refuse);
        if (!whole->error().empty()) {
            say("cannot write " + s.out + ": " + whole->error());
            return 1;
        }
        fd = whole->fd();
    }
    LineSink sink(fd, toFile ? s.out : std::string("standard output"), toFile, 0);
    std::string failure;
    std::string batch;
    TopTen top;
    uint64_t seeds = 0, restarts = 0;
    const auto start = std::chrono::steady_clock::now();
    bool good = sink.write(SURVEY_HEADER);
    for (const FileSummary* file : order) {
        if (!good) break;
        // A pipe's copy stands at its end after the first pass and must be rewound; a regular file
        // is opened afresh.
        const int in = file->copy >= 0 ? file->copy : ::open(file->name.c_str(), O_RDONLY | O_CLOEXEC);
        if (file->copy >= 0) ::lseek(in, 0, SEEK_SET);
        SurveyReader reader;
        reader.onRecord = [&](const SeedRecord& record, std::string_view line) {
            top.add(record);
            restarts += record.restarts;
            ++seeds;
            batch += line;
            // Lines are gathered to 64 KiB to save on writes; what is left over goes out after
            // each file.
            if (batch.size() >= (1 << 16)) {
                good = good && sink.write(batch);
                batch.clear();
            }
        };
        // A number of records other than in the first pass means that the file changed in between.
        // A stopped read also leaves failure empty, so the signal is ruled out before the file is
        // blamed.
        if (in < 0 || !readThrough(in, file->name, reader, failure) || reader.records() != file->records) {
            if (failure.empty() && stopSignal.load() == 0) failure = file->name + " changed while it was merged";
            good = false;
        }
        if (in >= 0 && file->copy < 0) ::close(in);
        good = good && sink.write(batch);
        batch.clear();
    }
    // The data is synced before commit gives the file its name, and a signal caught up to here
    // still prevents the merge.
    good = good && sink.sync() && stopSignal.load() == 0;
    if (good && toFile) {
        const std::string error = whole->commit();
        if (!error.empty()) failure = "cannot write " + s.out + ": " + error;
    }
    whole.reset();
    // A signal that arrives once good has been settled above no longer stops the merge.
    if (!good && stopSignal.load() != 0)
        return stopped(toFile ? "nothing was merged" : "standard output holds part of the merged survey");
    if (failure.empty() && !sink.error().empty()) failure = sink.error();
    if (!failure.empty() || !good) {
        say((failure.empty() ? "cannot write the merged survey" : failure) + (toFile ? "; nothing was merged" : ""));
        return 1;
    }
    // The note of the whole survey, as one process running it would give.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char how[96];
    std::snprintf(how, sizeof how, "merged from %zu files in %.1f s", s.mergeFiles.size(), seconds);
    printNote(seeds, order.empty() ? s.ticks : *order.front()->ticks, how, restarts, top);
    return 0;
}

}  // namespace fennowort
