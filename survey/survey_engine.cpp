#include "survey/survey_engine.h"

#include <algorithm>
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

std::string SurveyEngine::run(const std::function<bool()>& stopAsked,
                              const std::function<void(const SeedRecord&)>& onSeed,
                              const std::function<void(uint64_t done)>& onWait)
{
    // onSeed runs on the delivering thread and onWait on this one: the lock
    // keeps what they share (a progress line's largest colonies) whole.
    std::mutex seen;
    bool writeFailed = false;
    OrderedMap<uint64_t, SeedLine>* self = nullptr;
    OrderedMap<uint64_t, SeedLine> seeds(
        threads_, ringSlots_,
        [this](uint64_t& index, SeedLine& out) {
            out = seedToLine_(static_cast<uint32_t>(first_ + index));
            return out.fault.empty() ? std::string() : "seed " + std::to_string(first_ + index) + ", " + out.fault;
        },
        [&](std::span<SeedLine> ready, uint64_t) {
            // The lines that now continue the prefix, in one write.
            std::string batch;
            for (const SeedLine& s : ready) batch += s.line;
            if (!write_(batch)) {
                writeFailed = true;
                return std::string("the lines could not be written");
            }
            const std::lock_guard lock(seen);
            for (const SeedLine& s : ready) {
                restarts_ += s.record.restarts;
                if (onSeed) onSeed(s.record);
            }
            written_ += ready.size();
            return std::string();
        },
        [&] {
            const std::lock_guard lock(seen);
            if (onWait) onWait(self->mapped());
            return stopAsked && stopAsked();
        });
    self = &seeds;
    if (std::string error = seeds.start(); !error.empty()) return error + "; give fewer --threads";
    for (uint64_t i = 0; i < count_; ++i) {
        if (stopAsked && stopAsked()) seeds.stop();
        if (!seeds.push(i)) break;
    }
    const std::string failure = seeds.finish();
    if (const std::optional<uint64_t> index = seeds.failedItem(); index && !writeFailed) failure_ = Failure{*index, failure};
    // Once more at the end, so that work done before the first wait is seen
    // too.
    if (onWait) onWait(seeds.mapped());
    return "";
}

}  // namespace fennowort
