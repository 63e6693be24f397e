// The report page of a model: HTML with inline SVG charts, every text
// escaped by the markup writer.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "report/model.h"

namespace fennowort {

/// `when` as the page gives the time it was made: "2026-01-31 12:00:00 UTC".
std::string reportTimeStamp(std::time_t when);

/// The page of `model` (read, its specimens re-run), made at `made`
/// (reportTimeStamp). Pure: the same model and time give the same bytes.
std::string renderPage(const ReportModel& model, std::string_view made);

}  // namespace fennowort
