// Whether the window can have a display, asked of Xlib apart from the rest of
// the window program: Xlib's headers define macros (None, Bool, Status) that
// would clash with the program's names, so they come after its own.
#include "view/app.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace fennowort {

bool displayAvailable(std::string& why)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        why = "DISPLAY is not set";
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        why = std::string("cannot open display ") + name;
        return false;
    }
    XCloseDisplay(display);
    return true;
}

}  // namespace fennowort
