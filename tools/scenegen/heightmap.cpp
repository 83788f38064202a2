#include "scenegen/heightmap.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/sceneLoader.h"
#include "math/hugePages.h"
#include "scenegen/scenegen.h"

namespace {

using ImageBegin = int (*)(png_imagep, const void*, size_t);

// libpng's simplified reader, from a file or from memory; it converts colour
// to grey by luminance. Eight-bit files are read as they stand; sixteen-bit
// ones, which libpng takes as linear, are kept linear so no level is bent
// by a gamma curve.
bool Decode(png_image* png, HeightImage* image, std::string* error) {
    if (png->width < kMinHeightmapSide || png->height < kMinHeightmapSide ||
        png->width > kMaxHeightmapSide || png->height > kMaxHeightmapSide) {
        *error = "the image is " + std::to_string(png->width) + " x " +
                 std::to_string(png->height) + " pixels; a heightmap needs " +
                 std::to_string(kMinHeightmapSide) + " to " + std::to_string(kMaxHeightmapSide) +
                 " on each side";
        png_image_free(png);
        return false;
    }
    const bool wide = (png->format & PNG_FORMAT_FLAG_LINEAR) != 0;
    png->format = wide ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
    const size_t pixels = static_cast<size_t>(png->width) * png->height;
    std::vector<png_uint_16> wideLevels(wide ? pixels : 0);
    std::vector<png_byte> narrowLevels(wide ? 0 : pixels);
    void* buffer = wide ? static_cast<void*>(wideLevels.data()) : narrowLevels.data();
    // A transparent pixel is composed over black: no background is given.
    if (!png_image_finish_read(png, nullptr, buffer, 0, nullptr)) {
        *error = png->message;
        return false;
    }
    image->width = static_cast<int>(png->width);
    image->height = static_cast<int>(png->height);
    image->levels.resize(pixels);
    for (size_t k = 0; k < pixels; ++k)
        image->levels[k] = wide ? wideLevels[k] / 65535.0f : narrowLevels[k] / 255.0f;
    return true;
}

// A heightmap's samples are heights, not light. libpng's simplified reader
// turns a 16-bit image into linear light, and so bends its levels by any
// gamma the file declares; image tools write one (ImageMagick 1/2.2), which
// would make a 16-bit ramp a curve. For 16-bit grey files the chunks that
// describe the encoding of light are left out before decoding, so that the
// stored samples come through as they are. Anything else, or a file too
// broken to walk, is returned as it is for libpng to judge.
std::vector<unsigned char> WithSamplesAsStored(const unsigned char* bytes, size_t size) {
    std::vector<unsigned char> kept(bytes, bytes + size);
    constexpr size_t kSignature = 8;
    constexpr size_t kDepthAt = kSignature + 16, kColourAt = kSignature + 17;
    const bool greySixteen = size > kColourAt && std::memcmp(bytes + 12, "IHDR", 4) == 0 &&
                             bytes[kDepthAt] == 16 &&
                             (bytes[kColourAt] == 0 || bytes[kColourAt] == 4);
    if (!greySixteen)
        return kept;
    kept.resize(kSignature);
    for (size_t at = kSignature; at < size;) {
        // Length, type, data, CRC.
        if (size - at < 12)
            return std::vector<unsigned char>(bytes, bytes + size);
        const size_t length = (size_t{bytes[at]} << 24) | (size_t{bytes[at + 1]} << 16) |
                              (size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length > size - at - 12)
            return std::vector<unsigned char>(bytes, bytes + size);
        const char* type = reinterpret_cast<const char*>(bytes + at + 4);
        const bool light = std::memcmp(type, "gAMA", 4) == 0 || std::memcmp(type, "sRGB", 4) == 0 ||
                           std::memcmp(type, "iCCP", 4) == 0 || std::memcmp(type, "cHRM", 4) == 0;
        if (!light)
            kept.insert(kept.end(), bytes + at, bytes + at + 12 + length);
        at += 12 + length;
    }
    return kept;
}

struct Slope {
    double height, dx, dz;
};

}  // namespace

bool ReadHeightImage(const std::string& path, HeightImage* image, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        *error = std::strerror(reason);
        return false;
    }
    return DecodeHeightImage(bytes.data(), bytes.size(), image, error);
}

