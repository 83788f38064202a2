// A camera given by its position, view direction and field of view.
#pragma once

#include "math/geometry.h"

class PosCam {
  public:
    PosCam(Vertex position, Vertex viewDir, float fov);
    void render();
    void setPosition(Vertex p);
    Vertex getPosition();
    void setViewDir(Vertex d);
    Vertex getViewDir();
    void setFov(float degrees);
    float getFov();

  private:
    Vertex position;
    Vertex viewDir;
    float fov;
};
