/*
 * Steps one world through its ticks and reports on the way. runTicks owns the order within a tick:
 * advance, announce a restart, check, call afterTick, then refresh the progress line. A Progress
 * object remembers whether its line is on the screen, so erase can be called before any other
 * output and does nothing when none is shown.
 */
#include "runner/single_run.h"

#include <cinttypes>

#include "runner/seed_run.h"
#include "sim/restart.h"
#include "sim/tick.h"

namespace fennowort {

void Progress::update(uint64_t done, size_t cells)
{
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most four redraws a second. The rate covers the time since the last redraw, not the whole
    // run: 500 ticks in 0.25 s show as 2000 ticks/s.
    if (now - lastDraw_ < std::chrono::milliseconds(250)) return;
    const double seconds = std::chrono::duration<double>(now - lastDraw_).count();
    const double rate = static_cast<double>(done - lastDone_) / seconds;
    std::fprintf(stderr, "\r\033[Ktick %" PRIu64 " of %" PRIu64 "  cells %zu  %.0f ticks/s", done, total_, cells, rate);
    std::fflush(stderr);
    shown_ = true;
    lastDraw_ = now;
    lastDone_ = done;
}

void Progress::erase()
{
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

int runTicks(World& world, uint64_t ticks, bool check, const AfterTick& afterTick, Progress& progress,
             std::FILE* out, std::FILE* err)
{
    const auto fail = [&](const std::string& message) {
        progress.erase();
        // Buffered restart announcements go out first, so they come before the error when both
        // streams share a terminal.
        std::fflush(out);
        std::fprintf(err, "fennowort-sim: %s\n", message.c_str());
        return 1;
    };
    for (uint64_t done = 0; done < ticks;) {
        const int32_t tickBefore = world.tickCount;
        const int32_t birthsBefore = world.birthCount;
        const TickReport report = tick(world);
        ++done;
        if (report.restarted) {
            // The progress line is erased first, so the two never share a
            // terminal line.
            progress.erase();
            announceRestart(out);
        }
        // Checked before afterTick, so no frame is made of a broken state.
        if (check) {
            const std::string broken = brokenAfterTick(world, report, tickBefore, birthsBefore);
            if (!broken.empty()) {
                return fail("invariant broken after tick " + std::to_string(done) + " (tick " +
                            std::to_string(wrappingAdd(tickBefore, 1)) + " of the run): " + broken);
            }
        }
        if (afterTick) {
            const std::string error = afterTick(world, done);
            if (!error.empty()) return fail(error);
        }
        progress.update(done, world.colony().size());
    }
    progress.erase();
    return 0;
}

}  // namespace fennowort
