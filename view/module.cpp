// The window module's entry: the window program's window for fennowort-sim
// --view (platform/window_module.h).
#include "platform/window_module.h"
#include "view/app.h"

namespace {

const fennowort::WindowModule MODULE{FENNOWORT_VERSION, fennowort::displayAvailable, fennowort::runAppOn};

}  // namespace

extern "C" __attribute__((visibility("default"))) const fennowort::WindowModule* fennowort_window_module()
{
    return &MODULE;
}
