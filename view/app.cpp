#include "view/app.h"

#include <GL/glut.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sim/tick.h"
#include "sim/world.h"
#include "view/frame.h"
#include "view/input.h"
#include "view/render.h"

namespace fennowort {

namespace {

constexpr unsigned int DISPLAY_MODE = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;
static_assert(DISPLAY_MODE == 18);
static_assert(GLUT_LEFT_BUTTON == LEFT_BUTTON && GLUT_MIDDLE_BUTTON == MIDDLE_BUTTON &&
              GLUT_RIGHT_BUTTON == RIGHT_BUTTON && GLUT_DOWN == BUTTON_DOWN && GLUT_UP == BUTTON_UP);

}  // namespace

void openWindow(int& argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(DISPLAY_MODE);
    glutInitWindowPosition(30, 30);
    glutInitWindowSize(VIEW_WIDTH, VIEW_HEIGHT);
    glutCreateWindow("FENNOWORT LOL");
    glClearColor(0.9f, 0.9f, 1.0f, 0.0f);
    glutDisplayFunc(display);
    glutIdleFunc(idle);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutMouseFunc(mouseButton);
    glutMotionFunc(mouseDrag);
}

int runApp(int argc, char** argv)
{
    startUp(world, static_cast<uint32_t>(std::time(nullptr)));
    viewState = ViewState{};
    mouseState = MouseState{};
    openWindow(argc, argv);
    glutMainLoop();
    return 0;
}

void idle()
{
    tick(world);  // ends with the stall check
    updateTitle();
    paceWait();
    if (drawAfterTick(frameLoop.speed, world.tickCount)) display();
}

void updateTitle()
{
    if (updateTitle(frameLoop, glutGet(GLUT_ELAPSED_TIME))) glutSetWindowTitle(frameLoop.titleBuffer.data());
}

void paceWait() { paceWait(frameLoop.speed, steadyMilliseconds); }

void keyboard(unsigned char key, int /*x*/, int /*y*/)
{
    if (keyboard(world, frameLoop, key, stdout) == KeyAction::Quit) std::exit(0);
}

void mouseButton(int button, int state, int x, int y) { mouseButton(mouseState, button, state, x, y); }

void mouseDrag(int x, int y) { mouseDrag(mouseState, viewState, x, y); }

}  // namespace fennowort
