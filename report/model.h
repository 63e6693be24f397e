// What a report page shows, made in one streaming pass over the survey's
// files, then completed by re-running the gallery seeds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "report/report.h"
#include "report/statistics.h"

namespace fennowort {

/// The growth curve: the cells after tick 0 and after at most CURVE_POINTS - 1
/// ticks spread evenly over the run, the last included.
inline constexpr uint64_t CURVE_POINTS = 240;

/// A gallery seed: its record from the survey, and what its re-run gave.
struct Specimen {
    SeedRecord record;
    std::vector<std::pair<uint64_t, uint64_t>> growth;  // (tick, cells)
    std::vector<uint64_t> restartTicks;                 // the ticks that restarted the run
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::string pictureCommand;  // the fennowort-sim command that writes the card's picture byte for byte
};

/// Seeds whose final colonies are the same: `seeds` of them, the first
/// SHOWN_SEEDS listed, the colony's numbers from the first.
struct SameEnding {
    static constexpr size_t SHOWN_SEEDS = 24;
    uint64_t hash = 0;
    uint64_t seeds = 0;
    std::vector<uint32_t> first;  // in seed order
    uint64_t cells = 0;
    uint32_t width = 0, height = 0;
};

/// The groups of same endings the page lists, the most seeds first.
inline constexpr size_t SHOWN_SAME_ENDINGS = 100;

/// One of the survey's files as the page names it.
struct SurveyFileLine {
    std::string name;
    uint64_t bytes = 0;
    std::string sha256;
    std::string href;  // the file from the page's folder, a relative URL; "" for a pipe
};

struct ReportModel {
    explicit ReportModel(const ReportRequest& request) : request(request), statistics(request.top) {}

    ReportRequest request;
    SurveyStatistics statistics;
    std::vector<SurveyFileLine> files;       // in the order given
    std::vector<SeedRecord> diverse;         // the most diverse gallery, in the order chosen
    std::vector<SameEnding> same;            // the groups of same endings shown, most seeds first
    uint64_t sameGroups = 0;                 // all the groups of two seeds or more
    uint64_t sameSeeds = 0;                  // the seeds in them
    std::map<uint32_t, Specimen> specimens;  // the gallery seeds, each once
    int squarePixels = 1;                    // the pictures' shared scale
};

/// The file name of a gallery seed's picture, in the report's folder.
std::string pictureName(uint32_t seed);

/// A link from the page in `dir` to `file`: its path relative to `dir`,
/// percent-encoded; "" when there is none.
std::string linkFrom(const std::string& dir, const std::string& file);

/// The one pass over request.files: checked as --merge checks them (readShards),
/// hashed, summed up into the statistics, and the gallery seeds chosen with
/// the scale their pictures share. Returns the problems, each one line; none
/// when the model is ready for rerunSpecimens.
std::vector<std::string> readSurvey(ReportModel& model);

/// Re-runs every gallery seed on `threads` threads (0: one per usable CPU)
/// for its growth curve, writing its picture into `folder`; checks that each
/// ends as its record says. A failure is one line; stops between seeds once
/// a caught signal (stopSignalCaught) asks it to, with "stopped by a signal"
/// and the status 128 + the signal.
Outcome rerunSpecimens(ReportModel& model, unsigned threads, const std::string& folder);

}  // namespace fennowort
