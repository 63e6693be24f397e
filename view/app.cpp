/*
 * Ties GLUT's callbacks to the window-free code by way of four shared objects. Both entry points
 * fill the world first, then set the view and mouse and open the window, so the handlers start on
 * complete state. After that the idle handler drives the run, ticking and drawing directly instead
 * of asking GLUT for a redisplay.
 */
#include "view/app.h"

#include <GL/glut.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "fennowort/tick.h"
#include "view/render.h"

namespace fennowort {

World world;
FrameLoop frameLoop;
ViewState viewState;
MouseState mouseState;

namespace {

constexpr unsigned int DISPLAY_MODE = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;
// 0 | 2 | 16 = 18: GLUT_RGBA adds no bit of its own.
static_assert(DISPLAY_MODE == 18);
// handleMouseButton uses GLUT's raw button number as an array index, so a GLUT header with other
// values must stop the build.
static_assert(GLUT_LEFT_BUTTON == LEFT_BUTTON && GLUT_MIDDLE_BUTTON == MIDDLE_BUTTON &&
              GLUT_RIGHT_BUTTON == RIGHT_BUTTON && GLUT_DOWN == BUTTON_DOWN && GLUT_UP == BUTTON_UP);

constexpr int WINDOW_X = 30;
constexpr int WINDOW_Y = 30;
constexpr const char* FIRST_TITLE = "FENNOWORT LOL";

}  // namespace

void openWindow(int& argc, char** argv)
{
    const std::vector<long> icons = windowIconProperty();
    glutInit(&argc, argv);
    glutInitDisplayMode(DISPLAY_MODE);
    glutInitWindowPosition(WINDOW_X, WINDOW_Y);
    glutInitWindowSize(VIEW_WIDTH, VIEW_HEIGHT);
    glutCreateWindow(FIRST_TITLE);
    // Finds the window through the current GL context, so it has to follow glutCreateWindow.
    nameWindowToDesktop(icons);
    glClearColor(CLEAR_COLOUR[0], CLEAR_COLOUR[1], CLEAR_COLOUR[2], CLEAR_COLOUR[3]);
    glutDisplayFunc(display);
    glutIdleFunc(idle);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutMouseFunc(mouseButton);
    glutMotionFunc(mouseDrag);
}

namespace {

// What runApp does once the world has its seed cell.
int runWindow(const ViewState& view, int argc, char** argv)
{
    viewState = view;
    mouseState = MouseState{};
    openWindow(argc, argv);
    glutMainLoop();
    return 0;
}

}  // namespace

int runApp(int argc, char** argv)
{
    startUp(world, static_cast<uint32_t>(std::time(nullptr)));
    return runWindow(ViewState{}, argc, argv);
}

int runAppOn(World&& start, const ViewState& view, int argc, char** argv)
{
    world = std::move(start);
    return runWindow(view, argc, argv);
}

void idle()
{
    static const IdleSteps steps{[](World& w) { return tick(w); }, updateTitle, paceWait, display, stdout};
    runIdle(world, frameLoop, steps);
}

void updateTitle()
{
    if (advanceTitle(frameLoop, glutGet(GLUT_ELAPSED_TIME))) glutSetWindowTitle(frameLoop.titleBuffer.data());
}

void paceWait() { holdPace(frameLoop.speed, steadyMilliseconds); }

// Takes the place of GLUT's default reshape handler, which would fit the viewport to the new size.
void reshape(int /*width*/, int /*height*/) { setProjection(); }

void display()
{
    drawColony(world.colony(), viewState);
    glutSwapBuffers();
}

void keyboard(unsigned char key, int /*x*/, int /*y*/)
{
    // Exits from inside the callback, since classic GLUT's main loop never returns.
    if (handleKey(world, frameLoop, key, stdout) == KeyAction::Quit) std::exit(0);
}

void mouseButton(int button, int state, int x, int y) { handleMouseButton(mouseState, button, state, x, y); }

void mouseDrag(int x, int y) { handleMouseDrag(mouseState, viewState, x, y); }

}  // namespace fennowort
