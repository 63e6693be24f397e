#include "view/render.h"

#include <GL/gl.h>

namespace fennowort {

void setProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, VIEW_WIDTH, VIEW_HEIGHT, 0, 0, 1);
}

void drawColony(const std::vector<Cell>& colony, const ViewState& view)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The view transform goes on the projection matrix, which setProjection
    // left selected; the push and pop keep it from building up across frames.
    glPushMatrix();
    glTranslatef(VIEW_WIDTH / 2, VIEW_HEIGHT / 2, 0);
    glScalef(view.zoom, view.zoom, 1);
    glTranslatef(view.panX, view.panY, 0);
    for (const Cell& cell : colony) {
        const auto quad = cellQuad(cell);
        glBegin(GL_QUADS);
        glColor3f(cell.state[0], cell.state[1], cell.state[2]);
        for (const auto& corner : quad) glVertex3f(corner[0], corner[1], 0);
        glEnd();
    }
    glPopMatrix();
}

}  // namespace fennowort
