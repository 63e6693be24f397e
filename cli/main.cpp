// fennowort-sim: runs the simulation without a window, for reproducible runs,
// genome searches and benchmarks.
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/single_run.h"
#include "cli/window.h"
#include "fennowort/state.h"
#include "fennowort/tick.h"
#include "fennowort/world.h"
#include "film/recording.h"
#include "platform/failure.h"
#include "platform/reporter.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "viewstate/viewstate.h"
#include "report/report.h"
#include "survey/merge.h"
#include "survey/survey.h"

using namespace fennowort;

namespace {

// The pictures that --png and --film ask for: one after the run, or with
// --every (which --film implies) a film from tick 0 to the last.
std::optional<Recording> recordingOf(const RunnerOptions& options, uint32_t seed)
{
    if (options.pictures.file.empty()) return std::nullopt;
    PictureSettings settings = options.pictures;
    settings.provenance = Provenance{"fennowort-sim " FENNOWORT_VERSION, seed,
                                     repeatCommand(seed, options.ticks, settings, settings.file)};
    return std::optional<Recording>(std::in_place, std::move(settings), options.ticks);
}

// A survey makes a World for every seed, grows its colony to megabytes and
// frees it. glibc, left to itself, hands such blocks back to the system after
// each seed and takes fresh zeroed pages for the next, some fifty page faults
// a seed; with fixed thresholds it keeps them for the next seed instead. The
// memory kept is what one seed used at most, per survey thread.
void keepFreedMemory()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// The one place that prints what went wrong (failureText), and the status
// the program ends with: 0 when `outcome` holds nothing.
int endWith(const Outcome& outcome)
{
    if (!outcome) return 0;
    std::fputs(failureText(*outcome).c_str(), stderr);
    return outcome->status;
}

int failed(const std::string& error) { return endWith(failure(error)); }

// Standard output's writes: `status` once all of them reached it, else 1
// and the first reason one did not (a full disk, a standard output that was
// closed).
class StandardOutput {
public:
    void wrote(int result)
    {
        if (result < 0 && why_ == 0) why_ = errno;
    }

    int finish(int status)
    {
        errno = 0;
        wrote(std::fflush(stdout) == 0 ? 0 : -1);
        if (why_ == 0 && std::ferror(stdout)) why_ = EIO;
        if (why_ == 0) return status;
        return failed(std::string("cannot write standard output: ") + std::strerror(why_));
    }

private:
    int why_ = 0;
};

// Running out of memory in a thread other than main's ends the process as
// main's catch does: one line and status 1, not an abort.
[[noreturn]] void outOfMemoryOrAbort()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            static constexpr std::string_view LINE = "out of memory\n";
            [[maybe_unused]] const ssize_t prefix = ::write(STDERR_FILENO, PROGRAM_PREFIX.data(), PROGRAM_PREFIX.size());
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, LINE.data(), LINE.size());
            std::_Exit(1);
        } catch (...) {
        }
    }
    std::abort();
}

