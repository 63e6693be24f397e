#include "view/input.h"

#include "fennowort/restart.h"

namespace fennowort {

KeyAction handleKey(World& w, FrameLoop& loop, unsigned char key, std::FILE* console)
{
    switch (key) {
    case KEY_ESCAPE:
        return KeyAction::Quit;
    case 'r':
        restart(w, true);
        announceRestart(console);
        break;
    case 'e':
        restart(w, false);
        announceRestart(console);
        break;
    case '+':
        loop.speed = wrappingAdd(loop.speed, 1);
        break;
    case '-':
        loop.speed = wrappingAdd(loop.speed, -1);
        break;
    default:
        std::fprintf(console, UNKNOWN_KEY_MESSAGE, static_cast<int>(key));
        std::fflush(console);
        break;
    }
    return KeyAction::None;
}

void handleMouseButton(MouseState& mouse, int button, int state, int x, int y)
{
    mouse.lastMouseX = x;
    mouse.lastMouseY = y;
    if (button >= LEFT_BUTTON && button <= RIGHT_BUTTON) mouse.buttonDown[button] = state == BUTTON_DOWN ? 1 : 0;
}

void handleMouseDrag(MouseState& mouse, ViewState& view, int x, int y)
{
    // Travel in 64 bits: any two ints differ by less than 2^32.
    const int64_t dy = int64_t{y} - mouse.lastMouseY;
    if (mouse.buttonDown[MIDDLE_BUTTON] == 1) {
        view.zoom = static_cast<float>(static_cast<double>(view.zoom) - static_cast<double>(dy) * ZOOM_PER_PIXEL);
        // Compared as stored, widened, against the double 0.01: MIN_ZOOM lies
        // just below it, so a zoom at the floor is set to the floor again.
        if (static_cast<double>(view.zoom) < 0.01) view.zoom = MIN_ZOOM;
    }
    mouse.lastMouseY = y;
    if (mouse.buttonDown[RIGHT_BUTTON] == 1) {
        const int64_t dx = int64_t{x} - mouse.lastMouseX;
        view.panX = static_cast<float>(static_cast<double>(view.panX) + static_cast<double>(PAN_PER_PIXEL * dx));
        view.panY = static_cast<float>(static_cast<double>(view.panY) + static_cast<double>(PAN_PER_PIXEL * dy));
    }
    mouse.lastMouseX = x;
}

}  // namespace fennowort
