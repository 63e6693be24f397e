// How the runner spreads work over threads: one count of the CPUs this process
// may use, and one ordered parallel map that the survey's seeds, a film's
// frames and a report's re-runs all go through.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace fennowort {

/// The CPUs this process may run on: its affinity mask (which taskset and
/// Slurm set), of whatever size the kernel's is, at least 1.
unsigned usableCpus();

/// Items in, results out in the same order. The items are handed over one by
/// one (push) as the caller makes them; `workers` threads map them side by
/// side; one more thread hands the results that continue the delivered
/// prefix to `deliver`, in order, one batch at a time: once a quarter of the
/// window is ready, once the last item is mapped, or LATENCY after the last
/// batch, so that it is not woken for every item. With `workers` 0 no
/// thread is made: each push maps its item and delivers it on the caller's
/// thread before it returns, which is what the threads would deliver, with no
/// hand-off between threads. At most `window`
/// items are held at once, queued, being mapped or waiting for delivery: a
/// push waits for room, so memory stays bounded however many items go
/// through, and no item is mapped more than `window` items past the first
/// one not yet delivered.
///
/// The first failure stops it: a map that fails at item k lets the items
/// before k be mapped and delivered, then delivers nothing more and maps no
/// new item; a delivery that fails stops it at once. stop() stops it without
/// a failure: no new item is mapped, those being mapped finish and are
/// delivered. The results delivered are those that mapping and delivering
/// the items one after another on one thread would give, up to where it
/// stopped.
template <typename In, typename Out>
class OrderedMap {
public:
    /// Maps one item, on a worker; nothing, or what failed.
    using Map = std::function<Outcome(In& in, Out& out)>;
    /// Takes results in order, `first` being the index of ready[0]; on the
    /// delivering thread alone (the caller's with no workers). Nothing, or
    /// what failed.
    using Deliver = std::function<Outcome(std::span<Out> ready, uint64_t first)>;
    /// Called on the caller's thread while push or finish waits, every
    /// `period`, without the map's lock; true stops the map (stop()).
    using Waiting = std::function<bool()>;

    OrderedMap(unsigned workers, size_t window, Map map, Deliver deliver, Waiting waiting = {},
               std::chrono::milliseconds period = std::chrono::milliseconds(200))
        : workers_(workers), map_(std::move(map)), deliver_(std::move(deliver)),
          waiting_(std::move(waiting)), period_(period), ring_(std::max<size_t>(1, window)),
          batch_(std::max<size_t>(1, ring_.size() / 4))
    {
    }
    ~OrderedMap()
    {
        stop();
        try {
            finish();
        } catch (...) {
            // Thrown by a map whose caller never called finish: nowhere to go.
        }
    }
    OrderedMap(const OrderedMap&) = delete;
    OrderedMap& operator=(const OrderedMap&) = delete;

    /// Makes the threads; nothing is mapped before all of them are there.
    /// Nothing, or why one could not be made ("cannot start thread 3 of
    /// 8: ..."), and then the map is stopped and finish returns the same.
    Outcome start()
    {
        if (workers_ == 0) {
            const std::lock_guard lock(mutex_);
            started_ = true;
            due_ = std::chrono::steady_clock::now() + period_;
            return std::nullopt;
        }
        Outcome error;
        for (unsigned t = 0; t < workers_ && !error; ++t) error = spawn([this] { work(); }, t);
        if (!error) error = spawn([this] { deliverInOrder(); }, workers_);
        const std::lock_guard lock(mutex_);
        if (!error) {
            started_ = true;
        } else {
            stopping_ = true;
            threadError_ = error;
        }
        notifyAll();
        return error;
    }

    /// Hands `in` over as the next item; waits while `window` items are
    /// held. False once the map has stopped (the item is dropped).
    bool push(In in)
    {
        if (workers_ == 0) return mapHere(in);
        std::unique_lock lock(mutex_);
        waitFor(lock, room_, [&] { return stopping_ || pushed_ - delivered_ < ring_.size(); });
        if (stopping_) return false;
        queued_.emplace_back(pushed_++, std::move(in));
        work_.notify_one();
        return true;
    }

