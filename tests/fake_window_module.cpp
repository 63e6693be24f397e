// Stand-ins for the window module in the loader's test. Without FAKE_KIND, a
// shared object that is no window module; with it, an entry that gives:
//   1  a module of release FAKE_VERSION
//   2  a null version
//   3  null functions
//   4  another layout
//   5  no module at all (a null pointer)
#include <cstddef>

#include "platform/window_module.h"

#ifdef FAKE_KIND
namespace {

int noDisplay(char*, size_t) { return 0; }

int noWindow(const FennowortViewRequest*, int, char**, char*, size_t) { return 1; }

#ifndef FAKE_VERSION
#define FAKE_VERSION "0.0.1"
#endif

const FennowortWindowModule MODULE{
    sizeof(FennowortWindowModule),
    FAKE_KIND == 4 ? FENNOWORT_WINDOW_MODULE_LAYOUT + 1 : FENNOWORT_WINDOW_MODULE_LAYOUT,
    FAKE_KIND == 2 ? nullptr : FAKE_VERSION,
    FAKE_KIND == 3 ? nullptr : noDisplay,
    FAKE_KIND == 3 ? nullptr : noWindow,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const FennowortWindowModule* fennowort_window_module()
{
    return FAKE_KIND == 5 ? nullptr : &MODULE;
}
#else
extern "C" __attribute__((visibility("default"))) int fennowort_something_else() { return 0; }
#endif
