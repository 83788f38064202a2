// The open-image layer of the SGI reader: header, run-length tables and
// single rows of one channel.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "assets/texture.h"

namespace {

// Loads a whole image file into memory, decodes its big-endian header and tables, and hands out
// one row of one channel at a time. ImageOpen checks up front: CheckHeader makes sure the tables
// or pixels are present before ReadTables copies them, and CheckTables bounds each encoded row
// before ImageGetRow points into it. ImageGetRow relies on this and tests only its row and channel
// arguments and the packets. A bad row sets `failed`, which stays set, so a caller can test it
// after several rows.
constexpr std::uint64_t kHeaderSize = 512;
constexpr int kRunLength = 1;  // STORAGE value of run-length encoded files

[[noreturn]] void OutOfMemory() {
    std::fputs("Out of memory!\n", stderr);
    std::exit(1);
}

// Storage is the high byte: a format word of 0x0101 gives 1 and counts as run-length; any other
// high byte is read as verbatim rows.
bool IsRunLength(const _ImageRec* image) {
    return (image->format >> 8) == kRunLength;
}

// Reads the whole stream; false on a read error (a directory, say).
bool ReadAll(FILE* stream, std::vector<unsigned char>& bytes) {
    struct stat info;
    // Knowing the size lets a regular file arrive in one large read; the second resize cuts the
    // buffer back if fewer bytes came.
    if (fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
    }
    // Whatever a regular file gained since, or a stream of unknown size.
    unsigned char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread answers 0 both at the end and on an error, so the stream's error flag has to tell them
    // apart.
    return !std::ferror(stream);
}

// Checks the header words against the file; prints the reason and answers
// false when no row could be read safely.
bool CheckHeader(const _ImageRec* image) {
    const char* path = image->path.c_str();
    const std::uint64_t size = image->bytes.size();
    // Widened to 64 bits so that the products below cannot wrap: three 16-bit factors stay under
    // 2^48.
    const std::uint64_t width = image->width, height = image->height, channels = image->channels;
    if (size < kHeaderSize) {
        std::fprintf(stderr, "Error: %s: shorter than the 512-byte SGI header\n", path);
        return false;
    }
    if ((image->format & 0xff) == 2) {
        std::fprintf(stderr, "Error: %s: two bytes per channel are not supported\n", path);
        return false;
    }
    if (width == 0 || height == 0 || channels == 0) {
        std::fprintf(stderr, "Error: %s: empty image (XSIZE %u, YSIZE %u, ZSIZE %u)\n", path,
                     image->width, image->height, image->channels);
        return false;
    }
    // A run-length image needs 8 table bytes per row, a 4-byte offset and a 4-byte length; its
    // rows are left to CheckTables. At 100 x 50 with 3 channels that is 512 + 1200 = 1712 bytes,
    // against 512 + 15000 = 15512 verbatim.
    const std::uint64_t needed = IsRunLength(image) ? kHeaderSize + 8 * height * channels
                                                    : kHeaderSize + width * height * channels;
    if (size < needed) {
        std::fprintf(stderr, "Error: %s: truncated (%llu bytes, %llu needed)\n", path,
                     static_cast<unsigned long long>(size),
                     static_cast<unsigned long long>(needed));
        return false;
    }
    return true;
}

// Every encoded row must fit the row limit of the format and lie inside the
// file, so that decoding never has to look outside `bytes`.
bool CheckTables(const _ImageRec* image) {
    const std::uint64_t size = image->bytes.size();
    const std::uint64_t limit = 256 * std::uint64_t{image->width};
    const std::size_t count = image->offsetTable.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Held in 64 bits so that offset + length cannot wrap round to a small sum and pass the
        // size test.
        const std::uint64_t offset = image->rowOffsets[i], length = image->rowLengths[i];
        const char* problem = nullptr;
        if (length > limit)
            problem = "is longer than a row may be";
        else if (offset + length > size)
            problem = "lies outside the file";
        if (problem) {
            // Entries run through all rows of one channel before the next: with a height of 50,
            // entry 103 is row 3 of channel 2.
            std::fprintf(stderr, "Error: %s: row %d of channel %d %s\n", image->path.c_str(),
                         static_cast<int>(i % image->height), static_cast<int>(i / image->height),
                         problem);
            return false;
        }
    }
    return true;
}

// Copies the offsets, then the lengths that follow them. Call it only after CheckHeader has
// passed, since nothing here tests that the file holds both tables.
void ReadTables(_ImageRec* image) {
    const std::size_t count = std::size_t{image->height} * image->channels;
    image->offsetTable.resize(count);
    image->lengthTable.resize(count);
    const unsigned char* table = image->bytes.data() + kHeaderSize;
    std::memcpy(image->offsetTable.data(), table, 4 * count);
    std::memcpy(image->lengthTable.data(), table + 4 * count, 4 * count);
    // These point into the vectors, so resizing either one later would leave them dangling.
    image->rowOffsets = image->offsetTable.data();
    image->rowLengths = image->lengthTable.data();
    ConvertLong(image->rowOffsets, static_cast<long>(count));
    ConvertLong(image->rowLengths, static_cast<long>(count));
}

enum class RowFault { kNone, kPastWidth, kShort, kUnterminated };

