#include "survey/survey_engine.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace fennowort {

size_t SurveyEngine::ringFor(unsigned threads) { return std::max<size_t>(4096, 64 * size_t{threads}); }

SurveyEngine::SurveyEngine(uint64_t first, uint64_t count, unsigned threads, size_t ringSlots, SeedToLine seedToLine,
                           WriteLines write)
    : first_(first), count_(count), seedToLine_(std::move(seedToLine)), write_(std::move(write))
{
    threads_ = static_cast<unsigned>(std::min<uint64_t>(std::max(1u, threads), std::max<uint64_t>(1, count)));
    ring_.resize(std::max<size_t>(1, ringSlots));
}

std::string SurveyEngine::run(const std::function<bool()>& stopAsked,
                              const std::function<void(const SeedRecord&)>& onSeed,
                              const std::function<void(uint64_t done)>& onWait)
{
    onSeed_ = &onSeed;
    std::vector<std::thread> workers;
    std::string threadError;
    for (unsigned t = 0; t < threads_ && threadError.empty(); ++t) {
        try {
            workers.emplace_back([this] { work(); });
        } catch (const std::system_error& error) {
            threadError = "cannot start thread " + std::to_string(t + 1) + " of " + std::to_string(threads_) + ": " +
                          error.code().message() + "; give fewer --threads";
        }
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // No seed starts before every thread is there.
        if (threadError.empty())
            started_ = true;
        else
            stop_ = true;
        room_.notify_all();
        while (written_ < count_ && !(stop_ && running_ == 0)) {
            finished_.wait_for(lock, std::chrono::milliseconds(200));
            if (!stop_ && stopAsked && stopAsked()) {
                stop_ = true;
                room_.notify_all();
            }
            if (onWait) onWait(done_);
        }
        // Once more at the end, so that work done before the first wait is
        // seen too.
        if (onWait) onWait(done_);
        stop_ = true;
        room_.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    return threadError;
}

void SurveyEngine::work()
{
    for (;;) {
        uint64_t index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The seed the ring waits for has been taken already, so the
            // thread that runs it never waits here: no deadlock.
            room_.wait(lock, [this] {
                return stop_ || (started_ && (next_ >= count_ || next_ < written_ + ring_.size()));
            });
            if (stop_ || next_ >= count_) return;
            index = next_++;
            ++running_;
        }
        SeedLine result = seedToLine_(static_cast<uint32_t>(first_ + index));

        const std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        if (!result.fault.empty()) {
            if (!failure_ || index < failure_->index)
                failure_ = Failure{index, "seed " + std::to_string(first_ + index) + ", " + result.fault};
            stop_ = true;
            room_.notify_all();
            finished_.notify_all();
            continue;
        }
        ++done_;
        restarts_ += result.record.restarts;
        if (*onSeed_) (*onSeed_)(result.record);
        ring_[index % ring_.size()] = std::move(result.line);
        writeReadyLines();
        finished_.notify_all();
    }
}

// Writes the lines that now continue the prefix, in one write.
void SurveyEngine::writeReadyLines()
{
    std::string batch;
    uint64_t upTo = written_;
    while (upTo < count_) {
        std::optional<std::string>& slot = ring_[upTo % ring_.size()];
        if (!slot) break;
        batch += *slot;
        slot.reset();
        ++upTo;
    }
    if (batch.empty()) return;
    if (!write_(batch)) {
        stop_ = true;
    } else {
        written_ = upTo;
    }
    room_.notify_all();
}

}  // namespace fennowort
