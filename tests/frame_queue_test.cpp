// The frame queue of films: frames delivered in the order they were handed
// over whatever order the workers finish them in, never more than its
// capacity held, and the first failure in frame order stopping the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "film/frame_queue.h"

namespace fennowort {
namespace {

// A frame's bytes: its tick, so that what arrives can be checked.
Outcome drawTick(const Frame& frame, std::vector<uint8_t>& bytes)
{
    bytes.assign(reinterpret_cast<const uint8_t*>(&frame.tick),
                 reinterpret_cast<const uint8_t*>(&frame.tick) + sizeof frame.tick);
    return std::nullopt;
}

uint64_t tickOf(const std::vector<uint8_t>& bytes)
{
    uint64_t tick = 0;
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(&tick));
    return tick;
}

TEST(FrameQueue, DeliversInOrderAndHoldsNoMoreThanItsCapacity)
{
    for (const unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const size_t capacity = 2 * workers + 2;
        std::atomic<int> held{0}, mostHeld{0};
        std::vector<uint64_t> delivered;
        {
            FrameQueue queue(
                workers, capacity,
                [&](const Frame& frame, std::vector<uint8_t>& bytes) {
                    // Workers finish out of order: each frame takes its own time.
                    thread_local std::minstd_rand random(static_cast<unsigned>(frame.tick));
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                    return drawTick(frame, bytes);
                },
                [&](uint64_t tick, std::vector<uint8_t>& bytes) {
                    EXPECT_EQ(tickOf(bytes), tick);
                    delivered.push_back(tick);
                    --held;
                    return Outcome();
                });
            for (uint64_t tick = 0; tick < 200; tick += 5) {
                const int now = ++held;
                int most = mostHeld.load();
                while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
                }
                ASSERT_TRUE(queue.push(Frame{tick, {}, {}}));
            }
            EXPECT_EQ(queue.finish(), std::nullopt);
        }
        ASSERT_EQ(delivered.size(), 40u);
        for (size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], 5 * i);
        // One more than the capacity at the most: the frame being handed over
        // is counted before push waits for room.
        EXPECT_LE(mostHeld.load(), static_cast<int>(capacity) + 1);
    }
}

TEST(FrameQueue, TheFirstFailureInFrameOrderStopsTheFilm)
{
    struct Case {
        const char* what;
        uint64_t drawFails;     // the tick whose drawing fails, or none
        uint64_t deliverFails;  // the tick whose delivery fails, or none
        const char* failure;
        uint64_t deliveredBefore;
    };
    constexpr uint64_t none = ~uint64_t{0};
    const Case cases[] = {
        {"a delivery", none, 12, "disk full at 12", 12},
        {"a drawing", 7, none, "cannot draw 7", 7},
        {"a drawing before a delivery", 30, 31, "cannot draw 30", 30},
        {"a delivery before a drawing", 25, 3, "disk full at 3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint64_t> delivered;
        bool refused = false;
        FrameQueue queue(
            4, 10,
            [&](const Frame& frame, std::vector<uint8_t>& bytes) {
                return frame.tick == c.drawFails ? Outcome(failure("cannot draw " + std::to_string(frame.tick))) : drawTick(frame, bytes);
            },
            [&](uint64_t tick, std::vector<uint8_t>&) {
                if (tick == c.deliverFails) return Outcome(failure("disk full at " + std::to_string(tick)));
                delivered.push_back(tick);
                return Outcome();
            });
        for (uint64_t tick = 0; tick < 1000 && !refused; ++tick) refused = !queue.push(Frame{tick, {}, {}});
        EXPECT_EQ(queue.finish(), failure(c.failure));
        EXPECT_TRUE(refused) << "the queue took every frame after the failure";
        ASSERT_EQ(delivered.size(), c.deliveredBefore);
        for (size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], i);
    }
}

}  // namespace
}  // namespace fennowort
