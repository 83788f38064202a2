// The files of a written scene, read back the way the program reads them:
// model and layout files with the C library's "%d", "%f" and "%s", the snow
// image as a run-length encoded SGI file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/Model.h"
#include "assets/texture.h"
#include "scenegen/sceneOutput.h"
#include "scenegen/scenegen.h"
#include "support/capture.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the test's temporary directory, removed afterwards.
class TempFolder {
  public:
    // The process id in the path keeps test processes that run at the same time out of each
    // other's folders, and the name separates the folders of one process.
    explicit TempFolder(const std::string& name)
        : path(fs::path(testing::TempDir()) /
               ("scenegen_" + std::to_string(getpid()) + "_" + name)) {
        // Only clears leftovers and creates nothing. Tests that write single files must call
        // create_directories first, while the refusal test relies on the folder being absent until
        // something makes it.
        fs::remove_all(path);
    }
    // remove_all treats a missing path as nothing to do, so this also holds for tests that never
    // create the folder.
    ~TempFolder() { fs::remove_all(path); }
    // Gives a string rather than a path, so the result goes straight into the writers and readers,
    // and into find() on a captured message.
    std::string operator/(const char* file) const { return (path / file).string(); }
    std::string Str() const { return path.string(); }

  private:
    fs::path path;
};

// A file that cannot be opened comes back as an empty vector, just like an empty file. Comparing
// two missing files would therefore succeed, so a caller that needs the file to exist must check
// for that separately.
std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Reads a model file exactly as the model reader does: the count with "%d",
// then per corner the normal and the position, every number with "%f".
// Answers false when a number is missing or the file has more after them.
bool ReadModelFile(const std::string& path, std::vector<Triangle>* triangles) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    int count = 0;
    // The sign is checked before the count is used as a size, since a negative int would turn into
    // an enormous size_t in assign.
    bool ok = std::fscanf(file, "%d", &count) == 1 && count >= 0;
    // After a bad count the vector is emptied, so the loop below has nothing to fill and the
    // caller never sees triangles from an earlier read.
    triangles->assign(ok ? count : 0, Triangle{});
    for (Triangle& t : *triangles) {
        for (int k = 0; ok && k < 3; ++k) {
            // fscanf returns how many numbers it converted, so anything but 6 means a corner is
            // cut short or holds something unreadable. The failed flag then stops the reading of
            // later corners.
            ok = std::fscanf(file, "%f %f %f %f %f %f", &t.normal[k].x, &t.normal[k].y,
                             &t.normal[k].z, &t.vertex[k].x, &t.vertex[k].y, &t.vertex[k].z) == 6;
        }
    }
    char rest[2];
    // "%1s" skips white space first, so a final newline still ends in EOF, while one more visible
    // character is converted and makes the result 1. The buffer holds that character and its
    // terminator.
    ok = ok && std::fscanf(file, "%1s", rest) == EOF;
    std::fclose(file);
    return ok;
}

// The triangles as the program's model reader loads them.
std::vector<Triangle> LoadModel(const std::string& path) {
    // The model lives only as long as this call, so its triangles are copied into a vector before
    // it is destroyed. A null triangle pointer gives an empty vector, which SameCorners then
    // rejects on size unless nothing was expected.
    Model model(path.c_str(), 0, 0, true, false, true);
    const Triangle* t = model.getTriangles();
    return t ? std::vector<Triangle>(t, t + model.getNumTriangles()) : std::vector<Triangle>();
}

