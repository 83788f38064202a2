// GL entry points answered in process; see gl_stub.h.
#include "gl_stub.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include "fuzz_support.h"

namespace {

// Checks the order of display-list calls and counts them, drawing nothing. The list and primitive
// calls test the state left by earlier ones and abort through fuzz::Check when one comes out of
// turn: glNewList opens a list, glBegin and glEnd pair up inside it, and glEndList closes it. That
// state is shared in globals, while the totals go into the record that Gl() returns and ResetGl()
// clears.
fuzz::GlRecord record;
bool inList = false;
unsigned int compiling = 0;  // the list being compiled
bool inPrimitive = false;
long cornersInPrimitive = 0;
long normalsInPrimitive = 0;

}  // namespace

namespace fuzz {

// Clearing the record also restarts the list numbers at 1, so a number kept from an earlier input
// is refused until it is generated again.
void ResetGl() {
    Check(!inList && !inPrimitive, "an input ended inside a display list");
    record = GlRecord{};
}

const GlRecord& Gl() {
    return record;
}

}  // namespace fuzz

extern "C" {

GLuint glGenLists(GLsizei range) {
    fuzz::Check(range >= 1, "an empty range of display lists");
    fuzz::Check(!inList, "glGenLists inside a list");
    // Numbers run on from 1 without gaps, so the count alone tells whether a list was generated:
    // after two lists, a range of 3 returns 3 and the count becomes 5.
    const GLuint first = record.listsGenerated + 1;
    record.listsGenerated += static_cast<unsigned int>(range);
    return first;
}

void glCallList(GLuint list) {
    fuzz::Check(inList && !inPrimitive, "glCallList outside a list or inside glBegin");
    fuzz::Check(list >= 1 && list <= record.listsGenerated && list != compiling,
                "calling a list never generated, or the list itself");
    ++record.listsCalled;
}

void glNewList(GLuint list, GLenum mode) {
    fuzz::Check(!inList, "nested display lists");
    fuzz::Check(list >= 1 && list <= record.listsGenerated, "compiling a list never generated");
    fuzz::Check(mode == GL_COMPILE, "lists are compiled, not executed");
    inList = true;
    compiling = list;
}

void glEndList() {
    fuzz::Check(inList && !inPrimitive, "glEndList outside a list or inside glBegin");
    inList = false;
    compiling = 0;
    ++record.listsCompiled;
}

void glBegin(GLenum mode) {
    fuzz::Check(inList && !inPrimitive, "glBegin outside a list or nested");
    fuzz::Check(mode == GL_TRIANGLES, "models are drawn as triangles");
    inPrimitive = true;
    cornersInPrimitive = 0;
    normalsInPrimitive = 0;
}

void glEnd() {
    fuzz::Check(inPrimitive, "glEnd without glBegin");
    fuzz::Check(cornersInPrimitive % 3 == 0, "a primitive of broken triangles");
    fuzz::Check(normalsInPrimitive == cornersInPrimitive, "a corner without its normal");
    inPrimitive = false;
}

void glNormal3f(GLfloat, GLfloat, GLfloat) {
    fuzz::Check(inPrimitive, "glNormal3f outside glBegin");
    ++normalsInPrimitive;
    ++record.normals;
}

void glVertex3f(GLfloat, GLfloat, GLfloat) {
    fuzz::Check(inPrimitive, "glVertex3f outside glBegin");
    // Exactly one normal must come before each corner: with 2 corners down, 3 normals are needed,
    // so two normals in a row fail here as well.
    fuzz::Check(normalsInPrimitive == cornersInPrimitive + 1, "a corner without its normal");
    ++cornersInPrimitive;
    ++record.vertices;
}

// The navigation camera's view, the key handler's redisplay, the ride's
// timer and Esc's end of the main loop do nothing here; the fuzzer only
// drives their state.
void glRotatef(GLfloat, GLfloat, GLfloat, GLfloat) {}
void glTranslatef(GLfloat, GLfloat, GLfloat) {}
void gluLookAt(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble,
               GLdouble) {}
void glutPostRedisplay() {}
void glutTimerFunc(unsigned int, void (*)(int), int) {}
void glutLeaveMainLoop() {}

}  // extern "C"
