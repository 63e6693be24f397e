// The window program: start-up, the GLUT window and the frame loop. The
// handlers here are shims over view/frame.h, view/input.h and view/render.h.
#pragma once

namespace fennowort {

/// Seeds world from the clock, places the seed cell, sets the view and mouse
/// defaults, opens the window and runs GLUT's loop. Returns 0 if the loop
/// ever returns.
int runApp(int argc, char** argv);

/// Steps that need GLUT: glutInit with the command line, the display mode,
/// the 1800 x 1000 window at (30, 30) titled "FENNOWORT LOL", the clear
/// colour and the handlers, in that order.
void openWindow(int& argc, char** argv);

/// GLUT idle handler: one tick, the title update and the pacing wait, then a
/// frame if the draw cadence says so.
void idle();

/// Counts the tick and shows "FPS: <ticks>" in the title once a second of
/// GLUT's elapsed time.
void updateTitle();

/// Holds the tick to its least length while speed is 0 or below.
void paceWait();

/// GLUT keyboard handler; Esc ends the process with status 0.
void keyboard(unsigned char key, int x, int y);

/// GLUT mouse handler.
void mouseButton(int button, int state, int x, int y);

/// GLUT motion handler (pointer moved with a button held).
void mouseDrag(int x, int y);

}  // namespace fennowort
