#include "film/frame_queue.h"

#include <sched.h>

#include <algorithm>

namespace fennowort {

FrameQueue::FrameQueue(unsigned workers, size_t capacity, DrawFrame draw, DeliverFrame deliver)
    : draw_(std::move(draw)), deliver_(std::move(deliver)), capacity_(std::max<size_t>(1, capacity))
{
    workers = std::max(1u, workers);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    writer_ = std::thread([this] { write(); });
}

FrameQueue::~FrameQueue() { finish(); }

bool FrameQueue::push(Frame frame)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || pushed_ - delivered_ < capacity_; });
    if (failed_) return false;
    queued_.emplace_back(pushed_++, std::move(frame));
    changed_.notify_all();
    return true;
}

std::string FrameQueue::finish()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(mutex_);
    return failure_;
}

unsigned FrameQueue::defaultWorkers()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    if (cpus <= 0) cpus = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<unsigned>(std::max(1, cpus - 1));
}

void FrameQueue::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return failed_ || closing_ || !queued_.empty(); });
        if (failed_ || queued_.empty()) return;
        auto [sequence, frame] = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        Result result;
        result.tick = frame.tick;
        result.error = draw_(frame, result.bytes);
        frame = Frame{};  // the copy of the colony goes before the wait for the writer
        lock.lock();
        drawn_.emplace(sequence, std::move(result));
        changed_.notify_all();
    }
}

void FrameQueue::write()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] {
            return failed_ || drawn_.contains(delivered_) || (closing_ && delivered_ == pushed_);
        });
        if (failed_ || !drawn_.contains(delivered_)) return;
        auto node = drawn_.extract(delivered_);
        lock.unlock();
        Result& result = node.mapped();
        std::string error = result.error;
        if (error.empty()) error = deliver_(result.tick, result.bytes);
        lock.lock();
        ++delivered_;
        if (!error.empty()) {
            failed_ = true;
            failure_ = error;
            queued_.clear();
            drawn_.clear();
        }
        changed_.notify_all();
    }
}

}  // namespace fennowort
