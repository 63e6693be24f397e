#include "film/frame_queue.h"

#include <algorithm>
#include <span>
#include <utility>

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
                  if (std::string error = deliver(drawn.tick, drawn.bytes); !error.empty()) return error;
              return std::string();
          })
{
    frames_.start();
}

FrameQueue::~FrameQueue() { finish(); }

bool FrameQueue::push(Frame frame) { return frames_.push(std::move(frame)); }

std::string FrameQueue::finish() { return frames_.finish(); }

unsigned FrameQueue::defaultWorkers() { return std::max(1u, usableCpus() - 1); }

}  // namespace fennowort
