// SIGINT and SIGTERM for the runner's long work: surveys, merges, reports,
// films and picture sequences.
#pragma once

namespace fennowort {

/// From here on the first SIGINT or SIGTERM only sets stopSignalCaught()
/// (and, with `secondStops`, puts the default action back, so that a second
/// one ends the process). With `announce` the first one is answered at once
/// on standard error: the running seeds are finishing, a second signal stops
/// at once (`progressShown`: after erasing the progress line).
void catchStopSignals(bool announce = false, bool progressShown = false, bool secondStops = true);
/// The signal caught since catchStopSignals, or 0.
int stopSignalCaught();
/// "SIGINT" or "SIGTERM".
const char* stopSignalName(int signal);

}  // namespace fennowort