// Compares bit patterns in order, not values: -0 and +0 count as different although == calls them
// equal, and a number that is off by its last bit fails too. The same triangles in another order
// do not match.
bool SameCorners(const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            if (std::memcmp(&a[i].vertex[k], &b[i].vertex[k], sizeof(Vertex)) != 0 ||
                std::memcmp(&a[i].normal[k], &b[i].normal[k], sizeof(Vertex)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Reads a layout file as the loader does: two words, then per kind the
// file name, the count and the x z pairs.
bool ReadLayoutFile(const std::string& path, std::string* kind1, std::string* kind2,
                    SceneLayout* layout) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    char word[100];
    // Both heading words go into the same buffer because neither is looked at; they only have to
    // be there. The width of 99 leaves room for the terminator in the 100-character buffer.
    bool ok = std::fscanf(file, "%99s %99s", word, word) == 2;
    for (int kind = 0; ok && kind < 2; ++kind) {
        int count = 0;
        // The file name stays in word until the next line copies it to the caller, so it must be
        // taken before the next round reads over it.
        ok = std::fscanf(file, "%99s %d", word, &count) == 2 && count >= 0;
        (kind == 0 ? *kind1 : *kind2) = word;
        // The place in the file decides the kind: the first block is always stored as pines and
        // the second as firs, whatever file names they carry. Callers check the names themselves.
        std::vector<GroundPosition>& points = kind == 0 ? layout->pines : layout->firs;
        points.assign(ok ? count : 0, GroundPosition{});
        for (GroundPosition& p : points)
            ok = ok && std::fscanf(file, "%f %f", &p.x, &p.z) == 2;
    }
    // Unlike ReadModelFile, this does not look for text after the last pair, so a layout with
    // something extra at its end still reads as good.
    std::fclose(file);
    return ok;
}

// ---------------------------------------------------------------- SGI

struct SgiImage {
    // Holds the header fields as stored, so that the tests can check them, with the pixels put
    // back into interleaved order by DecodeSgi.
    unsigned magic = 0, storage = 0, bytesPerChannel = 0, width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels;  // interleaved, row 0 first
};

// Puts the most significant byte first whatever the byte order of the machine: bytes 1 and 0 give
// 256. at() throws when the file is too short, so a truncated table fails the test instead of
// being read past its end.
unsigned BigEndian(const std::vector<unsigned char>& f, size_t at, int bytes) {
    unsigned value = 0;
    for (int k = 0; k < bytes; ++k)
        value = value << 8 | f.at(at + k);
    return value;
}

// Expands one run-length row; false when a packet runs past the row's
// stored length, the row overflows its width, or the end packet is missing.
bool ExpandRow(const std::vector<unsigned char>& f, size_t at, size_t length, unsigned width,
               std::vector<unsigned char>* row) {
    // Example: 03 07 82 01 02 00 is a run of three 7s, then two bytes taken as they are, then the
    // end packet. The row becomes 7 7 7 1 2 and the position moves from 0 to 2, 5 and 6, which is
    // the stored length.
    row->clear();
    const size_t end = at + length;
    while (at < end) {
        // The low seven bits are the count and the top bit tells the kind of packet. The position
        // has already moved on, so the next line looks back one byte for that bit.
        const unsigned char count = f.at(at++) & 0x7F;
        const bool literal = f.at(at - 1) & 0x80;
        // A zero count ends the row, and it is accepted only as the very last stored byte and with
        // exactly width pixels expanded. DecodeSgi depends on this when it indexes the row up to
        // its width.
        if (count == 0)
            return at == end && row->size() == width;
        for (unsigned k = 0; k < count; ++k)
            row->push_back(f.at(literal ? at + k : at));
        // A literal packet is followed by count bytes, a run by the single byte it repeats.
        at += literal ? count : 1;
        if (at > end || row->size() > width)
            return false;
    }
    // The stored bytes ran out without a zero count, so the row is refused even if it has the
    // right number of pixels.
    return false;
}

// Works from the header to two tables of 4-byte entries at byte 512, first the offset of each row
// and then the length of each row. Every channel of every image line is a row of its own, expanded
// separately and then spread over the interleaved pixels.
bool DecodeSgi(const std::vector<unsigned char>& f, SgiImage* image) {
    // The tables start at byte 512, so a shorter file has none, and the direct reads of f[2] and
    // f[3] below need this check too.
    if (f.size() < 512)
        return false;
    image->magic = BigEndian(f, 0, 2);
    image->storage = f[2];
    image->bytesPerChannel = f[3];
    image->width = BigEndian(f, 6, 2);
    image->height = BigEndian(f, 8, 2);
    image->channels = BigEndian(f, 10, 2);
    // Only run-length storage is decoded here; with any other value the bytes after the header
    // would not be these tables.
    if (image->storage != 1)
        return false;
    const size_t rows = size_t(image->height) * image->channels;
    image->pixels.assign(rows * image->width, 0);
    std::vector<unsigned char> row;
    for (unsigned c = 0; c < image->channels; ++c) {
        for (unsigned y = 0; y < image->height; ++y) {
            const size_t index = y + size_t(c) * image->height;
            if (!ExpandRow(f, BigEndian(f, 512 + 4 * index, 4),
                           BigEndian(f, 512 + 4 * (rows + index), 4), image->width, &row)) {
                return false;
            }
            for (unsigned x = 0; x < image->width; ++x) {
                image->pixels[(size_t(y) * image->width + x) * image->channels + c] = row[x];
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- scene

TEST(WrittenScene, HoldsEveryFileTheProgramReadsAndEachReadsBackAsGenerated) {
    TempFolder folder("whole");
    SceneOptions options;
    options.seed = 11;
    ASSERT_EQ(0, WriteScene(folder.Str(), options));

    // Inside this test the name Model means this pair of a file and its expected triangles and
    // hides the program's model class, which LoadModel uses.
    struct Model {
        const char* file;
        std::vector<Triangle> expected;
    };
    for (const Model& m :
         {Model{"terrain.mod", MakeTerrain(options)}, Model{"dolphin.mod", MakeSled()},
          Model{"pine.mod", MakePine()}, Model{"fir.mod", MakeFir()}}) {
        SCOPED_TRACE(m.file);
        std::vector<Triangle> read;
        ASSERT_TRUE(ReadModelFile(folder / m.file, &read));
        EXPECT_TRUE(SameCorners(m.expected, read));
    }

    std::string kind1, kind2;
    SceneLayout layout;
    ASSERT_TRUE(ReadLayoutFile(folder / "map_layout.map", &kind1, &kind2, &layout));
    EXPECT_EQ("pine.mod", kind1);
    EXPECT_EQ("fir.mod", kind2);
    // The layout refers to its models by file name, so each name it holds must also be a file in
    // the same folder.
    EXPECT_TRUE(fs::exists(folder / kind1.c_str()));
    EXPECT_TRUE(fs::exists(folder / kind2.c_str()));
    const SceneLayout expected = MakeLayout(options);
    // The sizes must stop the test when they differ, because the memcmp calls below read as many
    // bytes from the layout as the expected points take up.
    ASSERT_EQ(expected.pines.size(), layout.pines.size());
    ASSERT_EQ(expected.firs.size(), layout.firs.size());
    EXPECT_EQ(0, std::memcmp(expected.pines.data(), layout.pines.data(),
                             expected.pines.size() * sizeof(GroundPosition)));
    EXPECT_EQ(0, std::memcmp(expected.firs.data(), layout.firs.data(),
                             expected.firs.size() * sizeof(GroundPosition)));

    SgiImage image;
    ASSERT_TRUE(DecodeSgi(Bytes(folder / "snowfield2.rgb"), &image));
    EXPECT_EQ(474u, image.magic);
    EXPECT_EQ(1u, image.bytesPerChannel);
    EXPECT_EQ(256u, image.width);
    EXPECT_EQ(256u, image.height);
    EXPECT_EQ(3u, image.channels);
    EXPECT_EQ(MakeSnowImage(options.seed), image.pixels);

    // The program's own reader sees the same pixels, opaque.
    int width = 0, height = 0, components = 0;
    const std::string snow = folder / "snowfield2.rgb";
    // The buffer has four bytes per pixel although the file has three channels, hence the
    // different steps of 4 * i and 3 * i below. It is released with free, not delete.
    unsigned char* rgba = read_texture(snow.c_str(), &width, &height, &components);
    ASSERT_NE(nullptr, rgba);
    ASSERT_EQ(256, width);
    ASSERT_EQ(256, height);
    EXPECT_EQ(3, components);
    // Differences are counted and checked once, so a wrong image gives one failure rather than up
    // to 262,144 of them.
    int mismatches = 0;
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        for (int c = 0; c < 3; ++c)
            mismatches += rgba[4 * i + c] != image.pixels[3 * i + c];
        mismatches += rgba[4 * i + 3] != 255;
    }
    std::free(rgba);
    EXPECT_EQ(0, mismatches);
}

TEST(WrittenScene, HoldsTheCourseTheProgramReadsUnlessAskedNotTo) {
    TempFolder folder("course");
    SceneOptions options;
    options.seed = 3;
    options.cellsPerSide = 41;
    ASSERT_EQ(0, WriteScene(folder.Str(), options));
    const snowsled::CourseReading read = snowsled::ReadCourseFile(folder / "course.map");
    // Must stop the test when there is no course, since the lines below dereference the optional.
    ASSERT_TRUE(read.course.has_value()) << read.error;
    const snowsled::Course made = MakeCourse(options);
    // Courses are compared through their formatted text, so this sees whatever FormatCourse writes
    // out.
    EXPECT_EQ(snowsled::FormatCourse(made), snowsled::FormatCourse(*read.course));
    EXPECT_EQ(3u, read.course->gates.size());

    // Without it, no course file; the trees stand as they did.
    TempFolder without("no_course");
    // Everything else in the options stays the same, so the equal layout files below show that
    // leaving out the course does not move a tree.
    options.course = false;
    ASSERT_EQ(0, WriteScene(without.Str(), options));
    EXPECT_FALSE(fs::exists(without / "course.map"));
    EXPECT_EQ(Bytes(folder / "map_layout.map"), Bytes(without / "map_layout.map"));

    // Written into a folder with a course already, that one stays.
    ASSERT_EQ(0, WriteScene(folder.Str(), options));
    // The course is still switched off in the options here, so the file found is the one from the
    // first writing.
    EXPECT_TRUE(fs::exists(folder / "course.map"));
}

TEST(WrittenScene, IsTheSameByteForByteForTheSameSeedAndDiffersForAnother) {
    TempFolder first("first"), again("again"), other("other");
    SceneOptions options;
    options.seed = 5;
    options.cellsPerSide = 41;
    ASSERT_EQ(0, WriteScene(first.Str(), options));
    ASSERT_EQ(0, WriteScene(again.Str(), options));
    options.seed = 6;
    ASSERT_EQ(0, WriteScene(other.Str(), options));
    for (const char* file : {"terrain.mod", "dolphin.mod", "pine.mod", "fir.mod", "map_layout.map",
                             "snowfield2.rgb", "course.map"}) {
        SCOPED_TRACE(file);
        const std::vector<unsigned char> bytes = Bytes(first / file);
        // Needed because Bytes answers empty for a missing file: without it, a file that neither
        // scene has would pass as equal.
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, Bytes(again / file));
    }
    // Only files that must change with the seed are listed. The sled and the trees come from
    // functions that take no options, so their files are the same for both seeds.
    for (const char* seeded : {"terrain.mod", "map_layout.map", "snowfield2.rgb"}) {
        EXPECT_NE(Bytes(first / seeded), Bytes(other / seeded)) << seeded;
    }
}

TEST(WrittenScene, RefusedOptionsWriteNothingAndSayWhy) {
    TempFolder folder("refused");
    SceneOptions options;
    // One more than the limit of 196 that the message names.
    options.trees = 197;
    int status = 0;
    const std::string said = CaptureStderr([&] { status = WriteScene(folder.Str(), options); });
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, said.find("at most 196 trees")) << said;
    // The folder was never created by the test, so its absence shows that the refusal came before
    // anything was made on disk.
    EXPECT_FALSE(fs::exists(folder.Str()));
}

TEST(WrittenScene, AFolderThatCannotBeMadeIsReported) {
    TempFolder folder("blocked");
    // A plain file where the scene folder should go.
    fs::create_directories(folder.Str());
    // The temporary stream closes at the end of this statement, so the plain file is on disk
    // before WriteScene meets it.
    std::ofstream(folder / "file") << "x";
    int status = 0;
    const std::string said =
        CaptureStderr([&] { status = WriteScene(folder / "file", SceneOptions()); });
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, said.find(folder / "file")) << said;
}

// A layout left to be worked out while the models are written: what it
// lays out is what the layout file holds, and a layout that drops the scene
// leaves the folder as it was, with nothing beside it.
TEST(WrittenScene, ALayoutWorkedOutAlongsideIsWrittenOrDropsTheScene) {
    TempFolder folder("alongside");
    SceneOptions options;
    options.cellsPerSide = 21;
    // This scene is the one that the dropped writing must leave alone and the last writing must
    // replace.
    ASSERT_EQ(0, WriteScene(folder / "scene", options));
    const std::vector<unsigned char> before = Bytes(folder / "scene/map_layout.map");

    SceneContent content;
    content.terrain = MakeTerrain(options);
    content.sled = MakeSled();
    content.pine = MakePine();
    content.fir = MakeFir();
    // The callback answers false to drop the scene, and the status for that is 2.
    const int dropped =
        WriteSceneFolder(folder / "scene", content, [](SceneLayout*) { return false; });
    EXPECT_EQ(2, dropped);
    EXPECT_EQ(before, Bytes(folder / "scene/map_layout.map"));
    // Counts the entries beside the scene folder. Only "scene" itself may be there; a work folder
    // left behind by the dropped writing would make it 2.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder.Str()), fs::directory_iterator()));

    const int written = WriteSceneFolder(folder / "scene", content, [](SceneLayout* layout) {
        layout->pines = {{1.5f, -2.25f}};
        layout->firs = {{-3.0f, 4.0f}, {5.0f, 6.5f}};
        return true;
    });
    ASSERT_EQ(0, written);
    std::ifstream in(folder / "scene/map_layout.map");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Numbers appear in their shortest form, so -3.0f is written as -3. Each kind has its file
    // name, its count and then one x z pair per line.
    EXPECT_EQ("snowsled layout\npine.mod\n1\n1.5 -2.25\nfir.mod\n2\n-3 4\n5 6.5\n", text);
}

// ---------------------------------------------------------------- model file

TEST(ModelFileWriter, NumbersReadBackExactlyWithPercentF) {
    // Values that a fixed number of decimals would round: tiny, huge,
    // negative zero, a third, the float just above one.
    const float values[] = {0.0f,   -0.0f,      1.0f / 3.0f, -2.5e-7f, 1.17549435e-38f, 3.0e38f,
                            -60.0f, 123456.79f, 1.00000012f, 7.0e-45f, -1.0e-3f,        59.9999f};
    std::vector<Triangle> triangles;
    // i takes the values 0, 3 and 6, which makes three triangles. The mixed and wrapped indexes
    // bring each of the twelve values into at least one of them; the last two, for instance, are
    // reached through the normals.
    for (size_t i = 0; i + 6 <= sizeof values / sizeof *values; i += 3) {
        Triangle t{};
        for (int k = 0; k < 3; ++k) {
            t.vertex[k] = NewVertex(values[i + k], values[i + 3 - k], values[(i + 2 * k) % 12]);
            t.normal[k] = NewVertex(values[(i + 5 + k) % 12], values[(i + 7) % 12], -values[i]);
        }
        triangles.push_back(t);
    }
    TempFolder folder("numbers");
    fs::create_directories(folder.Str());
    ASSERT_TRUE(WriteModelFile(folder / "numbers.mod", triangles));
    std::vector<Triangle> read;
    ASSERT_TRUE(ReadModelFile(folder / "numbers.mod", &read));
    EXPECT_TRUE(SameCorners(triangles, read));
    // The test's own reader and the program's must both give back the same bits, so a mistake in
    // one of them cannot hide a wrong file.
    EXPECT_TRUE(SameCorners(triangles, LoadModel(folder / "numbers.mod")));
}

// Corners shared by several triangles (every grid corner is, in any of the
// three places of a triangle) are written like any other, one line of 18
// numbers per triangle; corners that only look alike (another normal, -0
// for +0) keep their own numbers. Over 8,192 triangles, so that the text is
// made in pieces.
TEST(ModelFileWriter, SharedCornersAreWrittenLikeAnyOther) {
    // Corner and normal depend on the grid position alone, so every triangle that touches a
    // position gets bit-identical numbers there.
    auto corner = [](int i, int j) { return NewVertex(0.1f * i, 0.25f * j, 0.01f * i * j); };
    auto normal = [](int i, int j) { return NewVertex(0.5f, -0.001f * i, 1.0f / (1 + j)); };
    std::vector<Triangle> triangles;
    // 50 rows of 100 cells with two triangles each make 10,000 triangles; the two added after the
    // loop bring the total to 10,002.
    for (int j = 0; j < 50; ++j) {
        for (int i = 0; i < 100; ++i) {
            // Three i, j pairs per triangle. Cell 0, 0 gives (0,0) (0,1) (1,1) and (0,0) (1,1)
            // (1,0), so the position (1,1) is third in one triangle and second in the other.
            const int cells[2][6] = {{i, j, i, j + 1, i + 1, j + 1},
                                     {i, j, i + 1, j + 1, i + 1, j}};
            for (const int* c : cells) {
                Triangle t{};
                for (int k = 0; k < 3; ++k) {
                    t.vertex[k] = corner(c[2 * k], c[2 * k + 1]);
                    t.normal[k] = normal(c[2 * k], c[2 * k + 1]);
                }
                triangles.push_back(t);
            }
        }
    }
    Triangle lookalike = triangles[3];
    lookalike.normal[0].x = -lookalike.normal[0].x;
    // Equal under == to the grid corner at 0, 0, which is +0 in all three parts, yet it must be
    // written as -0 0 -0. A writer that reused the text of equal corners by value would print the
    // wrong signs.
    lookalike.vertex[1] = NewVertex(-0.0f, 0.0f, -0.0f);
    triangles.push_back(lookalike);
    // A true duplicate of the very first triangle, far from it in the file, must be written out in
    // full again.
    triangles.push_back(triangles[0]);

    std::string expected = std::to_string(triangles.size()) + "\n";
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            for (float v : {t.normal[k].x, t.normal[k].y, t.normal[k].z, t.vertex[k].x,
                            t.vertex[k].y, t.vertex[k].z}) {
                char number[32];
                // to_chars without a format gives the shortest text that reads back to the same
                // float, and it does not depend on the locale. It writes no terminator, so the
                // returned end pointer marks how much to append.
                expected.append(number, std::to_chars(number, number + 32, v).ptr);
                expected += ' ';
            }
        }
        // Turns the space after the 18th number into the line end, so no line has a trailing
        // space.
        expected.back() = '\n';
    }
    TempFolder folder("shared");
    fs::create_directories(folder.Str());
    ASSERT_TRUE(WriteModelFile(folder / "grid.mod", triangles));
    const std::vector<unsigned char> bytes = Bytes(folder / "grid.mod");
    const std::string written(bytes.begin(), bytes.end());
    ASSERT_EQ(expected.size(), written.size());
    // The plain comparison inside EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(expected == written);
}

