#include "view/render.h"

#include <GL/glut.h>

#include "sim/world.h"

namespace fennowort {

ViewState viewState;

void reshape(int /*width*/, int /*height*/)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, VIEW_WIDTH, VIEW_HEIGHT, 0, 0, 1);
}

void display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The view transform goes on the projection matrix, which reshape left
    // selected; the push and pop keep it from building up across frames.
    glPushMatrix();
    glTranslatef(VIEW_WIDTH / 2, VIEW_HEIGHT / 2, 0);
    glScalef(viewState.zoom, viewState.zoom, 1);
    glTranslatef(viewState.panX, viewState.panY, 0);
    for (const Cell& cell : world.colony) {
        const auto quad = cellQuad(cell);
        glBegin(GL_QUADS);
        glColor3f(cell.state[0], cell.state[1], cell.state[2]);
        for (const auto& corner : quad) glVertex3f(corner[0], corner[1], 0);
        glEnd();
    }
    glPopMatrix();
    glutSwapBuffers();
}

}  // namespace fennowort
