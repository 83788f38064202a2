// The SGI reader on hand-made files: layouts, channel counts, run-length
// packets, header byte order, and malformed files.
#include "assets/texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/sgiWriter.h"
#include "assets/tempDir.h"
#include "support/capture.h"

namespace {

using sgiwriter::Bytes;

// What one reader call gave back. The sizes start at -1, a value no reader should report, so a
// test that expects 0 after a failure proves that the reader wrote its outputs rather than left
// them alone.
struct Pixels {
    std::vector<unsigned char> bytes;  // empty for a null result
    bool null = true;
    int width = -1, height = -1, components = -1;
};

using Reader = unsigned char* (*)(const char*, int*, int*, int*);

// Calls the reader, copies its pixels into a vector and frees the buffer at once, so tests can
// compare results by value and own no raw memory. On a null result the vector stays empty, but
// whatever sizes the reader wrote are kept for checking.
Pixels Read(Reader reader, const std::string& path) {
    Pixels p;
    unsigned char* data = reader(path.c_str(), &p.width, &p.height, &p.components);
    if (data) {
        p.null = false;
        // read_texture hands out four bytes per pixel whatever the file holds, while the component
        // count it reports is the file's own. A 2x1 file of 6 channels therefore has 8 bytes to
        // copy, not 12. For read_sgi the component count is the pixel size.
        std::size_t size = static_cast<std::size_t>(p.width) * p.height *
                           (reader == read_texture ? 4 : p.components);
        p.bytes.assign(data, data + size);
        std::free(data);
    }
    return p;
}

// The native-layout pixels of channel-major planes.
std::vector<unsigned char> Interleave(const Bytes& planes, int xsize, int ysize, int zsize) {
    std::vector<unsigned char> out;
    // The output runs by row, then pixel, then channel, while the input holds whole planes. In a
    // 3x3 image of 3 channels, the sample at x 0, y 2, channel 1 comes from (1 * 3 + 2) * 3 + 0 =
    // 15.
    for (int y = 0; y < ysize; ++y)
        for (int x = 0; x < xsize; ++x)
            for (int z = 0; z < zsize; ++z)
                out.push_back(planes[(z * ysize + y) * xsize + x]);
    return out;
}

// Googletest builds a new fixture for each test, so every test writes into its own empty
// directory, which goes away with its files when the test ends.
class SgiFiles : public testing::Test {
  protected:
    // Calls that leave out the name share one path, so a file has to be read or opened before the
    // next one is written.
    std::string Write(const Bytes& bytes, const std::string& name = "image.sgi") {
        std::string path = dir_.File(name);
        sgiwriter::WriteFile(path, bytes);
        return path;
    }
    TempDir dir_;
};

TEST(SgiByteOrder, ConvertersTakeTheFirstByteAsTheHighOne) {
    // The expected values do not depend on the host's byte order: 0x01, 0x00 must become 256
    // everywhere, where a low-byte-first reading would give 1.
    unsigned char shorts[4] = {0x01, 0x00, 0xAB, 0xCD};
    unsigned short words[2];
    // Copying the bytes puts them in memory exactly as a file read would, without casting a byte
    // array to a wider type.
    std::memcpy(words, shorts, sizeof words);
    ConvertShort(words, 2);
    EXPECT_EQ(words[0], 256);
    EXPECT_EQ(words[1], 0xABCD);

    unsigned char longs[8] = {0x00, 0x00, 0x02, 0x00, 0x12, 0x34, 0x56, 0x78};
    unsigned int values[2];
    std::memcpy(values, longs, sizeof values);
    ConvertLong(values, 2);
    EXPECT_EQ(values[0], 512u);
    EXPECT_EQ(values[1], 0x12345678u);
}

// All eight input bytes differ, so a swapped channel or pixel shows in the result. Layouts without
// an alpha row must get 255: the first rgbtorgba pixel is 1, 3, 5, 255.
TEST(SgiRowConverters, InterleaveChannelRowsIntoPixels) {
    unsigned char r[2] = {1, 2}, g[2] = {3, 4}, b[2] = {5, 6}, a[2] = {7, 8};
    struct Case {
        const char* name;
        // The converters take different numbers of rows; the lambda binds those and the pixel
        // count, leaving the output pointer as the one argument the loop supplies.
        std::function<void(unsigned char*)> convert;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {"bwtorgba", [&](unsigned char* o) { bwtorgba(r, o, 2); }, {1, 1, 1, 255, 2, 2, 2, 255}},
        {"latorgba", [&](unsigned char* o) { latorgba(r, a, o, 2); }, {1, 1, 1, 7, 2, 2, 2, 8}},
        {"rgbtorgba",
         [&](unsigned char* o) { rgbtorgba(r, g, b, o, 2); },
         {1, 3, 5, 255, 2, 4, 6, 255}},
        {"rgbatorgba",
         [&](unsigned char* o) { rgbatorgba(r, g, b, a, o, 2); },
         {1, 3, 5, 7, 2, 4, 6, 8}},
        {"bwtobw", [&](unsigned char* o) { bwtobw(r, o, 2); }, {1, 2}},
        {"latola", [&](unsigned char* o) { latola(r, a, o, 2); }, {1, 7, 2, 8}},
        {"rgbtorgb", [&](unsigned char* o) { rgbtorgb(r, g, b, o, 2); }, {1, 3, 5, 2, 4, 6}},
    };
    for (const Case& c : cases) {
        // One guard byte follows the expected output. bwtobw, for example, writes 2 bytes into a
        // buffer of 3, and the third must still be 0xEE afterwards.
        std::vector<unsigned char> out(c.expected.size() + 1, 0xEE);
        c.convert(out.data());
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end() - 1), c.expected) << c.name;
        EXPECT_EQ(out.back(), 0xEE) << c.name << " wrote past its n pixels";
    }
}

