// The window module: the window program's window, loaded by fennowort-sim at
// run time for --view, so that the runner itself needs no GL, GLUT or X11
// library. The module ships with the window program; the runner finds it at
// WINDOW_MODULE_PATH relative to the folder of its own executable, in the
// build tree as in an installed tree.
//
// Both sides are built from one source tree: the module's World is the
// runner's, so the runner checks `version` before it hands a World over.
#pragma once

#include <string>

namespace fennowort {

class World;

struct WindowModule {
    /// The project version the module was built with.
    const char* version;
    /// Whether an X display can be opened; when not, why, in `why`.
    bool (*displayAvailable)(std::string& why);
    /// The window program from the state `start` (see runAppOn).
    int (*runOn)(World&& start, int argc, char** argv);
};

}  // namespace fennowort

/// The one symbol the module exports.
#define FENNOWORT_WINDOW_MODULE_ENTRY "fennowort_window_module"
extern "C" const fennowort::WindowModule* fennowort_window_module();
