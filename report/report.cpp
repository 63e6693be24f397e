#include "report/report.h"

#include <dirent.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "film/picture.h"
#include "picture/picture.h"
#include "platform/output.h"
#include "platform/stop_signals.h"
#include "survey/merge.h"
#include "survey/seed_run.h"
#include "survey/survey.h"
#include "survey/survey_note.h"
#include "survey/top.h"

namespace fennowort {

ReportRequest reportRequest(const SurveyOptions& options, std::vector<std::string> files, std::string version)
{
    ReportRequest request;
    request.dir = options.report;
    request.files = std::move(files);
    request.range = options;
    if (options.ticksGiven || options.rangeGiven) request.ticks = options.ticks;
    request.threads = options.threads;
    request.top = options.top;
    request.version = std::move(version);
    return request;
}

namespace {

std::string withCommas(uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Exact products of two 64-bit numbers.
__extension__ typedef unsigned __int128 Wide;

std::string hex16(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

std::string percent(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

std::string number(double value, const char* format = "%.1f")
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// ---------------------------------------------------------------------------
// The galleries: the first n records in an order, kept as the records stream
// by. Every order ends in the seed, so the selection is the same whatever
// order the files come in.

enum class Gallery { Largest, Colours, Filled };
constexpr Gallery GALLERIES[] = {Gallery::Largest, Gallery::Colours, Gallery::Filled};

const char* galleryId(Gallery g)
{
    switch (g) {
    case Gallery::Largest: return "largest";
    case Gallery::Colours: return "colours";
    case Gallery::Filled: return "filled";
    }
    return "";
}

// True when a comes before b in gallery g; false for a record g leaves out.
bool before(Gallery g, const SeedRecord& a, const SeedRecord& b)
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
        const Wide left = Wide{a.cells} * b.width * b.height;
        const Wide right = Wide{b.cells} * a.width * a.height;
        if (left != right) return left > right;
        if (a.cells != b.cells) return a.cells > b.cells;
        break;
    }
    }
    return a.seed < b.seed;
}

bool admits(Gallery g, const SeedRecord& r)
{
    return g != Gallery::Filled || (r.cells >= FILLED_MIN_CELLS && r.width > 0 && r.height > 0);
}

struct GalleryOrder {
    Gallery gallery;
    bool operator()(const SeedRecord& a, const SeedRecord& b) const { return before(gallery, a, b); }
};

class Top : public TopN<SeedRecord, GalleryOrder> {
public:
    Top(Gallery gallery, size_t n) : TopN(n, GalleryOrder{gallery}), gallery_(gallery) {}

    void add(const SeedRecord& r)
    {
        if (admits(gallery_, r)) TopN::add(r);
    }

private:
    Gallery gallery_;
};

// ---------------------------------------------------------------------------
// The distributions, in fixed bins.

// Bin 0 holds 0, bin k holds 2^(k-1) .. 2^k - 1.
constexpr int LOG_BINS = 65;
int log2Bin(uint64_t value) { return value == 0 ? 0 : 64 - std::countl_zero(value); }
uint64_t binLow(int bin) { return bin == 0 ? 0 : uint64_t{1} << (bin - 1); }
uint64_t binHigh(int bin) { return bin == 0 ? 0 : bin == 64 ? UINT64_MAX : (uint64_t{1} << bin) - 1; }

// The scatter of cells against colours: decades 10^0 .. 10^SCATTER_DECADES of
// each, SCATTER_STEPS bins a decade; larger values go in the last bin.
constexpr int SCATTER_DECADES = 5;
constexpr int SCATTER_STEPS = 12;
constexpr int SCATTER_BINS = SCATTER_DECADES * SCATTER_STEPS;
int scatterBin(uint64_t value)
{
    if (value <= 1) return 0;
    const int bin = static_cast<int>(std::log10(static_cast<double>(value)) * SCATTER_STEPS);
    return std::min(bin, SCATTER_BINS - 1);
}

struct Survey {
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
    std::vector<Top> galleries;

    explicit Survey(size_t top)
    {
        for (const Gallery g : GALLERIES) galleries.emplace_back(g, top);
    }

    void add(const SeedRecord& r)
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
        for (Top& top : galleries) top.add(r);
    }
};

// ---------------------------------------------------------------------------
// The files' SHA-256, from the bytes as they are read.

class Sha256 {
public:
    Sha256() { sha256_init(&context_); }
    void add(std::string_view bytes) { sha256_update(&context_, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data())); }
    std::string hex()
    {
        uint8_t digest[SHA256_DIGEST_SIZE];
        sha256_digest(&context_, sizeof digest, digest);
        std::string text;
        for (const uint8_t byte : digest) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", unsigned{byte});
            text += pair;
        }
        return text;
    }

