// The SGI reader against files from independent writers (ImageMagick and
// netpbm), compared byte for byte with each writer's own decoding. Those
// decodings list the top row first; the file, and so the reader, start
// with the bottom row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/sgiWriter.h"
#include "assets/tempDir.h"
#include "assets/texture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Decides which program produces the SGI file and which one decodes it for reference. kImageMagick
// and kNetpbm each do both; kOwn writes with sgiwriter but has no decoder of its own, so convert
// supplies the reference.
enum class Writer { kImageMagick, kNetpbm, kOwn };

struct WriterCase {
    Writer writer;
    int channels;
    int width, height;
    bool runLength;
};

// Every field goes into the name, because gtest wants unique test names made of letters, digits
// and underscores. A run-length netpbm case of 7 by 5 pixels in colour becomes
// "netpbm_3ch_7x5_rle".
std::string Name(const WriterCase& c) {
    const char* writer = c.writer == Writer::kImageMagick ? "ImageMagick"
                         : c.writer == Writer::kNetpbm    ? "netpbm"
                                                          : "own";
    return std::string(writer) + "_" + std::to_string(c.channels) + "ch_" +
           std::to_string(c.width) + "x" + std::to_string(c.height) +
           (c.runLength ? "_rle" : "_verbatim");
}

// gtest finds this by argument-dependent lookup and prints the case by name in failure messages
// instead of as raw bytes.
void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << Name(c);
}

bool HaveTool(const char* tool) {
    // "command -v" exits with 0 only when the shell can resolve the tool, and both output streams
    // are discarded.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; false (with the command in the failure) if it fails.
bool RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    // EXPECT lets the function return, so callers wrap the call in ASSERT_TRUE to stop the case
    // before it reads a file that was not made.
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

Bytes ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty vector, which the size and equality assertions
    // in the test then catch.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& header, const Bytes& raster) {
    // The stream closes on return, so the bytes are flushed before a shell command opens the file.
    // An empty header leaves a bare raster.
    std::ofstream out(path, std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(raster.data()), static_cast<long>(raster.size()));
}

// Top row first, channels interleaved. Long flat stretches (longer than one
// packet can hold on the wide images) alternate with noise, so writers emit
// both kinds of packet.
Bytes SourcePixels(int width, int height, int channels) {
    Bytes out;
    // Seeding from the dimensions alone makes the pixels the same on every run.
    unsigned state = 12345u + width * 31u + height * 7u + channels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                state = state * 1103515245u + 12345u;
                // Images 1 or 7 pixels wide are entirely flat. At width 300, the first 140 columns
                // exceed the 127 bytes a packet can hold; after them blocks of 9 columns alternate
                // and swap with each row. In row 0, x = 144 gives 16, flat, and x = 153 gives 17,
                // noise.
                const bool flat = x < 140 || (x / 9 + y) % 2 == 0;
                // The flat value differs by channel and row, so swapped planes or rows show up:
                // channel 2 in row 1 holds 98. Noise takes the higher bits of the state, since the
                // low bits of such a generator repeat quickly.
                out.push_back(static_cast<unsigned char>(flat ? 40 * c + 17 + y : state >> 16));
            }
        }
    }
    return out;
}

