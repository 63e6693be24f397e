// The first SIGINT or SIGTERM asks the work to stop (a survey to stop
// starting seeds, a merge to stop); the handler then puts the default action
// back, unless told not to, so a second one ends the process at once. A
// survey answers the first one at once with the line in firstSignalNote,
// written by the handler itself.
#include "platform/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/failure.h"

namespace fennowort {

namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct SignalNote {
    char text[160] = {};
    size_t length = 0;
};
SignalNote firstSignalNote[2];  // for SIGINT, for SIGTERM; empty: say nothing
bool secondSignalStops = true;

extern "C" void onStopSignal(int signal)
{
    const int saved = errno;
    stopSignal.store(signal);
    if (secondSignalStops) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    const SignalNote& note = firstSignalNote[signal == SIGINT ? 0 : 1];
    if (note.length > 0 && ::write(STDERR_FILENO, note.text, note.length) < 0) {
        // Nowhere else to say it.
    }
    errno = saved;
}

}  // namespace

const char* stopSignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

void catchStopSignals(bool announce, bool progressShown, bool secondStops)
{
    secondSignalStops = secondStops;
    for (const int signal : {SIGINT, SIGTERM}) {
        SignalNote& note = firstSignalNote[signal == SIGINT ? 0 : 1];
        const int length =
            announce ? std::snprintf(note.text, sizeof note.text,
                                     "%s%.*s%s: the running seeds are finishing; a second signal stops at once\n",
                                     progressShown ? "\r\033[K" : "", static_cast<int>(PROGRAM_PREFIX.size()),
                                     PROGRAM_PREFIX.data(), stopSignalName(signal))
                     : 0;
        note.length = length > 0 ? static_cast<size_t>(length) : 0;
    }
    // No SA_RESTART: a read that waits (on a pipe) comes back to look at stopSignal.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignalCaught() { return stopSignal.load(); }

}  // namespace fennowort
