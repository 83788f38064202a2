// One triangle mesh read from a model file, with the display list and
// texture it is drawn with and three rendering flags.
//
// The file: a triangle count ("%d") then, per triangle and corner, the
// normal (x y z) followed by the position (x y z), every number as "%f".
#pragma once

#include <memory>

#include "math/geometry.h"

class Model {
  public:
    Model(const char* path, unsigned int displayListIndex, unsigned int textureIndex, bool shiny,
          bool castShadows, bool receiveShadows);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    void readFile(const char* path);
    void cleanup();
    void setFile(const char* path);

    // A new copy of the path (array new; the caller releases it), or null
    // when no file has been read.
    char* getFile();
    int getNumTriangles();
    // The array itself; valid until the next setFile or the destruction.
    // Null when the model holds no triangles.
    Triangle* getTriangles();

    void setDisplayListIndex(unsigned int id);
    unsigned int getDisplayListIndex();
    void setTextureIndex(unsigned int id);
    unsigned int getTextureIndex();
    void setShiny(bool flag);
    bool isShiny();
    void setCastShadows(bool flag);
    bool castsShadows();
    void setReceiveShadows(bool flag);
    bool receivesShadows();

  private:
    std::unique_ptr<char[]> file;
    int numTriangles = 0;
    std::unique_ptr<Triangle[]> triangles;
    unsigned int displayListIndex = 0;
    unsigned int textureIndex = 0;
    bool shiny = false;
    bool castShadows = false;
    bool receiveShadows = false;
};
