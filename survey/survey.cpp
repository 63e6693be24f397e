#include "survey/survey.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/parallel.h"
#include "platform/progress.h"
#include "platform/stop_signals.h"
#include "survey/seed_run.h"
#include "survey/survey_engine.h"
#include "survey/survey_file.h"
#include "survey/survey_note.h"

namespace fennowort {

SeedBlock shardOf(uint32_t first, uint32_t last, uint64_t k, uint64_t n)
{
    const uint64_t count = static_cast<uint64_t>(last) - first + 1;
    const uint64_t base = count / n;
    const uint64_t extra = count % n;
    return {first + base * k + std::min(k, extra), base + (k < extra ? 1 : 0)};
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

// Opens `name` for writing a new survey, refusing one that exists; -1 with
// why in `failed`.
int openNew(const std::string& name, Outcome& failed)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            failed = failure(name + " exists; add --resume to finish the survey it holds, or give another file");
        else
            failed = failure("cannot create " + name + ": " + std::strerror(errno));
    }
    return fd;
}

}  // namespace

Outcome runSurvey(const SurveyOptions& s, const Reporter& reporter)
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
        Outcome failed;
        fd = openNew(s.out, failed);
        if (fd < 0) return failed;
    } else if (toFile) {
        // O_NONBLOCK: opening a FIFO must not wait for a writer.
        fd = ::open(s.out.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) {
            return failure("cannot open " + s.out + ": " + std::strerror(errno));
        }
        struct stat file {};
        if (::fstat(fd, &file) == 0 && !S_ISREG(file.st_mode)) {
            return failure("cannot resume " + s.out + ": it is " + fileKindOf(file.st_mode) +
                ", and --resume reads a survey file, then adds to it");
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (toFile && !lockSurveyFile(fd)) {
        return failure(s.out + " is being written by another survey");
    }
    if (toFile && s.resume) {
        SurveyReader reader;
        reader.onRecord = [&](const SeedRecord& r, std::string_view) {
            top.add(r);
            resumedRestarts += r.restarts;
        };
        std::string error;
        if (!readSurveyFile(fd, s.out, reader, error)) {
            return failure(error + "; nothing was changed");
        }
        const FileSummary file = summaryOf(s.out, reader);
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
            return failure(s.out + " is not part of this survey: " + mismatch + "; nothing was changed");
        }
        resumedSeeds = file.records;
        size = file.wholeBytes;
        if (file.torn && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            return failure("cannot cut the torn last line off " + s.out + ": " + std::strerror(errno));
        }
        ::lseek(fd, 0, SEEK_END);
    }

    // From here a signal lets the seeds that run finish.
    const bool onTerminal = isatty(STDERR_FILENO) == 1;
    catchStopSignals(true, onTerminal);
    LineSink sink(fd, name, toFile, size);
    if (size == 0 && !sink.write(SURVEY_HEADER)) {
        return failure(sink.error());
    }

    const auto start = std::chrono::steady_clock::now();
    Progress progress(onTerminal, resumedSeeds);
    const unsigned threads = s.threads != 0 ? s.threads : usableCpus();
    SurveyEngine survey(
        block.first + resumedSeeds, block.count - resumedSeeds, threads, SurveyEngine::ringFor(threads),
        [&s](uint32_t seed) {
            SeedLine result;
            runSeed(seed, s.ticks, s.check, result.record, result.fault);
            result.line = formatRecord(result.record);
            return result;
        },
        [&sink](std::string_view lines) { return sink.write(lines); });
    // A few hundred lines a write; a line is on its way within 20 ms.
    survey.writeInBatches(16384, std::chrono::milliseconds(20));
    Outcome threadError = survey.run([] { return stopSignalCaught() != 0; },
                                               [&top](const SeedRecord& record) { top.add(record); },
                                               [&](uint64_t done) { showSeeds(progress, resumedSeeds + done, block.count, top.list()); });
    progress.erase();
    sink.sync();

    const uint64_t written = resumedSeeds + survey.written();
    const auto lastWritten = [&] {
        return written == 0 ? std::string("no seed yet") : "seed " + std::to_string(block.first + written - 1);
    };
    const std::string resumable = toFile ? " (" + s.out + " holds whole lines up to " + lastWritten() + "; --resume finishes it)" : "";
    if (!sink.error().empty()) {
        return failure(sink.error() + resumable);
    }
    if (threadError) {
        threadError->lines.back() += resumable;
        return threadError;
    }
    if (survey.failure()) {
        return failure("invariant broken: " + survey.failure()->what);
    }
    if (const int signal = stopSignalCaught(); signal != 0 && written < block.count) {
        const std::string rest = seedSpan(block.first + written, block.first + block.count - 1);
        return failure(std::string("stopped by ") + stopSignalName(signal) + " after " + lastWritten() + "; " +
            (toFile ? "run the same command with --resume to survey " + rest
                    : rest + " are left (--survey " + std::to_string(block.first + written) + "-" +
                          std::to_string(block.first + block.count - 1) + ")"), 128 + signal);
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char how[96];
    std::snprintf(how, sizeof how, "%" PRIu64 " of them by this run, in %.1f s", survey.written(), seconds);
    printNote(reporter, block.count, s.ticks, how, resumedRestarts + survey.restarts(), top);
    return std::nullopt;
}

}  // namespace fennowort