bool DecodeHeightImage(const void* bytes, size_t size, HeightImage* image, std::string* error) {
    const std::vector<unsigned char> samples =
        WithSamplesAsStored(static_cast<const unsigned char*>(bytes), size);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, samples.data(), samples.size())) {
        *error = png.message;
        return false;
    }
    return Decode(&png, image, error);
}

namespace {

// The sled starts over the origin, and the program's vertical probe can
// slip between two triangles along the edge they share. A middle grid line
// that would run through the origin is moved off it by this fraction of a
// cell, another one for x than for z so that the origin misses the cells'
// diagonals too.
constexpr double kMiddleShiftX = 0.01;
constexpr double kMiddleShiftZ = 0.02;

// The n + 1 grid lines across [-half, half]; the last lands exactly on the
// edge.
std::vector<float> GridLines(int n, double half, double middleShift) {
    std::vector<float> lines(n + 1);
    const double step = 2.0 * half / n;
    for (int k = 0; k < n; ++k)
        lines[k] = static_cast<float>(2 * k == n ? middleShift * step : -half + k * step);
    lines[n] = static_cast<float>(half);
    return lines;
}

// The cell of the grid lines holding c (the first or last cell beyond the
// edges) and the fraction of the way across it.
int CellOf(const std::vector<float>& lines, double c, double* fraction) {
    const int n = static_cast<int>(lines.size()) - 1;
    const double step = (double(lines[n]) - lines[0]) / n;
    int k = std::clamp(static_cast<int>(std::floor((c - lines[0]) / step)), 0, n - 1);
    // The shifted middle line can move the point one cell over.
    if (k > 0 && c < lines[k])
        --k;
    else if (k < n - 1 && c > lines[k + 1])
        ++k;
    *fraction = (c - lines[k]) / (double(lines[k + 1]) - lines[k]);
    return k;
}

}  // namespace

std::vector<Triangle> MakeHeightmapTerrain(const HeightImage& image, float halfSize, float relief) {
    const int w = image.width, h = image.height;
    if (w < kMinHeightmapSide || h < kMinHeightmapSide)
        return {};
    const std::vector<float> xs = GridLines(w - 1, halfSize, kMiddleShiftX);
    const std::vector<float> zs = GridLines(h - 1, halfSize, kMiddleShiftZ);
    auto height = [&](int i, int j) {
        return static_cast<double>(image.levels[static_cast<size_t>(j) * w + i]) * relief;
    };

    std::vector<Vertex> positions = pages::LargeVector<Vertex>(static_cast<size_t>(w) * h);
    std::vector<Vertex> normals = pages::LargeVector<Vertex>(positions.size());
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // Central differences inside, one-sided at the border.
            const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, w - 1);
            const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, h - 1);
            const double dx = (height(i1, j) - height(i0, j)) / (double(xs[i1]) - xs[i0]);
            const double dz = (height(i, j1) - height(i, j0)) / (double(zs[j1]) - zs[j0]);
            const size_t k = static_cast<size_t>(j) * w + i;
            positions[k] =
                TerrainFromWorld(NewVertex(xs[i], static_cast<float>(height(i, j)), zs[j]));
            const double length = std::sqrt(dx * dx + 1.0 + dz * dz);
            normals[k] = TerrainFromWorld(NewVertex(static_cast<float>(-dx / length),
                                                    static_cast<float>(1.0 / length),
                                                    static_cast<float>(-dz / length)));
        }
    }

    return GridTriangles(positions, normals, w, h);
}

float HeightmapSurface(const HeightImage& image, float halfSize, float relief, float x, float z) {
    const int w = image.width, h = image.height;
    auto level = [&](int i, int j) {
        return static_cast<double>(image.levels[static_cast<size_t>(j) * w + i]) * relief;
    };
    double fu, fv;
    const int i = CellOf(GridLines(w - 1, halfSize, kMiddleShiftX), x, &fu);
    const int j = CellOf(GridLines(h - 1, halfSize, kMiddleShiftZ), z, &fv);
    const double ha = level(i, j), hb = level(i + 1, j);
    const double hc = level(i + 1, j + 1), hd = level(i, j + 1);
    // Above the diagonal the triangle (x0, z0), (x0, z1), (x1, z1), below
    // it (x0, z0), (x1, z1), (x1, z0).
    const double height =
        fv >= fu ? ha + (hc - hd) * fu + (hd - ha) * fv : ha + (hb - ha) * fu + (hc - hb) * fv;
    return static_cast<float>(height);
}
