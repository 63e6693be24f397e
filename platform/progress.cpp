/*
 * Redraws one status line in place on stderr and computes speeds since the start and since the
 * last draw.
 */
#include "platform/progress.h"

#include <cstdio>

namespace fennowort {

Rate Progress::rate(uint64_t done, std::chrono::steady_clock::time_point time) const
{
    const double sinceStart = std::chrono::duration<double>(time - start_).count();
    const double sinceDraw = std::chrono::duration<double>(time - lastDraw_).count();
    Rate rate;
    // With before_ 100, 150 done after 10 s gives 5 a second.
    if (sinceStart > 0) rate.overall = static_cast<double>(done - before_) / sinceStart;
    if (sinceDraw > 0) rate.recent = static_cast<double>(done - lastDone_) / sinceDraw;
    return rate;
}

void Progress::draw(const std::string& text)
{
    // Clears to the line's end, or a shorter text would leave the old tail.
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = drawn_ = true;
}

void Progress::erase()
{
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    // drawn_ stays true.
    shown_ = false;
}

}  // namespace fennowort