TEST(ModelFileWriter, EmptyModelIsACountOfZero) {
    TempFolder folder("empty");
    fs::create_directories(folder.Str());
    ASSERT_TRUE(WriteModelFile(folder / "empty.mod", {}));
    const std::vector<unsigned char> bytes = Bytes(folder / "empty.mod");
    EXPECT_EQ("0\n", std::string(bytes.begin(), bytes.end()));
}

TEST(ModelFileWriter, AnUnwritablePathIsReportedWithThePath) {
    TempFolder folder("missing");  // never created
    // Starts as true so that the false checked below can only have come from the writer.
    bool written = true;
    const std::string said =
        CaptureStderr([&] { written = WriteModelFile(folder / "sled.mod", MakeSled()); });
    EXPECT_FALSE(written);
    EXPECT_NE(std::string::npos, said.find(folder / "sled.mod")) << said;
}

// ---------------------------------------------------------------- SGI encoder

TEST(SgiEncoder, PacksRunsAndLiteralStretchesAsTheFormatDefines) {
    // One grey row: a run of three sevens, then 1 and 2 verbatim.
    const std::vector<unsigned char> file = EncodeSgiImage({7, 7, 7, 1, 2}, 5, 1, 1);
    // The 512-byte header, one 4-byte offset and one 4-byte length for the single row, and 6 bytes
    // of packets.
    ASSERT_EQ(512u + 8u + 6u, file.size());
    EXPECT_EQ(520u, BigEndian(file, 512, 4));  // the row starts after both tables
    EXPECT_EQ(6u, BigEndian(file, 516, 4));
    const std::vector<unsigned char> row(file.begin() + 520, file.end());
    // 0x03 is a run of three, 0x82 has the top bit set for two literal bytes, and 0x00 ends the
    // row.
    EXPECT_EQ((std::vector<unsigned char>{0x03, 7, 0x82, 1, 2, 0x00}), row);
}