// Small files whose every byte is known, read by both readers.
struct ImageCase {
    const char* name;
    Bytes file;
    int width, height, components;
    std::vector<unsigned char> rgba;    // read_texture
    std::vector<unsigned char> native;  // read_sgi; empty when it refuses the file
};

std::vector<ImageCase> ImageCases() {
    using namespace sgiwriter;
    // A width of 256 is stored as the bytes 0x01, 0x00, which would read as 1 in the wrong order.
    // The falling values 255 to 0 make each pixel of the row distinct.
    Bytes wide(256);
    for (int i = 0; i < 256; ++i)
        wide[i] = static_cast<std::uint8_t>(255 - i);
    std::vector<unsigned char> wideRgba;
    // Luminance is repeated into red, green and blue, and alpha is filled with 255 because the
    // file has none.
    for (int i = 0; i < 256; ++i)
        wideRgba.insert(wideRgba.end(), {wide[i], wide[i], wide[i], 255});

    // In the run-length row, 0x83 has its high bit set and announces 3 literal bytes (1, 2, 3),
    // 0x02 repeats the next byte twice (7, 7), and 0x00 ends the row: 5 pixels, the full width.
    return {
        {"luminance",
         Verbatim(2, 1, 1, {10, 20}),
         2,
         1,
         1,
         {10, 10, 10, 255, 20, 20, 20, 255},
         {10, 20}},
        {"luminance and alpha",
         Verbatim(2, 1, 2, {10, 20, 30, 40}),
         2,
         1,
         2,
         {10, 10, 10, 30, 20, 20, 20, 40},
         {10, 30, 20, 40}},
        {"rgb gets opaque alpha",
         Verbatim(2, 1, 3, {1, 2, 3, 4, 5, 6}),
         2,
         1,
         3,
         {1, 3, 5, 255, 2, 4, 6, 255},
         {1, 3, 5, 2, 4, 6}},
        {"rgba", Verbatim(1, 1, 4, {9, 8, 7, 6}), 1, 1, 4, {9, 8, 7, 6}, {9, 8, 7, 6}},
        // Two rows of two channels: channel planes follow each other, row 0
        // first, and the reader keeps that order.
        {"verbatim rows and planes",
         Verbatim(2, 2, 2, {1, 2, 3, 4, 50, 60, 70, 80}),
         2,
         2,
         2,
         {1, 1, 1, 50, 2, 2, 2, 60, 3, 3, 3, 70, 4, 4, 4, 80},
         {1, 50, 2, 60, 3, 70, 4, 80}},
        {"run-length packets",
         RunLength(5, 1, 1, {{0x83, 1, 2, 3, 0x02, 7, 0x00}}),
         5,
         1,
         1,
         {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 7, 7, 7, 255, 7, 7, 7, 255},
         {1, 2, 3, 7, 7}},
        {"storage other than 0 and 1 is verbatim",
         Verbatim(2, 1, 1, {10, 20}, 7),
         2,
         1,
         1,
         {10, 10, 10, 255, 20, 20, 20, 255},
         {10, 20}},
        {"header words are big-endian", Verbatim(256, 1, 1, wide), 256, 1, 1, wideRgba, wide},
    };
}

