// Reading a 2048x2048 four-channel SGI image with read_texture, in bytes of
// RGBA output per second; run-length encoded, and verbatim for comparison.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/assets/sgiWriter.h"
#include "assets/texture.h"

namespace {

// Times read_texture on one synthetic image, stored run-length encoded in one benchmark and
// verbatim in the other. Both go through ReadTexture, which has ImageFile write the image to a
// temporary folder before the timed loop and remove it afterwards. The pixel data comes from a
// fixed seed, so both encodings hold the same picture and their rates can be compared.
constexpr unsigned kSize = 2048, kChannels = 4;

// Snow-like planes: stretches of flat colour between stretches of grain, of
// random lengths up to 40 pixels; alpha is opaque but for a few holes.
sgiwriter::Bytes SnowPlanes() {
    sgiwriter::Bytes planes(std::size_t{kSize} * kSize * kChannels);
    std::uint32_t state = 2024;
    // The low bits of such a generator repeat after very few steps (the lowest just alternates),
    // so they are shifted out before the callers take small remainders.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (unsigned z = 0; z < kChannels; ++z) {
        for (unsigned y = 0; y < kSize; ++y) {
            // Planes are stored one after another, not interleaved: row 5 of plane 1 starts at
            // (2048 + 5) * 2048.
            std::uint8_t* row = &planes[(std::size_t{z} * kSize + y) * kSize];
            for (unsigned x = 0; x < kSize;) {
                // Clipped to what is left of the row, so the inner loop, which also advances x,
                // cannot run past it.
                const unsigned length = std::min(kSize - x, 1 + next() % 40);
                const bool flat = z == 3 ? next() % 16 != 0 : next() % 2 == 0;
                const std::uint8_t base =
                    z == 3 ? 255 : static_cast<std::uint8_t>(200 + next() % 50);
                // Grain only darkens: colour goes down to 200 - 29 = 171, so the subtraction never
                // wraps below zero.
                for (unsigned i = 0; i < length; ++i, ++x)
                    row[x] = flat ? base : static_cast<std::uint8_t>(base - next() % 30);
            }
        }
    }
    return planes;
}

class ImageFile {
  public:
    explicit ImageFile(bool runLength) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "snowsled-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name only after it
        // succeeds.
        if (mkdtemp(pattern.data()))
            dir_ = pattern;
        path_ = (dir_ / "snow.rgb").string();
        const sgiwriter::Bytes planes = SnowPlanes();
        sgiwriter::WriteFile(path_, runLength
                                        ? sgiwriter::RunLengthImage(kSize, kSize, kChannels, planes)
                                        : sgiwriter::Verbatim(kSize, kSize, kChannels, planes));
        fileBytes_ = std::filesystem::file_size(path_);
    }
    ~ImageFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const char* Path() const { return path_.c_str(); }
    std::uintmax_t FileBytes() const { return fileBytes_; }

  private:
    std::filesystem::path dir_;
    std::string path_;
    std::uintmax_t fileBytes_ = 0;
};

void ReadTexture(benchmark::State& state, bool runLength) {
    const ImageFile file(runLength);
    for (auto _ : state) {
        int width = 0, height = 0, components = 0;
        unsigned char* pixels = read_texture(file.Path(), &width, &height, &components);
        if (!pixels) {
            state.SkipWithError("read_texture refused the image");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
    }
    // Counts decoded bytes, 16,777,216 per iteration, whatever the file's size; the 64-bit factor
    // keeps the product from overflowing.
    state.SetBytesProcessed(state.iterations() * std::int64_t{4} * kSize * kSize);
    state.counters["file_MB"] = static_cast<double>(file.FileBytes()) / 1e6;
}

void BM_ReadTextureRunLength(benchmark::State& state) {
    ReadTexture(state, true);
}
void BM_ReadTextureVerbatim(benchmark::State& state) {
    ReadTexture(state, false);
}

BENCHMARK(BM_ReadTextureRunLength)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTextureVerbatim)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
