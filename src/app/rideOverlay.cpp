// Ride mode's drawing over the scene: the course's gates and finish line in
// the world, then the ride's figures in the picture's top left corner.
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/driver.h"

namespace snowsled {

namespace {

// A gate's posts: 1.6 m tall, with a banner between their tops.
constexpr float kPostHeight = 1.6f;
constexpr float kMarkWidth = 4.0f;  // pixels
// Gates in turn red and blue, as on a slalom course; the finish red.
constexpr GLfloat kGateColours[2][3] = {{0.85f, 0.1f, 0.1f}, {0.1f, 0.25f, 0.9f}};
constexpr GLfloat kFinishColour[3] = {0.9f, 0.05f, 0.05f};

// The figures: white on a dark, half-transparent box.
void* const kFont = GLUT_BITMAP_HELVETICA_18;
constexpr int kLineHeight = 24;
constexpr int kMargin = 12;
constexpr int kPadding = 8;
constexpr GLfloat kBoxAlpha = 0.55f;

void DrawGates() {
    const std::vector<Vertex>& posts = courseMarks.gatePosts;
    for (std::size_t i = 0; i + 1 < posts.size(); i += 2) {
        glColor3fv(kGateColours[(i / 2) % 2]);
        const Vertex a = posts[i], b = posts[i + 1];
        glBegin(GL_LINE_STRIP);
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(a.x, a.y + kPostHeight, a.z);
        glVertex3f(b.x, b.y + kPostHeight, b.z);
        glVertex3f(b.x, b.y, b.z);
        glEnd();
    }
}

void DrawFinishLine() {
    const std::vector<Vertex>& line = courseMarks.finishLine;
    glColor3fv(kFinishColour);
    glBegin(GL_LINE_STRIP);
    for (const Vertex& p : line) {
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
}

}  // namespace

void DrawCourse() {
    if (courseMarks.gatePosts.empty() && courseMarks.finishLine.empty()) {
        return;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(kMarkWidth);
    DrawGates();
    DrawFinishLine();
    glPopAttrib();
}

void DrawRideOverlay(int width, int height) {
    const std::vector<std::string> lines = OverlayLines(rideSession.Status(sledRide));
    int widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(
            widest, glutBitmapLength(kFont, reinterpret_cast<const unsigned char*>(line.c_str())));
    }
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, width, 0.0, height);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    const int top = height - kMargin;
    const int bottom = top - static_cast<int>(lines.size()) * kLineHeight - 2 * kPadding;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, kBoxAlpha);
    glRecti(kMargin, bottom, kMargin + widest + 2 * kPadding, top);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The baseline a little above the bottom of the line's room.
        glRasterPos2i(kMargin + kPadding,
                      top - kPadding - static_cast<int>(i + 1) * kLineHeight + 6);
        for (const char c : lines[i]) {
            glutBitmapCharacter(kFont, static_cast<unsigned char>(c));
        }
    }

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

}  // namespace snowsled