TEST_F(SgiFiles, ReadersProduceTheDocumentedPixels) {
    for (const ImageCase& c : ImageCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.file);
        Pixels rgba = Read(read_texture, path);
        ASSERT_FALSE(rgba.null);
        EXPECT_EQ(rgba.width, c.width);
        EXPECT_EQ(rgba.height, c.height);
        EXPECT_EQ(rgba.components, c.components);
        EXPECT_EQ(rgba.bytes, c.rgba);

        std::string err;
        Pixels native;
        // Standard error is captured even when success is expected, so that the reader's own
        // message can be shown if the result is null.
        err = CaptureStderr([&] { native = Read(read_sgi, path); });
        if (c.native.empty()) {
            EXPECT_TRUE(native.null);
            EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
        } else {
            ASSERT_FALSE(native.null) << err;
            EXPECT_EQ(native.components, c.components);
            EXPECT_EQ(native.bytes, c.native);
        }
    }
}

// Both files hold the same image and differ in where the encoded rows lie. A reader that took the
// rows in file order instead of following the offset table would get the second one wrong.
TEST_F(SgiFiles, RunLengthRowsAreFoundThroughTheTablesWhereverTheyLie) {
    // 3x3 RGB; the rows are stored in the file last first.
    Bytes planes(27);
    // The largest value is 26 * 7 = 182, so nothing wraps and all 27 samples differ; a misplaced
    // row cannot pass unnoticed.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 7);
    // One entry for each of the 3 rows in each of the 3 channels.
    std::vector<std::size_t> reversed(9);
    for (std::size_t i = 0; i < 9; ++i)
        reversed[i] = 8 - i;

    Pixels inOrder = Read(read_sgi, Write(sgiwriter::RunLengthImage(3, 3, 3, planes), "a.sgi"));
    Pixels backwards =
        Read(read_sgi, Write(sgiwriter::RunLengthImage(3, 3, 3, planes, reversed), "b.sgi"));
    ASSERT_FALSE(inOrder.null);
    ASSERT_FALSE(backwards.null);
    EXPECT_EQ(inOrder.bytes, Interleave(planes, 3, 3, 3));
    EXPECT_EQ(backwards.bytes, Interleave(planes, 3, 3, 3));
}

TEST_F(SgiFiles, RowsCanBeFetchedInAnyOrder) {
    Bytes planes(4 * 3 * 2);
    // Values run from 1 to 24, so no sample can be mistaken for the zeros that a failed fetch
    // leaves in the row.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i + 1);
    for (bool runLength : {false, true}) {
        SCOPED_TRACE(runLength ? "run-length" : "verbatim");
        const Bytes file = runLength ? sgiwriter::RunLengthImage(4, 3, 2, planes)
                                     : sgiwriter::Verbatim(4, 3, 2, planes);
        _ImageRec* image = ImageOpen(Write(file).c_str());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 4);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(image->channels, 2);
        // The high byte of the format word tells the storage: 1 for run-length, 0 for verbatim.
        EXPECT_EQ(image->format >> 8, runLength ? 1 : 0);
        // The first fetch is the last row of the last channel, so a reader that merely continued
        // from its current position in the file would return the wrong bytes.
        for (int y : {2, 0, 1}) {
            for (int z : {1, 0}) {
                unsigned char row[4];
                ImageGetRow(image, row, y, z);
                // The row's place in the channel planes: row 2 of channel 1 starts at (1 * 3 + 2)
                // * 4 = 20.
                const std::size_t at = (z * 3 + y) * 4;
                EXPECT_EQ(Bytes(row, row + 4), Bytes(&planes[at], &planes[at] + 4))
                    << "row " << y << " channel " << z;
            }
        }
        EXPECT_FALSE(image->failed);
        ImageClose(image);
    }
}

// Files that break the format: each is reported once and read as nothing.
struct MalformedCase {
    const char* name;
    Bytes file;
    const char* reason;  // part of the message
};

