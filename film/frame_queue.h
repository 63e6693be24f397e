// The frames of a film drawn and encoded on worker threads while the run
// ticks on, and handed on in the order they were taken.
//
// The tick thread hands over a copy of what is to be drawn (the colony and the
// view) and goes on at once; workers turn frames into bytes side by side; one
// writer thread takes the results in frame order and delivers them (writes a
// file, feeds an encoder). At most `capacity` frames are held at a time,
// queued, being drawn or waiting for the writer, so memory stays flat however
// long the film: the tick thread waits when the queue is full. The bytes
// delivered are those that drawing the frames one after another on the tick
// thread would give, in the same order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fennowort/colony.h"
#include "platform/failure.h"
#include "platform/parallel.h"
#include "viewstate/viewstate.h"

namespace fennowort {

/// What is to be drawn for the frame after `tick`.
struct Frame {
    uint64_t tick = 0;
    std::vector<Cell> colony;
    ViewState view;
    uint64_t stateHash = 0;  // of the state shown, for the file's provenance; 0 when it names none
};

/// Turns a frame into bytes; called on the workers, several at once. A
/// failure is one line naming what failed.
using DrawFrame = std::function<Outcome(const Frame& frame, std::vector<uint8_t>& bytes)>;
/// Takes a frame's bytes; called on the writer thread alone, in frame order.
/// A failure is one line naming what failed.
using DeliverFrame = std::function<Outcome(uint64_t tick, std::vector<uint8_t>& bytes)>;

class FrameQueue {
public:
    /// Starts `workers` (1 or more) drawing threads and the writer thread,
    /// through the ordered parallel map (platform/parallel.h). When a thread
    /// cannot be made, nothing is drawn: push returns false and finish says
    /// why.
    FrameQueue(unsigned workers, size_t capacity, DrawFrame draw, DeliverFrame deliver);
    /// Waits for the frames handed over, as finish does.
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    /// Hands a frame over; waits while `capacity` frames are held. Returns
    /// false once a frame has failed: nothing more is drawn, and finish names
    /// the failure; false too when a stop signal (stopSignalCaught) came
    /// during the wait.
    bool push(Frame frame);

    /// Waits until every frame handed over is delivered (or one failed) and
    /// stops the threads. Returns the first failure in frame order, if any.
    Outcome finish();

    /// The number of worker threads for this process: one fewer than the CPUs
    /// it may use (usableCpus), at least one; the tick thread has the other.
    static unsigned defaultWorkers();

private:
    struct Drawn {
        uint64_t tick = 0;
        std::vector<uint8_t> bytes;
    };

    OrderedMap<Frame, Drawn> frames_;
};

}  // namespace fennowort
