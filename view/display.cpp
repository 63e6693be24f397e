// What the window program asks of Xlib apart from the rest of the window
// program: whether the window can have a display, and the window's names to
// the desktop. Xlib's headers define macros (None, Bool, Status) that would
// clash with the program's names, so they come after its own.
#include "view/app.h"
#include "view/icons.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// Xlib takes a property of 32-bit items as longs.
std::vector<long> windowIconProperty()
{
    std::vector<long> property;
    for (std::size_t i = 0; i < WINDOW_ICON_COUNT; ++i) {
        const EmbeddedIcon& icon = WINDOW_ICONS[i];
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_memory(&image, icon.png, icon.size) == 0) continue;
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) continue;
        property.push_back(static_cast<long>(image.width));
        property.push_back(static_cast<long>(image.height));
        for (std::size_t p = 0; p + 3 < rgba.size(); p += 4) {
            const unsigned long argb = static_cast<unsigned long>(rgba[p + 3]) << 24 |
                                       static_cast<unsigned long>(rgba[p]) << 16 |
                                       static_cast<unsigned long>(rgba[p + 1]) << 8 | rgba[p + 2];
            property.push_back(static_cast<long>(argb));
        }
    }
    return property;
}

void nameWindowToDesktop(const std::vector<long>& icons)
{
    // GLUT has made the new window's context current: its drawable is the
    // X window.
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) return;

    std::string instance = WINDOW_INSTANCE;
    std::string windowClass = WINDOW_CLASS;
    XClassHint hint{instance.data(), windowClass.data()};
    XSetClassHint(display, window, &hint);

    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    if (!icons.empty()) {
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(icons.data()),
                        static_cast<int>(icons.size()));
    }
    XFlush(display);
}

}  // namespace fennowort
