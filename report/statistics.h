// What a report counts as a survey's records stream by: the totals, the
// census by size class, the distributions in fixed bins, and the galleries
// (top-N selections). Memory does not grow with the number of seeds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

/// Only colonies of at least this many cells enter the gallery of the most
/// filled bounding boxes (a few cells fill their box trivially).
inline constexpr uint64_t FILLED_MIN_CELLS = 1000;

/// The galleries, in the order the page shows them.
enum class Gallery { Largest, Colours, Filled };
inline constexpr Gallery GALLERIES[] = {Gallery::Largest, Gallery::Colours, Gallery::Filled};

/// The gallery's name in ids: "largest", "colours", "filled".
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

    /// `top`: the records each gallery keeps.
    explicit SurveyStatistics(size_t top);

    void add(const SeedRecord& r);
};

}  // namespace fennowort
