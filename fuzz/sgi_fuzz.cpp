// SGI images: arbitrary bytes through the open-image layer and both
// whole-file readers, which must agree with one another row by row.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/texture.h"
#include "fuzz_support.h"

namespace {

// unique_ptr's default delete would not match these buffers: they are released with std::free.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<unsigned char, FreeDeleter>;

// Null pixels mean the reader refused the file. The sizes start at -1, which no header field can
// equal, so a reader that returns pixels without setting them fails the size checks.
struct Image {
    Pixels pixels;
    int width = -1, height = -1, components = -1;
};

Image Read(unsigned char* (*reader)(const char*, int*, int*, int*), const char* path) {
    Image image;
    image.pixels.reset(reader(path, &image.width, &image.height, &image.components));
    return image;
}

// Both bytes must lie inside the input, otherwise the field counts as 0. The bytes 0x01 0x02 give
// 1 << 8 | 2 = 258.
uint16_t BigEndian16(const uint8_t* data, size_t size, size_t at) {
    return at + 1 < size ? static_cast<uint16_t>(data[at] << 8 | data[at + 1]) : 0;
}

// The RGBA buffer is the native one widened: luminance fills red, green and
// blue, and a missing alpha is opaque.
void CheckRgbaAgainstNative(const Image& rgba, const Image& native) {
    // Widened before multiplying: two 16-bit sizes such as 65535 x 65535 overflow an int. The
    // caller has already held both images to the same header sizes, so one pixel count serves both
    // buffers.
    const size_t pixels = static_cast<size_t>(rgba.width) * static_cast<size_t>(rgba.height);
    const int c = native.components;
    const unsigned char* in = native.pixels.get();
    const unsigned char* out = rgba.pixels.get();
    for (size_t p = 0; p < pixels; ++p, in += c, out += 4) {
        unsigned char want[4];
        switch (c) {
            case 1:
                want[0] = want[1] = want[2] = in[0];
                want[3] = 255;
                break;
            case 2:
                want[0] = want[1] = want[2] = in[0];
                want[3] = in[1];
                break;
            case 3:
                std::memcpy(want, in, 3);
                want[3] = 255;
                break;
            // Four channels: the caller lets only 1 to 4 through.
            default:
                std::memcpy(want, in, 4);
        }
        fuzz::Check(std::memcmp(want, out, 4) == 0, "read_texture and read_sgi disagree");
    }
}

// Every row of every channel through ImageGetRow matches the native buffer,
// and rows outside the image are refused with zeros.
void CheckRows(const char* path, const Image& native, int probeY, int probeZ) {
    _ImageRec* image = ImageOpen(path);
    fuzz::Check(image != nullptr, "ImageOpen refuses what read_sgi read");
    const int w = image->width, h = image->height, c = image->channels;
    fuzz::Check(w == native.width && h == native.height && c == native.components,
                "ImageOpen and read_sgi see different sizes");
    // ImageGetRow delivers one channel at a time, so a row takes w bytes whatever the channel
    // count.
    std::vector<unsigned char> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        // The native buffer interleaves its channels. With w = 4 and c = 3, row 2 starts at byte 2
        // * 4 * 3 = 24, and channel 2 of pixel 1 is at 24 + 1 * 3 + 2 = 29.
        const unsigned char* pixel = native.pixels.get() + static_cast<size_t>(y) * w * c;
        for (int z = 0; z < c; ++z) {
            ImageGetRow(image, row.data(), y, z);
            fuzz::Check(!image->failed, "a row read by read_sgi fails in ImageGetRow");
            for (int x = 0; x < w; ++x) {
                fuzz::Check(row[x] == pixel[static_cast<size_t>(x) * c + z],
                            "ImageGetRow and read_sgi disagree");
            }
        }
    }
    const bool inside = probeY >= 0 && probeY < h && probeZ >= 0 && probeZ < c;
    // The buffer still holds the last row compared, which may itself be all zeros. Filling it with
    // a nonzero byte means zeros found afterwards were written by the refusal.
    std::memset(row.data(), 0xa5, row.size());
    // The probe comes after the full comparison because a refused row sets failed, which the loop
    // above requires to be clear.
    ImageGetRow(image, row.data(), probeY, probeZ);
    if (!inside) {
        fuzz::Check(image->failed, "a row outside the image is not refused");
        for (unsigned char b : row) {
            fuzz::Check(b == 0, "a refused row is not cleared");
        }
    }
    ImageClose(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchDir::Get().Write("image.rgb", data, size);
    const char* name = path.c_str();

    const Image rgba = Read(read_texture, name);
    const Image native = Read(read_sgi, name);
    // The sizes are taken from the raw bytes, independently of both readers, so that an error the
    // readers share still shows. Input too short to hold a field yields 0.
    const int xsize = BigEndian16(data, size, 6), ysize = BigEndian16(data, size, 8),
              zsize = BigEndian16(data, size, 10);

    if (rgba.pixels) {
        fuzz::Check(rgba.width == xsize && rgba.height == ysize && rgba.components == zsize,
                    "read_texture reports sizes other than the header's");
        // The buffer has four bytes per pixel even though components reports the file's own
        // channel count.
        fuzz::Touch(rgba.pixels.get(), 4 * static_cast<size_t>(xsize) * ysize);
    }
    if (native.pixels) {
        fuzz::Check(native.width == xsize && native.height == ysize && native.components == zsize &&
                        zsize >= 1 && zsize <= 4,
                    "read_sgi reports sizes other than the header's");
        fuzz::Touch(native.pixels.get(), static_cast<size_t>(xsize) * ysize * zsize);
        fuzz::Check(rgba.pixels != nullptr, "read_sgi reads an image read_texture refuses");
        // This must follow the size checks, since it steps through both buffers using the sizes
        // they report.
        CheckRgbaAgainstNative(rgba, native);
        // The header's PIXMIN field is never read: it picks one more row to ask
        // for, mostly outside the image.
        CheckRows(name, native, static_cast<int16_t>(BigEndian16(data, size, 12)),
                  static_cast<int16_t>(BigEndian16(data, size, 14)));
    } else if (rgba.pixels) {
        // Only images of more than four channels may be accepted by read_texture alone; at zsize
        // 3, for example, a refusal by read_sgi is an error.
        fuzz::Check(zsize > 4, "read_texture reads an image read_sgi refuses");
    }
    return 0;
}
