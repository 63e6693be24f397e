// What the keys and the mouse do to the program's state, without GLUT: the
// GLUT handlers in view/app.cpp (keyboard, mouseButton, mouseDrag) read the
// event and call these.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "fennowort/world.h"
#include "view/frame.h"
#include "viewstate/viewstate.h"

namespace fennowort {

inline constexpr double ZOOM_PER_PIXEL = 0.002;  // zoom per pixel of upward travel, middle button
inline constexpr float MIN_ZOOM = 0.01f;         // lowest zoom a middle drag leaves
inline constexpr int64_t PAN_PER_PIXEL = 2;      // world units per pixel of travel, right button

inline constexpr unsigned char KEY_ESCAPE = 27;
inline constexpr const char* UNKNOWN_KEY_MESSAGE = "Unknown key pressed: %i\n";

// GLUT's button numbers and button states.
inline constexpr int LEFT_BUTTON = 0;
inline constexpr int MIDDLE_BUTTON = 1;
inline constexpr int RIGHT_BUTTON = 2;
inline constexpr int BUTTON_DOWN = 0;
inline constexpr int BUTTON_UP = 1;

struct MouseState {
    std::array<int32_t, 3> buttonDown{};  // by GLUT button number: 1 while held
    int32_t lastMouseX = 0;               // pointer of the last mouse event, window pixels
    int32_t lastMouseY = 0;
};

enum class KeyAction {
    None,  // the key has done all it does
    Quit,  // Esc: the caller ends the process with status 0
};

/// One key event. Esc returns Quit and touches nothing; r restarts `w` with a
/// new genome and e with the same one, each announced on `console`; + and -
/// step loop.speed by one, with no bound (wrapping at the ends of the 32-bit
/// range); any other key prints "Unknown key pressed: <code>\n" on `console`
/// and flushes it. Keys are case-sensitive.
KeyAction handleKey(World& w, FrameLoop& loop, unsigned char key, std::FILE* console);

/// A press or release of `button` at (x, y): records the position, and for
/// buttons 0 to 2 whether the button is held.
void handleMouseButton(MouseState& mouse, int button, int state, int x, int y);

/// Pointer motion to (x, y) with a button held. The middle button zooms by
/// ZOOM_PER_PIXEL per pixel of upward travel, down to MIN_ZOOM; the right
/// button pans by PAN_PER_PIXEL world units per pixel of travel. Records the
/// position either way.
void handleMouseDrag(MouseState& mouse, ViewState& view, int x, int y);

}  // namespace fennowort
