#include "import/meshImport.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "app/sceneLoader.h"
#include "math/vectorOps.h"

#ifdef SNOWSLED_READER_FAULTS
// Test builds only: file names that make the reader fail as a broken
// library would.
#include "tools/readerFaults.h"
#endif

namespace {

// Polygons cut into triangles, smooth normals only where the file has none
// (the step keeps existing ones). The node transforms are applied here, not
// by the library's pre-transform step: that step drops a scene whose meshes
// no node places, and stops the process on a scene whose nodes are
// incomplete (a camera or a light without its node). Identical corners are
// not joined: nothing here needs an index buffer, and joining costs more
// than the rest of the import.
constexpr unsigned int kImportFlags = aiProcess_Triangulate | aiProcess_GenSmoothNormals;

// A mesh as a node of the scene places it.
struct PlacedMesh {
    const aiMesh* mesh;
    aiMatrix4x4 transform;  // from the mesh's coordinates to the scene's
};

// Every mesh each node places, under the node's transform and those above
// it, in the order of the nodes; then every mesh no node places, as it
// stands (some readers leave meshes out of the node tree, or lose the node
// of one). Missing nodes and meshes are passed over.
std::vector<PlacedMesh> PlacedMeshes(const aiScene& scene) {
    const unsigned int meshes = scene.mMeshes ? scene.mNumMeshes : 0;
    std::vector<PlacedMesh> placed;
    std::vector<bool> seen(meshes, false);
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack;
    if (scene.mRootNode)
        stack.emplace_back(scene.mRootNode, scene.mRootNode->mTransformation);
    while (!stack.empty()) {
        const auto [node, transform] = stack.back();
        stack.pop_back();
        for (unsigned int k = 0; node->mMeshes && k < node->mNumMeshes; ++k) {
            const unsigned int m = node->mMeshes[k];
            if (m < meshes && scene.mMeshes[m]) {
                placed.push_back({scene.mMeshes[m], transform});
                seen[m] = true;
            }
        }
        // Pushed last to first, so that the first child is taken first.
        for (unsigned int c = node->mChildren ? node->mNumChildren : 0; c-- > 0;) {
            if (const aiNode* child = node->mChildren[c])
                stack.emplace_back(child, transform * child->mTransformation);
        }
    }
    for (unsigned int m = 0; m < meshes; ++m) {
        if (!seen[m] && scene.mMeshes[m])
            placed.push_back({scene.mMeshes[m], aiMatrix4x4()});
    }
    return placed;
}

// A face that bounds a surface: three corners, each one the mesh has.
// Points and lines bound none.
bool IsTriangle(const aiFace& face, const aiMesh& mesh) {
    return face.mNumIndices == 3 && face.mIndices && face.mIndices[0] < mesh.mNumVertices &&
           face.mIndices[1] < mesh.mNumVertices && face.mIndices[2] < mesh.mNumVertices;
}

bool HasFaces(const std::vector<PlacedMesh>& placed) {
    return std::any_of(placed.begin(), placed.end(),
                       [](const PlacedMesh& p) { return p.mesh->mNumFaces > 0; });
}

size_t CountTriangles(const aiMesh& mesh) {
    size_t count = 0;
    for (unsigned int f = 0; mesh.mVertices && mesh.mFaces && f < mesh.mNumFaces; ++f)
        count += IsTriangle(mesh.mFaces[f], mesh);
    return count;
}

bool Finite(Vertex v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The front side of the corners' winding, for corners whose normal is
// missing or broken.
Vertex WindingNormal(const Triangle& t) {
    Vertex n = CrossProduct(SubtractVertices(t.vertex[1], t.vertex[0]),
                            SubtractVertices(t.vertex[2], t.vertex[0]));
    const float length = VectorLength(n);
    // The comparison is also false for a NaN length, so collinear, coincident and overflowing
    // corners get the straight up vector instead of a division by zero. A cross product of length
    // 4 is scaled by 0.25.
    return length > 0.0f && std::isfinite(length) ? VectorTimesScaler(n, 1.0f / length)
                                                  : NewVertex(0.0f, 1.0f, 0.0f);
}

Vertex Turned(const aiVector3D& v, bool zUp) {
    return zUp ? NewVertex(v.x, v.z, -v.y) : NewVertex(v.x, v.y, v.z);
}

// The mesh's triangles as placed, with the file's normals (turned with the
// surface, of unit length) where they are usable.
void AddTriangles(const PlacedMesh& placed, bool zUp, std::vector<Triangle>* triangles) {
    const aiMesh& mesh = *placed.mesh;
    const bool moved = !placed.transform.IsIdentity();
    aiMatrix3x3 normalTransform(placed.transform);
    // A mirroring transform turns the corners' winding over: corners 1 and
    // 2 trade places, so that the front stays the side the normals face.
    const bool mirrored = normalTransform.Determinant() < 0;
    normalTransform.Inverse().Transpose();
    for (unsigned int f = 0; mesh.mVertices && mesh.mFaces && f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (!IsTriangle(face, mesh))
            continue;
        unsigned int corners[3] = {face.mIndices[0], face.mIndices[1], face.mIndices[2]};
        if (mirrored)
            std::swap(corners[1], corners[2]);
        Triangle t{};
        for (int k = 0; k < 3; ++k) {
            const aiVector3D& p = mesh.mVertices[corners[k]];
            t.vertex[k] = Turned(moved ? placed.transform * p : p, zUp);
        }
        for (int k = 0; k < 3; ++k) {
            Vertex n{};
            bool usable = mesh.mNormals != nullptr;
            if (usable) {
                const aiVector3D& v = mesh.mNormals[corners[k]];
                n = Turned(moved ? (normalTransform * v).Normalize() : v, zUp);
                usable = Finite(n) && (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f);
            }
            // Smoothing leaves no normal on a degenerate corner.
            t.normal[k] = usable ? n : WindingNormal(t);
        }
        triangles->push_back(t);
    }
}

// Why the file cannot be opened for reading, before assimp guesses its type
// from an open failure ("Unable to open file").
std::string OpenProblem(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::strerror(errno);
    char byte;
    // Opening alone proves too little: on Linux a directory opens for reading and fails only at
    // the first read. An empty file gives no byte but sets no error either, so it counts as
    // readable here.
    const bool readable = std::fread(&byte, 1, 1, file) == 1 || !std::ferror(file);
    // Saved before fclose, which may overwrite errno.
    const int reason = errno;
    std::fclose(file);
    return readable ? "" : std::strerror(reason);
}

// Asks the kernel for every page of a large fresh array in one call: a
// million triangles span twenty thousand pages, and taking a fault for each
// costs more than filling them. Only a hint; nothing depends on it.
void PrefaultArray(void* data, size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so only pages lying wholly inside the array are
    // advised. With 4096-byte pages, 10000 bytes at address 4100 give 8192 to 12288, a single
    // page.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end > begin) {
        // Huge pages have to be requested before the next call populates the range, since the page
        // size is chosen when memory is faulted in.
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
}

}  // namespace

// Matches exact lower-case words; on any other text *role keeps its old value.
bool ParseMeshRole(const std::string& text, MeshRole* role) {
    if (text == "scenery")
        *role = MeshRole::Scenery;
    else if (text == "sled")
        *role = MeshRole::Sled;
    else if (text == "terrain")
        *role = MeshRole::Terrain;
    else
        return false;
    return true;
}

bool IsModelFilePath(const std::string& path) {
    // Without this check size() - 4 would wrap around for a short path and substr would throw.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".mod";
}

// Returns an empty string for a usable mesh, otherwise the reason. Single degenerate triangles are
// accepted as long as one triangle in the list has an area.
std::string MeshProblem(const std::vector<Triangle>& triangles) {
    if (triangles.empty())
        return "it holds no triangles";
    bool anyArea = false;
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            if (!Finite(t.vertex[k]) || !Finite(t.normal[k]))
                return "it holds a coordinate that is not a finite number";
        }
        const Vertex cross = CrossProduct(SubtractVertices(t.vertex[1], t.vertex[0]),
                                          SubtractVertices(t.vertex[2], t.vertex[0]));
        anyArea = anyArea || cross.x != 0.0f || cross.y != 0.0f || cross.z != 0.0f;
    }
    return anyArea ? "" : "every triangle is degenerate (no triangle has an area)";
}

