/*
 * Makes a survey's report in a folder of its own and puts it in place only at the end. A request
 * built from the options passes checks of the target and the browser page, then becomes a model
 * filled from the survey's files and the re-runs, which the page is drawn from. Before the
 * building folder exists a failure just returns; afterwards a returned failure removes that folder
 * first.
 */
#include "report/report.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "platform/stop_signals.h"
#include "report/model.h"
#include "report/publish.h"
#include "report/render.h"

namespace fennowort {

ReportRequest reportRequest(const SurveyOptions& options, std::vector<std::string> files, std::string version)
{
    ReportRequest request;
    request.dir = options.report;
    request.files = std::move(files);
    request.range = options;
    // With neither a tick count nor a range given, ticks stays unset, and the files' runs are not
    // held to one.
    if (options.ticksGiven || options.rangeGiven) request.ticks = options.ticks;
    request.threads = options.threads;
    request.top = options.top;
    request.version = std::move(version);
    request.webPage = installedWebPage();
    return request;
}

namespace {

// The root "/" keeps its slash. Without the stripping, "./" would have an empty filename() and
// slip past the test for "." in runReport.
std::string withoutTrailingSlashes(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

Outcome runReport(const ReportRequest& request, const Reporter& reporter)
{
    // "." or "..": the folder by its own name, so that the one made beside
    // it is beside it, not in it.
    std::string dir = withoutTrailingSlashes(request.dir);
    // In /a/b, ".." becomes "/a/b/..", which normalises to "/a/"; the second stripping leaves
    // "/a".
    if (const std::string base = std::filesystem::path(dir).filename().string(); base == "." || base == "..")
        dir = withoutTrailingSlashes(std::filesystem::absolute(dir).lexically_normal().string());
    bool exists = false;
    // Each failure of the making says that no report was written.
    const auto noReport = [](Failure failed) {
        failed.lines.back() += "; no report was written";
        return failed;
    };
    if (Outcome unfit = checkReportFolder(dir, exists)) return noReport(std::move(*unfit));

    ReportModel model(request);
    // Without the browser page the report is whole all the same; its cards
    // then have no link to it.
    if (!model.request.webPage.empty()) {
        if (const Outcome missing = checkWebPage(model.request.webPage)) {
            reporter.note(missing->lines.front() + ": the cards get no \"watch it grow\" link");
            // Only the model's own copy is cleared; the empty path also skips copyWebPage below.
            model.request.webPage.clear();
        }
    }
    if (const std::vector<std::string> problems = readSurvey(model); !problems.empty()) {
        Failure failed{problems};
        failed.lines.push_back("no report was written");
        return failed;
    }

    std::string building;
    int held = -1;
    if (Outcome unmade = makeBuildingFolder(dir, building, held)) return noReport(std::move(*unmade));
    // Keeps the descriptor from makeBuildingFolder open through the publishing and closes it when
    // runReport is left, by return or exception; a negative one is left alone.
    struct Held {
        int fd;
        ~Held()
        {
            if (fd >= 0) ::close(fd);
        }
    } lock{held};
    catchStopSignals();
    const auto fail = [&](Failure failed) {
        removeReport(building);
        return noReport(std::move(failed));
    };

    Outcome rerunFailed;
    try {
        rerunFailed = rerunSpecimens(model, request.threads, building);
    } catch (...) {
        // Out of memory (std::bad_alloc) in a re-run: nothing is left beside DIR.
        removeReport(building);
        throw;
    }
    if (rerunFailed) return fail(std::move(*rerunFailed));
    if (Outcome unwritten = writeReportPage(building, renderPage(model, reportTimeStamp(std::time(nullptr)))))
        return fail(std::move(*unwritten));
    if (!model.request.webPage.empty()) {
        if (Outcome uncopied = copyWebPage(model.request.webPage, building)) return fail(std::move(*uncopied));
    }
    // The last look for a signal before publishReport; an interrupt (signal 2) gives status 130.
    if (const int signal = stopSignalCaught(); signal != 0) return fail(failure("stopped by a signal", 128 + signal));
    if (Outcome unpublished = publishReport(building, dir, exists, reporter)) return fail(std::move(*unpublished));
    reporter.text("report of " + std::to_string(model.statistics.seeds) + " seeds in " + dir + "/index.html\n");
    return std::nullopt;
}

}  // namespace fennowort
