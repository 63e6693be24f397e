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
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::string pictureCommand;  // the fennowort-sim command that writes the card's picture byte for byte
};

/// One of the survey's files as the page names it.
struct SurveyFileLine {
    std::string name;
    uint64_t bytes = 0;
    std::string sha256;
};

struct ReportModel {
    explicit ReportModel(const ReportRequest& request) : request(request), statistics(request.top) {}

    ReportRequest request;
    SurveyStatistics statistics;
    std::vector<SurveyFileLine> files;       // in the order given
    std::map<uint32_t, Specimen> specimens;  // the gallery seeds, each once
    int squarePixels = 1;                    // the pictures' shared scale
};

/// The file name of a gallery seed's picture, in the report's folder.
std::string pictureName(uint32_t seed);

/// The one pass over request.files: checked as --merge checks them (readShards),
/// hashed, summed up into the statistics, and the gallery seeds chosen with
/// the scale their pictures share. Returns the problems, each one line; none
/// when the model is ready for rerunSpecimens.
std::vector<std::string> readSurvey(ReportModel& model);

/// Re-runs every gallery seed on `threads` threads (0: one per usable CPU)
/// for its growth curve, writing its picture into `folder`; checks that each
/// ends as its record says. "" or one line; stops between seeds once a caught
/// signal (stopSignalCaught) asks it to, with "stopped by a signal".
std::string rerunSpecimens(ReportModel& model, unsigned threads, const std::string& folder);

}  // namespace fennowort