// Centres the bounding box on the x and z axes and sets the height by role, then recomputes the
// face normals. A box from x = 2 to x = 6 gets dx = -4 and ends up spanning -2 to 2.
void PlaceForRole(std::vector<Triangle>* triangles, MeshRole role) {
    if (triangles->empty())
        return;
    float low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = std::numeric_limits<float>::infinity();
        high[a] = -std::numeric_limits<float>::infinity();
    }
    for (const Triangle& t : *triangles) {
        for (const Vertex& p : t.vertex) {
            vec::Include(low, high, p);
        }
    }
    // Halving each bound before adding keeps the centre finite for
    // coordinates near the float limit.
    const float dx = -(0.5f * low[0] + 0.5f * high[0]);
    const float dz = -(0.5f * low[2] + 0.5f * high[2]);
    // Scenery ends with its lowest point at -kSceneryStandHeight and a sled with its lowest point
    // at 0, while terrain keeps its own heights.
    const float dy = role == MeshRole::Scenery ? -kSceneryStandHeight - low[1]
                     : role == MeshRole::Sled  ? -low[1]
                                               : 0.0f;
    for (Triangle& t : *triangles) {
        for (int k = 0; k < 3; ++k) {
            Vertex& p = t.vertex[k];
            p = NewVertex(p.x + dx, p.y + dy, p.z + dz);
            // The offsets were measured in world axes, so the shift comes before the conversion.
            // Normals are converted too, to stay in the same frame as the corners.
            if (role == MeshRole::Terrain) {
                p = TerrainFromWorld(p);
                t.normal[k] = TerrainFromWorld(t.normal[k]);
            }
        }
        t.faceNormal = FaceNormal(t.vertex[0], t.vertex[1], t.vertex[2]);
    }
}

