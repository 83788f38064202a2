// A free-flying camera: the view direction is derived lazily from the two
// angles, and only when a step needs it.
#include "camera/NavCam.h"

#include <GL/gl.h>

#include <cmath>

namespace {
// The camera converts with pi/180 in float; the rotation matrices use their
// own ten-decimal factor. Each is the value its computation is defined with.
constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;
}  // namespace

SF3dVector create3dVector(float x, float y, float z) {
    return SF3dVector{x, y, z};
}

SF3dVector add3dVectors(SF3dVector* u, SF3dVector* v) {
    return SF3dVector{u->x + v->x, u->y + v->y, u->z + v->z};
}

void add3dVectorToVector(SF3dVector* dst, SF3dVector* v) {
    dst->x += v->x;
    dst->y += v->y;
    dst->z += v->z;
}

NavCam::NavCam()
    : position{0.0f, 0.0f, 0.0f},
      viewDir{0.0f, 0.0f, -1.0f},
      viewDirDirty(false),
      angleX(0.0f),
      angleY(0.0f),
      angleZ(0.0f) {}

void NavCam::getViewDir() {
    // The yaw is measured from -z, so a quarter turn is added to measure it
    // from +x, where cos/sin give (x, -z) directly.
    const float a = (angleY + 90.0f) * kRadiansPerDegree;
    const float p = angleX * kRadiansPerDegree;
    viewDir.x = std::cos(p) * std::cos(a);
    viewDir.y = std::sin(p);
    viewDir.z = -(std::cos(p) * std::sin(a));
    viewDirDirty = false;
}

void NavCam::move(SF3dVector direction) {
    add3dVectorToVector(&position, &direction);
}

void NavCam::rotateX(float angle) {
    angleX += angle;
    viewDirDirty = true;
}

void NavCam::rotateY(float angle) {
    angleY += angle;
    viewDirDirty = true;
}

void NavCam::moveForwards(float distance) {
    if (viewDirDirty) {
        getViewDir();
    }
    SF3dVector step{viewDir.x * -distance, viewDir.y * -distance, viewDir.z * -distance};
    add3dVectorToVector(&position, &step);
}

void NavCam::strafeRight(float distance) {
    if (viewDirDirty) {
        getViewDir();
    }
    // The horizontal perpendicular of the view direction, unnormalised: it
    // shrinks with cos(angleX) as the camera looks up or down.
    SF3dVector step{-viewDir.z * distance, 0.0f, viewDir.x * distance};
    add3dVectorToVector(&position, &step);
}

void NavCam::render() {
    glRotatef(-angleX, 1.0f, 0.0f, 0.0f);
    glRotatef(-angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(-angleZ, 0.0f, 0.0f, 1.0f);
    glTranslatef(-position.x, -position.y, -position.z);
}
