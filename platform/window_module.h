// The window module: the window program's window, loaded by fennowort-sim at
// run time for --view, so that the runner itself needs no GL, GLUT or X11
// library. The module ships with the window program; the runner finds it at
// WINDOW_MODULE_PATH relative to the folder of its own executable, in the
// build tree as in an installed tree.
//
// Only plain C data crosses between the two: the runner hands over the run to
// show (seed, ticks, view) and the state hash that run reached; the module
// builds its world itself from the same seed and shows it only when it
// reaches the same hash, so that a module of another build cannot show
// another run. Each side's struct carries its size and its layout's version.
#pragma once

#include <stddef.h>
#include <stdint.h>

/// The layout of both structs below; a change to either is a new number.
#define FENNOWORT_WINDOW_MODULE_LAYOUT 2u

extern "C" {

/// The run the window is to show. The same 48 bytes on every ABI.
struct FennowortViewRequest {
    uint32_t size;     // sizeof(FennowortViewRequest) as the runner was built
    uint32_t layout;   // FENNOWORT_WINDOW_MODULE_LAYOUT
    uint32_t seed;     // the run: startUp with this seed, then `ticks` ticks
    uint32_t reserved0;
    uint64_t ticks;
    uint64_t stateHash;  // stateHash (fennowort/state.h) after those ticks
    float zoom;          // the view the window opens with (viewstate/viewstate.h)
    float panX;
    float panY;
    uint32_t reserved1;
};

/// What the module gives: its entry returns a pointer to one of these.
struct FennowortWindowModule {
    uint32_t size;        // sizeof(FennowortWindowModule) as the module was built
    uint32_t layout;      // FENNOWORT_WINDOW_MODULE_LAYOUT
    const char* version;  // the project version the module was built with
    /// 1 when an X display can be opened; else 0, with why in `why`
    /// (a string of at most whySize bytes, its zero included).
    int (*displayAvailable)(char* why, size_t whySize);
    /// The window program on the run of `request`: its exit status, or -1
    /// with why in `why` when it cannot show that run (a request of another
    /// layout, or a run that reaches another state here).
    int (*show)(const FennowortViewRequest* request, int argc, char** argv, char* why, size_t whySize);
};

}  // extern "C"

/// The one symbol the module exports.
#define FENNOWORT_WINDOW_MODULE_ENTRY "fennowort_window_module"
extern "C" const FennowortWindowModule* fennowort_window_module();
