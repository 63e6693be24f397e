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
#include "survey/survey_note.h"

namespace fennowort {

ReportRequest reportRequest(const SurveyOptions& options, std::vector<std::string> files, std::string version)
{
    ReportRequest request;
    request.dir = options.report;
    request.files = std::move(files);
    request.range = options;
    if (options.ticksGiven || options.rangeGiven) request.ticks = options.ticks;
    request.threads = options.threads;
    request.top = options.top;
    request.version = std::move(version);
    request.webPage = installedWebPage();
    return request;
}

namespace {

std::string withoutTrailingSlashes(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

Outcome runReport(const ReportRequest& request)
{
    // "." or "..": the folder by its own name, so that the one made beside
    // it is beside it, not in it.
    std::string dir = withoutTrailingSlashes(request.dir);
    if (const std::string base = std::filesystem::path(dir).filename().string(); base == "." || base == "..")
        dir = withoutTrailingSlashes(std::filesystem::absolute(dir).lexically_normal().string());
    bool exists = false;
    if (const std::string error = checkReportFolder(dir, exists); !error.empty())
        return failure(error + "; no report was written");

    ReportModel model(request);
    // Without the browser page the report is whole all the same; its cards
    // then have no link to it.
    if (!model.request.webPage.empty()) {
        if (const std::string missing = checkWebPage(model.request.webPage); !missing.empty()) {
            say(missing + ": the cards get no \"watch it grow\" link");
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
    if (const std::string error = makeBuildingFolder(dir, building, held); !error.empty())
        return failure(error + "; no report was written");
    struct Held {
        int fd;
        ~Held()
        {
            if (fd >= 0) ::close(fd);
        }
    } lock{held};
    catchStopSignals();
    const auto fail = [&](const std::string& why, int status = 1) {
        removeReport(building);
        return failure(why + "; no report was written", status);
    };

    std::string rerunError;
    try {
        rerunError = rerunSpecimens(model, request.threads, building);
    } catch (...) {
        // Out of memory (std::bad_alloc) in a re-run: nothing is left beside DIR.
        removeReport(building);
        throw;
    }
    if (const std::string& error = rerunError; !error.empty()) {
        const int signal = stopSignalCaught();
        return fail(error, signal != 0 ? 128 + signal : 1);
    }
    if (const std::string error = writeReportPage(building, renderPage(model, reportTimeStamp(std::time(nullptr))));
        !error.empty())
        return fail(error);
    if (!model.request.webPage.empty()) {
        if (const std::string error = copyWebPage(model.request.webPage, building); !error.empty()) return fail(error);
    }
    if (const int signal = stopSignalCaught(); signal != 0) return fail("stopped by a signal", 128 + signal);
    if (const std::string error = publishReport(building, dir, exists); !error.empty()) return fail(error);
    std::fprintf(stderr, "report of %" PRIu64 " seeds in %s/index.html\n", model.statistics.seeds, dir.c_str());
    return std::nullopt;
}

}  // namespace fennowort