private:
    sha256_ctx context_;
};

// ---------------------------------------------------------------------------
// Re-running the gallery seeds.

// The growth curve: the cells after tick 0 and after at most CURVE_POINTS - 1
// ticks spread evenly over the run, the last included.
constexpr uint64_t CURVE_POINTS = 240;

struct Specimen {
    SeedRecord record;
    std::vector<std::pair<uint64_t, uint64_t>> growth;  // (tick, cells)
    int pictureWidth = 0;
    int pictureHeight = 0;
};

std::string pictureName(uint32_t seed) { return "seed-" + std::to_string(seed) + ".png"; }

// Re-runs every seed of `specimens` (their records from the survey) on
// `threads` threads, writing each one's picture into `folder` at
// `squarePixels` pixels a square; an error is one line.
std::string rerun(std::vector<Specimen>& specimens, unsigned threads, int squarePixels, const std::string& folder)
{
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::string failure;
    const auto work = [&] {
        for (;;) {
            const size_t i = next++;
            if (i >= specimens.size() || stopSignalCaught() != 0) return;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!failure.empty()) return;
            }
            Specimen& s = specimens[i];
            const SeedRecord& wanted = s.record;
            s.pictureWidth = static_cast<int>(std::min<uint64_t>(MAX_PICTURE_SIDE, (uint64_t{wanted.width} + 2 * FIT_MARGIN_SQUARES) * static_cast<uint64_t>(squarePixels)));
            s.pictureHeight = static_cast<int>(std::min<uint64_t>(MAX_PICTURE_SIDE, (uint64_t{wanted.height} + 2 * FIT_MARGIN_SQUARES) * static_cast<uint64_t>(squarePixels)));
            PictureSettings settings;
            settings.file = folder + "/" + pictureName(wanted.seed);
            settings.fit = true;
            settings.width = s.pictureWidth;
            settings.height = s.pictureHeight;
            PictureWriter pictures(settings);

            uint64_t nextPoint = 1;
            const uint64_t ticks = wanted.ticks;
            s.growth.clear();
            s.growth.emplace_back(0, 1);
            SeedWatch watch;
            watch.afterTick = [&](const World& w, uint64_t done) {
                if (done < nextPoint && done != ticks) return;
                s.growth.emplace_back(done, w.colony().size());
                const uint64_t k = s.growth.size();
                // The k-th point after tick 0 at ceil(k * ticks / (CURVE_POINTS - 1)).
                nextPoint = std::max(done + 1, static_cast<uint64_t>((static_cast<Wide>(k) * ticks + CURVE_POINTS - 2) / (CURVE_POINTS - 1)));
            };
            std::string pictureError;
            watch.atEnd = [&](const World& w) { pictureError = pictures.write(w, ticks); };
            SeedRecord got;
            std::string fault;
            runSeed(wanted.seed, ticks, false, got, fault, watch);
            std::string problem = pictureError;
            if (problem.empty() && !(got == wanted)) {
                std::string line = formatRecord(got), survey = formatRecord(wanted);
                line.pop_back();
                survey.pop_back();
                problem = "seed " + std::to_string(wanted.seed) + " runs to " + line + " here, but the survey holds " +
                          survey + ": the survey was made by another build or its file was changed";
            }
            if (!problem.empty()) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (failure.empty()) failure = problem;
                return;
            }
        }
    };
    const unsigned hardware = usableCpus();
    const size_t count = std::min<size_t>(threads != 0 ? threads : hardware, std::max<size_t>(1, specimens.size()));
    std::vector<std::thread> workers;
    for (size_t t = 0; t < count; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    if (failure.empty() && stopSignalCaught() != 0) failure = "stopped by a signal";
    return failure;
}

// ---------------------------------------------------------------------------
// The page.

