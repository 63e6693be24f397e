// Where a report goes: the folder it may replace, the hidden folder beside it
// that the new report is made in, and the swap that puts it in place whole.
#pragma once

#include <string>

#include "platform/failure.h"
#include "platform/reporter.h"

namespace fennowort {

/// The file that marks a folder as a report's.
inline constexpr const char* REPORT_MARKER = ".fennowort-report";

/// Nothing when a report may go to `dir`: missing, an empty folder, or a folder
/// holding an earlier report and nothing else; `exists` says whether it is
/// there. Else a failure of one line.
Outcome checkReportFolder(const std::string& dir, bool& exists);

/// Makes the folders above `dir` that are missing and a new hidden folder
/// beside it, on the same file system, named in `building` and locked
/// (flock) through `held` until that is closed: the mark of a report being
/// made. Building folders of `dir` that a killed run left (unlocked) are
/// removed first, their report files and then the folder. A failure is one line.
Outcome makeBuildingFolder(const std::string& dir, std::string& building, int& held);

/// Writes the page and the marker into `building` and gives the folder the
/// mode a new folder has. A failure is one line.
Outcome writeReportPage(const std::string& building, const std::string& html);

/// Puts `building` in place of `dir` (missing when `existed` is false; else
/// checked again, then swapped with it in one step where the file system can)
/// and removes the earlier report (an earlier report that holds other files
/// too is left, and `reporter` says where). A failure is one line; on failure
/// `building` is still there for removeReport.
Outcome publishReport(const std::string& building, const std::string& dir, bool existed,
                      const Reporter& reporter);

/// The browser page that this program's install holds, found relative to the
/// program's own folder (in the build tree, where the web preset built it).
std::string installedWebPage();

/// The name of the browser page in a report's folder; its cards link to it.
inline constexpr const char* REPORT_WEB_PAGE = "grow.html";

/// Nothing when `page` holds the browser page's files, else why not, in words.
Outcome checkWebPage(const std::string& page);

/// Copies the browser page from `page` into `building`, its index.html as
/// REPORT_WEB_PAGE, so that the report's links work wherever it is copied.
/// A failure is one line.
Outcome copyWebPage(const std::string& page, const std::string& building);

/// Removes the files a report writes from `dir`, then `dir` if that empties
/// it; anything else stays. False when something stayed.
bool removeReport(const std::string& dir);

}  // namespace fennowort
