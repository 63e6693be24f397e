// What a report counts as a survey's records stream by: the totals, the
// census by size class, the distributions in fixed bins, and the galleries
// (top-N selections). Memory does not grow with the number of seeds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "survey/survey_file.h"
#include "survey/top.h"

namespace fennowort {

/// The size classes of the census: a colony of c cells is in the first class
/// whose upTo is at least c.
struct SizeClass {
    const char* name;
    uint64_t upTo;
};
inline constexpr SizeClass SIZE_CLASSES[] = {
    {"tiny", 10}, {"small", 200}, {"medium", 1000}, {"large", 10000}, {"very large", UINT64_MAX},
};

/// Only colonies of at least this many cells enter the galleries by shape
/// (most filled, most symmetric, most intricate, still growing): a few cells
/// fill their box, mirror themselves and compress trivially.
inline constexpr uint64_t FILLED_MIN_CELLS = 1000;

/// The galleries, in the order the page shows them. Diverse is chosen apart
/// (DiversePool); the others are top-N selections in an order.
enum class Gallery { Largest, Colours, Filled, Symmetric, Intricate, Growing, Diverse };
inline constexpr Gallery GALLERIES[] = {Gallery::Largest,   Gallery::Colours,   Gallery::Filled,
                                        Gallery::Symmetric, Gallery::Intricate, Gallery::Growing};

/// The gallery's name in ids: "largest", "colours", "filled", "symmetric",
/// "intricate", "growing", "diverse".
const char* galleryId(Gallery g);

/// True when a comes before b in gallery g. Every order ends in the seed, so
/// a selection is the same whatever order the files come in.
bool galleryBefore(Gallery g, const SeedRecord& a, const SeedRecord& b);

/// Whether gallery g takes r at all.
bool galleryAdmits(Gallery g, const SeedRecord& r);

struct GalleryOrder {
    Gallery gallery;
    bool operator()(const SeedRecord& a, const SeedRecord& b) const { return galleryBefore(gallery, a, b); }
};

/// The first n records of one gallery, kept as the records stream by.
class GalleryTop : public TopN<SeedRecord, GalleryOrder> {
public:
    GalleryTop(Gallery gallery, size_t n) : TopN(n, GalleryOrder{gallery}), gallery_(gallery) {}

    Gallery gallery() const { return gallery_; }

    void add(const SeedRecord& r)
    {
        if (galleryAdmits(gallery_, r)) TopN::add(r);
    }

private:
    Gallery gallery_;
};

/// Bin 0 holds 0, bin k holds 2^(k-1) .. 2^k - 1.
inline constexpr int LOG_BINS = 65;
int log2Bin(uint64_t value);
uint64_t binLow(int bin);
uint64_t binHigh(int bin);

/// The scatter of cells against colours: decades 10^0 .. 10^SCATTER_DECADES of
/// each, SCATTER_STEPS bins a decade; larger values go in the last bin.
inline constexpr int SCATTER_DECADES = 5;
inline constexpr int SCATTER_STEPS = 12;
inline constexpr int SCATTER_BINS = SCATTER_DECADES * SCATTER_STEPS;
int scatterBin(uint64_t value);

/// The largest colony a run can make: 201 x 201 squares.
inline constexpr uint64_t MAX_COLONY = 201 * 201;

/// The shapes named on the page, known from a record alone: a colony is
/// connected square to square (a child buds next to its parent), so one one
/// square wide or high that fills its length is a straight line, and one of n
/// cells in an n x n box touches every row and column once, stepping one
/// square diagonally each time: a diagonal line.
enum class Shape { Other, Single, Straight, Diagonal };
Shape shapeOf(const SeedRecord& r);

/// Seeds whose final colonies are the same (the same hash), found in two
/// passes with memory that does not hold every hash: the first marks the
/// buckets (2^23 of them, 2 MB in all) met more than once, the second keeps
/// only the records of those buckets (16 bytes each), among which equal hashes
/// are then found exactly. A million seeds of different colonies leave about
/// 110,000 such records; seeds that share a colony are always kept.
class SameEndings {
public:
    SameEndings();

    /// First pass.
    void mark(uint64_t hash);
    /// Whether the second pass keeps a record of this hash.
    bool maybeShared(uint64_t hash) const;

private:
    static constexpr int BUCKET_BITS = 23;
    std::vector<uint64_t> seen_, seenAgain_;
};

/// The colonies that chooseDiverse picks from: one per signature (a coarse
/// vector of the measures), the largest colony of it; at most POOL signatures,
/// those whose mixed value is lowest, so the pool does not depend on the
/// order of the records and stays bounded.
class DiversePool {
public:
    using Signature = std::array<uint8_t, 7>;
    static constexpr size_t POOL = 4096;

    static Signature signatureOf(const SeedRecord& r);
    static uint64_t priorityOf(const Signature& s);

    void add(const SeedRecord& r);

    /// `n` colonies by farthest-point sampling over the signatures (squared
    /// distances in integers): first the largest colony, then each time the one
    /// whose signature lies farthest from those chosen; ties to the larger
    /// colony, then the lower seed.
    std::vector<SeedRecord> choose(size_t n) const;

private:
    // Keyed by (priority, signature): the last entry is the first to go.
    std::map<std::pair<uint64_t, Signature>, SeedRecord> pool_;
};

/// A survey's records summed up, one add() a record.
struct SurveyStatistics {
    uint64_t seeds = 0;
    uint64_t restarts = 0;
    uint64_t cells = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    uint64_t ticks = 0;
    std::array<uint64_t, std::size(SIZE_CLASSES)> census{};
    uint64_t oneWide = 0;  // one square wide or high
    std::array<uint64_t, LOG_BINS> cellBins{}, colourBins{}, restartBins{};
    std::array<std::array<uint64_t, SCATTER_BINS>, SCATTER_BINS> scatter{};  // [colours][cells]
    std::vector<GalleryTop> galleries;                                        // in the order of GALLERIES
    std::vector<uint64_t> sizes = std::vector<uint64_t>(MAX_COLONY + 1);     // seeds by exact cells
    uint64_t singles = 0;                                                     // one cell
    std::array<uint64_t, 202> straight{}, diagonal{};                        // lines by length
    std::array<uint64_t, LOG_BINS> straightBins{}, diagonalBins{};           // lines by cells bin
    SameEndings same;
    DiversePool diverse;

    /// `top`: the records each gallery keeps.
    explicit SurveyStatistics(size_t top);

    void add(const SeedRecord& r);
};

}  // namespace fennowort