int runProgram(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedOptions parsed = parseRunnerOptions(args);
    if (parsed.usageError) {
        std::fputs(usageErrorText(*parsed.usageError).c_str(), stderr);
        return parsed.usageError->status;
    }
    const RunnerOptions& options = parsed.options;
    // What the work says as it goes, besides the failure it ends with.
    const Reporter reporter(stderr);
    switch (options.mode) {
    case Mode::Help: {
        StandardOutput out;
        out.wrote(std::fputs(runnerUsage().c_str(), stdout));
        out.wrote(std::printf("\nturns of large colonies here: %s\n", largeColonyCode().c_str()));
        return out.finish(0);
    }
    case Mode::Version: {
        // FENNOWORT_VERSION is the project's version, given by the build.
        StandardOutput out;
        out.wrote(std::puts("fennowort-sim " FENNOWORT_VERSION));
        return out.finish(0);
    }
    case Mode::Merge:
    case Mode::Survey: {
        // With --report, the page of the survey just written follows.
        const SurveyOptions& survey = options.survey;
        const bool merge = options.mode == Mode::Merge;
        if (!merge) keepFreedMemory();
        const Outcome outcome = merge ? runMerge(survey, reporter) : runSurvey(survey, reporter);
        if (outcome || survey.report.empty()) return endWith(outcome);
        return endWith(runReport(reportRequest(survey, merge ? survey.mergeFiles : std::vector<std::string>{survey.out},
                                               FENNOWORT_VERSION),
                                 reporter));
    }
    case Mode::Report:
        return endWith(
            runReport(reportRequest(options.survey, options.survey.reportFiles, FENNOWORT_VERSION), reporter));
    case Mode::Run:
    case Mode::View:
        break;
    }
    const bool view = options.mode == Mode::View;

    // --view's window comes from the window program's module; without it, or
    // without a display, the run ends before any tick.
    const FennowortWindowModule* window = nullptr;
    if (view) {
        const std::string path = windowModulePath(argv[0]);
        if (path.empty()) return failed("--view: cannot tell where this program is, so cannot find the window module");
        if (const Outcome unloaded = loadWindowModule(path, FENNOWORT_VERSION, window)) return endWith(unloaded);
        char reason[256] = "";
        if (window->displayAvailable(reason, sizeof reason) == 0)
            return failed(std::string("--view needs an X display: ") + reason);
    }

    const uint32_t seed = options.seed ? *options.seed : static_cast<uint32_t>(std::time(nullptr));
    std::optional<Recording> pictures = recordingOf(options, seed);
    // Before any tick, so that a long run does not end on a folder that was
    // never there or a missing ffmpeg.
    if (pictures) {
        if (const Outcome unwritable = pictures->check()) return endWith(unwritable);
        // A film stopped by SIGINT or SIGTERM leaves its whole frames and no
        // part of a video, and ends with 130 or 143.
        catchStopSignals();
    }

    // A clock seed is named, so that a run worth keeping can be run again
    // with --seed; standard error keeps standard output to the summary.
    if (!options.seed) reporter.note("seed " + std::to_string(seed));

    Progress progress(isatty(STDERR_FILENO) == 1);
    if (pictures && pictures->needsFinalColony()) {
        // Every frame of a --fit film has the framing of the final colony.
        // The run is deterministic: running it once ahead, without a frame,
        // gives that colony.
        const World final = runAhead(seed, options.ticks, progress);
        if (const Outcome unframed = pictures->frameOn(final)) return endWith(unframed);
    }

    // A fresh World draws the start-up genome from the unseeded generator, as
    // the window program's does before main.
    World world;
    startUp(world, seed);

    // A film that fails ends with 1, or with 128 + the stop signal that stopped it.
    const auto filmFailed = [](Outcome outcome) {
        if (stopSignalCaught() != 0) outcome->status = 128 + stopSignalCaught();
        return endWith(outcome);
    };
    AfterTick frames;
    if (pictures) {
        Outcome started = pictures->start();
        if (!started) started = pictures->after(world, 0);
        if (started) return filmFailed(std::move(started));
        frames = [&](const World& w, uint64_t done) { return pictures->after(w, done); };
    }
    Outcome ran = runTicks(world, options.ticks, options.check, frames, progress, stdout);
    if (pictures && stopSignalCaught() != 0) {
        // A signal caught after the last tick's frame was handed on ends the
        // film as one caught between ticks does, with the line that says so.
        if (!ran) ran = pictures->after(world, options.ticks);
        if (!ran) ran = Failure{};
        ran->status = 128 + stopSignalCaught();
    }
    if (ran) return endWith(ran);
    if (pictures) {
        if (Outcome finished = pictures->finish()) return filmFailed(std::move(finished));
    }

    if (window != nullptr) {
        // The window program from here on: its title, pace, keys and
        // messages. GLUT gets the program's name alone.
        // The module builds the same run from the seed and checks that it
        // reaches this state.
        char* windowArgv[] = {argv[0], nullptr};
        const ViewState start;
        const FennowortViewRequest request{sizeof(FennowortViewRequest), FENNOWORT_WINDOW_MODULE_LAYOUT, seed, 0,
                                           options.ticks, stateHash(world), start.zoom, start.panX, start.panY, 0};
        char why[512] = "";
        const int status = window->show(&request, 1, windowArgv, why, sizeof why);
        return status < 0 ? failed(std::string("--view: ") + why) : status;
    }

    StandardOutput out;
    out.wrote(std::printf("ticks %" PRIu64 " run %d births %d cells %zu\n", options.ticks, world.tickCount,
                          world.birthCount, world.colony().size()));
    if (options.dump) out.wrote(std::fputs(dumpText(world).c_str(), stdout));
    return out.finish(0);
}

}  // namespace

int main(int argc, char** argv)
{
    holdStandardStreamsOpen();
    std::set_terminate(outOfMemoryOrAbort);
    try {
        return runProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        // What was written is whole: files are written whole or in whole
        // lines, and a temporary one is removed on the way here.
        return failed("out of memory");
    }
}