    /// From any thread: maps no new item (see the class comment).
    void stop()
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.clear();
        notifyAll();
    }

    /// No more items: waits until every item pushed is delivered or the map
    /// stopped, and ends the threads. Nothing, or the first failure in item
    /// order; what a map or delivery threw (std::bad_alloc) is thrown again
    /// here.
    Outcome finish()
    {
        if (workers_ != 0) {
            std::unique_lock lock(mutex_);
            closing_ = true;
            notifyAll();
            waitFor(lock, room_, [&] { return delivererDone_ || !started_; });
        }
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
        const std::lock_guard lock(mutex_);
        if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
        if (threadError_) return threadError_;
        if (deliverError_) return deliverError_;
        if (failure_) return failure_->second;
        return std::nullopt;
    }

    /// Items delivered so far.
    uint64_t delivered() const
    {
        const std::lock_guard lock(mutex_);
        return delivered_;
    }
    /// Items mapped well so far, delivered or waiting for delivery.
    uint64_t mapped() const
    {
        const std::lock_guard lock(mutex_);
        return mapped_;
    }
    /// The index of the item whose map failed first in item order, if one did.
    std::optional<uint64_t> failedItem() const
    {
        const std::lock_guard lock(mutex_);
        if (failure_) return failure_->first;
        return std::nullopt;
    }

private:
    // With no workers: maps and delivers `in` on this thread, as a worker and
    // the deliverer would one after the other; waiting_ is asked here once
    // period_ has passed since it last was, as a waiting push would.
    bool mapHere(In& in)
    {
        uint64_t index = 0;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_ || !started_) return false;
            index = pushed_++;
        }
        if (waiting_ && std::chrono::steady_clock::now() >= due_) {
            const bool stopNow = waiting_();
            due_ = std::chrono::steady_clock::now() + period_;
            if (stopNow) {
                stop();
                return false;
            }
        }
        Out out{};
        try {
            Outcome error = map_(in, out);
            if (error) {
                const std::lock_guard lock(mutex_);
                failure_.emplace(index, std::move(*error));
                stopping_ = true;
                return false;
            }
            {
                const std::lock_guard lock(mutex_);
                ++mapped_;
            }
            error = deliver_(std::span<Out>(&out, 1), index);
            const std::lock_guard lock(mutex_);
            if (error) {
                deliverError_ = std::move(error);
                stopping_ = true;
                return false;
            }
            ++delivered_;
            return true;
        } catch (...) {
            const std::lock_guard lock(mutex_);
            caught();
            return false;
        }
    }

    template <typename Body>
    Outcome spawn(Body body, unsigned t)
    {
        try {
            threads_.emplace_back(std::move(body));
            return std::nullopt;
        } catch (const std::system_error& error) {
            return failure("cannot start thread " + std::to_string(t + 1) + " of " + std::to_string(workers_ + 1) + ": " +
                   error.code().message());
        }
    }

    // With the lock: what a map or delivery threw (std::bad_alloc) stops
    // the map, and finish throws it again on the caller's thread.
    void caught()
    {
        if (!thrown_) thrown_ = std::current_exception();
        stopping_ = true;
        queued_.clear();
        notifyAll();
    }

    void notifyAll()
    {
        work_.notify_all();
        ready_.notify_all();
        room_.notify_all();
    }

    // Waits on `cv` until `done`, calling waiting_ every period_ without the lock.
    template <typename Done>
    void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Done done)
    {
        auto due = std::chrono::steady_clock::now() + period_;
        while (!done()) {
            if (!waiting_) {
                cv.wait(lock);
                continue;
            }
            cv.wait_until(lock, due);
            if (std::chrono::steady_clock::now() >= due) {
                lock.unlock();
                const bool stopNow = waiting_();
                lock.lock();
                if (stopNow) {
                    stopping_ = true;
                    queued_.clear();
                    notifyAll();
                }
                due = std::chrono::steady_clock::now() + period_;
            }
        }
    }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stopping_ || (started_ && (!queued_.empty() || closing_)); });
            if (stopping_ || queued_.empty()) return;
            auto [index, in] = std::move(queued_.front());
            queued_.pop_front();
            ++running_;
            lock.unlock();
            Out out{};
            Outcome error;
            try {
                error = map_(in, out);
            } catch (...) {
                lock.lock();
                --running_;
                caught();
                continue;
            }
            lock.lock();
            --running_;
            if (error) {
                if (!failure_ || index < failure_->first) failure_.emplace(index, std::move(*error));
                stopping_ = true;
                queued_.clear();
                notifyAll();
                continue;
            }
            ++mapped_;
            ring_[index % ring_.size()] = std::move(out);
            // The deliverer is woken for a batch, or for the last item, not
            // for every item: it looks by itself every LATENCY.
            if (index == taken_ + readyRun_) {
                while (taken_ + readyRun_ < pushed_ && ring_[(taken_ + readyRun_) % ring_.size()].has_value())
                    ++readyRun_;
                if (readyRun_ >= batch_) ready_.notify_one();
            }
            if (lastOne()) ready_.notify_one();
        }
    }

    // With the lock: no item is queued or being mapped, and none will be.
    bool lastOne() const { return (closing_ || stopping_) && queued_.empty() && running_ == 0; }

    void deliverInOrder()
    {
        std::unique_lock lock(mutex_);
        const auto ready = [&] {
            return ring_[delivered_ % ring_.size()].has_value() && (!failure_ || delivered_ < failure_->first);
        };
        // Nothing more can come: every item pushed is delivered or will never be.
        const auto over = [&] {
            if (failure_ && delivered_ >= failure_->first) return true;
            return lastOne();
        };
        std::vector<Out> batch;
        auto due = std::chrono::steady_clock::now() + LATENCY;
        for (;;) {
            // What is ready goes once it is a batch, once nothing more is
            // coming, or LATENCY after the last delivery.
            while (!over() && !(ready() && readyRun_ >= batch_)) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= due) {
                    if (ready()) break;
                    due = now + LATENCY;
                }
                ready_.wait_until(lock, due);
            }
            if (!ready()) break;
            const uint64_t first = delivered_;
            batch.clear();
            for (uint64_t i = first; i < pushed_ && (!failure_ || i < failure_->first); ++i) {
                std::optional<Out>& slot = ring_[i % ring_.size()];
                if (!slot) break;
                batch.push_back(std::move(*slot));
                slot.reset();
            }
            taken_ = first + batch.size();
            readyRun_ = 0;
            lock.unlock();
            Outcome error;
            try {
                error = deliver_(std::span<Out>(batch), first);
            } catch (...) {
                lock.lock();
                caught();
                break;
            }
            lock.lock();
            if (error) {
                deliverError_ = std::move(error);
                stopping_ = true;
                queued_.clear();
                break;
            }
            delivered_ += batch.size();
            room_.notify_all();
            due = std::chrono::steady_clock::now() + LATENCY;
        }
        delivererDone_ = true;
        notifyAll();
    }

    // The longest a mapped item waits for its delivery while less than a
    // batch is ready.
    static constexpr std::chrono::milliseconds LATENCY{20};

    const unsigned workers_;
    Map map_;
    Deliver deliver_;
    Waiting waiting_;
    std::chrono::milliseconds period_;
    std::chrono::steady_clock::time_point due_;  // with no workers: when waiting_ is next asked

    mutable std::mutex mutex_;
    std::condition_variable work_;   // an item queued, closing or stopping
    std::condition_variable ready_;  // a result mapped, or the end
    std::condition_variable room_;   // a batch delivered, or the end
    std::deque<std::pair<uint64_t, In>> queued_;
    std::vector<std::optional<Out>> ring_;  // results by index mod window
    size_t batch_;          // the items ready that wake the deliverer
    uint64_t taken_ = 0;     // the first item the deliverer has not taken
    uint64_t readyRun_ = 0;  // the items from taken_ on that are mapped, one after another
    uint64_t pushed_ = 0;
    uint64_t delivered_ = 0;
    uint64_t mapped_ = 0;
    unsigned running_ = 0;
    bool started_ = false;
    bool closing_ = false;
    bool stopping_ = false;
    bool delivererDone_ = false;
    std::optional<std::pair<uint64_t, Failure>> failure_;  // the first map failure in item order
    Outcome deliverError_;
    Outcome threadError_;
    std::exception_ptr thrown_;
    std::vector<std::thread> threads_;
};