// Expands the packets of one encoded row into exactly `width` bytes.
RowFault ExpandRow(const unsigned char* in, const unsigned char* end, unsigned char* out,
                   std::size_t width) {
    unsigned char* const outEnd = out + width;
    while (in < end) {
        // The low seven bits are a count; the high bit chooses literal bytes over a repeated one.
        // With a width of 5, 83 a b c 02 d 00 (hex codes) copies a b c, repeats d twice and ends.
        const unsigned char code = *in++;
        const std::size_t count = code & 0x7f;
        // A zero count ends the row and is the one way to succeed: a row that is full but lacks it
        // leaves the loop as kUnterminated.
        if (count == 0)
            return out == outEnd ? RowFault::kNone : RowFault::kShort;
        // Tested before either kind of packet writes, so `out` never passes `outEnd`.
        if (count > static_cast<std::size_t>(outEnd - out))
            return RowFault::kPastWidth;
        if (code & 0x80) {
            if (count > static_cast<std::size_t>(end - in))
                return RowFault::kUnterminated;
            std::memcpy(out, in, count);
            in += count;
        } else {
            if (in == end)
                return RowFault::kUnterminated;
            std::memset(out, *in++, count);
        }
        out += count;
    }
    return RowFault::kUnterminated;
}

// Clears a full row, so `buf` must have room for `width` bytes even when y or z is out of range.
void FailRow(_ImageRec* image, unsigned char* buf, int y, int z, const char* problem) {
    std::fprintf(stderr, "Error: %s: row %d of channel %d %s\n", image->path.c_str(), y, z,
                 problem);
    std::memset(buf, 0, image->width);
    image->failed = true;
}

}  // namespace

// Works in place and on any host byte order: both bytes of an element are read before it is
// overwritten. Bytes 01 02 become 0x0102, or 258.
void ConvertShort(unsigned short* array, long length) {
    auto* bytes = reinterpret_cast<unsigned char*>(array);
    for (long i = 0; i < length; ++i, bytes += 2)
        array[i] = static_cast<unsigned short>(bytes[0] << 8 | bytes[1]);
}

// The first byte is cast before its shift because as a signed int a value of 0x80 or more would
// not fit after moving up 24 bits.
void ConvertLong(unsigned int* array, long length) {
    auto* bytes = reinterpret_cast<unsigned char*>(array);
    for (long i = 0; i < length; ++i, bytes += 4)
        array[i] =
            static_cast<unsigned int>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

_ImageRec* ImageOpen(const char* fileName) {
    _ImageRec* image = new (std::nothrow) _ImageRec{};
    if (!image)
        OutOfMemory();
    FILE* stream = std::fopen(fileName, "rb");
    if (!stream) {
        std::perror(fileName);
        std::exit(1);
    }
    bool readable = false;
    try {
        image->path = fileName;
        readable = ReadAll(stream, image->bytes);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
    // Saved before fclose, which may change errno.
    const int readError = errno;
    std::fclose(stream);
    if (!readable) {
        std::fprintf(stderr, "Error: %s: could not be read (%s)\n", fileName,
                     std::strerror(readError));
        delete image;
        return nullptr;
    }

    // Starts as zeros so that a file shorter than the 12 header bytes still gives defined words;
    // CheckHeader then refuses it by size.
    unsigned short words[6] = {};
    // An empty file has no buffer at all, and memcpy must not see a null source.
    if (!image->bytes.empty())
        std::memcpy(words, image->bytes.data(), std::min<std::size_t>(12, image->bytes.size()));
    ConvertShort(words, 6);
    image->magic = words[0];
    image->format = words[1];
    image->dimension = words[2];
    image->width = words[3];
    image->height = words[4];
    image->channels = words[5];

    bool ok = CheckHeader(image);
    if (ok && IsRunLength(image)) {
        try {
            ReadTables(image);
        } catch (const std::bad_alloc&) {
            OutOfMemory();
        }
        ok = CheckTables(image);
    }
    if (!ok) {
        delete image;
        return nullptr;
    }
    return image;
}

void ImageClose(_ImageRec* image) {
    if (!image)
        return;
    // ImageOpen leaves `stream` null, and fclose must not be given a null pointer.
    if (image->stream)
        std::fclose(image->stream);
    delete image;
}

void ImageGetRow(_ImageRec* image, unsigned char* buf, int y, int z) {
    if (y < 0 || y >= image->height || z < 0 || z >= image->channels) {
        FailRow(image, buf, y, z, "is outside the image");
        return;
    }
    const std::size_t width = image->width;
    // Channels are stored one after another, so with a height of 50, row 3 of channel 2 is row
    // 103. The same index serves the verbatim pixels and both tables.
    const std::size_t row = static_cast<std::size_t>(z) * image->height + y;
    if (!IsRunLength(image)) {
        std::memcpy(buf, image->bytes.data() + kHeaderSize + row * width, width);
        return;
    }
    // CheckTables has already shown that this range lies inside `bytes`.
    const unsigned char* in = image->bytes.data() + image->rowOffsets[row];
    switch (ExpandRow(in, in + image->rowLengths[row], buf, width)) {
        case RowFault::kNone:
            return;
        case RowFault::kPastWidth:
            FailRow(image, buf, y, z, "expands past the image width");
            return;
        case RowFault::kShort:
            FailRow(image, buf, y, z, "expands to less than the image width");
            return;
        case RowFault::kUnterminated:
            FailRow(image, buf, y, z, "ends without its terminating packet");
            return;
    }
}