bool ReadMeshInProcess(const std::string& path, const ImportOptions& options,
                       std::vector<Triangle>* triangles, std::string* error) {
#ifdef SNOWSLED_READER_FAULTS
    snowsled::ActOutReaderFault(path);
#endif
    triangles->clear();
    const std::string openProblem = OpenProblem(path);
    if (!openProblem.empty()) {
        *error = openProblem;
        return false;
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, kImportFlags);
    if (!scene) {
        *error = importer.GetErrorString();
        if (error->empty())
            *error = "the file could not be read as a mesh";
        return false;
    }

    const std::vector<PlacedMesh> placed = PlacedMeshes(*scene);
    size_t count = 0;
    for (const PlacedMesh& p : placed)
        count += CountTriangles(*p.mesh);
    if (count == 0 && HasFaces(placed)) {
        *error = "it holds only points and lines, no triangles";
        return false;
    }
    triangles->reserve(count);
    PrefaultArray(triangles->data(), count * sizeof(Triangle));
    for (const PlacedMesh& p : placed)
        AddTriangles(p, options.zUp, triangles);
    std::string problem = MeshProblem(*triangles);
    if (!problem.empty()) {
        triangles->clear();
        *error = std::move(problem);
        return false;
    }
    PlaceForRole(triangles, options.role);
    return true;
}

bool ImportMesh(const std::string& path, const ImportOptions& options,
                std::vector<Triangle>* triangles, std::string* error) {
    return snowsled::ReadContained(
        options.limits,
        [&](std::vector<Triangle>* read, std::string* reason) {
            return ReadMeshInProcess(path, options, read, reason);
        },
        triangles, error);
}

bool ReadModelFileStrict(const std::string& path, std::vector<Triangle>* triangles,
                         std::string* error) {
    triangles->clear();
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    long count = -1;
    // A count of 0 passes here and is refused later by MeshProblem as holding no triangles.
    bool ok = std::fscanf(file, "%ld", &count) == 1 && count >= 0;
    if (!ok) {
        *error = "a model file begins with its triangle count";
    } else {
        // A bad count must not size the array: triangles are added as read.
        for (long i = 0; ok && i < count; ++i) {
            Triangle t{};
            for (int k = 0; ok && k < 3; ++k) {
                // Each corner is six numbers, normal first and then position, so a triangle takes
                // eighteen.
                ok = std::fscanf(file, "%f %f %f %f %f %f", &t.normal[k].x, &t.normal[k].y,
                                 &t.normal[k].z, &t.vertex[k].x, &t.vertex[k].y,
                                 &t.vertex[k].z) == 6;
            }
            t.faceNormal = FaceNormal(t.vertex[0], t.vertex[1], t.vertex[2]);
            if (ok)
                triangles->push_back(t);
        }
        // Only whole triangles are in the list, so its size plus one names the bad one: if 5 are
        // promised and the third breaks off, the message says triangle 3 of 5.
        if (!ok)
            *error = "triangle " + std::to_string(triangles->size() + 1) + " of " +
                     std::to_string(count) + " is missing or has a number that cannot be read";
    }
    char rest[2];
    // %1s skips white space, so trailing blank lines are fine and any other character counts as
    // leftover. The buffer holds that character and its terminator.
    if (ok && std::fscanf(file, "%1s", rest) != EOF) {
        ok = false;
        *error = "there is more after the last triangle";
    }
    std::fclose(file);
    if (ok) {
        // Still needed after a clean parse, because %f accepts words such as nan and inf.
        std::string problem = MeshProblem(*triangles);
        if (!problem.empty()) {
            ok = false;
            *error = std::move(problem);
        }
    }
    if (!ok)
        triangles->clear();
    return ok;
}