/// The workers an OrderedMap is given to run on `threads` threads (at least
/// one) with `items` items: none for one thread, which is then the caller's.
inline unsigned mapWorkers(unsigned threads, uint64_t items)
{
    const uint64_t used = std::min<uint64_t>(std::max(1u, threads), std::max<uint64_t>(1, items));
    return used == 1 ? 0 : static_cast<unsigned>(used);
}

/// Maps items 0 .. count - 1 with an OrderedMap, the caller's thread pushing
/// the indices (and mapping them itself on one thread); `stopAsked` is asked
/// before each push and while waiting, and true stops the map. Nothing, or
/// the first failure in item order (a thread that could not be made
/// included).
template <typename Out>
Outcome mapInOrder(uint64_t count, unsigned workers, size_t window,
                       typename OrderedMap<uint64_t, Out>::Map map, typename OrderedMap<uint64_t, Out>::Deliver deliver,
                       const std::function<bool()>& stopAsked = {})
{
    OrderedMap<uint64_t, Out> ordered(
        mapWorkers(workers, count), window, std::move(map), std::move(deliver), [&] { return stopAsked && stopAsked(); });
    if (Outcome error = ordered.start()) return error;
    for (uint64_t i = 0; i < count; ++i) {
        if (stopAsked && stopAsked()) ordered.stop();
        if (!ordered.push(i)) break;
    }
    return ordered.finish();
}

}  // namespace fennowort