TEST(SgiEncoder, LongRowsSplitIntoPacketsOfAtMost127AndDecodeToTheSamePixels) {
    // Per row: a run of 300 equal bytes, 200 bytes that never repeat, pairs
    // (too short to be runs) and a lone last byte.
    const int width = 700, height = 3, channels = 4;
    std::vector<unsigned char> pixels(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                unsigned char v = 0;
                if (x < 300)
                    v = static_cast<unsigned char>(40 + c + y);
                else if (x < 500)
                    v = static_cast<unsigned char>(x * 7 + c);
                else
                    v = static_cast<unsigned char>(x / 2 + y);
                pixels[(size_t(y) * width + x) * channels + c] = v;
            }
        }
    }
    const std::vector<unsigned char> file = EncodeSgiImage(pixels, width, height, channels);
    SgiImage image;
    ASSERT_TRUE(DecodeSgi(file, &image));
    EXPECT_EQ(unsigned(width), image.width);
    EXPECT_EQ(unsigned(height), image.height);
    EXPECT_EQ(unsigned(channels), image.channels);
    EXPECT_EQ(pixels, image.pixels);
    // The 300-byte run takes three packets, not one oversized one.
    const size_t firstRow = BigEndian(file, 512, 4);
    EXPECT_EQ((std::vector<unsigned char>{127, 40, 127, 40, 46, 40}),
              std::vector<unsigned char>(file.begin() + firstRow, file.begin() + firstRow + 6));
}

