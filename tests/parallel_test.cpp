// The ordered parallel map: results in item order whatever the threads'
// timing, the first failure in item order, stop, and the window's bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace fennowort {
namespace {

// A little work whose length varies with the item, so that later items often
// finish before earlier ones.
void busy(uint64_t item) { std::this_thread::sleep_for(std::chrono::microseconds((item * 7919) % 13 * 150)); }

struct Mapped {
    std::vector<uint64_t> delivered;  // the items whose results were delivered, in the order they were
    Outcome failure;
};

// Maps items 0..count-1 to item * 3 on `threads` threads; `fail` says which
// items fail (and how long each takes first).
Mapped mapItems(uint64_t count, unsigned threads, size_t window, const std::function<Outcome(uint64_t)>& fail)
{
    Mapped run;
    run.failure = mapInOrder<uint64_t>(
        count, threads, window,
        [&](uint64_t& item, uint64_t& out) {
            busy(item);
            out = item * 3;
            return fail ? fail(item) : Outcome();
        },
        [&](std::span<uint64_t> ready, uint64_t first) {
            for (size_t i = 0; i < ready.size(); ++i) {
                EXPECT_EQ(ready[i], (first + i) * 3);
                run.delivered.push_back(first + i);
            }
            return Outcome();
        });
    return run;
}

std::vector<uint64_t> upTo(uint64_t n)
{
    std::vector<uint64_t> items;
    for (uint64_t i = 0; i < n; ++i) items.push_back(i);
    return items;
}

TEST(OrderedMap, DeliversInItemOrderWhateverTheThreads)
{
    for (const unsigned threads : {1u, 3u, 8u})
        for (const size_t window : {size_t{1}, size_t{5}, size_t{64}}) {
            const Mapped run = mapItems(120, threads, window, {});
            EXPECT_EQ(run.failure, std::nullopt);
            EXPECT_EQ(run.delivered, upTo(120)) << threads << " threads, window " << window;
        }
    EXPECT_EQ(mapItems(0, 4, 8, {}).delivered, upTo(0));
}

// On one thread no thread is made: the caller's maps and delivers each item
// before its push returns.
TEST(OrderedMap, OneThreadIsTheCallers)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> elsewhere;
    uint64_t pushed = 0;
    std::vector<uint64_t> delivered;
    OrderedMap<uint64_t, uint64_t> map(
        0, 4,
        [&](uint64_t& item, uint64_t& out) {
            if (std::this_thread::get_id() != caller || item + 1 != pushed) elsewhere.push_back("map " + std::to_string(item));
            out = item;
            return Outcome();
        },
        [&](std::span<uint64_t> ready, uint64_t first) {
            if (std::this_thread::get_id() != caller || first + ready.size() != pushed)
                elsewhere.push_back("delivery " + std::to_string(first));
            delivered.insert(delivered.end(), ready.begin(), ready.end());
            return Outcome();
        });
    ASSERT_EQ(map.start(), std::nullopt);
    for (uint64_t i = 0; i < 50; ++i) {
        ++pushed;
        ASSERT_TRUE(map.push(i));
    }
    EXPECT_EQ(map.finish(), std::nullopt);
    EXPECT_EQ(elsewhere, std::vector<std::string>{});
    EXPECT_EQ(delivered, upTo(50));
}

TEST(OrderedMap, StopsAtTheFirstFailureInItemOrder)
{
    for (const unsigned threads : {1u, 6u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // Item 90 fails at once, item 40 only after a while: 40 is the first in
        // item order, so exactly the items before it are delivered, and its
        // failure comes out whole, every line and its status.
        const Mapped run = mapItems(300, threads, 64, [](uint64_t item) -> Outcome {
            if (item == 40) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                return Failure{{"item 40 broke", "and said why"}, 3};
            }
            if (item == 90) return failure("item 90 broke");
            return std::nullopt;
        });
        EXPECT_EQ(run.failure, (Failure{{"item 40 broke", "and said why"}, 3}));
        EXPECT_EQ(run.delivered, upTo(40));

        // A failed delivery stops it too, and is what finish names.
        std::atomic<uint64_t> mapped{0};
        uint64_t delivered = 0;
        const Outcome failed = mapInOrder<int>(
            1000, threads, 8,
            [&](uint64_t&, int&) {
                ++mapped;
                return Outcome();
            },
            [&](std::span<int> ready, uint64_t) -> Outcome {
                if (delivered >= 20) return failure("disk full");
                delivered += ready.size();
                return std::nullopt;
            });
        EXPECT_EQ(failed, failure("disk full"));
        EXPECT_LE(mapped.load(), delivered + 8);  // no more than a window past what was delivered
    }
}

