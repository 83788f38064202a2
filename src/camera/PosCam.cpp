// A camera given directly by where it stands and where it looks.
#include "camera/PosCam.h"

#include <GL/glu.h>

PosCam::PosCam(Vertex position, Vertex viewDir, float fov)
    : position(position), viewDir(viewDir), fov(fov) {}

void PosCam::render() {
    // gluLookAt wants a point to look at, not a direction. A viewDir that is zero or parallel to
    // the y axis, the fixed up vector, defines no view.
    const Vertex centre = AddVertices(position, viewDir);
    gluLookAt(position.x, position.y, position.z, centre.x, centre.y, centre.z, 0.0, 1.0, 0.0);
}

void PosCam::setPosition(Vertex p) {
    position = p;
}
Vertex PosCam::getPosition() {
    return position;
}
void PosCam::setViewDir(Vertex d) {
    viewDir = d;
}
Vertex PosCam::getViewDir() {
    return viewDir;
}
// Only stored: render does not apply it.
void PosCam::setFov(float degrees) {
    fov = degrees;
}
float PosCam::getFov() {
    return fov;
}
