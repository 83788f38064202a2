// The snow texture and the run-length encoded SGI image file it is stored in.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "scenegen/random.h"
#include "scenegen/scenegen.h"

namespace {

// Value noise on a lattice that wraps around, so the image tiles.
class PeriodicNoise {
  public:
    PeriodicNoise(SceneRandom& random, int cells) : cells(cells), values(cells * cells) {
        for (double& v : values)
            v = random.Uniform(-1.0, 1.0);
    }

    // (u, v) in [0, 1).
    double At(double u, double v) const {
        const double x = u * cells, y = v * cells;
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const double fx = Smooth(x - x0), fy = Smooth(y - y0);
        const int x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
        const double bottom = Lerp(Value(x0, y0), Value(x1, y0), fx);
        const double top = Lerp(Value(x0, y1), Value(x1, y1), fx);
        return Lerp(bottom, top, fy);
    }

  private:
    static double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }
    static double Lerp(double a, double b, double t) { return a + (b - a) * t; }
    double Value(int x, int y) const { return values[static_cast<size_t>(y) * cells + x]; }

    int cells;
    std::vector<double> values;
};

void PutBigEndian16(std::vector<unsigned char>& out, size_t at, unsigned value) {
    out[at] = static_cast<unsigned char>(value >> 8);
    out[at + 1] = static_cast<unsigned char>(value);
}

void PutBigEndian32(std::vector<unsigned char>& out, size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k)
        out[at + k] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

// One channel's row as packets: runs of three or more equal bytes become a
// count and the byte; everything else goes out as literal stretches. A zero
// count ends the row.
void EncodeRow(const unsigned char* row, int width, std::vector<unsigned char>& out) {
    constexpr int kLongestPacket = 127;
    auto runAt = [&](int i) {
        int run = 1;
        while (i + run < width && run < kLongestPacket && row[i + run] == row[i])
            ++run;
        return run;
    };
    int i = 0;
    while (i < width) {
        const int run = runAt(i);
        if (run >= 3) {
            out.push_back(static_cast<unsigned char>(run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        const int start = i;
        while (i < width && i - start < kLongestPacket && runAt(i) < 3)
            ++i;
        out.push_back(static_cast<unsigned char>(0x80 | (i - start)));
        out.insert(out.end(), row + start, row + i);
    }
    out.push_back(0);
}

}  // namespace

std::vector<unsigned char> MakeSnowImage(unsigned int seed) {
    SceneRandom random(seed, 3);
    const PeriodicNoise octaves[] = {PeriodicNoise(random, 4), PeriodicNoise(random, 8),
                                     PeriodicNoise(random, 16), PeriodicNoise(random, 32)};
    const int n = kSnowImageSize;
    std::vector<unsigned char> pixels(static_cast<size_t>(n) * n * 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double u = static_cast<double>(x) / n, v = static_cast<double>(y) / n;
            double noise = 0.0, weight = 0.5;
            for (const PeriodicNoise& octave : octaves) {
                noise += weight * octave.At(u, v);
                weight *= 0.5;
            }
            // Bright snow with soft drifts, a cold blue tint and the odd
            // glinting crystal.
            double light = 236.0 + 12.0 * noise;
            if (random.Unit() < 0.004)
                light = 255.0;
            unsigned char* p = &pixels[(static_cast<size_t>(y) * n + x) * 3];
            auto channel = [](double value) {
                return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
            };
            p[0] = channel(light - 7.0);
            p[1] = channel(light - 3.0);
            p[2] = channel(light + 6.0);
        }
    }
    return pixels;
}

std::vector<unsigned char> EncodeSgiImage(const std::vector<unsigned char>& pixels, int width,
                                          int height, int channels) {
    const size_t rows = static_cast<size_t>(height) * channels;
    const size_t tables = 512 + 8 * rows;
    std::vector<unsigned char> file(tables, 0);
    PutBigEndian16(file, 0, 474);  // magic
    file[2] = 1;                   // run-length encoded
    file[3] = 1;                   // one byte per channel
    PutBigEndian16(file, 4, channels > 1 ? 3 : 2);
    PutBigEndian16(file, 6, static_cast<unsigned>(width));
    PutBigEndian16(file, 8, static_cast<unsigned>(height));
    PutBigEndian16(file, 10, static_cast<unsigned>(channels));
    PutBigEndian32(file, 12, 0);    // smallest pixel value
    PutBigEndian32(file, 16, 255);  // largest pixel value
    const char name[] = "snowfield";
    std::copy(name, name + sizeof name - 1, file.begin() + 24);

    // Rows of channel 0 first, each row's offset and length in the tables
    // at index y + channel * height.
    std::vector<unsigned char> row(static_cast<size_t>(width));
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                row[x] = pixels[(static_cast<size_t>(y) * width + x) * channels + c];
            }
            const size_t start = file.size();
            EncodeRow(row.data(), width, file);
            const size_t index = static_cast<size_t>(y) + static_cast<size_t>(c) * height;
            PutBigEndian32(file, 512 + 4 * index, static_cast<std::uint32_t>(start));
            PutBigEndian32(file, 512 + 4 * (rows + index),
                           static_cast<std::uint32_t>(file.size() - start));
        }
    }
    return file;
}
