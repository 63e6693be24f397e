// Speed of the window program: display on a full colony (time per frame) and
// the frame loop at speed 1 and 10 (ticks per second). Needs an X display;
// without DISPLAY it starts its own Xvfb server.
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "fennowort/world.h"
#include "testkit/scenarios.h"
#include "testkit/xsession.h"
#include "view/app.h"
#include "view/frame.h"

using namespace fennowort;

namespace {

// The full 201 x 201 colony, counted as grown so that the stall check leaves
// it alone: its edge has no generations left, so it keeps its 40401 cells.
void useFullColony()
{
    world = testkit::fullColony();
    world.birthCount = 1;
    viewState = ViewState{};
}

void BM_DisplayFullColony(benchmark::State& state)
{
    useFullColony();
    for (auto _ : state) {
        display();
        glFinish();
    }
    state.counters["cells"] = static_cast<double>(world.colony().size());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisplayFullColony)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameLoopFullColony(benchmark::State& state)
{
    useFullColony();
    frameLoop.speed = static_cast<int32_t>(state.range(0));
    for (auto _ : state) idle();
    glFinish();
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cells"] = static_cast<double>(world.colony().size());
    frameLoop.speed = 0;
}
BENCHMARK(BM_FrameLoopFullColony)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<harness::Xvfb> server;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        server = std::make_unique<harness::Xvfb>();
        setenv("DISPLAY", server->display().c_str(), 1);
    }
    openWindow(argc, argv);
    // Let the window be mapped and shaped before timing anything.
    for (int i = 0; i < 20; ++i) glutMainLoopEvent();
    reshape(VIEW_WIDTH, VIEW_HEIGHT);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    glutExit();  // closes the display before the server goes
    return 0;
}