std::string PamHeader(int width, int height, int channels) {
    // Indexed by the channel count, so entry 0 is only a filler.
    static const char* const kTuple[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    std::ostringstream s;
    s << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << channels
      << "\nMAXVAL 255\nTUPLTYPE " << kTuple[channels] << "\nENDHDR\n";
    return s.str();
}

// The raster of a binary PGM or PPM file.
Bytes PnmRaster(const Bytes& file) {
    std::string text(file.begin(), file.end());
    std::istringstream in(text);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Exactly one byte is skipped, because the first raster byte may itself have the value of a
    // blank. The stream position is then the raster's offset in the file.
    in.get();  // the single blank after the header
    EXPECT_TRUE((magic == "P5" || magic == "P6") && maxval == 255) << magic << " " << maxval;
    return Bytes(file.begin() + in.tellg(), file.end());
}

Bytes FlipRows(const Bytes& pixels, std::size_t rowBytes) {
    Bytes out;
    // Copies whole rows from the last to the first: 6 bytes with rowBytes 2 come out as bytes 4-5,
    // 2-3, 0-1.
    for (std::size_t end = pixels.size(); end >= rowBytes && end > 0; end -= rowBytes)
        out.insert(out.end(), pixels.begin() + (end - rowBytes), pixels.begin() + end);
    return out;
}

// Builds the four bytes per pixel expected from read_texture: grey is repeated into three colours,
// and alpha is 255 where the source has none. Grey 17 becomes 17, 17, 17, 255.
Bytes Widen(const Bytes& native, int channels) {
    Bytes out;
    for (std::size_t i = 0; i < native.size(); i += channels) {
        const unsigned char* p = &native[i];
        switch (channels) {
            case 1:
                out.insert(out.end(), {p[0], p[0], p[0], 255});
                break;
            case 3:
                out.insert(out.end(), {p[0], p[1], p[2], 255});
                break;
            // The cases use 1, 3 or 4 channels, so this branch means four.
            default:
                out.insert(out.end(), {p[0], p[1], p[2], p[3]});
        }
    }
    return out;
}

// The source image as planes, bottom row first, for our own writer.
sgiwriter::Bytes Planes(const Bytes& topFirst, int width, int height, int channels) {
    sgiwriter::Bytes planes(topFirst.size());
    // For 7 by 5 pixels in 3 channels, plane byte z = 1, y = 0, x = 2 is at (1 * 5 + 0) * 7 + 2 =
    // 37 and comes from source byte (4 * 7 + 2) * 3 + 1 = 91, in the last source row.
    for (int z = 0; z < channels; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                planes[(static_cast<std::size_t>(z) * height + y) * width + x] =
                    topFirst[((static_cast<std::size_t>(height - 1 - y)) * width + x) * channels +
                             z];
    return planes;
}

class IndependentWriters : public testing::TestWithParam<WriterCase> {
  protected:
    // gtest builds a new fixture for each case, so each has its own TempDir object.
    TempDir dir_;
};

TEST_P(IndependentWriters, ReaderMatchesTheWritersOwnDecoding) {
    const WriterCase c = GetParam();
    // True for kOwn as well, which needs convert for decoding.
    const bool magick = c.writer != Writer::kNetpbm;
    // A missing tool fails the case instead of skipping it, so a run without the tools cannot
    // pass.
    if (magick && !HaveTool("convert"))
        FAIL() << "ImageMagick's convert is not installed";
    if (!magick && !(HaveTool("pnmtosgi") && HaveTool("sgitopnm")))
        FAIL() << "netpbm's pnmtosgi and sgitopnm are not installed";

    const Bytes source = SourcePixels(c.width, c.height, c.channels);
    const std::string sgi = dir_.File("image.sgi"), decoded = dir_.File("decoded.raw");
    // Format prefixes that make convert write interleaved samples without a header. Entries 0 and
    // 2 are fillers, as no case has those channel counts.
    static const char* const kRaw[] = {"", "gray", "", "rgb", "rgba"};
    const std::string quiet = " 2>" + dir_.File("stderr.txt");
    switch (c.writer) {
        case Writer::kImageMagick: {
            const std::string pam = dir_.File("source.pam");
            WriteFile(pam, PamHeader(c.width, c.height, c.channels), source);
            ASSERT_TRUE(RunShell("convert '" + pam + "' -depth 8 -compress " +
                                 (c.runLength ? "RLE" : "None") + " '" + sgi + "'" + quiet));
            ASSERT_TRUE(RunShell("convert '" + sgi + "' -depth 8 " + kRaw[c.channels] + ":'" +
                                 decoded + "'" + quiet));
            break;
        }
        case Writer::kNetpbm: {
            const std::string pnm = dir_.File("source.pnm");
            std::ostringstream header;
            header << (c.channels == 1 ? "P5" : "P6") << "\n"
                   << c.width << " " << c.height << "\n255\n";
            WriteFile(pnm, header.str(), source);
            ASSERT_TRUE(RunShell(std::string("pnmtosgi ") + (c.runLength ? "-rle" : "-verbatim") +
                                 " '" + pnm + "' > '" + sgi + "'" + quiet));
            ASSERT_TRUE(RunShell("sgitopnm '" + sgi + "' > '" + decoded + ".pnm'" + quiet));
            // Dropping the PNM header leaves the same bare raster that convert writes, so the
            // checks below serve all writers.
            WriteFile(decoded, "", PnmRaster(ReadFile(decoded + ".pnm")));
            break;
        }
        case Writer::kOwn: {
            const auto planes = Planes(source, c.width, c.height, c.channels);
            sgiwriter::WriteFile(
                sgi, c.runLength ? sgiwriter::RunLengthImage(c.width, c.height, c.channels, planes)
                                 : sgiwriter::Verbatim(c.width, c.height, c.channels, planes));
            ASSERT_TRUE(RunShell("convert '" + sgi + "' -depth 8 " + kRaw[c.channels] + ":'" +
                                 decoded + "'" + quiet));
            break;
        }
    }

    // The writer made the kind of file this case is about, and its own
    // decoding gives back the source.
    const Bytes file = ReadFile(sgi);
    // The header checks below read up to index 11.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(file[2], c.runLength ? 1 : 0) << "STORAGE";
    EXPECT_EQ(file[3], 1) << "BPC";
    // ZSIZE is stored with its high byte first.
    EXPECT_EQ(file[10] << 8 | file[11], c.channels) << "ZSIZE";
    const Bytes reference = ReadFile(decoded);
    // Once the reference equals the source, a later mismatch points to the reader and not to the
    // writer.
    ASSERT_EQ(reference, source) << "the writer's round trip is not exact";

    const std::size_t rowBytes = static_cast<std::size_t>(c.width) * c.channels;
    const Bytes fileOrder = FlipRows(reference, rowBytes);
    int width = 0, height = 0, components = 0;
    // The result is expected with interleaved channels in file order, and the caller releases it
    // with free.
    unsigned char* native = read_sgi(sgi.c_str(), &width, &height, &components);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(components, c.channels);
    EXPECT_EQ(Bytes(native, native + fileOrder.size()), fileOrder);
    std::free(native);

    unsigned char* rgba = read_texture(sgi.c_str(), &width, &height, &components);
    ASSERT_NE(rgba, nullptr);
    const Bytes widened = Widen(fileOrder, c.channels);
    EXPECT_EQ(Bytes(rgba, rgba + widened.size()), widened);
    std::free(rgba);
}

std::vector<WriterCase> AllCases() {
    std::vector<WriterCase> cases;
    // A single pixel, a small image with an odd width and several rows to flip, and rows too long
    // for one packet.
    const int sizes[][2] = {{1, 1}, {7, 5}, {300, 2}};
    for (const auto& size : sizes) {
        for (bool rle : {true, false}) {
            for (int channels : {1, 3, 4}) {
                cases.push_back({Writer::kImageMagick, channels, size[0], size[1], rle});
                cases.push_back({Writer::kOwn, channels, size[0], size[1], rle});
            }
            // pnmtosgi writes grey and colour images only; no writer here makes
            // two-channel files, which the hand-made fixtures cover.
            for (int channels : {1, 3})
                cases.push_back({Writer::kNetpbm, channels, size[0], size[1], rle});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, IndependentWriters, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<WriterCase>& info) {
                             return Name(info.param);
                         });

}  // namespace
