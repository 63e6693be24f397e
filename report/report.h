// fennowort-sim --report: one HTML page, with its pictures, that shows a
// survey: where it came from, how the seeds ended, and galleries of the most
// remarkable colonies with the commands that bring each one back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/reporter.h"
#include "survey/survey_file.h"
#include "survey/survey_options.h"

namespace fennowort {

/// What a report is made of and from.
struct ReportRequest {
    std::string dir;                 // the folder of the page
    std::vector<std::string> files;  // the survey's files: one survey, in shards or whole
    SurveyOptions range;             // with range.rangeGiven, the files must hold exactly range.first..last
    std::optional<uint64_t> ticks;   // when set, the files' runs must be of this many ticks
    unsigned threads = 0;            // for re-running the gallery seeds; 0: one per usable CPU
    unsigned top = 12;               // cards in each gallery
    std::string version;             // the program's version, for the page
    std::string webPage;             // the browser page's folder, copied beside the report; "" for none
};

/// The request that `options` makes; `files` are the survey's files. Its
/// webPage is the browser page installed with this program (installedWebPage).
ReportRequest reportRequest(const SurveyOptions& options, std::vector<std::string> files, std::string version);

/// The pictures' shared scale: the most pixels a square for which every
/// gallery colony's bounding box and its margins fit in CARD_PICTURE_SIDE
/// pixels, at least one.
inline constexpr int CARD_PICTURE_SIDE = 420;

/// Reads the files in one pass (checked as --merge checks them), re-runs the
/// gallery seeds on `threads` threads for their pictures and growth curves,
/// and puts the page in place of `dir` whole. Nothing, or why not (ending in
/// "no report was written"; the status 128 + the signal when one stopped it),
/// and then nothing of the user's has changed.
///
/// Memory does not grow with the number of seeds: the galleries are top-N
/// selections and the distributions fixed bins.
Outcome runReport(const ReportRequest& request, const Reporter& reporter);

}  // namespace fennowort
