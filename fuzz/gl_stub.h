// A stand-in for the few GL, GLU and GLUT entry points the scene loader and
// the key handler call, so that the loader runs without a window. It keeps
// the display-list protocol honest: lists are not nested (a list may call
// lists compiled before it), every begin has its end, and triangles come as
// whole corners.
#pragma once

namespace fuzz {

struct GlRecord {
    unsigned int listsGenerated = 0;
    unsigned int listsCompiled = 0;
    unsigned int listsCalled = 0;  // glCallList inside lists being compiled
    long vertices = 0;
    long normals = 0;
};

// Clears the record between inputs.
void ResetGl();
const GlRecord& Gl();

}  // namespace fuzz
