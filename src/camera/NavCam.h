// A free-flying camera: a position and three angles in degrees.
#pragma once

struct SF3dVector {
    float x;
    float y;
    float z;
};

SF3dVector create3dVector(float x, float y, float z);
SF3dVector add3dVectors(SF3dVector* u, SF3dVector* v);
void add3dVectorToVector(SF3dVector* dst, SF3dVector* v);

class NavCam {
  public:
    NavCam();
    void getViewDir();
    void move(SF3dVector direction);
    void rotateX(float angle);
    void rotateY(float angle);
    // The step is viewDir times -distance, so a negative distance travels along the view
    // direction.
    void moveForwards(float distance);
    void strafeRight(float distance);
    void render();

    SF3dVector position;
    SF3dVector viewDir;
    // Set by rotateX and rotateY, cleared by getViewDir; code that writes the angles directly must
    // set it too.
    bool viewDirDirty;
    float angleX;
    float angleY;
    float angleZ;
};
