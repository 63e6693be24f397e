// The browser's module: one colony with its view, mouse and pace, behind a
// small C interface that the page's script (web/app.js) and the node survey
// (web/survey.js) call through the module's exports.
//
// A handle is a Specimen made by fw_new. Every call runs on the caller's
// thread; the module keeps no state besides the specimens the caller holds.
// Pointers handed back (the hash's text, the picture) stay valid until the
// next call on the same specimen.
#include <emscripten/emscripten.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fennowort/fennowort.h"
#include "measures/measures.h"
#include "picture/picture.h"
#include "view/frame.h"
#include "view/input.h"
#include "viewstate/viewstate.h"

namespace {

using namespace fennowort;

// One run as the page shows it: the world grown from its seed, the ticks and
// restarts since start-up (what a survey's line counts), the view, the mouse
// and the pace of the window's controls.
struct Specimen {
    World world;
    uint32_t seed = 0;
    uint64_t ticks = 0;
    uint64_t restarts = 0;
    GrowthLog growth;
    ViewState view;
    MouseState mouse;
    FrameLoop loop;
    Picture picture;
    std::vector<uint8_t> rgba;
    char hash[17] = {};
};

}  // namespace

extern "C" {

/// A fresh world grown from `seed` to tick 0, as the programs start it, with
/// the window's start-up view.
EMSCRIPTEN_KEEPALIVE Specimen* fw_new(uint32_t seed)
{
    auto* s = new Specimen;
    s->seed = seed;
    startUp(s->world, seed);
    s->growth.observe(s->world);
    return s;
}

EMSCRIPTEN_KEEPALIVE void fw_free(Specimen* s) { delete s; }

/// Runs `n` ticks; returns how many of them restarted the run (the stall check).
EMSCRIPTEN_KEEPALIVE uint32_t fw_run(Specimen* s, uint32_t n)
{
    uint32_t restarted = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (tick(s->world).restarted) ++restarted;
        s->growth.observe(s->world);
    }
    s->ticks += n;
    s->restarts += restarted;
    return restarted;
}

/// Ends the run as the window's r (new genome) and e (same genome) keys do.
EMSCRIPTEN_KEEPALIVE void fw_restart(Specimen* s, int newGenome)
{
    restart(s->world, newGenome != 0);
    s->growth.observe(s->world);
}

// The counters, as the survey's line has them. Ticks and restarts since
// start-up are 64-bit: returned as doubles, exact up to 2^53.
EMSCRIPTEN_KEEPALIVE uint32_t fw_seed(const Specimen* s) { return s->seed; }
EMSCRIPTEN_KEEPALIVE double fw_ticks(const Specimen* s) { return static_cast<double>(s->ticks); }
EMSCRIPTEN_KEEPALIVE double fw_restarts(const Specimen* s) { return static_cast<double>(s->restarts); }
EMSCRIPTEN_KEEPALIVE int32_t fw_tick_count(const Specimen* s) { return s->world.tickCount; }
EMSCRIPTEN_KEEPALIVE int32_t fw_birth_count(const Specimen* s) { return s->world.birthCount; }
EMSCRIPTEN_KEEPALIVE uint32_t fw_cells(const Specimen* s) { return static_cast<uint32_t>(s->world.cellCount()); }
EMSCRIPTEN_KEEPALIVE double fw_width(const Specimen* s) { return static_cast<double>(boundingBox(s->world.colony()).width()); }
EMSCRIPTEN_KEEPALIVE double fw_height(const Specimen* s) { return static_cast<double>(boundingBox(s->world.colony()).height()); }
EMSCRIPTEN_KEEPALIVE uint32_t fw_colours(const Specimen* s) { return countDrawnColours(s->world.colony()); }
EMSCRIPTEN_KEEPALIVE uint32_t fw_symmetry(const Specimen* s) { return symmetry(s->world.colony()); }
EMSCRIPTEN_KEEPALIVE int32_t fw_half(const Specimen* s) { return s->growth.half(); }
EMSCRIPTEN_KEEPALIVE uint32_t fw_lz(const Specimen* s) { return lzPhrases(s->world.colony()); }

/// The state hash in sixteen lower-case hex digits, as the survey writes it.
EMSCRIPTEN_KEEPALIVE const char* fw_hash(Specimen* s)
{
    std::snprintf(s->hash, sizeof s->hash, "%016" PRIx64, stateHash(s->world));
    return s->hash;
}

// The view: zoom and pan as the window keeps them (single-precision floats).
EMSCRIPTEN_KEEPALIVE float fw_zoom(const Specimen* s) { return s->view.zoom; }
EMSCRIPTEN_KEEPALIVE float fw_pan_x(const Specimen* s) { return s->view.panX; }
EMSCRIPTEN_KEEPALIVE float fw_pan_y(const Specimen* s) { return s->view.panY; }
EMSCRIPTEN_KEEPALIVE void fw_set_view(Specimen* s, float zoom, float panX, float panY) { s->view = {zoom, panX, panY}; }

/// Frames the colony for a width x height picture as `fennowort-sim --fit`
/// does.
EMSCRIPTEN_KEEPALIVE void fw_fit(Specimen* s, int width, int height)
{
    s->view = fitView(s->world.colony(), width, height).view;
}

/// Draws the colony through the view into a width x height RGBA picture (the
/// window's pixels, alpha 255), rows from the top; returns its first byte.
/// width and height from 1 to MAX_PICTURE_SIDE.
EMSCRIPTEN_KEEPALIVE const uint8_t* fw_draw(Specimen* s, int width, int height)
{
    renderColonyInto(s->picture, s->world.colony(), s->view, width, height);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    s->rgba.resize(pixels * 4);
    const uint8_t* from = s->picture.rgb.data();
    uint8_t* to = s->rgba.data();
    for (size_t i = 0; i < pixels; ++i, from += 3, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 255;
    }
    return s->rgba.data();
}

// The window's mouse controls: GLUT's button numbers (0 left, 1 middle,
// 2 right) and states (0 down, 1 up), positions in view pixels.
EMSCRIPTEN_KEEPALIVE void fw_mouse_button(Specimen* s, int button, int state, int x, int y)
{
    handleMouseButton(s->mouse, button, state, x, y);
}
EMSCRIPTEN_KEEPALIVE void fw_mouse_drag(Specimen* s, int x, int y) { handleMouseDrag(s->mouse, s->view, x, y); }

/// One key as the window takes it: r, e, + and - act, any other prints
/// "Unknown key pressed: <code>" on the console. Returns 1 for Esc, which
/// ends the window program and which the page leaves to the page.
EMSCRIPTEN_KEEPALIVE int fw_key(Specimen* s, int key)
{
    const bool quit = handleKey(s->world, s->loop, static_cast<unsigned char>(key), stdout) == KeyAction::Quit;
    s->growth.observe(s->world);
    return quit ? 1 : 0;
}

/// The pace setting that + and - step (the window's speed).
EMSCRIPTEN_KEEPALIVE int32_t fw_speed(const Specimen* s) { return s->loop.speed; }

/// The least length of a tick in milliseconds at the current pace, 0 when
/// ticks do not wait.
EMSCRIPTEN_KEEPALIVE double fw_pace_ms(const Specimen* s) { return static_cast<double>(paceDelay(s->loop.speed)); }

}  // extern "C"
