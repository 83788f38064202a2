// Writes a 16-bit grey PNG heightmap for the start-up benchmarks: rolling
// hills with finer ridges on them, the same picture for the same size.
// Usage: heightmap_png OUT.png SIDE
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: heightmap_png OUT.png SIDE\n");
        return 2;
    }
    const int side = std::atoi(argv[2]);
    if (side < 2 || side > 4096) {
        std::fprintf(stderr, "heightmap_png: SIDE must be 2 to 4096\n");
        return 2;
    }
    std::vector<png_uint_16> levels(static_cast<size_t>(side) * side);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const double u = static_cast<double>(i) / side, v = static_cast<double>(j) / side;
            // Downhill towards the top row, with hills and ridges across it.
            const double h = 0.45 * v + 0.2 * std::sin(9.0 * u) * std::cos(7.0 * v) +
                             0.05 * std::sin(61.0 * u + 37.0 * v) +
                             0.02 * std::sin(211.0 * u - 163.0 * v);
            const double level = std::fmin(1.0, std::fmax(0.0, 0.25 + 0.6 * h));
            levels[static_cast<size_t>(j) * side + i] =
                static_cast<png_uint_16>(std::lround(level * 65535.0));
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    image.format = PNG_FORMAT_LINEAR_Y;
    if (!png_image_write_to_file(&image, argv[1], 0, levels.data(), 0, nullptr)) {
        std::fprintf(stderr, "heightmap_png: %s\n", image.message);
        return 1;
    }
    return 0;
}