TEST(GeneratedSnowImage, IsBrightBluishWhiteWithSomeTexture) {
    const std::vector<unsigned char> pixels = MakeSnowImage(1);
    ASSERT_EQ(size_t(kSnowImageSize) * kSnowImageSize * 3, pixels.size());
    double sum[3] = {0, 0, 0};
    int darkest = 255, brightest = 0;
    for (size_t i = 0; i < pixels.size(); i += 3) {
        for (int c = 0; c < 3; ++c)
            sum[c] += pixels[i + c];
        // Darkest and brightest follow the first channel only, while the sums cover all three.
        darkest = std::min<int>(darkest, pixels[i]);
        brightest = std::max<int>(brightest, pixels[i]);
    }
    const double count = pixels.size() / 3.0;
    EXPECT_GT(sum[0] / count, 210.0);
    // Both sums run over the same number of pixels, so they compare like averages.
    EXPECT_GT(sum[2], sum[0]);  // a cold tint
    EXPECT_GT(brightest - darkest, 10);
    EXPECT_GT(darkest, 170);
    EXPECT_NE(MakeSnowImage(1), MakeSnowImage(2));
}

// ---------------------------------------------------------------- program

int RunProgram(std::vector<const char*> args, std::string* said) {
    // Argument 0 is the program's name, as in main, so the options start at 1. The vector was
    // passed by value, which leaves the caller's list unchanged.
    args.insert(args.begin(), "snowscene");
    int status = 0;
    *said = CaptureStderr([&] { status = RunSnowScene(int(args.size()), args.data()); });
    return status;
}

