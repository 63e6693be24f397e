/*
 * Turns a finished report model into one HTML page, built up in a single string. renderPage hands
 * one Markup to each section writer in page order, and each writer closes the elements it opens,
 * so the next one starts at the depth it expects. The charts are inline SVG worked out from the
 * survey's bins, and the same figures are also put into sentences for captions and labels. The
 * galleries share a map from seed to first card: the first gallery that lists a seed writes its
 * full card, and later ones write a short card that links back. This holds together only while the
 * ring links, the contents and the galleries all use the order of pageGalleries and the same way
 * of forming ids.
 */
#include "report/render.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/shell.h"
#include "report/markup.h"
#include "report/publish.h"

namespace fennowort {

namespace {

std::string withCommas(uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: "1234567" gets
        // one before the 2 (six left) and one before the 5 (three left), giving 1,234,567. The
        // test on i keeps "123456" from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Leading zeros are kept, so every hash is sixteen digits wide and can be compared as text. The
// buffer is those sixteen and the terminator.
std::string hex16(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// One decimal place, so 1 of 8 is "12.5%". A whole of zero gives "0.0%" in place of a division by
// zero, which keeps an empty survey printable.
std::string percent(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// `format` must take exactly one double; text beyond 63 characters is cut. The decimal point is
// that of the current C locale, and the SVG and CSS values made with this need it to be a dot.
std::string number(double value, const char* format = "%.1f")
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string whole(int value) { return std::to_string(value); }

// "1 seed", "2 seeds", "1,000 seeds".
std::string counted(uint64_t n, std::string_view one, std::string_view many)
{
    return withCommas(n) + " " + std::string(n == 1 ? one : many);
}
std::string seeds(uint64_t n) { return counted(n, "seed", "seeds"); }

// Goes into the style element through Markup::raw, so nothing in it is escaped and it must not
// hold a closing style tag. The literal ends at the first closing bracket followed by a double
// quote, so the CSS cannot use that pair either. The class names are those that the writers below
// set; renaming one means changing both places.
const char* const STYLE = R"(
:root { color-scheme: light dark; --ink: #1d2433; --soft: #535c6e; --line: #d8dce4; --paper: #fbfbfd; --panel: #fff;
  --code: #eef1f6; --accent: #2f6db5; --frame: #f3f5f9; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e4e7ee; --soft: #aab2c2; --line: #3b4252; --paper: #14171d; --panel: #1d212a; --code: #262b36;
    --accent: #7eb0f0; --frame: #2a2f3a; }
}
html { scroll-behavior: smooth; }
@media (prefers-reduced-motion: reduce) {
  html { scroll-behavior: auto; }
  *, *::before, *::after { animation: none !important; transition: none !important; }
}
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 2560px; padding: 20px clamp(10px, 2.5vw, 32px) 64px; font: 15px/1.45 system-ui, sans-serif; color: var(--ink); background: var(--paper); overflow-wrap: anywhere; }
h1 { font-size: 26px; margin: 0 0 4px; } h2 { font-size: 20px; margin: 36px 0 10px; border-bottom: 1px solid var(--line); padding-bottom: 4px; }
h3 { font-size: 16px; margin: 20px 0 8px; }
a { color: var(--accent); } a:focus-visible { outline: 3px solid var(--accent); outline-offset: 2px; }
p.lead { color: var(--soft); margin: 0 0 16px; }
nav.contents ol { margin: 8px 0 0; padding-left: 24px; columns: 16em; column-gap: 3em; }
code, pre { font: 13px/1.4 ui-monospace, monospace; }
pre { background: var(--code); padding: 6px 8px; margin: 4px 0; white-space: pre-wrap; overflow-wrap: anywhere; border-radius: 4px; }
table { border-collapse: collapse; max-width: 100%; } td, th { padding: 3px 12px 3px 0; text-align: left; vertical-align: top; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; overflow-wrap: normal; }
th { overflow-wrap: normal; }
table.census td.n, table.census th.n { padding-left: 16px; }
.bar { display: inline-block; height: 10px; background: var(--accent); vertical-align: middle; }
.visually-hidden { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; border: 0; }
.charts { display: flex; flex-wrap: wrap; gap: 24px; }
figure { margin: 0; max-width: 100%; } figure svg { max-width: 100%; height: auto; } figcaption { color: var(--soft); font-size: 13px; max-width: 380px; }
svg text { font: 11px system-ui, sans-serif; fill: var(--soft); }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(min(100%, 360px), 1fr)); gap: 16px; align-items: start; }
.card { background: var(--panel); border: 1px solid var(--line); border-radius: 6px; padding: 10px; min-width: 0; }
.card:target { outline: 3px solid var(--accent); }
.card h3 { margin: 0 0 6px; font-size: 16px; }
.card .picture { display: flex; align-items: center; justify-content: center; width: 100%; aspect-ratio: 1 / 1; overflow: hidden; background: var(--frame); }
.card img { image-rendering: pixelated; display: block; max-width: 100%; max-height: 100%; height: auto; }
.card dl { display: grid; grid-template-columns: auto 1fr auto 1fr; gap: 0 10px; margin: 8px 0; }
.card dt { color: var(--soft); } .card dd { margin: 0; font-variant-numeric: tabular-nums; } .card dd.wide { grid-column: span 3; }
.card svg.growth { width: 100%; height: auto; display: block; }
.card.repeat { border-style: dashed; }
.provenance th { color: var(--soft); font-weight: normal; white-space: nowrap; }
)";

// The size of a histogram and its two wide margins, in SVG units: `left` holds the count labels,
// `bottom` the bin labels and the line under them. With the 8 units that histogram leaves at the
// top and right, the bars get 300 - 44 - 8 = 248 by 180 - 34 - 8 = 138.
struct Chart {
    int width = 300;
    int height = 180;
    int left = 44;
    int bottom = 34;
};

// A histogram of `bins` over its used range, bars on a log scale of counts.
void histogram(Markup& m, const std::array<uint64_t, LOG_BINS>& bins, const std::string& what, const std::string& id)
{
    // low and high start crossed, so when no bin holds a seed high stays -1. The two tests on high
    // below then leave out the sentence and the bars, and an empty survey gets a bare axis and
    // caption.
    int low = LOG_BINS, high = -1;
    uint64_t most = 0;
    for (int b = 0; b < LOG_BINS; ++b) {
        if (bins[static_cast<size_t>(b)] == 0) continue;
        low = std::min(low, b);
        high = std::max(high, b);
        most = std::max(most, bins[static_cast<size_t>(b)]);
    }
    const Chart c;
    // A bin that covers a single value is named by that value alone, not as a range from it to
    // itself.
    const auto rangeOf = [](int b) {
        return binLow(b) == binHigh(b) ? withCommas(binLow(b)) : withCommas(binLow(b)) + "–" + withCommas(binHigh(b));
    };
    // The same sentence becomes the aria-label and the caption. With role "img" the parts of the
    // drawing may not be read out one by one, so the sentence has to carry the main result itself.
    std::string words = "Seeds by " + what;
    if (high >= 0) {
        int fullest = low;
        uint64_t all = 0;
        for (int b = low; b <= high; ++b) {
            all += bins[static_cast<size_t>(b)];
            // The comparison is strict, so of two equally full bins the lower one is named.
            if (bins[static_cast<size_t>(b)] > bins[static_cast<size_t>(fullest)]) fullest = b;
        }
        words += ": " + seeds(all) + " in bins from " + withCommas(binLow(low)) + " to " + withCommas(binHigh(high)) +
                 " " + what + "; the fullest bin, " + rangeOf(fullest) + ", holds " + seeds(bins[static_cast<size_t>(fullest)]) + ".";
    }
    m.open("figure", {{"id", id}});
    m.open("svg", {{"width", whole(c.width)},
                   {"height", whole(c.height)},
                   {"viewBox", "0 0 " + whole(c.width) + " " + whole(c.height)},
                   {"role", "img"},
                   {"aria-label", words}});
    const double plotW = c.width - c.left - 8, plotH = c.height - c.bottom - 8;
    m.empty("line", {{"x1", whole(c.left)},
                     {"y1", number(8 + plotH, "%.0f")},
                     {"x2", whole(c.width - 8)},
                     {"y2", number(8 + plotH, "%.0f")},
                     {"stroke", "#99a"}});
    if (high >= 0) {
        // Adding one before the logarithm keeps a count of 1 visible, as log10(1) alone would be
        // 0, and keeps `top` above zero for the divisions below. If the fullest bin holds 999
        // seeds, top is 3, and a bin of 9 seeds has height 138 * 1 / 3 = 46.
        const double top = std::log10(static_cast<double>(most) + 1);
        // The count axis: powers of ten.
        for (uint64_t tick = 1; tick <= most; tick *= 10) {
            // The same formula as for the bar heights, with its added one, so a bar of exactly 10
            // seeds ends level with the tick for 10. Change both together.
            const double y = 8 + plotH - plotH * std::log10(static_cast<double>(tick) + 1) / top;
            m.empty("line", {{"x1", whole(c.left - 3)}, {"x2", whole(c.left)}, {"y1", number(y)}, {"y2", number(y)}, {"stroke", "#99a"}});
            m.element("text", {{"x", whole(c.left - 5)}, {"y", number(y + 4)}, {"text-anchor", "end"}}, withCommas(tick));
            // Stops before the next multiplication by ten would pass the 64-bit range. From 10^19
            // the product would wrap to a smaller number, which could pass the loop's test again
            // as a false tick.
            if (tick > UINT64_MAX / 10) break;
        }
        const int count = high - low + 1;
        // Only the used bins share the width, so bars are as wide as the range allows, and the
        // same bin can stand at different places in two histograms.
        const double step = plotW / count;
        for (int b = low; b <= high; ++b) {
            const uint64_t n = bins[static_cast<size_t>(b)];
            const double x = c.left + step * (b - low);
            const double h = n == 0 ? 0 : std::max(1.0, plotH * std::log10(static_cast<double>(n) + 1) / top);
            const std::string range = rangeOf(b);
            // The bar starts one unit in and is two units narrower than its step, which leaves a
            // gap between neighbours. y is the top edge, because SVG counts downwards: the
            // baseline 8 + plotH less the height.
            m.open("rect", {{"x", number(x + 1)},
                            {"y", number(8 + plotH - h)},
                            {"width", number(std::max(1.0, step - 2))},
                            {"height", number(h)},
                            {"fill", "#2f6db5"}});
            // element writes a complete element and leaves nothing open, so the close chained to
            // it ends the rect around the title. The same pattern ends enclosing elements
            // throughout the page.
            m.element("title", what + " " + range + ": " + seeds(n)).close();
            // At most twelve labels, so they do not run into each other. The division rounds up:
            // 30 bins give (30 + 11) / 12 = 3, so every third bin is labelled, ten in all; 13 bins
            // give 2, so seven labels.
            const bool label = count <= 12 || (b - low) % ((count + 11) / 12) == 0;
            if (label)
                m.element("text", {{"x", number(x + step / 2)}, {"y", number(8 + plotH + 14)}, {"text-anchor", "middle"}},
                          withCommas(binLow(b)));
        }
    }
    m.element("text", {{"x", number(c.left + plotW / 2)}, {"y", whole(c.height - 4)}, {"text-anchor", "middle"}},
              what + " (bins from 2^k; seeds on a log scale)");
    m.close();  // svg
    // The caption is complete in itself; the close ends the figure.
    m.element("figcaption", words).close();
}

// What one ring of the scatter plot needs. `card` is a bare id; scatterPlot puts the "#" before
// it.
struct Mark {
    uint32_t seed;
    uint64_t cells;
    uint32_t colours;
    std::string card;  // the id of its first card
};

// Cells against colours: the density of seeds in log bins, and the gallery
// seeds marked, each a link to its card.
void scatterPlot(Markup& m, const SurveyStatistics& survey, const std::vector<Mark>& marks)
{
    // The plot is a square of 380 - 48 - 24 = 308 units. `pad` is the space above and to the
    // right; below the plot 380 - 24 - 308 = 48 units remain for the labels.
    const int size = 380, left = 48, pad = 24;
    const double plot = size - left - pad;
    // Squares are laid out by SCATTER_BINS, the axis labels and rings by SCATTER_DECADES, and
    // binStart by SCATTER_STEPS. The three agree only while SCATTER_BINS is SCATTER_STEPS times
    // SCATTER_DECADES.
    const double cellSide = plot / SCATTER_BINS;
    uint64_t most = 0;
    for (const auto& row : survey.scatter)
        for (const uint64_t n : row) most = std::max(most, n);
    // The densest square, for the sentence that says what the plot shows.
    size_t denseX = 0, denseY = 0;
    // The first index of scatter is the colours bin and the second the cells bin. Ties keep the
    // square met first, the one with fewest colours and then fewest cells; an empty survey stays
    // at the corner square with 0 seeds.
    for (size_t y = 0; y < SCATTER_BINS; ++y)
        for (size_t x = 0; x < SCATTER_BINS; ++x)
            if (survey.scatter[y][x] > survey.scatter[denseY][denseX]) denseX = x, denseY = y;
    // The smallest whole count at or above the bin's lower edge, 10^(bin / SCATTER_STEPS). With
    // ten steps to a decade, bin 5 would start at 10^0.5, about 3.16, and so be given as 4.
    const auto binStart = [](size_t bin) {
        return withCommas(static_cast<uint64_t>(std::ceil(std::pow(10.0, static_cast<double>(bin) / SCATTER_STEPS))));
    };
    const std::string words =
        "Cells against colours, on log scales: the densest square, " + seeds(survey.scatter[denseY][denseX]) +
        ", holds colonies of about " + binStart(denseX) + " cells and " + binStart(denseY) + " colours. Each of the " +
        counted(marks.size(), "ring", "rings") + " marks a gallery seed and links to its card.";
    // Not role="img": the rings hold links, which an image's children may not.
    m.open("figure", {{"id", "scatter"}});
    m.open("svg", {{"width", whole(size)},
                   {"height", whole(size)},
                   {"viewBox", "0 0 " + whole(size) + " " + whole(size)},
                   {"role", "group"},
                   {"aria-label", words}});
    m.empty("rect", {{"x", whole(left)}, {"y", whole(pad)}, {"width", number(plot)}, {"height", number(plot)},
                     {"fill", "#fff"}, {"stroke", "#99a"}});
    const double top = std::log10(static_cast<double>(most) + 1);
    for (size_t y = 0; y < SCATTER_BINS; ++y)
        for (size_t x = 0; x < SCATTER_BINS; ++x) {
            const uint64_t n = survey.scatter[y][x];
            // Besides saving elements, this keeps the division below away from an empty survey,
            // where most is 0 and so top is 0 too.
            if (n == 0) continue;
            // The opacity runs from just above 0.15 up to 1 for the densest square, so even a lone
            // seed can be seen. With 999 seeds in the densest square, one of 9 seeds gets 0.15 +
            // 0.85 * 1 / 3, about 0.43.
            const double shade = 0.15 + 0.85 * std::log10(static_cast<double>(n) + 1) / top;
            // y + 1 because a rect is placed by its top edge while colours grow upwards: row 0
            // starts one square above the bottom of the plot.
            m.open("rect", {{"x", number(left + cellSide * static_cast<double>(x), "%.2f")},
                            {"y", number(pad + plot - cellSide * static_cast<double>(y + 1), "%.2f")},
                            {"width", number(cellSide, "%.2f")},
                            {"height", number(cellSide, "%.2f")},
                            {"fill", "#2f6db5"},
                            {"fill-opacity", number(shade, "%.2f")}});
            m.element("title", seeds(n)).close();
        }
    // Runs up to and including SCATTER_DECADES, so the far edge has a label as well: one more
    // label than there are decades.
    for (int decade = 0; decade <= SCATTER_DECADES; ++decade) {
        const double at = plot * decade / SCATTER_DECADES;
        // Rounded before the cast, as pow may land a hair below the whole number and a plain cast
        // would then print 999 for 1,000.
        const std::string label = withCommas(static_cast<uint64_t>(std::llround(std::pow(10.0, decade))));
        m.element("text", {{"x", number(left + at)}, {"y", number(pad + plot + 14)}, {"text-anchor", "middle"}}, label);
        m.element("text", {{"x", whole(left - 4)}, {"y", number(pad + plot - at + 4)}, {"text-anchor", "end"}}, label);
    }
    // The distance along an axis for an exact count, not for its bin. 0 and 1 both sit at the
    // origin, since log10(0) has no finite value, and counts beyond the last decade are held at
    // the edge so that their rings stay inside the plot. A count of 100 lies two decades along, at
    // plot * 2 / SCATTER_DECADES.
    const auto position = [&](uint64_t value) {
        if (value <= 1) return 0.0;
        return std::min(plot, plot * std::log10(static_cast<double>(value)) / SCATTER_DECADES);
    };
    // Written after the squares because SVG paints in document order; earlier, the squares would
    // cover the rings.
    for (const Mark& mark : marks) {
        m.open("a", {{"href", "#" + mark.card},
                     {"aria-label", "seed " + std::to_string(mark.seed) + ": " + withCommas(mark.cells) + " cells, " +
                                        withCommas(mark.colours) + " colours, its card"}});
        m.open("circle", {{"cx", number(left + position(mark.cells))},
                          {"cy", number(pad + plot - position(mark.colours))},
                          {"r", "4"},
                          {"fill", "none"},
                          {"stroke", "#d0452f"},
                          {"stroke-width", "1.5"}});
        m.element("title", "seed " + std::to_string(mark.seed) + ": " + withCommas(mark.cells) + " cells, " +
                               withCommas(mark.colours) + " colours");
        // Ends the circle, then the link around it.
        m.close().close();
    }
    m.element("text", {{"x", number(left + plot / 2)}, {"y", whole(size - 6)}, {"text-anchor", "middle"}}, "cells");
    m.element("text", {{"transform", "translate(12 " + number(pad + plot / 2) + ") rotate(-90)"}, {"text-anchor", "middle"}},
              "colours");
    m.close();  // svg
    m.element("figcaption", words + " A darker square holds more seeds.");
    m.close();  // figure
}

// The growth curve with its axes: ticks across, cells up, a mark under the
// axis for every restart.
void growthCurve(Markup& m, const Specimen& s)
{
    // The curve gets 400 - 46 - 10 = 344 by 150 - 8 - 34 = 108 units. Both axes are linear here,
    // unlike the histograms and the scatter plot.
    const int width = 400, height = 150, left = 46, right = 10, top = 8, bottom = 34;
    const double plotW = width - left - right, plotH = height - top - bottom;
    // Starts at 1, not 0, so that y below never divides by zero, even when the growth list is
    // empty.
    uint64_t most = 1;
    for (const auto& [tick, cells] : s.growth) most = std::max(most, cells);
    const SeedRecord& r = s.record;
    // A divisor only: a record of 0 ticks would otherwise divide by zero in x. The labels and the
    // sentence still use r.ticks itself.
    const uint64_t ticks = std::max<uint64_t>(1, r.ticks);
    // With 100 ticks in all, tick 50 lands at 46 + 344 / 2 = 218. In y below, 0 cells give the
    // bottom edge, 116, and the largest count gives the top edge, 8.
    const auto x = [&](uint64_t tick) { return left + plotW * static_cast<double>(tick) / static_cast<double>(ticks); };
    const auto y = [&](uint64_t cells) { return top + plotH - plotH * static_cast<double>(cells) / static_cast<double>(most); };
    std::string points;
    for (const auto& [tick, cells] : s.growth) {
        if (!points.empty()) points += ' ';
        points += number(x(tick)) + "," + number(y(cells));
    }
    // The record counts `half` from the start of the final run, while the curve counts from tick 0
    // across all restarts, so the run's start is added back. With 1,000 ticks, a run of 400 and a
    // half of 250, the run starts at 600 and the sentence says tick 850. `run` must not exceed
    // `ticks`, or the subtraction wraps.
    const uint64_t runStart = r.ticks - static_cast<uint32_t>(r.run);
    std::string words = "Cells per tick over " + counted(r.ticks, "tick", "ticks") + ": 1 at tick 0, " + withCommas(r.cells) +
                        " at the end, half of them by tick " + withCommas(runStart + static_cast<uint32_t>(r.half));
    // The test also guards back(), which must not be called on an empty list. Naming its result as
    // the last restart relies on restartTicks being in rising order.
    if (!s.restartTicks.empty())
        words += "; " + counted(s.restartTicks.size(), "restart", "restarts") + ", the last after tick " +
                 withCommas(s.restartTicks.back()) + ", marked under the axis";
    words += ".";
    m.open("svg", {{"class", "growth"},
                   {"width", whole(width)},
                   {"height", whole(height)},
                   {"viewBox", "0 0 " + whole(width) + " " + whole(height)},
                   {"role", "img"},
                   {"aria-label", words}});
    m.element("title", words);
    m.empty("rect", {{"x", whole(left)}, {"y", whole(top)}, {"width", number(plotW)}, {"height", number(plotH)},
                     {"fill", "none"}, {"stroke", "#99a"}});
    // The start, the middle and the end of the axis; the middle is rounded down for an odd number
    // of ticks.
    for (const uint64_t tick : {uint64_t{0}, r.ticks / 2, r.ticks}) {
        m.empty("line", {{"x1", number(x(tick))}, {"x2", number(x(tick))}, {"y1", number(top + plotH)},
                         {"y2", number(top + plotH + 3)}, {"stroke", "#99a"}});
        m.element("text", {{"x", number(x(tick))}, {"y", number(top + plotH + 14)}, {"text-anchor", "middle"}},
                  withCommas(tick));
    }
    for (const uint64_t cells : {uint64_t{0}, most}) {
        m.element("text", {{"x", whole(left - 4)}, {"y", number(y(cells) + 4)}, {"text-anchor", "end"}}, withCommas(cells));
    }
    // These marks begin 4 units below the frame, just past the ordinary tick marks, which end at
    // 3, so a restart at a labelled tick still shows apart.
    for (const uint64_t tick : s.restartTicks)
        m.empty("line", {{"x1", number(x(tick))}, {"x2", number(x(tick))}, {"y1", number(top + plotH + 4)},
                         {"y2", number(top + plotH + 9)}, {"stroke", "#d0452f"}, {"stroke-width", "1.5"}});
    m.empty("polyline", {{"points", points}, {"fill", "none"}, {"stroke", "#2f6db5"}, {"stroke-width", "1.5"}});
    m.element("text", {{"x", number(left + plotW / 2)}, {"y", whole(height - 4)}, {"text-anchor", "middle"}},
              s.restartTicks.empty() ? "tick" : "tick (restarts marked under the axis)");
    m.element("text", {{"transform", "translate(12 " + number(top + plotH / 2) + ") rotate(-90)"}, {"text-anchor", "middle"}},
              "cells");
    m.close();
}

// The numbers of a card after its size: fill, the measures, the hash.
void measures(Markup& m, const SeedRecord& r)
{
    // The width is widened to 64 bits before the multiplication. A box of 70,000 by 70,000 squares
    // has 4.9 billion of them, which would wrap in 32 bits and give a false share.
    m.element("dt", "filled").element("dd", percent(r.cells, uint64_t{r.width} * r.height));
    m.element("dt", "symmetry").element("dd", {{"class", "symmetry"}}, std::to_string(r.symmetry) + " / 1000");
    // The tick as the record holds it, counted within the final run; growthCurve's sentence adds
    // the start of that run, so after a restart the two numbers differ.
    m.element("dt", "half by").element("dd", {{"class", "half"}}, "tick " + std::to_string(r.half));
    m.element("dt", "lz").element("dd", {{"class", "lz"}}, withCommas(r.lz));
    m.element("dt", "hash").open("dd", {{"class", "wide"}}).element("code", {{"class", "hash"}}, hex16(r.hash)).close();
}

// A card's numbers: its size, colours, restarts and measures.
void cardNumbers(Markup& m, const SeedRecord& r)
{
    // Used by both card and repeatCard, so the two kinds show a seed's figures alike.
    m.open("dl");
    m.element("dt", "cells").element("dd", {{"class", "cells"}}, withCommas(r.cells));
    m.element("dt", "colours").element("dd", {{"class", "colours"}}, withCommas(r.colours));
    m.element("dt", "size").element("dd", {{"class", "size"}}, std::to_string(r.width) + " × " + std::to_string(r.height));
    m.element("dt", "restarts").element("dd", {{"class", "restarts"}}, withCommas(r.restarts));
    measures(m, r);
    m.close();  // dl
}

// `webPage`: the browser page in the report's folder, "" when it has none.
void card(Markup& m, const Specimen& s, Gallery g, size_t rank, const std::string& webPage)
{
    const SeedRecord& r = s.record;
    const std::string seed = std::to_string(r.seed), ticks = std::to_string(r.ticks);
    // The id, the gallery's id, a dash and the seed, is the target of the scatter plot's rings and
    // of the links in repeat cards. distributions and gallery build the same string on their own,
    // so a change here must be made there too. The data attributes hold plain digits without
    // commas, ready to be read as numbers.
    m.open("article", {{"class", "card"},
                       {"id", std::string(galleryId(g)) + "-" + seed},
                       {"data-seed", seed},
                       {"data-cells", std::to_string(r.cells)},
                       {"data-colours", std::to_string(r.colours)},
                       {"data-width", std::to_string(r.width)},
                       {"data-height", std::to_string(r.height)},
                       {"data-restarts", std::to_string(r.restarts)},
                       {"data-symmetry", std::to_string(r.symmetry)},
                       {"data-half", std::to_string(r.half)},
                       {"data-lz", std::to_string(r.lz)},
                       {"data-hash", hex16(r.hash)}});
    m.element("h3", std::to_string(rank) + ". seed " + seed);
    // A picture half as wide as CARD_PICTURE_SIDE gets a width of 50.00% of this box, whether the
    // card is wide or narrow.
    m.open("div", {{"class", "picture"}});
    // The box stands for CARD_PICTURE_SIDE pixels whatever its width, so
    // every picture is scaled alike and sizes still compare.
    m.single("img", {{"src", pictureName(r.seed)},
                     {"width", whole(s.pictureWidth)},
                     {"height", whole(s.pictureHeight)},
                     {"style", "width:" + number(100.0 * s.pictureWidth / CARD_PICTURE_SIDE, "%.2f") + "%"},
                     {"alt", "seed " + seed + " after " + ticks + " ticks"}});
    m.close();
    cardNumbers(m, r);
    growthCurve(m, s);
    if (!webPage.empty()) {
        // Seed and ticks are digits only, so they can follow the "#" without URL escaping. The
        // link is relative, so it keeps working when the whole folder is moved.
        m.element("a",
                  {{"class", "grow"},
                   {"href", webPage + "#seed=" + seed + "&tick=" + ticks + "&view=fit"},
                   {"aria-label", "watch it grow, seed " + seed}},
                  "watch it grow");
    }
    // Plain digits again, as commas would break the command when it is pasted into a shell.
    m.element("pre", {{"class", "command view"}}, "fennowort-sim --seed " + seed + " --ticks " + ticks + " --view");
    m.element("pre", {{"class", "command png"}}, s.pictureCommand);
    m.element("pre", {{"class", "summary"}},
              "ticks " + ticks + " run " + std::to_string(r.run) + " births " + std::to_string(r.births) + " cells " +
                  std::to_string(r.cells));
    m.close().line();  // article
}

// A card for a colony that an earlier gallery shows in full: its numbers and
// a link to that card.
void repeatCard(Markup& m, const SeedRecord& r, Gallery g, size_t rank, const std::string& firstId,
                const char* firstTitle)
{
    const std::string seed = std::to_string(r.seed);
    // The card has its own id, starting with this gallery's, so ids stay unique on the page
    // although the seed appears more than once. data-shown-in names the full card, which is the
    // one with the picture and the curve.
    m.open("article", {{"class", "card repeat"},
                       {"id", std::string(galleryId(g)) + "-" + seed},
                       {"data-seed", seed},
                       {"data-shown-in", firstId}});
    m.element("h3", std::to_string(rank) + ". seed " + seed);
    m.open("p", {{"class", "elsewhere"}}).text("Shown above in ");
    m.element("a", {{"href", "#" + firstId}}, firstTitle).text(".").close();
    cardNumbers(m, r);
    m.close().line();  // article
}

// Returns string literals, so the pointers that FirstCards keeps stay valid for the whole run. As
// the switch has no default, a compiler can warn when a new gallery lacks a title.
const char* galleryTitle(Gallery g)
{
    switch (g) {
    case Gallery::Largest: return "The largest colonies";
    case Gallery::Colours: return "The most colours";
    case Gallery::Filled: return "The most filled bounding boxes";
    case Gallery::Symmetric: return "The most symmetric";
    case Gallery::Intricate: return "The most intricate";
    case Gallery::Growing: return "Still growing at the end";
    case Gallery::Diverse: return "The most diverse";
    }
    return "";
}

// Only the lower limit on cells comes from a constant; the orders are plain words. Nothing here
// sorts a list, so a change to how a gallery is ranked needs its sentence changed by hand.
std::string galleryNote(Gallery g)
{
    const std::string large = "Colonies of " + withCommas(FILLED_MIN_CELLS) + " cells or more, by ";
    switch (g) {
    case Gallery::Largest: return "By cells, then by seed.";
    case Gallery::Colours: return "By different colours as drawn, then by cells, then by seed.";
    case Gallery::Filled: return large + "the share of their bounding box that cells fill, then by cells, then by seed.";
    case Gallery::Symmetric:
        return large + "symmetry (of the mirrors and turns that map the bounding box onto itself, the most cells sent "
                       "onto cells, in thousandths), then by cells, then by seed.";
    case Gallery::Intricate:
        return large + "lz (the phrases of the LZ78 parse of the shape read row by row: how much it resists "
                       "compression), then by cells, then by seed.";
    case Gallery::Growing:
        return large + "how late in their run they reached half their final cells (half ÷ run), then by cells, then "
                       "by seed.";
    case Gallery::Diverse:
        return "Colonies chosen far apart: each stands for a signature (the power of two of its cells, and in tenths its "
               "symmetry, fill, colours per cell, half ÷ run, phrases per square and the box's narrow side over its "
               "wide one), the largest colony first, then each time the one whose signature lies farthest from those "
               "chosen.";
    }
    return "";
}

// The galleries in page order, each with its list.
std::vector<std::pair<Gallery, const std::vector<SeedRecord>*>> pageGalleries(const ReportModel& model)
{
    // Holds pointers into the model, not copies, so the model must outlive the result and its
    // lists must not change meanwhile. The order set here decides which gallery shows a seed in
    // full, and the contents, the rings and the sections all take it from here.
    std::vector<std::pair<Gallery, const std::vector<SeedRecord>*>> all;
    for (const GalleryTop& top : model.statistics.galleries) all.emplace_back(top.gallery(), &top.list());
    all.emplace_back(Gallery::Diverse, &model.diverse);
    return all;
}

// A length table's most frequent lengths: "101 cells (568 seeds), 3 cells (12 seeds)".
std::string commonLengths(const std::array<uint64_t, 202>& byLength, size_t shown)
{
    // The index into byLength is the length in cells and the value is the number of seeds; unused
    // lengths are left out.
    std::vector<size_t> lengths;
    for (size_t n = 0; n < byLength.size(); ++n)
        if (byLength[n] > 0) lengths.push_back(n);
    // Lengths come in rising order and the sort is stable, so equal counts keep the shorter length
    // first: 12 seeds at 3, 12 at 7 and 568 at 101 are listed as 101, 3, 7.
    std::stable_sort(lengths.begin(), lengths.end(), [&](size_t a, size_t b) { return byLength[a] > byLength[b]; });
    std::string out;
    for (size_t i = 0; i < std::min(shown, lengths.size()); ++i) {
        if (!out.empty()) out += ", ";
        out += counted(lengths[i], "cell", "cells") + " (" + seeds(byLength[lengths[i]]) + ")";
    }
    // With five shown out of nine lengths in use, the text ends with ", and 4 other lengths".
    if (lengths.size() > shown) out += ", and " + std::to_string(lengths.size() - shown) + " other lengths";
    return out;
}

uint64_t total(const std::array<uint64_t, 202>& counts)
{
    uint64_t sum = 0;
    for (const uint64_t n : counts) sum += n;
    return sum;
}

// What the census and the histogram of cells show most, in words.
std::string largestBinsInWords(const SurveyStatistics& survey)
{
    // This search and the two after it use a strict comparison, so a tie goes to the smaller
    // class, bin or size.
    size_t cls = 0;
    for (size_t c = 1; c < std::size(SIZE_CLASSES); ++c)
        if (survey.census[c] > survey.census[cls]) cls = c;
    int bin = 0;
    for (int b = 1; b < LOG_BINS; ++b)
        if (survey.cellBins[static_cast<size_t>(b)] > survey.cellBins[static_cast<size_t>(bin)]) bin = b;
    const uint64_t inBin = survey.cellBins[static_cast<size_t>(bin)];
    // The index into sizes is the exact number of cells, so this can name a different size than
    // the fullest bin, which gathers the seeds of several sizes.
    size_t mode = 0;
    for (size_t n = 1; n < survey.sizes.size(); ++n)
        if (survey.sizes[n] > survey.sizes[mode]) mode = n;
    std::string words = "Most seeds end " + std::string(SIZE_CLASSES[cls].name) + ": " + seeds(survey.census[cls]) +
                        " (" + percent(survey.census[cls], survey.seeds) + "). ";
    const std::string range = binLow(bin) == binHigh(bin) ? counted(binLow(bin), "cell", "cells")
                                                          : withCommas(binLow(bin)) + "–" + withCommas(binHigh(bin)) + " cells";
    words += "The fullest bin of the cells histogram, " + range + ", holds " + seeds(inBin) + " (" +
             percent(inBin, survey.seeds) + ")";
    // straightBins and diagonalBins are read with the same index as cellBins, so the three must be
    // binned alike. The two kinds must not overlap, or the unsigned remainder below wraps: of 900
    // seeds in the bin, 600 straight and 250 diagonal leave 50 others.
    const uint64_t straight = survey.straightBins[static_cast<size_t>(bin)];
    const uint64_t diagonal = survey.diagonalBins[static_cast<size_t>(bin)];
    // Tested before the lines, as a single cell has no direction and gets words of its own. When
    // the bin holds no lines at all, neither branch adds anything and the sentence just ends.
    if (bin == 1) {
        words += ": single cells, whose genome never placed a child";
    } else if (straight + diagonal > 0) {
        words += ": " + withCommas(straight) + " of them straight lines one square wide or high and " +
                 withCommas(diagonal) + " diagonal lines, and " + withCommas(inBin - straight - diagonal) +
                 " other shapes";
    }
    words += ". The most common size of all is " + counted(mode, "cell", "cells") + ", the end of " +
             seeds(survey.sizes[mode]) + ".";
    return words;
}

void endings(Markup& m, const ReportModel& model)
{
    const SurveyStatistics& survey = model.statistics;
    m.element("h2", {{"id", "endings"}}, "Common endings").line();
    m.element("p", largestBinsInWords(survey)).line();
    m.element("h3", {{"id", "shapes"}}, "The most frequent shapes").line();
    m.open("table", {{"class", "shapes"}}).line();
    m.open("tr").element("th", {{"scope", "col"}}, "shape").element("th", {{"scope", "col"}, {"class", "n"}}, "seeds");
    m.element("th", {{"scope", "col"}, {"class", "n"}}, "share").element("th", {{"scope", "col"}}, "most common lengths");
    m.close().line();
    const uint64_t straight = total(survey.straight), diagonal = total(survey.diagonal);
    const auto row = [&](const char* kind, const char* name, uint64_t n, const std::string& lengths) {
        m.open("tr", {{"data-shape", kind}}).element("td", name).element("td", {{"class", "n"}}, withCommas(n));
        m.element("td", {{"class", "n"}}, percent(n, survey.seeds)).element("td", lengths).close().line();
    };
    row("single", "single cells", survey.singles, "1 cell");
    row("straight", "straight lines, one square wide or high", straight, commonLengths(survey.straight, 5));
    row("diagonal", "diagonal lines, one square a row and a column", diagonal, commonLengths(survey.diagonal, 5));
    // Whatever the three rows above do not count, so the rows add up to the whole survey. That
    // needs single cells to be in neither line table; counted twice, they would make this unsigned
    // difference too small or wrap it. 1,000 seeds with 300 single, 400 straight and 100 diagonal
    // leave 200.
    row("other", "every other shape", survey.seeds - survey.singles - straight - diagonal, "");
    m.close().line();  // table

    m.element("h3", {{"id", "same"}}, "Identical colonies").line();
    if (model.sameGroups == 0) {
        m.element("p", {{"class", "same-none"}}, "No two seeds end with the same colony (the same hash).").line();
        // The shapes table is already closed and the heading and paragraph are complete, so
        // nothing is left open by returning here.
        return;
    }
    // The verb follows the number of groups, and the clause about a shortened list appears only
    // when model.same holds fewer groups than were found.
    m.element("p", counted(model.sameGroups, "group", "groups") + " of seeds " + (model.sameGroups == 1 ? "ends" : "end") +
                   " with the same colony and genome (the same hash), " + seeds(model.sameSeeds) + " in all" +
                   (model.same.size() < model.sameGroups ? "; the " + withCommas(model.same.size()) +
                                                               " with the most seeds are listed"
                                                         : "") + ".")
        .line();
    m.open("table", {{"class", "same"}}).line();
    m.open("tr").element("th", {{"scope", "col"}}, "hash").element("th", {{"scope", "col"}, {"class", "n"}}, "seeds");
    m.element("th", {{"scope", "col"}, {"class", "n"}}, "cells").element("th", {{"scope", "col"}}, "size");
    m.element("th", {{"scope", "col"}}, "the seeds that give it").close().line();
    for (const SameEnding& g : model.same) {
        std::string list;
        for (const uint32_t seed : g.first) list += (list.empty() ? "" : ", ") + std::to_string(seed);
        // g.first may hold only some of the group's seeds. With 12 seeds and 8 of them listed, the
        // row ends with "and 4 more"; the test keeps out "0 more" and stops the unsigned
        // subtraction from wrapping.
        if (g.seeds > g.first.size()) list += " and " + withCommas(g.seeds - g.first.size()) + " more";
        m.open("tr", {{"data-hash", hex16(g.hash)}, {"data-seeds", std::to_string(g.seeds)}});
        m.open("td").element("code", hex16(g.hash)).close();
        m.element("td", {{"class", "n"}}, withCommas(g.seeds)).element("td", {{"class", "n"}}, withCommas(g.cells));
        m.element("td", std::to_string(g.width) + " × " + std::to_string(g.height));
        m.element("td", {{"class", "seed-list"}}, list).close().line();
    }
    m.close().line();  // table
}

// A row of the provenance table: its name, then what `value` writes.
template <typename Value>
void provenanceRow(Markup& m, std::string_view name, Value value)
{
    m.open("tr").element("th", {{"scope", "row"}}, name).open("td");
    // Writes straight into the open cell, so it must close whatever it opens; the two closes that
    // follow are meant for the cell and the row.
    value();
    m.close().close().line();
}

void provenance(Markup& m, const ReportModel& model, std::string_view made)
{
    const SurveyStatistics& survey = model.statistics;
    // A plain hyphen and no commas, because this text also goes into the survey command below. The
    // page's heading uses commas and a dash instead.
    const std::string range = std::to_string(survey.first) + "-" + std::to_string(survey.last);
    const std::string ticks = std::to_string(survey.ticks);
    m.element("h2", {{"id", "provenance"}}, "Where the numbers come from").line();
    m.open("table", {{"class", "provenance"}}).line();
    provenanceRow(m, "program", [&] { m.text("fennowort-sim " + model.request.version); });
    m.open("tr").element("th", {{"scope", "row"}}, "seeds").element("td", {{"id", "seed-range"}}, range + " (" + seeds(survey.seeds) + ")");
    m.close().line();
    m.open("tr").element("th", {{"scope", "row"}}, "ticks").element("td", {{"id", "ticks"}}, ticks).close().line();
    provenanceRow(m, "files", [&] {
        for (const SurveyFileLine& f : model.files) {
            m.open("div");
            // Without an href the file is named but not linked; contents leaves such a file out in
            // the same way.
            if (f.href.empty())
                m.element("code", f.name);
            else
                m.open("a", {{"href", f.href}, {"class", "csv"}}).element("code", f.name).close();
            m.text(", " + withCommas(f.bytes) + " bytes, SHA-256 ");
            m.element("code", {{"class", "sha256"}}, f.sha256).close();
        }
    });
    provenanceRow(m, "made", [&] { m.text(made); });
    provenanceRow(m, "survey again", [&] {
        m.element("pre", {{"class", "command survey"}}, "fennowort-sim --survey " + range + " --ticks " + ticks + " --out survey.csv");
    });
    // Every option that shapes or checks the page, then the files after
    // "--", as a name may start with a dash.
    std::string again = "fennowort-sim --report " + shellWord(model.request.dir);
    if (model.request.ticks) again += " --ticks " + std::to_string(*model.request.ticks);
    // Compared with a default-made request rather than a fixed number, so the command stays right
    // if the default changes: the option appears only when it makes a difference.
    if (model.request.top != ReportRequest{}.top) again += " --top " + std::to_string(model.request.top);
    again += " --";
    for (const SurveyFileLine& f : model.files) {
        again += ' ';
        again += shellWord(f.name);
    }
    provenanceRow(m, "this page again", [&] { m.element("pre", {{"class", "command report"}}, again); });
    m.close().line();  // table
}

void census(Markup& m, const SurveyStatistics& survey)
{
    m.element("h2", {{"id", "census"}}, "Census").line();
    m.open("table", {{"class", "census"}}).line();
    m.open("tr").element("th", {{"scope", "col"}}, "class").element("th", {{"scope", "col"}}, "cells");
    m.element("th", {{"scope", "col"}, {"class", "n"}}, "seeds").element("th", {{"scope", "col"}, {"class", "n"}}, "share");
    m.open("th", {{"scope", "col"}}).element("span", {{"class", "visually-hidden"}}, "share as a bar").close();
    m.close().line();
    // The lowest size of the class at hand, carried from row to row, as SIZE_CLASSES stores only
    // upper limits. After a class that ends at 9, a class that ends at 99 reads 10–99, and a class
    // whose two ends meet prints one number.
    uint64_t from = 1;
    for (size_t c = 0; c < std::size(SIZE_CLASSES); ++c) {
        const uint64_t n = survey.census[c];
        const uint64_t upTo = SIZE_CLASSES[c].upTo;
        const std::string cells = upTo == UINT64_MAX ? "more than " + withCommas(from - 1)
                                  : from == upTo   ? withCommas(upTo)
                                                   : withCommas(from) + "–" + withCommas(upTo);
        // Zero for an empty survey, to avoid dividing by zero. The bar below is 200 pixels for the
        // whole survey, so a share of a quarter is 50 pixels.
        const double share = survey.seeds == 0 ? 0 : static_cast<double>(n) / static_cast<double>(survey.seeds);
        m.open("tr", {{"data-class", std::to_string(c)}}).element("td", SIZE_CLASSES[c].name).element("td", cells);
        m.element("td", {{"class", "n"}}, withCommas(n)).element("td", {{"class", "n"}}, percent(n, survey.seeds));
        m.open("td").element("span", {{"class", "bar"}, {"style", "width:" + number(200 * share) + "px"}}, "").close();
        m.close().line();
        // For the class without an upper limit this wraps to 0, which does no harm only because
        // that class comes last. Classes must stand in rising order.
        from = upTo + 1;
    }
    m.close().line();  // table
    m.element("p", seeds(survey.oneWide) + " (" + percent(survey.oneWide, survey.seeds) + ") " +
                       (survey.oneWide == 1 ? "ends" : "end") + " one square wide or one square high.")
        .line();
}

void distributions(Markup& m, const ReportModel& model)
{
    const SurveyStatistics& survey = model.statistics;
    std::vector<Mark> marks;
    // insert reports true only the first time a seed is seen, so each seed gets one ring however
    // many galleries list it. The id kept is that of the first gallery in page order, the one in
    // which gallery writes the full card.
    std::set<uint32_t> marked;
    for (const auto& [g, list] : pageGalleries(model))
        for (const SeedRecord& r : *list)
            if (marked.insert(r.seed).second)
                marks.push_back({r.seed, r.cells, r.colours, std::string(galleryId(g)) + "-" + std::to_string(r.seed)});
    m.element("h2", {{"id", "distributions"}}, "Distributions").line();
    m.open("div", {{"class", "charts"}}).line();
    histogram(m, survey.cellBins, "cells", "cells-histogram");
    m.line();
    histogram(m, survey.colourBins, "colours", "colours-histogram");
    m.line();
    histogram(m, survey.restartBins, "restarts", "restarts-histogram");
    m.line();
    scatterPlot(m, survey, marks);
    m.line().close().line();  // div
}

// Where each seed's full card is: its id and its gallery's title.
using FirstCards = std::map<uint32_t, std::pair<std::string, const char*>>;

// `first` is shared by the calls for all galleries and grows with each one. The calls must follow
// page order, or "Shown above" would point to a card further down.
void gallery(Markup& m, const ReportModel& model, Gallery g, const std::vector<SeedRecord>& list, FirstCards& first)
{
    const std::string id = galleryId(g);
    m.element("h2", {{"id", "gallery-" + id}}, galleryTitle(g)).line();
    m.element("p", galleryNote(g) + " Every picture is drawn at " + std::to_string(model.squarePixels) +
                       (model.squarePixels == 1 ? " pixel" : " pixels") + " a square, so sizes compare.")
        .line();
    m.open("section", {{"class", "cards gallery"}, {"data-gallery", id}, {"aria-label", galleryTitle(g)}}).line();
    // The heading and section are written even for an empty list, so the entry in the contents
    // still has a target.
    if (list.empty()) m.element("p", "No seed of this survey qualifies.").line();
    // request.webPage only decides whether there are links; the address is the fixed name that
    // copyWebPage gives the page inside the report's folder.
    const std::string webPage = model.request.webPage.empty() ? "" : REPORT_WEB_PAGE;
    for (size_t i = 0; i < list.size(); ++i) {
        // try_emplace leaves an existing entry as it is, so for a repeated seed `at` still names
        // the earlier card and its gallery's title. Overwriting it would make the repeat card link
        // to itself.
        const auto [at, added] =
            first.try_emplace(list[i].seed, id + "-" + std::to_string(list[i].seed), galleryTitle(g));
        // Each seed that gets a full card needs an entry in model.specimens; a repeat needs only
        // its record from the list.
        if (added)
            card(m, model.specimens.at(list[i].seed), g, i + 1, webPage);
        else
            repeatCard(m, list[i], g, i + 1, at->second.first, at->second.second);
    }
    m.close().line();  // section
}

// The table of contents: every section, and the survey's files.
void contents(Markup& m, const ReportModel& model)
{
    m.open("nav", {{"class", "contents"}, {"aria-label", "Contents"}}).line();
    m.element("h2", {{"id", "contents"}}, "Contents").line();
    m.open("ol").line();
    // The ids given here must match those the sections put on their headings, as a mismatch leaves
    // a dead link without any error. The entries also follow the order of renderPage, so a new
    // section needs a line in both.
    const auto entry = [&](const std::string& id, std::string_view title) {
        m.open("li").element("a", {{"href", "#" + id}}, title).close().line();
    };
    entry("provenance", "Where the numbers come from");
    entry("census", "Census");
    entry("endings", "Common endings");
    entry("distributions", "Distributions");
    for (const auto& [g, list] : pageGalleries(model)) entry("gallery-" + std::string(galleryId(g)), galleryTitle(g));
    for (const SurveyFileLine& f : model.files)
        if (!f.href.empty()) m.open("li").text("The survey's CSV: ").element("a", {{"href", f.href}}, f.name).close().line();
    m.close().line();  // ol
    m.close().line();  // nav
}

}  // namespace