std::vector<MalformedCase> MalformedCases() {
    using namespace sgiwriter;
    const Bytes good = RunLength(5, 1, 1, {{0x83, 1, 2, 3, 0x02, 7, 0x00}});
    // Takes the file by value, so the good one stays unchanged and patches can be nested. For this
    // single-row image, 512 is the row's offset entry and 516 its length entry. An offset of
    // 0xFFFFFFFF plus a length of 1 wraps to 0 in 32 bits, which a plain sum would accept as
    // inside the file.
    auto patched = [](Bytes file, std::size_t at, std::uint32_t value) {
        Put32(file, at, value);
        return file;
    };
    // 300 encoded bytes for a one-pixel row, where 256 is the most.
    const Bytes tooLong = RunLength(1, 1, 1, {Bytes(300, 0)});
    Bytes truncated = Verbatim(4, 4, 3, Bytes(48, 1));
    // The 4x4 image of 3 channels needs 48 bytes; taking away just one checks the exact limit.
    truncated.resize(truncated.size() - 1);
    Bytes truncatedTables = Header(1, 1, 2, 4, 3);
    // The 4 rows of 3 channels need 12 offsets and 12 lengths of 4 bytes each after the 512-byte
    // header. Four bytes less leaves out the last length.
    truncatedTables.resize(512 + 8 * 12 - 4, 0);
    Bytes shortHeader = Header(0, 1, 1, 1, 1);
    shortHeader.pop_back();
    Bytes twoBytes = Verbatim(2, 1, 1, {0, 10, 0, 20});
    // Byte 3 of the header is the number of bytes per channel. The data really holds two bytes for
    // each of the 2 samples, so the refusal cannot be put down to a short file.
    twoBytes[3] = 2;
    Bytes twoBytesRle = RunLength(2, 1, 1, {{0x02, 0, 0x02, 0, 0}});
    twoBytesRle[3] = 2;

    // The packet cases each break one rule. 0x82, 1, 2 fills a width of 2 and the run 0x01, 3 then
    // adds a third pixel; 0x02, 9 fills the width but lacks the closing zero; 0x02, 9, 0 closes
    // properly after 2 of 3 pixels. The length 8 is one more than the 7 encoded bytes of the good
    // row.
    return {
        {"literal packet past the width", RunLength(2, 1, 1, {{0x83, 1, 2, 3, 0}}),
         "past the image width"},
        {"run packet past the width", RunLength(2, 1, 1, {{0x82, 1, 2, 0x01, 3, 0}}),
         "past the image width"},
        {"row without its zero packet", RunLength(2, 1, 1, {{0x02, 9}}), "terminating packet"},
        {"row ending inside a literal packet", RunLength(4, 1, 1, {{0x84, 1, 2}}),
         "terminating packet"},
        {"row ending before a run's value", RunLength(4, 1, 1, {{0x04}}), "terminating packet"},
        {"empty row", RunLength(2, 1, 1, {{}}), "terminating packet"},
        {"row shorter than the width", RunLength(3, 1, 1, {{0x02, 9, 0}}), "less than"},
        {"encoded row longer than a row may be", tooLong, "longer than"},
        {"row offset outside the file", patched(good, 512, 100000), "outside the file"},
        {"row length past the end", patched(good, 516, 8), "outside the file"},
        {"offset and length that overflow 32 bits",
         patched(patched(good, 512, 0xFFFFFFFFu), 516, 1), "outside the file"},
        {"truncated verbatim data", truncated, "truncated"},
        {"truncated tables", truncatedTables, "truncated"},
        {"truncated header", shortHeader, "header"},
        {"empty file", {}, "header"},
        {"XSIZE 0", Verbatim(0, 1, 1, {}), "empty image"},
        {"YSIZE 0", Verbatim(1, 0, 1, {}), "empty image"},
        {"ZSIZE 0", Verbatim(1, 1, 0, {1}), "empty image"},
        {"ZSIZE 0, run-length", RunLength(1, 1, 0, {}), "empty image"},
        {"two bytes per channel", twoBytes, "two bytes per channel"},
        {"two bytes per channel, run-length", twoBytesRle, "two bytes per channel"},
    };
}

TEST_F(SgiFiles, MalformedFilesAreReportedOnceAndReadAsNothing) {
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.file);
        for (Reader reader : {read_texture, read_sgi}) {
            Pixels p;
            const std::string err = CaptureStderr([&] { p = Read(reader, path); });
            EXPECT_TRUE(p.null);
            // Zero here has to come from the reader, as Pixels starts these fields at -1.
            EXPECT_EQ(p.width, 0);
            EXPECT_EQ(p.height, 0);
            EXPECT_EQ(p.components, 0);
            // rfind with position 0 can match at the start alone, which makes this a prefix test.
            EXPECT_EQ(err.rfind("Error: " + path + ": ", 0), 0u) << err;
            EXPECT_NE(err.find(c.reason), std::string::npos) << err;
            // The first newline must also be the last character. This relies on the prefix check
            // above, since for an empty text both sides would equal npos.
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        }
    }
}

