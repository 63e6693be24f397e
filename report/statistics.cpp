#include "report/statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "report/wide.h"

namespace fennowort {

const char* galleryId(Gallery g)
{
    switch (g) {
    case Gallery::Largest: return "largest";
    case Gallery::Colours: return "colours";
    case Gallery::Filled: return "filled";
    }
    return "";
}

bool galleryBefore(Gallery g, const SeedRecord& a, const SeedRecord& b)
{
    switch (g) {
    case Gallery::Largest:
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    case Gallery::Colours:
        if (a.colours != b.colours) return a.colours > b.colours;
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    case Gallery::Filled: {
        // cells / (width x height), compared exactly by cross-multiplying.
        const WideProduct left = wideProduct(a.cells, uint64_t{b.width} * b.height);
        const WideProduct right = wideProduct(b.cells, uint64_t{a.width} * a.height);
        if (left != right) return left > right;
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    }
    }
    return a.seed < b.seed;
}

bool galleryAdmits(Gallery g, const SeedRecord& r)
{
    return g != Gallery::Filled || (r.cells >= FILLED_MIN_CELLS && r.width > 0 && r.height > 0);
}

int log2Bin(uint64_t value) { return value == 0 ? 0 : 64 - std::countl_zero(value); }
uint64_t binLow(int bin) { return bin == 0 ? 0 : uint64_t{1} << (bin - 1); }
uint64_t binHigh(int bin) { return bin == 0 ? 0 : bin == 64 ? UINT64_MAX : (uint64_t{1} << bin) - 1; }

int scatterBin(uint64_t value)
{
    if (value <= 1) return 0;
    const int bin = static_cast<int>(std::log10(static_cast<double>(value)) * SCATTER_STEPS);
    return std::min(bin, SCATTER_BINS - 1);
}

SurveyStatistics::SurveyStatistics(size_t top)
{
    for (const Gallery g : GALLERIES) galleries.emplace_back(g, top);
}

void SurveyStatistics::add(const SeedRecord& r)
{
    if (seeds == 0 || r.seed < first) first = r.seed;
    if (seeds == 0 || r.seed > last) last = r.seed;
    ++seeds;
    ticks = r.ticks;
    restarts += r.restarts;
    cells += r.cells;
    size_t c = 0;
    while (r.cells > SIZE_CLASSES[c].upTo) ++c;
    ++census[c];
    if (r.width == 1 || r.height == 1) ++oneWide;
    ++cellBins[static_cast<size_t>(log2Bin(r.cells))];
    ++colourBins[static_cast<size_t>(log2Bin(r.colours))];
    ++restartBins[static_cast<size_t>(log2Bin(r.restarts))];
    ++scatter[static_cast<size_t>(scatterBin(r.colours))][static_cast<size_t>(scatterBin(r.cells))];
    for (GalleryTop& top : galleries) top.add(r);
}

}  // namespace fennowort
