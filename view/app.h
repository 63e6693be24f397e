// The window program: its program-wide state, start-up, the GLUT window and
// the handlers. The handlers are shims: each reads its event and hands it to
// the window-free code of view/frame.h and view/input.h, or to the drawing of
// view/render.h, with the objects below.
#pragma once

#include <string>
#include <vector>

#include "fennowort/world.h"
#include "view/frame.h"
#include "view/input.h"
#include "viewstate/viewstate.h"

namespace fennowort {

// The program-wide objects, one of each for the life of the process. `world`
// is made during static initialisation, before main: its constructor draws
// the start-up genome from the still unseeded generator. Restarts replace the
// world's contents and leave the other three alone.
extern World world;
extern FrameLoop frameLoop;
extern ViewState viewState;
extern MouseState mouseState;

/// Seeds world from the clock, places the seed cell, sets the view and mouse
/// defaults, opens the window and runs GLUT's loop. Returns 0 if the loop
/// ever returns.
int runApp(int argc, char** argv);

/// The window program from the state `start`, which becomes `world` (its
/// generator included, so `r` draws the genome that comes next from it), in
/// the view `view`: sets the mouse defaults, opens the window and runs GLUT's
/// loop exactly as runApp does after seeding. Returns 0 if the loop ever
/// returns.
int runAppOn(World&& start, const ViewState& view, int argc, char** argv);

/// Whether an X display can be opened: what GLUT's window needs. When not,
/// says why in `why` ("DISPLAY is not set", "cannot open display :5").
/// Opens a connection and closes it again; touches no program-wide object.
bool displayAvailable(std::string& why);

/// Steps that need GLUT: glutInit with the command line, the display mode,
/// the 1800 x 1000 window at (30, 30) titled "FENNOWORT LOL" and named to the
/// desktop, the clear colour and the handlers, in that order.
void openWindow(int& argc, char** argv);

/// The class the window gives the desktop (WM_CLASS: instance, class); the
/// desktop entry's StartupWMClass is WINDOW_CLASS.
inline constexpr const char* WINDOW_INSTANCE = "fennowort";
inline constexpr const char* WINDOW_CLASS = "Fennowort";

/// The value of _NET_WM_ICON: the packaged icons (compiled in), decoded, each
/// as its width, its height and its pixels as 0xAARRGGBB.
std::vector<long> windowIconProperty();

/// Names the current GLUT window to the desktop, so that it can match the
/// window with the desktop entry and show its icon: WM_CLASS, _NET_WM_PID
/// (this process) and _NET_WM_ICON (`icons`, from windowIconProperty, made
/// before the window so that all three follow its creation at once). Changes
/// nothing that the window shows or the program prints.
void nameWindowToDesktop(const std::vector<long>& icons);

/// GLUT idle handler: runIdle on the program-wide objects with tick,
/// updateTitle, paceWait and display.
void idle();

/// Counts the tick and shows "FPS: <ticks>" in the title once a second of
/// GLUT's elapsed time.
void updateTitle();

/// Holds the tick to its least length while speed is 0 or below.
void paceWait();

/// GLUT reshape handler: sets the fixed projection; the size plays no part.
void reshape(int width, int height);

/// GLUT display handler, also called by idle: draws world's colony through
/// viewState, then swaps the buffers.
void display();

/// GLUT keyboard handler; Esc ends the process with status 0.
void keyboard(unsigned char key, int x, int y);

/// GLUT mouse handler.
void mouseButton(int button, int state, int x, int y);

/// GLUT motion handler (pointer moved with a button held).
void mouseDrag(int x, int y);

}  // namespace fennowort
