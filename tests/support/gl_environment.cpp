// Entry of the GL test program: one real GLUT window (under Xvfb when there
// is no screen) whose context every GL test draws into and reads back.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

namespace {
void NoDisplay() {}
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(1024, 768);
    glutInitWindowPosition(100, 100);
    glutCreateWindow("gl_tests");
    glutDisplayFunc(NoDisplay);
    glutMainLoopEvent();  // delivers the first reshape
    return RUN_ALL_TESTS();
}