// Out of memory in a map or a delivery: the map stops and the caller's
// finish throws it, whatever thread it happened on; what was delivered is a
// prefix.
TEST(OrderedMap, WhatAMapOrDeliveryThrowsIsThrownByFinish)
{
    for (const unsigned threads : {1u, 4u})
        for (const bool inDelivery : {false, true}) {
            SCOPED_TRACE(std::string(inDelivery ? "delivery" : "map") + ", " + std::to_string(threads) + " threads");
            std::vector<uint64_t> delivered;
            EXPECT_THROW(mapInOrder<uint64_t>(
                             300, threads, 16,
                             [&](uint64_t& item, uint64_t& out) {
                                 busy(item);
                                 if (!inDelivery && item == 50) throw std::bad_alloc();
                                 out = item;
                                 return Outcome();
                             },
                             [&](std::span<uint64_t> ready, uint64_t first) {
                                 if (inDelivery && first + ready.size() > 50) throw std::bad_alloc();
                                 for (size_t i = 0; i < ready.size(); ++i) delivered.push_back(first + i);
                                 return Outcome();
                             }),
                         std::bad_alloc);
            EXPECT_LE(delivered.size(), 50u);
            EXPECT_EQ(delivered, upTo(delivered.size()));
        }
}

TEST(OrderedMap, StopLetsTheRunningItemsFinishAndDeliversThem)
{
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::atomic<uint64_t> started{0};
        std::atomic<bool> stop{false};
        std::vector<uint64_t> delivered;
        const Outcome failed = mapInOrder<uint64_t>(
            100000, threads, 32,
            [&](uint64_t& item, uint64_t& out) {
                if (++started == 50) stop = true;
                busy(item);
                out = item;
                return Outcome();
            },
            [&](std::span<uint64_t> ready, uint64_t) {
                delivered.insert(delivered.end(), ready.begin(), ready.end());
                return Outcome();
            },
            [&] { return stop.load(); });
        EXPECT_EQ(failed, std::nullopt);
        // Every item that started was delivered, in order, and few started after
        // the stop was asked for.
        EXPECT_EQ(delivered, upTo(started.load()));
        EXPECT_LT(started.load(), 50u + 32u + 1u);
    }
}

TEST(OrderedMap, HoldsNoMoreThanItsWindow)
{
    // The pushes wait for room: item i is pushed only once item i - window
    // is delivered.
    constexpr size_t WINDOW = 6;
    std::mutex mutex;
    uint64_t delivered = 0;
    std::vector<std::string> beyond;
    OrderedMap<uint64_t, uint64_t> map(
        4, WINDOW,
        [&](uint64_t& item, uint64_t& out) {
            busy(item);
            const std::lock_guard lock(mutex);
            if (item >= delivered + WINDOW) beyond.push_back(std::to_string(item) + " with " + std::to_string(delivered));
            out = item;
            return Outcome();
        },
        [&](std::span<uint64_t> ready, uint64_t) {
            const std::lock_guard lock(mutex);
            delivered += ready.size();
            return Outcome();
        });
    ASSERT_EQ(map.start(), std::nullopt);
    for (uint64_t i = 0; i < 120; ++i) ASSERT_TRUE(map.push(i));
    EXPECT_EQ(map.finish(), std::nullopt);
    EXPECT_EQ(map.delivered(), 120u);
    EXPECT_EQ(beyond, std::vector<std::string>{});
}

}  // namespace
}  // namespace fennowort
