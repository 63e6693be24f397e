// Stand-ins for the window module in the loader's test: built with
// FAKE_VERSION, a module of another release; without it, a shared object
// that is no window module.
#include "platform/window_module.h"

#ifdef FAKE_VERSION
namespace {

bool noDisplay(std::string& why)
{
    why = "fake";
    return false;
}

int noWindow(fennowort::World&&, int, char**) { return 1; }

const fennowort::WindowModule MODULE{FAKE_VERSION, noDisplay, noWindow};

}  // namespace

extern "C" __attribute__((visibility("default"))) const fennowort::WindowModule* fennowort_window_module()
{
    return &MODULE;
}
#else
extern "C" __attribute__((visibility("default"))) int fennowort_something_else() { return 0; }
#endif
