// The window module's entry: the window program's window for fennowort-sim
// --view (platform/window_module.h).
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>

#include "fennowort/run.h"
#include "fennowort/state.h"
#include "fennowort/world.h"
#include "platform/window_module.h"
#include "view/app.h"

namespace {

void putWhy(const std::string& text, char* why, size_t whySize)
{
    // A reason longer than the buffer is cut short but still ends in a null byte; a caller that
    // passes no buffer gets the return code alone.
    if (why != nullptr && whySize > 0) std::snprintf(why, whySize, "%s", text.c_str());
}

int displayAvailable(char* why, size_t whySize)
{
    std::string reason;
    if (fennowort::displayAvailable(reason)) return 1;
    putWhy(reason, why, whySize);
    return 0;
}

int show(const FennowortViewRequest* request, int argc, char** argv, char* why, size_t whySize)
{
    // The order matters: size and layout are checked before any other field is read, because a
    // request of another layout may not hold those fields where this build expects them.
    if (request == nullptr || request->size != sizeof(FennowortViewRequest) ||
        request->layout != FENNOWORT_WINDOW_MODULE_LAYOUT) {
        putWhy("the window module " FENNOWORT_VERSION " cannot read this runner's request (install fennowort-sim "
               FENNOWORT_VERSION ")",
               why, whySize);
        return -1;
    }
    // The same run as the runner's, from start-up: the same seed and ticks
    // give the same state in every build of this release.
    fennowort::World world;
    // Grown in a local world, so a mismatch below returns with the program-wide one untouched.
    fennowort::startUp(world, request->seed);
    fennowort::runTicks(world, request->ticks, false);
    const uint64_t reached = fennowort::stateHash(world);
    if (reached != request->stateHash) {
        // The longest text fits: with a 10-digit seed, a 20-digit tick count and two 16-digit
        // hashes it takes 165 characters and the null byte.
        char text[200];
        std::snprintf(text, sizeof text,
                      "seed %" PRIu32 " after %" PRIu64 " ticks reaches state %016" PRIx64
                      " in the window module but %016" PRIx64 " in the runner: they are of different builds",
                      request->seed, request->ticks, reached, request->stateHash);
        putWhy(text, why, whySize);
        return -1;
    }
    fennowort::ViewState view;
    view.zoom = request->zoom;
    view.panX = request->panX;
    view.panY = request->panY;
    // Esc ends the whole process from within this call, so the runner gets a result only if GLUT's
    // loop returns.
    return fennowort::runAppOn(std::move(world), view, argc, argv);
}

const FennowortWindowModule MODULE{sizeof(FennowortWindowModule), FENNOWORT_WINDOW_MODULE_LAYOUT, FENNOWORT_VERSION,
                                   displayAvailable, show};

}  // namespace

// C linkage keeps the symbol's name unmangled for lookup by name, and default visibility exports
// it even when the build hides symbols. The table it returns is static, so the caller must not
// free it.
extern "C" __attribute__((visibility("default"))) const FennowortWindowModule* fennowort_window_module()
{
    return &MODULE;
}
