#include "survey/survey_engine.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <span>

#include "platform/parallel.h"

namespace fennowort {

size_t SurveyEngine::ringFor(unsigned threads) { return std::max<size_t>(4096, 64 * size_t{threads}); }

SurveyEngine::SurveyEngine(uint64_t first, uint64_t count, unsigned threads, size_t ringSlots, SeedToLine seedToLine,
                           WriteLines write)
    : first_(first), count_(count), ringSlots_(std::max<size_t>(1, ringSlots)), seedToLine_(std::move(seedToLine)),
      write_(std::move(write))
{
    threads_ = static_cast<unsigned>(std::min<uint64_t>(std::max(1u, threads), std::max<uint64_t>(1, count)));
}

Outcome SurveyEngine::run(const std::function<bool()>& stopAsked,
                              const std::function<void(const SeedRecord&)>& onSeed,
                              const std::function<void(uint64_t done)>& onWait)
{
    // onSeed runs on the delivering thread and onWait on this one: the lock
    // keeps what they share (a progress line's largest colonies) whole.
    std::mutex seen;
    bool writeFailed = false;
    // The lines delivered and not yet written, in seed order, and what their
    // seeds add once they are.
    std::string pending;
    uint64_t pendingSeeds = 0;
    uint64_t pendingRestarts = 0;
    auto lastWrite = std::chrono::steady_clock::now();
    const auto writePending = [&] {
        if (pending.empty() || writeFailed) return !writeFailed;
        if (!write_(pending)) {
            writeFailed = true;
            return false;
        }
        pending.clear();
        lastWrite = std::chrono::steady_clock::now();
        const std::lock_guard lock(seen);
        written_ += pendingSeeds;
        restarts_ += pendingRestarts;
        pendingSeeds = 0;
        pendingRestarts = 0;
        return true;
    };
    OrderedMap<uint64_t, SeedLine>* self = nullptr;
    OrderedMap<uint64_t, SeedLine> seeds(
        mapWorkers(threads_, count_), ringSlots_,
        [this](uint64_t& index, SeedLine& out) -> Outcome {
            out = seedToLine_(static_cast<uint32_t>(first_ + index));
            if (out.fault.empty()) return std::nullopt;
            return fennowort::failure("seed " + std::to_string(first_ + index) + ", " + out.fault);
        },
        [&](std::span<SeedLine> ready, uint64_t) -> Outcome {
            // The lines that now continue the prefix: in one write, or kept
            // for the next batch.
            for (const SeedLine& s : ready) {
                if (batchBytes_ != 0 && pending.size() + s.line.size() > batchBytes_ && !writePending())
                    return fennowort::failure("the lines could not be written");
                pending += s.line;
                ++pendingSeeds;
                pendingRestarts += s.record.restarts;
            }
            if ((batchBytes_ == 0 || std::chrono::steady_clock::now() - lastWrite >= batchLongest_) && !writePending())
                return fennowort::failure("the lines could not be written");
            if (onSeed) {
                const std::lock_guard lock(seen);
                for (const SeedLine& s : ready) onSeed(s.record);
            }
            return std::nullopt;
        },
        [&] {
            const std::lock_guard lock(seen);
            if (onWait) onWait(self->mapped());
            return stopAsked && stopAsked();
        });
    self = &seeds;
    if (Outcome error = seeds.start()) {
        error->lines.back() += "; give fewer --threads";
        return error;
    }
    for (uint64_t i = 0; i < count_; ++i) {
        if (stopAsked && stopAsked()) seeds.stop();
        if (!seeds.push(i)) break;
    }
    Outcome failure;
    try {
        failure = seeds.finish();
    } catch (...) {
        writePending();  // the lines delivered before it, whole
        throw;
    }
    // Whatever stopped the survey, the lines delivered before it are written.
    writePending();
    if (const std::optional<uint64_t> index = seeds.failedItem(); index && !writeFailed && failure)
        failure_ = Failure{*index, failure->lines.front()};
    // Once more at the end, so that work done before the first wait is seen
    // too.
    if (onWait) onWait(seeds.mapped());
    return std::nullopt;
}

}  // namespace fennowort
