// The engine through its one umbrella header, in a second unit of the same
// program: every public header together, and none of them defines anything
// twice.
#include <snowsled/snowsled.h>

#include <cstdio>

// Writes a box 2 wide around the origin and reads it back.
int TrianglesOfBox(const char* path) {
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        return -1;
    }
    // Each face as two triangles over its four corners, given as bits of x y z.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::fprintf(out, "12\n");
    for (const auto& face : faces) {
        const int order[6] = {face[0], face[1], face[2], face[0], face[2], face[3]};
        for (int corner : order) {
            std::fprintf(out, "0 0 1 %d %d %d\n", corner & 4 ? 1 : -1, corner & 2 ? 1 : -1,
                         corner & 1 ? 1 : -1);
        }
    }
    std::fclose(out);
    Model box(path, 0, 0, true, false, true);
    return box.getNumTriangles();
}