TEST(SnowSceneProgram, WritesTheSceneWithTheGivenOptions) {
    TempFolder folder("program");
    const std::string out = folder / "scene";
    std::string said;
    ASSERT_EQ(0, RunProgram({"--out", out.c_str(), "--seed", "7", "--trees", "20", "--size", "30",
                             "--cells", "33"},
                            &said))
        << said;
    std::string kind1, kind2;
    SceneLayout layout;
    ASSERT_TRUE(ReadLayoutFile(out + "/map_layout.map", &kind1, &kind2, &layout));
    // The tree option is the total of both kinds, not a number for each.
    EXPECT_EQ(20u, layout.pines.size() + layout.firs.size());
    const std::vector<Triangle> terrain = LoadModel(out + "/terrain.mod");
    SceneOptions options;
    options.seed = 7;
    options.trees = 20;
    options.halfSize = 30.0f;
    options.cellsPerSide = 33;
    // Two triangles per cell: 2 * 33 * 33 = 2,178.
    EXPECT_EQ(2u * 33 * 33, terrain.size());
    // The expected terrain is built from options set in code, so a seed, size or cell count that
    // the program read wrongly would show up here.
    EXPECT_TRUE(SameCorners(MakeTerrain(options), terrain));
    EXPECT_TRUE(fs::exists(out + "/course.map"));

    const std::string plain = folder / "plain";
    ASSERT_EQ(0, RunProgram({"--out", plain.c_str(), "--cells", "33", "--no-course"}, &said))
        << said;
    EXPECT_TRUE(fs::exists(plain + "/map_layout.map"));
    EXPECT_FALSE(fs::exists(plain + "/course.map"));
}

