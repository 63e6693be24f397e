// Speed of the runner's pictures: the GL-free renderer and the PNG encoding of
// one 1800 x 1000 picture of seed 1129's colony after 1000 ticks (about 32,000
// cells), at the default view and framed on the colony, and the encoding with
// libdeflate against zlib through libpng and with other settings for
// comparison. Reports the file size of each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fennowort/tick.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "testkit/scenarios.h"

using namespace fennowort;

namespace {

const World& grown()
{
    static const World w = [] {
        World world = testkit::startedWorld(1129);
        for (int i = 0; i < 1000; ++i) tick(world);
        return world;
    }();
    return w;
}

ViewState viewFor(bool fit)
{
    grown();
    return fit ? fitView(grown().colony(), VIEW_WIDTH, VIEW_HEIGHT).view : ViewState{};
}

// Arg: 0 the default view, 1 framed on the colony.
void BM_Render(benchmark::State& state)
{
    const ViewState view = viewFor(state.range(0) != 0);  // also grows the colony, before the timing
    Picture picture;
    for (auto _ : state) {
        renderColonyInto(picture, grown().colony(), view, VIEW_WIDTH, VIEW_HEIGHT);
        benchmark::DoNotOptimize(picture.rgb.data());
    }
    state.counters["cells"] = static_cast<double>(grown().colony().size());
}
BENCHMARK(BM_Render)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the runner does for one picture: render, then encode with its
// settings (no filter, zlib level 1).
void BM_RenderAndEncode(benchmark::State& state)
{
    const ViewState view = viewFor(state.range(0) != 0);
    Picture picture;
    std::vector<uint8_t> file;
    for (auto _ : state) {
        renderColonyInto(picture, grown().colony(), view, VIEW_WIDTH, VIEW_HEIGHT);
        if (const Outcome error = encodePng(picture, file)) state.SkipWithError(error->lines.front().c_str());
    }
    state.counters["cells"] = static_cast<double>(grown().colony().size());
    state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_RenderAndEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Encoding alone, with the filter, zlib level and strategy of each row; the
// picture of the default view (0) or framed on the colony (1).
void BM_Encode(benchmark::State& state)
{
    const PngSettings settings{static_cast<PngSettings::Filter>(state.range(1)), static_cast<int>(state.range(2)),
                               state.range(3) != 0,
                               state.range(4) != 0 ? PngSettings::Deflater::Libdeflate : PngSettings::Deflater::Zlib};
    const Picture picture = renderColony(grown().colony(), viewFor(state.range(0) != 0), VIEW_WIDTH, VIEW_HEIGHT);
    std::vector<uint8_t> file;
    for (auto _ : state)
        if (const Outcome error = encodePng(picture, file, settings)) state.SkipWithError(error->lines.front().c_str());
    state.counters["bytes"] = static_cast<double>(file.size());
}
// Filters: 0 None, 1 Sub, 2 Up, 3 Paeth, 4 adaptive (libpng's default).
// Deflaters: 1 libdeflate (no filter only), 0 zlib through libpng.
BENCHMARK(BM_Encode)
    ->ArgNames({"fit", "filter", "level", "rle", "libdeflate"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1}, {0, 1}, {0}})
    ->ArgsProduct({{0, 1}, {0}, {1, 2, 3, 6}, {0}, {1}})
    ->Args({0, 4, 6, 0, 0})  // libpng's defaults
    ->Args({1, 4, 6, 0, 0})
    ->Args({0, 4, 9, 0, 0})  // the smallest file
    ->Args({1, 4, 9, 0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
