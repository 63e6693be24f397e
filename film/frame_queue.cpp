#include "film/frame_queue.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "platform/stop_signals.h"

namespace fennowort {

FrameQueue::FrameQueue(unsigned workers, size_t capacity, DrawFrame draw, DeliverFrame deliver)
    : frames_(
          std::max(1u, workers), std::max<size_t>(1, capacity),
          [draw = std::move(draw)](Frame& frame, Drawn& drawn) {
              drawn.tick = frame.tick;
              return draw(frame, drawn.bytes);
          },
          [deliver = std::move(deliver)](std::span<Drawn> ready, uint64_t) {
              for (Drawn& drawn : ready)
                  if (Outcome failed = deliver(drawn.tick, drawn.bytes)) return failed;
              return Outcome();
          },
          // A stop signal ends a wait for room within a tenth of a second,
          // however slowly the frames are taken.
          [] { return stopSignalCaught() != 0; }, std::chrono::milliseconds(100))
{
    frames_.start();
}

FrameQueue::~FrameQueue()
{
    try {
        finish();
    } catch (...) {
        // A frame that ran out of memory, when the film has ended already.
    }
}

bool FrameQueue::push(Frame frame) { return frames_.push(std::move(frame)); }

Outcome FrameQueue::finish() { return frames_.finish(); }

unsigned FrameQueue::defaultWorkers() { return std::max(1u, usableCpus() - 1); }

}  // namespace fennowort