std::string escape(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A word of a command as a POSIX shell reads it back.
std::string shellWord(const std::string& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./=:,+%@", c) != nullptr;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

const char* const STYLE = R"(
:root { color-scheme: light; --ink: #1d2433; --soft: #5b6476; --line: #d8dce4; --paper: #fbfbfd; --accent: #2f6db5; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 1440px; padding: 24px 32px 64px; font: 15px/1.45 system-ui, sans-serif; color: var(--ink); background: var(--paper); }
h1 { font-size: 26px; margin: 0 0 4px; } h2 { font-size: 20px; margin: 36px 0 10px; border-bottom: 1px solid var(--line); padding-bottom: 4px; }
p.lead { color: var(--soft); margin: 0 0 16px; }
code, pre { font: 13px/1.4 ui-monospace, monospace; }
pre { background: #eef1f6; padding: 6px 8px; margin: 4px 0; white-space: pre-wrap; overflow-wrap: anywhere; border-radius: 4px; }
table { border-collapse: collapse; } td, th { padding: 3px 12px 3px 0; text-align: left; vertical-align: top; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
table.census td.n, table.census th.n { padding-left: 16px; }
.bar { display: inline-block; height: 10px; background: var(--accent); vertical-align: middle; }
.charts { display: flex; flex-wrap: wrap; gap: 24px; }
figure { margin: 0; max-width: 380px; } figcaption { color: var(--soft); font-size: 13px; }
svg text { font: 11px system-ui, sans-serif; fill: var(--soft); }
.cards { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
.card { background: #fff; border: 1px solid var(--line); border-radius: 6px; padding: 10px; width: 442px; }
.card:target { outline: 3px solid var(--accent); }
.card h3 { margin: 0 0 6px; font-size: 16px; }
.card .picture { display: flex; align-items: center; justify-content: center; width: 420px; height: 420px; overflow: hidden; background: #f3f5f9; }
.card img { image-rendering: pixelated; display: block; max-width: 100%; max-height: 100%; }
.card dl { display: grid; grid-template-columns: auto 1fr auto 1fr; gap: 0 10px; margin: 8px 0; }
.card dt { color: var(--soft); } .card dd { margin: 0; font-variant-numeric: tabular-nums; }
.provenance td:first-child { color: var(--soft); white-space: nowrap; }
)";

struct Chart {
    int width = 300;
    int height = 180;
    int left = 44;
    int bottom = 34;
};

// A histogram of `bins` over its used range, bars on a log scale of counts.
std::string histogram(const std::array<uint64_t, LOG_BINS>& bins, const std::string& what, const std::string& id)
{
    int low = LOG_BINS, high = -1;
    uint64_t most = 0;
    for (int b = 0; b < LOG_BINS; ++b) {
        if (bins[static_cast<size_t>(b)] == 0) continue;
        low = std::min(low, b);
        high = std::max(high, b);
        most = std::max(most, bins[static_cast<size_t>(b)]);
    }
    const Chart c;
    std::string svg = "<figure id=\"" + id + "\"><svg width=\"" + std::to_string(c.width) + "\" height=\"" +
                      std::to_string(c.height) + "\" viewBox=\"0 0 " + std::to_string(c.width) + " " +
                      std::to_string(c.height) + "\" role=\"img\" aria-label=\"histogram of " + what + "\">";
    const double plotW = c.width - c.left - 8, plotH = c.height - c.bottom - 8;
    svg += "<line x1=\"" + std::to_string(c.left) + "\" y1=\"" + number(8 + plotH, "%.0f") + "\" x2=\"" +
           std::to_string(c.width - 8) + "\" y2=\"" + number(8 + plotH, "%.0f") + "\" stroke=\"#99a\"/>";
    if (high >= 0) {
        const double top = std::log10(static_cast<double>(most) + 1);
        // The count axis: powers of ten.
        for (uint64_t tick = 1; tick <= most; tick *= 10) {
            const double y = 8 + plotH - plotH * std::log10(static_cast<double>(tick) + 1) / top;
            svg += "<line x1=\"" + std::to_string(c.left - 3) + "\" x2=\"" + std::to_string(c.left) + "\" y1=\"" +
                   number(y) + "\" y2=\"" + number(y) + "\" stroke=\"#99a\"/><text x=\"" + std::to_string(c.left - 5) +
                   "\" y=\"" + number(y + 4) + "\" text-anchor=\"end\">" + withCommas(tick) + "</text>";
            if (tick > UINT64_MAX / 10) break;
        }
        const int count = high - low + 1;
        const double step = plotW / count;
        for (int b = low; b <= high; ++b) {
            const uint64_t n = bins[static_cast<size_t>(b)];
            const double x = c.left + step * (b - low);
            const double h = n == 0 ? 0 : std::max(1.0, plotH * std::log10(static_cast<double>(n) + 1) / top);
            const std::string range = binLow(b) == binHigh(b) ? withCommas(binLow(b))
                                                              : withCommas(binLow(b)) + "–" + withCommas(binHigh(b));
            svg += "<rect x=\"" + number(x + 1) + "\" y=\"" + number(8 + plotH - h) + "\" width=\"" +
                   number(std::max(1.0, step - 2)) + "\" height=\"" + number(h) + "\" fill=\"#2f6db5\"><title>" + what +
                   " " + range + ": " + withCommas(n) + " seeds</title></rect>";
            const bool label = count <= 12 || (b - low) % ((count + 11) / 12) == 0;
            if (label)
                svg += "<text x=\"" + number(x + step / 2) + "\" y=\"" + number(8 + plotH + 14) +
                       "\" text-anchor=\"middle\">" + withCommas(binLow(b)) + "</text>";
        }
    }
    svg += "<text x=\"" + number(c.left + plotW / 2) + "\" y=\"" + std::to_string(c.height - 4) +
           "\" text-anchor=\"middle\">" + what + " (bins from 2^k; seeds on a log scale)</text></svg>";
    svg += "<figcaption>Seeds by " + what + "</figcaption></figure>";
    return svg;
}

struct Mark {
    uint32_t seed;
    uint64_t cells;
    uint32_t colours;
    std::string card;  // the id of its first card
};

// Cells against colours: the density of seeds in log bins, and the gallery
// seeds marked, each a link to its card.
std::string scatterPlot(const Survey& survey, const std::vector<Mark>& marks)
{
    const int size = 380, left = 48, pad = 24;
    const double plot = size - left - pad;
    const double cellSide = plot / SCATTER_BINS;
    uint64_t most = 0;
    for (const auto& row : survey.scatter)
        for (const uint64_t n : row) most = std::max(most, n);
    std::string svg = "<figure id=\"scatter\"><svg width=\"" + std::to_string(size) + "\" height=\"" +
                      std::to_string(size) + "\" viewBox=\"0 0 " + std::to_string(size) + " " + std::to_string(size) +
                      "\" role=\"img\" aria-label=\"cells against colours\">";
    svg += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(pad) + "\" width=\"" + number(plot) +
           "\" height=\"" + number(plot) + "\" fill=\"#fff\" stroke=\"#99a\"/>";
    const double top = std::log10(static_cast<double>(most) + 1);
    for (size_t y = 0; y < SCATTER_BINS; ++y)
        for (size_t x = 0; x < SCATTER_BINS; ++x) {
            const uint64_t n = survey.scatter[y][x];
            if (n == 0) continue;
            const double shade = 0.15 + 0.85 * std::log10(static_cast<double>(n) + 1) / top;
            svg += "<rect x=\"" + number(left + cellSide * static_cast<double>(x), "%.2f") + "\" y=\"" +
                   number(pad + plot - cellSide * static_cast<double>(y + 1), "%.2f") + "\" width=\"" +
                   number(cellSide, "%.2f") + "\" height=\"" + number(cellSide, "%.2f") + "\" fill=\"#2f6db5\" fill-opacity=\"" +
                   number(shade, "%.2f") + "\"><title>" + withCommas(n) + " seeds</title></rect>";
        }
    for (int decade = 0; decade <= SCATTER_DECADES; ++decade) {
        const double at = plot * decade / SCATTER_DECADES;
        const std::string label = withCommas(static_cast<uint64_t>(std::llround(std::pow(10.0, decade))));
        svg += "<text x=\"" + number(left + at) + "\" y=\"" + number(pad + plot + 14) + "\" text-anchor=\"middle\">" +
               label + "</text>";
        svg += "<text x=\"" + std::to_string(left - 4) + "\" y=\"" + number(pad + plot - at + 4) +
               "\" text-anchor=\"end\">" + label + "</text>";
    }
    const auto position = [&](uint64_t value) {
        if (value <= 1) return 0.0;
        return std::min(plot, plot * std::log10(static_cast<double>(value)) / SCATTER_DECADES);
    };
    for (const Mark& m : marks) {
        svg += "<a href=\"#" + m.card + "\"><circle cx=\"" + number(left + position(m.cells)) + "\" cy=\"" +
               number(pad + plot - position(m.colours)) +
               "\" r=\"4\" fill=\"none\" stroke=\"#d0452f\" stroke-width=\"1.5\"><title>seed " + std::to_string(m.seed) +
               ": " + withCommas(m.cells) + " cells, " + withCommas(m.colours) + " colours</title></circle></a>";
    }
    svg += "<text x=\"" + number(left + plot / 2) + "\" y=\"" + std::to_string(size - 6) +
           "\" text-anchor=\"middle\">cells</text>";
    svg += "<text transform=\"translate(12 " + number(pad + plot / 2) + ") rotate(-90)\" text-anchor=\"middle\">colours</text>";
    svg += "</svg><figcaption>Cells against colours, log scales; a darker square holds more seeds, a red ring is a "
           "gallery seed (a link to its card)</figcaption></figure>";
    return svg;
}

std::string growthCurve(const Specimen& s)
{
    const int width = 200, height = 60;
    uint64_t most = 1;
    for (const auto& [tick, cells] : s.growth) most = std::max(most, cells);
    const uint64_t ticks = std::max<uint64_t>(1, s.record.ticks);
    std::string points;
    for (const auto& [tick, cells] : s.growth) {
        if (!points.empty()) points += ' ';
        points += number(2 + (width - 4) * static_cast<double>(tick) / static_cast<double>(ticks)) + "," +
                  number(height - 2 - (height - 4) * static_cast<double>(cells) / static_cast<double>(most));
    }
    return "<svg class=\"growth\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\" role=\"img\" aria-label=\"cells per tick\"><rect width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" fill=\"#f3f5f9\"/><polyline points=\"" + points +
           "\" fill=\"none\" stroke=\"#2f6db5\" stroke-width=\"1.5\"/><title>cells per tick, 0 to " + withCommas(most) +
           " cells over " + withCommas(s.record.ticks) + " ticks</title></svg>";
}

std::string card(const Specimen& s, Gallery g, size_t rank)
{
    const SeedRecord& r = s.record;
    const std::string seed = std::to_string(r.seed), ticks = std::to_string(r.ticks);
    const std::string id = std::string(galleryId(g)) + "-" + seed;
    std::string html = "<article class=\"card\" id=\"" + id + "\" data-seed=\"" + seed + "\" data-cells=\"" +
                       std::to_string(r.cells) + "\" data-colours=\"" + std::to_string(r.colours) + "\" data-width=\"" +
                       std::to_string(r.width) + "\" data-height=\"" + std::to_string(r.height) + "\" data-restarts=\"" +
                       std::to_string(r.restarts) + "\" data-hash=\"" + hex16(r.hash) + "\">";
    html += "<h3>" + std::to_string(rank) + ". seed " + seed + "</h3>";
    html += "<div class=\"picture\"><img src=\"" + pictureName(r.seed) + "\" width=\"" + std::to_string(s.pictureWidth) +
            "\" height=\"" + std::to_string(s.pictureHeight) + "\" alt=\"seed " + seed + " after " + ticks +
            " ticks\"></div>";
    html += "<dl><dt>cells</dt><dd class=\"cells\">" + withCommas(r.cells) + "</dd><dt>colours</dt><dd class=\"colours\">" +
            withCommas(r.colours) + "</dd><dt>size</dt><dd class=\"size\">" + std::to_string(r.width) + " × " +
            std::to_string(r.height) + "</dd><dt>restarts</dt><dd class=\"restarts\">" + withCommas(r.restarts) +
            "</dd><dt>filled</dt><dd>" +
            percent(r.cells, uint64_t{r.width} * r.height) + "</dd><dt>hash</dt><dd><code class=\"hash\">" + hex16(r.hash) +
            "</code></dd></dl>";
    html += growthCurve(s);
    const std::string size = std::to_string(s.pictureWidth) + "x" + std::to_string(s.pictureHeight);
    html += "<pre class=\"command view\">fennowort-sim --seed " + seed + " --ticks " + ticks + " --view</pre>";
    html += "<pre class=\"command png\">fennowort-sim --seed " + seed + " --ticks " + ticks + " --png seed-" + seed +
            ".png --fit --size " + size + "</pre>";
    html += "<pre class=\"summary\">ticks " + ticks + " run " + std::to_string(r.run) + " births " +
            std::to_string(r.births) + " cells " + std::to_string(r.cells) + "</pre>";
    html += "</article>\n";
    return html;
}

const char* galleryTitle(Gallery g)
{
    switch (g) {
    case Gallery::Largest: return "The largest colonies";
    case Gallery::Colours: return "The most colours";
    case Gallery::Filled: return "The most filled bounding boxes";
    }
    return "";
}

std::string galleryNote(Gallery g)
{
    switch (g) {
    case Gallery::Largest: return "By cells, then by seed.";
    case Gallery::Colours: return "By different colours as drawn, then by cells, then by seed.";
    case Gallery::Filled:
        return "Colonies of " + withCommas(FILLED_MIN_CELLS) +
               " cells or more, by the share of their bounding box that cells fill, then by cells, then by seed.";
    }
    return "";
}

struct FileLine {
    std::string name;
    uint64_t bytes = 0;
    std::string sha256;
};

std::string page(const ReportRequest& request, const Survey& survey, const std::vector<FileLine>& files,
                 const std::map<uint32_t, Specimen>& specimens, int squarePixels)
{
    const std::string range = std::to_string(survey.first) + "-" + std::to_string(survey.last);
    const std::string ticks = std::to_string(survey.ticks);
    char made[64];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(made, sizeof made, "%Y-%m-%d %H:%M:%S UTC", &utc);

    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>fennowort survey of seeds " + range + " at " + ticks + " ticks</title>\n<style>" + STYLE +
                       "</style>\n</head>\n<body>\n";
    html += "<h1>Seeds " + withCommas(survey.first) + "–" + withCommas(survey.last) + " at " + withCommas(survey.ticks) +
            " ticks</h1>\n<p class=\"lead\">" + withCommas(survey.seeds) + " seeds, " + withCommas(survey.restarts) +
            " restarts; " + withCommas(survey.cells) + " cells in all.</p>\n";

    html += "<h2 id=\"provenance\">Where the numbers come from</h2>\n<table class=\"provenance\">\n";
    html += "<tr><td>program</td><td>fennowort-sim " + escape(request.version) + "</td></tr>\n";
    html += "<tr><td>seeds</td><td id=\"seed-range\">" + range + " (" + withCommas(survey.seeds) + " seeds)</td></tr>\n";
    html += "<tr><td>ticks</td><td id=\"ticks\">" + ticks + "</td></tr>\n";
    html += "<tr><td>files</td><td>";
    for (const FileLine& f : files)
        html += "<div><code>" + escape(f.name) + "</code>, " + withCommas(f.bytes) + " bytes, SHA-256 <code class=\"sha256\">" +
                f.sha256 + "</code></div>";
    html += "</td></tr>\n<tr><td>made</td><td>" + std::string(made) + "</td></tr>\n";
    html += "<tr><td>survey again</td><td><pre class=\"command survey\">fennowort-sim --survey " + range + " --ticks " +
            ticks + " --out survey.csv</pre></td></tr>\n";
    std::string again = "fennowort-sim --report " + shellWord(request.dir);
    for (const FileLine& f : files) again += " " + shellWord(f.name);
    html += "<tr><td>this page again</td><td><pre class=\"command report\">" + escape(again) + "</pre></td></tr>\n</table>\n";

    html += "<h2 id=\"census\">Census</h2>\n<table class=\"census\">\n<tr><th>class</th><th>cells</th><th class=\"n\">seeds</th>"
            "<th class=\"n\">share</th><th></th></tr>\n";
    uint64_t from = 1;
    for (size_t c = 0; c < std::size(SIZE_CLASSES); ++c) {
        const uint64_t n = survey.census[c];
        const uint64_t upTo = SIZE_CLASSES[c].upTo;
        const std::string cells = upTo == UINT64_MAX ? "more than " + withCommas(from - 1)
                                  : from == upTo   ? withCommas(upTo)
                                                   : withCommas(from) + "–" + withCommas(upTo);
        const double share = survey.seeds == 0 ? 0 : static_cast<double>(n) / static_cast<double>(survey.seeds);
        html += "<tr data-class=\"" + std::to_string(c) + "\"><td>" + SIZE_CLASSES[c].name + "</td><td>" + cells +
                "</td><td class=\"n\">" + withCommas(n) + "</td><td class=\"n\">" + percent(n, survey.seeds) +
                "</td><td><span class=\"bar\" style=\"width:" + number(200 * share) + "px\"></span></td></tr>\n";
        from = upTo + 1;
    }
    html += "</table>\n<p>" + withCommas(survey.oneWide) + " seeds (" + percent(survey.oneWide, survey.seeds) +
            ") end one square wide or one square high.</p>\n";

    std::vector<Mark> marks;
    std::set<uint32_t> marked;
    for (const Top& top : survey.galleries)
        for (const SeedRecord& r : top.list())
            if (marked.insert(r.seed).second) {
                const size_t g = static_cast<size_t>(&top - survey.galleries.data());
                marks.push_back({r.seed, r.cells, r.colours, std::string(galleryId(GALLERIES[g])) + "-" + std::to_string(r.seed)});
            }
    html += "<h2 id=\"distributions\">Distributions</h2>\n<div class=\"charts\">\n";
    html += histogram(survey.cellBins, "cells", "cells-histogram") + "\n";
    html += histogram(survey.colourBins, "colours", "colours-histogram") + "\n";
    html += histogram(survey.restartBins, "restarts", "restarts-histogram") + "\n";
    html += scatterPlot(survey, marks) + "\n</div>\n";

    for (size_t g = 0; g < std::size(GALLERIES); ++g) {
        const Gallery gallery = GALLERIES[g];
        html += "<h2 id=\"gallery-" + std::string(galleryId(gallery)) + "\">" + galleryTitle(gallery) + "</h2>\n<p>" +
                galleryNote(gallery) + " Every picture is drawn at " + std::to_string(squarePixels) +
                (squarePixels == 1 ? " pixel" : " pixels") + " a square, so sizes compare.</p>\n";
        html += "<section class=\"cards gallery\" data-gallery=\"" + std::string(galleryId(gallery)) + "\">\n";
        const std::vector<SeedRecord>& list = survey.galleries[g].list();
        if (list.empty()) html += "<p>No seed of this survey qualifies.</p>\n";
        for (size_t i = 0; i < list.size(); ++i) html += card(specimens.at(list[i].seed), gallery, i + 1);
        html += "</section>\n";
    }
    html += "</body>\n</html>\n";
    return html;
}

// ---------------------------------------------------------------------------
// The folder: what may be in one that a report is made in, and putting the
// new one in its place.

const char* const MARKER = ".fennowort-report";

// Whether `name` is one of the files a report writes.
bool reportFile(const std::string& name)
{
    if (name == MARKER || name == "index.html") return true;
    if (!name.starts_with("seed-") || !name.ends_with(".png")) return false;
    const std::string digits = name.substr(5, name.size() - 9);
    return !digits.empty() && digits.size() <= 10 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names in `dir` but "." and ".."; false with `error` set when it cannot
// be read.
bool listFolder(const std::string& dir, std::vector<std::string>& names, std::string& error)
{
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) {
        error = "cannot read the folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    return true;
}

// "" when a report may go to `dir`: missing, an empty folder, or a folder
// holding an earlier report and nothing else.
std::string checkFolder(const std::string& dir, bool& exists)
{
    struct stat st {};
    exists = ::lstat(dir.c_str(), &st) == 0;
    if (!exists) return errno == ENOENT ? "" : "cannot look at " + dir + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
    std::vector<std::string> names;
    std::string error;
    if (!listFolder(dir, names, error)) return error;
    if (names.empty()) return "";
    const bool marked = std::find(names.begin(), names.end(), MARKER) != names.end();
    for (const std::string& name : names)
        if (!marked || !reportFile(name))
            return dir + " holds " + name + ", which is not part of a report: give a new or empty folder";
    return "";
}

// Removes the files a report writes from `dir`, then `dir` if that empties
// it; anything else stays. False when something stayed.
bool removeReport(const std::string& dir)
{
    std::vector<std::string> names;
    std::string error;
    if (!listFolder(dir, names, error)) return false;
    for (const std::string& name : names)
        if (reportFile(name)) ::unlink((dir + "/" + name).c_str());
    return ::rmdir(dir.c_str()) == 0;
}

// Makes `dir` and the folders above it that are missing.
std::string makeFolders(const std::string& dir)
{
    for (size_t at = dir.find('/', 1); ; at = dir.find('/', at + 1)) {
        const std::string prefix = dir.substr(0, at);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return "cannot make the folder " + prefix + ": " + std::strerror(errno);
        if (at == std::string::npos) return "";
    }
}

std::string withoutTrailingSlashes(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

int runReport(const ReportRequest& request)
{
    const std::string dir = withoutTrailingSlashes(request.dir);
    bool exists = false;
    if (const std::string error = checkFolder(dir, exists); !error.empty()) {
        say(error + "; no report was written");
        return 1;
    }

    // One pass over the files: checked as --merge checks them, hashed, and
    // summed up.
    Survey survey(request.top);
    std::map<std::string, Sha256> hashes;
    const ShardSet set = readShards(
        request.files, request.range, request.ticks, [&](const SeedRecord& r, std::string_view) { survey.add(r); },
        [&](const std::string& file, std::string_view bytes) { hashes[file].add(bytes); });
    std::vector<std::string> problems = set.problems;
    if (problems.empty() && survey.seeds == 0) problems.push_back("the files hold no seed");
    if (!problems.empty()) {
        for (const std::string& problem : problems) say(problem);
        say("no report was written");
        return 1;
    }
    std::vector<FileLine> files;
    for (const FileSummary& f : set.files) files.push_back({f.name, f.wholeBytes, hashes[f.name].hex()});

    // The gallery seeds, each once, and the scale they share.
    std::map<uint32_t, Specimen> specimens;
    uint64_t largestSide = 1;
    for (const Top& top : survey.galleries)
        for (const SeedRecord& r : top.list()) {
            specimens[r.seed].record = r;
            largestSide = std::max<uint64_t>({largestSide, r.width, r.height});
        }
    const int squarePixels = static_cast<int>(
        std::max<uint64_t>(1, CARD_PICTURE_SIDE / (largestSide + 2 * FIT_MARGIN_SQUARES)));

    // The new report in a folder beside `dir`, on the same file system.
    const size_t slash = dir.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    const std::string base = slash == std::string::npos ? dir : dir.substr(slash + 1);
    if (const std::string error = makeFolders(parent); parent != "." && !error.empty()) {
        say(error + "; no report was written");
        return 1;
    }
    std::string building = parent + "/." + base + ".new-XXXXXX";
    if (::mkdtemp(building.data()) == nullptr) {
        say("cannot make a folder beside " + dir + ": " + std::strerror(errno) + "; no report was written");
        return 1;
    }
    catchStopSignals();
    const auto fail = [&](const std::string& why) {
        removeReport(building);
        say(why + "; no report was written");
        return 1;
    };

    std::vector<Specimen> list;
    for (auto& [seed, specimen] : specimens) list.push_back(std::move(specimen));
    if (const std::string error = rerun(list, request.threads, squarePixels, building); !error.empty()) {
        const int signal = stopSignalCaught();
        fail(error);
        return signal != 0 ? 128 + signal : 1;
    }
    for (Specimen& s : list) specimens[s.record.seed] = std::move(s);

    const std::string html = page(request, survey, files, specimens, squarePixels);
    std::string error = writeFileWhole(building + "/index.html", std::vector<uint8_t>(html.begin(), html.end()));
    if (error.empty()) {
        const std::string note = "A page of fennowort-sim --report: made again, this folder is replaced whole.\n";
        error = writeFileWhole(building + "/" + MARKER, std::vector<uint8_t>(note.begin(), note.end()));
    }
    if (!error.empty()) return fail("cannot write the report in " + building + ": " + error);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(building.c_str(), 0777 & ~mask);
    if (const int signal = stopSignalCaught(); signal != 0) {
        fail("stopped by a signal");
        return 128 + signal;
    }

    // Into place: a folder that was not there is the new one; one that was
    // (empty, or an earlier report, as checked) is swapped with it in one
    // step, and the earlier report, now in the building folder, removed.
    if (!exists) {
        if (::rename(building.c_str(), dir.c_str()) != 0)
            return fail("cannot put the report at " + dir + ": " + std::strerror(errno));
    } else {
        if (const std::string changed = checkFolder(dir, exists); !changed.empty() || !exists)
            return fail(changed.empty() ? dir + " went away while the report was made" : changed);
        std::string earlier = building;  // where the earlier report ends up
        if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return fail("cannot put the report at " + dir + ": " + std::strerror(errno));
            // A file system without the exchange (NFS, for one): the earlier
            // report moves aside under a fresh name, then the new one in; for
            // a moment there is no `dir`.
            earlier = parent + "/." + base + ".old-XXXXXX";
            if (::mkdtemp(earlier.data()) == nullptr || ::rmdir(earlier.c_str()) != 0 ||
                ::rename(dir.c_str(), earlier.c_str()) != 0)
                return fail("cannot put the report at " + dir + ": " + std::strerror(errno));
            if (::rename(building.c_str(), dir.c_str()) != 0) {
                const std::string why = std::strerror(errno);
                ::rename(earlier.c_str(), dir.c_str());
                return fail("cannot put the report at " + dir + ": " + why);
            }
        }
        if (!removeReport(earlier))
            say("the earlier report is in " + earlier + ", which also holds other files: they were left there");
    }
    std::fprintf(stderr, "report of %" PRIu64 " seeds in %s/index.html\n", survey.seeds, dir.c_str());
    return 0;
}

}  // namespace fennowort
