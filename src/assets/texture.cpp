// Whole-file SGI readers: every row of the used channels, interleaved into
// one pixel buffer.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "assets/texture.h"

namespace {

// Sets how many bytes a pixel takes in the result: kRgba is four whatever the file holds, kNative
// is one per channel of the file.
enum class Layout { kRgba, kNative };

// Zeroes all three outputs, so sizes already stored by ReadImage do not outlive a failed read, and
// returns the null that callers pass on.
unsigned char* Fail(int* width, int* height, int* components) {
    *width = *height = *components = 0;
    return nullptr;
}

// One row of the used channels into its pixels: four components each for
// the RGBA reader, the image's own number for the native one.
void InterleaveRow(unsigned char* const* channel, int used, Layout layout, unsigned char* dst,
                   int xsize) {
    if (layout == Layout::kRgba) {
        switch (used) {
            case 4:
                rgbatorgba(channel[0], channel[1], channel[2], channel[3], dst, xsize);
                break;
            case 3:
                rgbtorgba(channel[0], channel[1], channel[2], dst, xsize);
                break;
            case 2:
                latorgba(channel[0], channel[1], dst, xsize);
                break;
            default:
                bwtorgba(channel[0], dst, xsize);
        }
        return;
    }
    switch (used) {
        case 4:
            rgbatorgba(channel[0], channel[1], channel[2], channel[3], dst, xsize);
            break;
        case 3:
            rgbtorgb(channel[0], channel[1], channel[2], dst, xsize);
            break;
        case 2:
            latola(channel[0], channel[1], dst, xsize);
            break;
        default:
            bwtobw(channel[0], dst, xsize);
    }
}

// Opens the image, then reads it row by row through planar scratch rows into one malloc'd buffer.
// Each return after a successful open must close the image first.
unsigned char* ReadImage(const char* name, int* width, int* height, int* components,
                         Layout layout) {
    _ImageRec* image = ImageOpen(name);
    if (!image)
        return Fail(width, height, components);
    const int xsize = image->width, ysize = image->height, zsize = image->channels;
    // A native pixel has no converter beyond four channels; the RGBA layout instead drops the
    // extra ones through `used` below.
    if (layout == Layout::kNative && zsize > 4) {
        std::fprintf(stderr, "Error: %s: %d channels; only images of 1 to 4 are read\n", name,
                     zsize);
        ImageClose(image);
        return Fail(width, height, components);
    }
    *width = xsize;
    *height = ysize;
    *components = zsize;

    const int used = zsize < 4 ? zsize : 4;
    // Bytes per output row: a 3-channel image 2 pixels wide steps by 8 for RGBA and by 6 for
    // native.
    const std::size_t rowStep =
        static_cast<std::size_t>(xsize) * (layout == Layout::kRgba ? 4 : zsize);
    auto* out = static_cast<unsigned char*>(std::malloc(rowStep * ysize));
    std::vector<unsigned char> rows;
    // The vector throws where malloc returns null; the catch turns its failure into a null `out`,
    // so one test below covers both.
    try {
        rows.resize(4 * static_cast<std::size_t>(xsize));
    } catch (const std::bad_alloc&) {
        std::free(out);
        out = nullptr;
    }
    if (!out) {
        ImageClose(image);
        return Fail(width, height, components);
    }

    // Four planes of xsize bytes each in one block; with fewer channels the later ones stay
    // unused.
    unsigned char* channel[4] = {rows.data(), rows.data() + xsize, rows.data() + 2 * xsize,
                                 rows.data() + 3 * xsize};
    unsigned char* dst = out;
    for (int y = 0; y < ysize; ++y, dst += rowStep) {
        for (int z = 0; z < used; ++z)
            ImageGetRow(image, channel[z], y, z);
        // Checked before the row is interleaved, so a partly decoded image is never returned.
        if (image->failed) {
            std::free(out);
            ImageClose(image);
            return Fail(width, height, components);
        }
        InterleaveRow(channel, used, layout, dst, xsize);
    }
    ImageClose(image);
    return out;
}

}  // namespace

unsigned char* read_texture(const char* name, int* width, int* height, int* components) {
    return ReadImage(name, width, height, components, Layout::kRgba);
}

// Unlike read_texture, pixels here are `components` bytes apart.
unsigned char* read_sgi(const char* name, int* width, int* height, int* components) {
    return ReadImage(name, width, height, components, Layout::kNative);
}
