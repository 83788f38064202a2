// PNG heightmaps: arbitrary bytes through libpng's reader, from memory and
// from a file (they must agree), and every image that reads into a terrain
// whose counts, bounds, heights and normals hold.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "scenegen/heightmap.h"

namespace {

// Decodes each input twice, from memory and through a scratch file, and demands the same outcome
// both ways. An accepted image must then keep its size and level limits before CheckTerrain builds
// triangles from it, since the terrain checks count on valid sides. Any failed check aborts the
// run.
constexpr float kHalf = 20.0f;
constexpr float kRelief = 10.0f;
// Larger images read (their levels are checked) but build no terrain: the
// run stays fast.
constexpr size_t kMaxTerrainPixels = 1 << 16;

bool Finite(Vertex v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckTerrain(const HeightImage& image) {
    const std::vector<Triangle> terrain = MakeHeightmapTerrain(image, kHalf, kRelief);
    // One cell lies between neighbouring pixels, so a 3 by 3 image gives 2 * 2 * 2 = 8 triangles.
    fuzz::Check(terrain.size() == 2u * (image.width - 1) * (image.height - 1),
                "two triangles per cell");
    for (const Triangle& t : terrain) {
        for (int k = 0; k < 3; ++k) {
            const Vertex p = t.vertex[k], n = t.normal[k];
            fuzz::Check(Finite(p) && Finite(n), "finite corners");
            // No tolerance here: even the outermost corners may not round past the span.
            fuzz::Check(std::fabs(p.x) <= kHalf && std::fabs(p.y) <= kHalf, "inside the span");
            // Model z is minus the world height.
            fuzz::Check(p.z <= 0.0f && p.z >= -kRelief, "height within the relief");
            fuzz::Check(std::fabs(VectorLength(n) - 1.0f) < 1e-4f, "unit normals");
            fuzz::Check(n.z < 0.0f, "normals face up once stood up");
        }
    }
    // Twenty samples, taking in the span's four corners and its edges, where a lookup could step
    // outside the image.
    for (float x : {-kHalf, -3.3f, 0.0f, 7.1f, kHalf}) {
        for (float z : {-kHalf, -0.2f, 12.9f, kHalf}) {
            const float h = HeightmapSurface(image, kHalf, kRelief, x, z);
            // The surface is given as a positive height, unlike model z, and gets a small
            // allowance for rounding.
            fuzz::Check(h >= -1e-4f && h <= kRelief + 1e-4f, "surface within the relief");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HeightImage fromMemory;
    std::string memoryError;
    const bool read = DecodeHeightImage(data, size, &fromMemory, &memoryError);

    const std::string path = fuzz::ScratchDir::Get().Write("heightmap.png", data, size);
    HeightImage fromFile;
    std::string fileError;
    // Check is a function, so the file is always read here, and fromFile is filled by this call.
    fuzz::Check(read == ReadHeightImage(path, &fromFile, &fileError),
                "file and memory readers agree on success");
    if (!read) {
        // The two messages need not match; each only has to be there.
        fuzz::Check(!memoryError.empty() && !fileError.empty(), "a refusal gives a reason");
        return 0;
    }
    // Levels are compared exactly, and a NaN would fail because it does not equal itself.
    fuzz::Check(fromMemory.width == fromFile.width && fromMemory.height == fromFile.height &&
                    fromMemory.levels == fromFile.levels,
                "file and memory readers agree on the image");
    fuzz::Check(fromMemory.width >= kMinHeightmapSide && fromMemory.width <= kMaxHeightmapSide &&
                    fromMemory.height >= kMinHeightmapSide &&
                    fromMemory.height <= kMaxHeightmapSide,
                "sides within the limits");
    fuzz::Check(
        fromMemory.levels.size() == static_cast<size_t>(fromMemory.width) * fromMemory.height,
        "one level per pixel");
    for (float level : fromMemory.levels)
        fuzz::Check(level >= 0.0f && level <= 1.0f, "levels from black to white");
    // The limit is 65,536 pixels: a 256 by 256 image still builds its 130,050 triangles.
    if (fromMemory.levels.size() <= kMaxTerrainPixels)
        CheckTerrain(fromMemory);
    return 0;
}