TEST(SnowSceneProgram, RefusesBadArgumentsWithAMessageAndANonZeroStatus) {
    struct Case {
        std::vector<const char*> args;
        const char* mentions;
    };
    // A number can fail in two ways: text that is no whole number, such as 12x or 1e3, and a
    // proper number outside the limits, such as -1 cells. The huge tree count must get the message
    // about the limit, while a seed of 4294967296, one past the largest 32-bit value, is refused
    // as not being a whole number.
    for (const Case& c : {
             Case{{"--trees", "197"}, "at most 196 trees"},
             Case{{"--trees", "99999999999"}, "at most 196 trees"},
             Case{{"--trees", "-3"}, "negative"},
             Case{{"--trees", "12x"}, "--trees needs a whole number"},
             Case{{"--size", "4"}, "half-size must be at least 10"},
             Case{{"--size", "nan"}, "--size needs a number"},
             Case{{"--size", ""}, "--size needs a number"},
             Case{{"--seed", "-1"}, "--seed needs a whole number"},
             Case{{"--seed", "4294967296"}, "--seed needs a whole number"},
             Case{{"--out", ""}, "--out needs a folder"},
             Case{{"--trees"}, "--trees needs a value"},
             Case{{"--cells", "1e3"}, "--cells needs a whole number"},
             Case{{"--cells", "4000"}, "odd number of cells"},
             Case{{"--cells", "-1"}, "odd number of cells"},
             Case{{"--colour", "red"}, "unknown argument '--colour'"},
             Case{{"scene"}, "unknown argument 'scene'"},
         }) {
        SCOPED_TRACE(c.mentions);
        std::string said;
        EXPECT_NE(0, RunProgram(c.args, &said));
        EXPECT_NE(std::string::npos, said.find(c.mentions)) << said;
    }
}

}  // namespace