// read_sgi returns the file's own channels and refuses six of them, while read_texture reduces the
// image to four and still reports the count found in the file.
TEST_F(SgiFiles, MoreThanFourChannelsAreRefusedOnlyWhereTheyCannotBeKept) {
    const std::string path = Write(sgiwriter::RunLengthImage(2, 1, 6, Bytes(12, 5)));
    Pixels native;
    const std::string err = CaptureStderr([&] { native = Read(read_sgi, path); });
    EXPECT_TRUE(native.null);
    EXPECT_NE(err.find("6 channels"), std::string::npos) << err;

    Pixels rgba = Read(read_texture, path);
    ASSERT_FALSE(rgba.null);
    EXPECT_EQ(rgba.components, 6);
    // Two pixels of four bytes. The fourth byte is 5 and not 255, so alpha is taken from the file
    // rather than filled in.
    EXPECT_EQ(rgba.bytes, std::vector<unsigned char>(8, 5));
}

TEST_F(SgiFiles, AFailedRowIsZeroedAndMarksTheImage) {
    // Row 0 is fine, row 1 runs past the width.
    const std::string path = Write(sgiwriter::RunLength(3, 2, 1, {{0x03, 4, 0}, {0x04, 4, 0}}));
    // Opening succeeds in spite of the bad row, because the packets of a row are decoded when
    // ImageGetRow asks for it.
    _ImageRec* image = ImageOpen(path.c_str());
    ASSERT_NE(image, nullptr);
    unsigned char row[3] = {0xAA, 0xAA, 0xAA};
    ImageGetRow(image, row, 0, 0);
    EXPECT_EQ(Bytes(row, row + 3), Bytes({4, 4, 4}));
    EXPECT_FALSE(image->failed);

    struct Fetch {
        int y, z;
        const char* reason;
    };
    // The image is 3 wide, 2 high and has 1 channel. Row 1 exists but its run of 4 exceeds the
    // width; row 2, channel 1 and row -1 do not exist.
    for (const Fetch& f : {Fetch{1, 0, "past the image width"}, Fetch{2, 0, "outside the image"},
                           Fetch{0, 1, "outside the image"}, Fetch{-1, 0, "outside the image"}}) {
        // The flag and the row are reset before each fetch, so that a mark or zeros left by the
        // previous failure cannot satisfy the checks.
        image->failed = false;
        std::memset(row, 0xAA, sizeof row);
        const std::string err = CaptureStderr([&] { ImageGetRow(image, row, f.y, f.z); });
        EXPECT_TRUE(image->failed);
        EXPECT_EQ(Bytes(row, row + 3), Bytes({0, 0, 0}));
        EXPECT_NE(err.find(f.reason), std::string::npos) << err;
    }
    ImageClose(image);
}

// On Linux a directory can be opened for reading and the error comes with the first read, so this
// case gets past the check for a missing file and needs its own message.
TEST_F(SgiFiles, ADirectoryOpensButIsReportedAsUnreadable) {
    const std::string path = dir_.Path().string();
    for (Reader reader : {read_texture, read_sgi}) {
        Pixels p;
        const std::string err = CaptureStderr([&] { p = Read(reader, path); });
        EXPECT_TRUE(p.null);
        EXPECT_EQ(err.rfind("Error: " + path + ": could not be read", 0), 0u) << err;
    }
}

// Unlike a malformed file, which gives null, a missing one ends the process with code 1.
// EXPECT_EXIT runs the call in a child process, so the test program itself goes on.
TEST(SgiMissingFile, EndsTheProgramNamingThePath) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "no-such-dir" / "snow.rgb").string();
    // These can stay unset: the calls run in the child process, and nothing here reads them
    // afterwards.
    int w, h, c;
    EXPECT_EXIT(read_texture(path.c_str(), &w, &h, &c), testing::ExitedWithCode(1),
                path + ": No such file or directory");
    EXPECT_EXIT(read_sgi(path.c_str(), &w, &h, &c), testing::ExitedWithCode(1),
                path + ": No such file or directory");
    EXPECT_EXIT(ImageOpen(path.c_str()), testing::ExitedWithCode(1), "snow.rgb: No such file");
}

}  // namespace
