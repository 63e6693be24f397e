/*
 * Gathers a survey's records one at a time into counts, bins and small selections.
 * SurveyStatistics::add hands a record to the census, the histograms, the galleries, the marks of
 * equal hashes and the pool of differing colonies. DiversePool::choose and
 * SameEndings::maybeShared give their full answer only once the last record is in.
 */
#include "report/statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "report/wide.h"

namespace fennowort {

namespace {

// splitmix64's finaliser: every bit of the result depends on every bit of z.
uint64_t mix64(uint64_t z)
{
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// A hash's bucket: mixed first, so that hashes that differ only in their low
// bits (a file made by hand) spread over the buckets as XXH64's do.
uint64_t bucketOf(uint64_t hash, int bits) { return mix64(hash) >> (64 - bits); }

}  // namespace

const char* galleryId(Gallery g)
{
    switch (g) {
    case Gallery::Largest: return "largest";
    case Gallery::Colours: return "colours";
    case Gallery::Filled: return "filled";
    case Gallery::Symmetric: return "symmetric";
    case Gallery::Intricate: return "intricate";
    case Gallery::Growing: return "growing";
    case Gallery::Diverse: return "diverse";
    }
    return "";
}

// True when a goes ahead of b. Ties fall through to the lower seed, so records of different seeds
// have a definite order, however they arrive.
bool galleryBefore(Gallery g, const SeedRecord& a, const SeedRecord& b)
{
    switch (g) {
    case Gallery::Colours:
        if (a.colours != b.colours) return a.colours > b.colours;
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    case Gallery::Filled: {
        // cells / (width x height), compared exactly by cross-multiplying.
        const WideProduct left = wideProduct(a.cells, uint64_t{b.width} * b.height);
        // 50 cells in 10 x 10 against 30 in 5 x 10: 2500 against 3000, so b goes ahead. The
        // products are wide because an area alone can need 64 bits.
        const WideProduct right = wideProduct(b.cells, uint64_t{a.width} * a.height);
        if (left != right) return left > right;
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    }
    case Gallery::Symmetric:
        if (a.symmetry != b.symmetry) return a.symmetry > b.symmetry;
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    case Gallery::Intricate:
        if (a.lz != b.lz) return a.lz > b.lz;
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    case Gallery::Growing: {
        // half / run, compared exactly by cross-multiplying (both below 2^31).
        const uint64_t left = uint64_t(uint32_t(a.half)) * uint32_t(b.run);
        // A negative half would turn huge in the cast; galleryAdmits asks for half of at least 0
        // and run above 0, which also rules out a zero denominator.
        const uint64_t right = uint64_t(uint32_t(b.half)) * uint32_t(a.run);
        if (left != right) return left > right;
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    }
    case Gallery::Largest:
    case Gallery::Diverse:
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    }
    return a.seed < b.seed;
}

bool galleryAdmits(Gallery g, const SeedRecord& r)
{
    switch (g) {
    case Gallery::Filled:
    case Gallery::Symmetric:
    case Gallery::Intricate: return r.cells >= FILLED_MIN_CELLS && r.width > 0 && r.height > 0;
    case Gallery::Growing: return r.cells >= FILLED_MIN_CELLS && r.run > 0 && r.half >= 0;
    default: return true;
    }
}

// Goes by the cell count and the box, not by where the cells lie: 5 cells in a 5 x 1 box are
// Straight, 5 in a 5 x 5 box Diagonal. A single cell would meet both tests, so it is taken first.
Shape shapeOf(const SeedRecord& r)
{
    if (r.cells == 1) return Shape::Single;
    if ((r.width == 1 || r.height == 1) && r.cells == std::max(r.width, r.height)) return Shape::Straight;
    if (r.width == r.height && r.cells == r.width) return Shape::Diagonal;
    return Shape::Other;
}

SameEndings::SameEndings() : seen_((size_t{1} << BUCKET_BITS) / 64), seenAgain_((size_t{1} << BUCKET_BITS) / 64) {}

void SameEndings::mark(uint64_t hash)
{
    const uint64_t bucket = bucketOf(hash, BUCKET_BITS);
    const uint64_t bit = uint64_t{1} << (bucket % 64);
    uint64_t& seen = seen_[bucket / 64];
    // Tested before the bit is set below; the other way round, a first sighting would count as a
    // second.
    if (seen & bit) seenAgain_[bucket / 64] |= bit;
    seen |= bit;
}

// False is certain once everything is marked: no other marked record has this hash. True may be
// two different hashes in one bucket.
bool SameEndings::maybeShared(uint64_t hash) const
{
    const uint64_t bucket = bucketOf(hash, BUCKET_BITS);
    return (seenAgain_[bucket / 64] >> (bucket % 64)) & 1;
}

DiversePool::Signature DiversePool::signatureOf(const SeedRecord& r)
{
    const uint64_t box = std::max<uint64_t>(1, uint64_t{r.width} * r.height);
    const uint64_t cells = std::max<uint64_t>(1, r.cells);
    const auto tenths = [](uint64_t part, uint64_t whole) {
        // Rounded down and capped at 10: 37 of 100 gives 3, and twice the whole still gives 10.
        return static_cast<uint8_t>(whole == 0 ? 0 : std::min<uint64_t>(10, 10 * part / whole));
    };
    return {static_cast<uint8_t>(log2Bin(r.cells)),
            static_cast<uint8_t>(std::min<uint32_t>(10, r.symmetry / 100)),
            tenths(r.cells, box),
            tenths(r.colours, cells),
            r.run > 0 && r.half >= 0 ? tenths(static_cast<uint64_t>(r.half), static_cast<uint64_t>(r.run)) : uint8_t{0},
            tenths(r.lz, box),
            tenths(std::min(r.width, r.height), std::max(r.width, r.height))};
}

// Packs the signature a byte at a time, the first lowest, and scrambles it. Both steps can be
// undone, so different signatures never get the same priority; its size says nothing about how
// good a colony is.
uint64_t DiversePool::priorityOf(const Signature& s)
{
    uint64_t z = 0;
    for (size_t i = 0; i < s.size(); ++i) z |= uint64_t{s[i]} << (8 * i);
    return mix64(z);
}

void DiversePool::add(const SeedRecord& r)
{
    const Signature s = signatureOf(r);
    const auto [at, added] = pool_.try_emplace({priorityOf(s), s}, r);
    if (!added) {
        if (galleryBefore(Gallery::Diverse, r, at->second)) at->second = r;
        return;
    }
    // Keeps the POOL lowest priorities: a signature once dropped has POOL
    // lower ones that stay, so the pool ends the same in any order.
    if (pool_.size() > POOL) pool_.erase(std::prev(pool_.end()));
}

// Greedy: begins with the record first in gallery order, then keeps taking the one whose signature
// is farthest from its nearest chosen one, ties going by gallery order.
std::vector<SeedRecord> DiversePool::choose(size_t n) const
{
    std::vector<std::pair<Signature, SeedRecord>> all;
    for (const auto& [key, r] : pool_) all.emplace_back(key.second, r);
    std::vector<SeedRecord> chosen;
    if (all.empty() || n == 0) return chosen;
    const auto distance = [](const Signature& a, const Signature& b) {
        uint64_t d = 0;
        for (size_t i = 0; i < a.size(); ++i) d += uint64_t((int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i])));
        return d;
    };
    // Each signature's distance to the nearest chosen one; 0 once chosen.
    std::vector<uint64_t> nearest(all.size(), UINT64_MAX);
    size_t next = 0;
    for (size_t i = 1; i < all.size(); ++i)
        if (galleryBefore(Gallery::Diverse, all[i].second, all[next].second)) next = i;
    while (chosen.size() < n) {
        chosen.push_back(all[next].second);
        // Only the newest choice can shorten a distance, so the earlier ones need not be compared
        // again.
        for (size_t i = 0; i < all.size(); ++i) nearest[i] = std::min(nearest[i], distance(all[i].first, all[next].first));
        size_t best = 0;
        for (size_t i = 1; i < all.size(); ++i)
            if (nearest[i] > nearest[best] ||
                (nearest[i] == nearest[best] && galleryBefore(Gallery::Diverse, all[i].second, all[best].second)))
                best = i;
        // Signatures in the pool differ, so 0 means that all are chosen; fewer than n are then
        // returned.
        if (nearest[best] == 0) break;
        next = best;
    }
    return chosen;
}