// Always in UTC, so the text does not depend on the machine's time zone: 0 gives "1970-01-01
// 00:00:00 UTC". gmtime_r fills the caller's own struct, where gmtime would use one shared by the
// whole program.
std::string reportTimeStamp(std::time_t when)
{
    char made[64];
    std::tm utc{};
    gmtime_r(&when, &utc);
    std::strftime(made, sizeof made, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return made;
}

// The time comes in as finished text and nothing here reads the clock, so a caller can fix it to
// compare two pages made from the same model.
std::string renderPage(const ReportModel& model, std::string_view made)
{
    const SurveyStatistics& survey = model.statistics;
    const std::string range = std::to_string(survey.first) + "-" + std::to_string(survey.last);
    const std::string ticks = std::to_string(survey.ticks);

    Markup m;
    m.raw("<!DOCTYPE html>\n");
    m.open("html", {{"lang", "en"}}).line();
    m.open("head").line();
    m.single("meta", {{"charset", "utf-8"}}).line();
    m.single("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}}).line();
    m.element("title", "fennowort survey of seeds " + range + " at " + ticks + " ticks").line();
    // Written raw because a browser does not decode character references inside a style element;
    // escaped quotes or brackets would spoil the CSS.
    m.open("style").raw(STYLE).close().line();
    m.close().line();  // head
    m.open("body").line();
    m.open("header").line();
    m.element("h1", "Seeds " + withCommas(survey.first) + "–" + withCommas(survey.last) + " at " + withCommas(survey.ticks) + " ticks");
    m.line();
    m.element("p", {{"class", "lead"}}, seeds(survey.seeds) + ", " + counted(survey.restarts, "restart", "restarts") + "; " +
                                           withCommas(survey.cells) + " cells in all.");
    m.line();
    contents(m, model);
    m.close().line();  // header
    m.open("main").line();
    provenance(m, model, made);
    census(m, survey);
    endings(m, model);
    distributions(m, model);
    // Starts empty for each page and must be one map for the whole loop; a new one for each
    // gallery would write full cards again for seeds already shown.
    FirstCards first;
    for (const auto& [g, list] : pageGalleries(model)) gallery(m, model, g, *list, first);
    m.close().line();  // main
    m.close().line();  // body
    m.close().line();  // html
    return m.take();
}

}  // namespace fennowort