// The number of bits in value: 0 gives bin 0, 1 gives bin 1, and 5 gives bin 3, which binLow and
// binHigh bound as 4 to 7.
int log2Bin(uint64_t value) { return value == 0 ? 0 : 64 - std::countl_zero(value); }
uint64_t binLow(int bin) { return bin == 0 ? 0 : uint64_t{1} << (bin - 1); }
// Bin 64 is apart because shifting a 64-bit value by 64 is undefined.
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
    // The search has no bound of its own: the last class's upTo must be no lower than any cell
    // count.
    size_t c = 0;
    while (r.cells > SIZE_CLASSES[c].upTo) ++c;
    ++census[c];
    if (r.width == 1 || r.height == 1) ++oneWide;
    ++cellBins[static_cast<size_t>(log2Bin(r.cells))];
    ++colourBins[static_cast<size_t>(log2Bin(r.colours))];
    ++restartBins[static_cast<size_t>(log2Bin(r.restarts))];
    ++scatter[static_cast<size_t>(scatterBin(r.colours))][static_cast<size_t>(scatterBin(r.cells))];
    for (GalleryTop& top : galleries) top.add(r);
    ++sizes[static_cast<size_t>(std::min(r.cells, MAX_COLONY))];
    switch (shapeOf(r)) {
    case Shape::Single: ++singles; break;
    case Shape::Straight:
        // Index 201 gathers every length above 200; shorter ones have a counter each.
        ++straight[static_cast<size_t>(std::min<uint64_t>(r.cells, 201))];
        ++straightBins[static_cast<size_t>(log2Bin(r.cells))];
        break;
    case Shape::Diagonal:
        ++diagonal[static_cast<size_t>(std::min<uint64_t>(r.cells, 201))];
        ++diagonalBins[static_cast<size_t>(log2Bin(r.cells))];
        break;
    case Shape::Other: break;
    }
    same.mark(r.hash);
    diverse.add(r);
}

}  // namespace fennowort
