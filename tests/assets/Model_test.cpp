/*
 * These tests write model files as text, load them through Model and check the triangles, the
 * computed face normals, the stored name and the printed messages. The format is a triangle count
 * followed by 18 numbers per triangle, a normal and a position for each corner, separated by any
 * white space. Loading happens in the constructor and again in setFile, which replaces the mesh
 * but leaves ids and flags alone. A fault in the file keeps the complete triangles before it,
 * whereas a file that cannot be opened leaves neither mesh nor name.
 */
#include "assets/Model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/expect.h"

namespace {

// Writes each fixture as a small file in the test's temporary directory.
class ModelFile : public testing::Test {
  protected:
    // The process id in the path keeps test programs that run at the same time from overwriting
    // each other's files. The path is noted for removal in TearDown.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path =
            testing::TempDir() + "model_test_" + std::to_string(getpid()) + "_" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a Model opens it. Binary mode keeps bytes such as \r as they are given.
        std::ofstream(path, std::ios::binary) << content;
        written.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& path : written) {
            std::remove(path.c_str());
        }
    }
    std::vector<std::string> written;
};

// Two triangles; per corner the normal, then the position.
const char* const kTwoTriangles[2] = {
    "0 0 1  0 0 0   0 0 1  1 0 0   0 0 1  0 1 0",
    "0 2 0  1 1 1   0.5 0 0  2 1 1   0 0 -3  1 1 2",
};

// A failed ASSERT leaves only this helper, not the calling test, so a loop over several layouts
// goes on to the next one.
void ExpectFirstTwo(Model& m) {
    ASSERT_EQ(2, m.getNumTriangles());
    const Triangle* t = m.getTriangles();
    ASSERT_NE(nullptr, t);
    ExpectEq({0, 0, 0}, t[0].vertex[0]);
    ExpectEq({1, 0, 0}, t[0].vertex[1]);
    ExpectEq({0, 1, 0}, t[0].vertex[2]);
    ExpectEq({0, 0, 1}, t[0].normal[1]);
    ExpectEq({1, 1, 1}, t[1].vertex[0]);
    ExpectEq({2, 1, 1}, t[1].vertex[1]);
    ExpectEq({1, 1, 2}, t[1].vertex[2]);
    // Normals as written: not of unit length, not tidied.
    ExpectEq({0, 2, 0}, t[1].normal[0]);
    ExpectEq({0.5f, 0, 0}, t[1].normal[1]);
    ExpectEq({0, 0, -3}, t[1].normal[2]);
}

TEST_F(ModelFile, LineLayoutCarriesNoMeaning) {
    const std::string a = kTwoTriangles[0], b = kTwoTriangles[1];
    // Every space turns into a newline, and the double spaces in the triangle texts therefore
    // become blank lines.
    std::string onePerLine = "2\n" + a + " " + b;
    for (char& c : onePerLine) {
        if (c == ' ') {
            c = '\n';
        }
    }
    const std::string layouts[] = {
        "2 " + a + " " + b,                               // all on one line
        "2\n" + a + "\n" + b + "\n",                      // one triangle a line
        onePerLine,                                       // one number a line
        "\n\n  2\t\n\n" + a + "\t\t\n\r\n" + b + "\n\n",  // tabs and blank lines
        "2\n" + a + "\n" + b + "\n9 9 9 junk",  // numbers and more after the last triangle
    };
    int i = 0;
    for (const std::string& content : layouts) {
        SCOPED_TRACE(content);
        // After the path come the display list id, the texture id and the flags for shiny, casting
        // shadows and receiving shadows.
        Model m(Write("layout" + std::to_string(i++), content).c_str(), 1, 2, true, false, true);
        ExpectFirstTwo(m);
    }
}

TEST_F(ModelFile, NumbersAreReadExactlyInEveryForm) {
    // The same float whichever way it is written, and exactly what strtof gives.
    const std::string content =
        "1 +1e0 -0.0 .5   0x1.8p1 INF 1.00000005960464477539062   "
        "0 0 0 0 0 0   0 0 0 0 0 0";
    Model m(Write("forms", content).c_str(), 0, 0, true, false, true);
    ASSERT_EQ(1, m.getNumTriangles());
    const Triangle& t = m.getTriangles()[0];
    EXPECT_EQ(1.0f, t.normal[0].x);
    // -0.0 compares equal to 0.0, so only the sign bit shows whether the minus was kept.
    EXPECT_TRUE(std::signbit(t.normal[0].y));
    EXPECT_EQ(0.5f, t.normal[0].z);
    EXPECT_EQ(3.0f, t.vertex[0].x);
    EXPECT_EQ(INFINITY, t.vertex[0].y);
    EXPECT_EQ(std::strtof("1.00000005960464477539062", nullptr), t.vertex[0].z);
}

TEST_F(ModelFile, FaceNormalFollowsThePositionsOnly) {
    // Unit vector along (p2 - p0) x (p1 - p0), whatever the corner normals say.
    const std::string content =
        "3\n"
        "5 5 5  0 0 0   -1 0 0  1 0 0   0 7 0  0 1 0\n"   // counter-clockwise seen from +z
        "0 0 1  2 2 2   0 0 1  2 2 2    0 0 1  2 2 2\n"   // three equal positions
        "0 0 0  0 0 0   0 0 0  1 1 1    0 0 0  3 3 3\n";  // collinear
    Model m(Write("facenormal", content).c_str(), 0, 0, true, false, true);
    ASSERT_EQ(3, m.getNumTriangles());
    // Here p2 - p0 is (0, 1, 0) and p1 - p0 is (1, 0, 0), whose cross product is (0, 0, -1). It
    // points away from the side where the corners run counter-clockwise.
    ExpectEq({0, 0, -1}, m.getTriangles()[0].faceNormal);
    // Triangles without area have a cross product of length 0. They get a zero normal, where a
    // plain division by the length would give NaN.
    ExpectEq({0, 0, 0}, m.getTriangles()[1].faceNormal);
    ExpectEq({0, 0, 0}, m.getTriangles()[2].faceNormal);
    // The corner normals are kept as read and are not replaced by the face normal.
    ExpectEq({5, 5, 5}, m.getTriangles()[0].normal[0]);
}

TEST_F(ModelFile, ACountOfZeroGivesAnEmptyMesh) {
    // The numbers after the count are left unread, as a count of 0 asks for no triangle.
    const std::string path = Write("empty", "0\n1 2 3");
    std::unique_ptr<Model> m;
    // An empty mesh is a valid file, so nothing may be printed.
    EXPECT_EQ("", CaptureStdout(
                      [&] { m = std::make_unique<Model>(path.c_str(), 0, 0, true, false, true); }));
    EXPECT_EQ(0, m->getNumTriangles());
    EXPECT_EQ(nullptr, m->getTriangles());
    // getFile returns an array made with new[] that belongs to the caller, so it is held by a
    // unique_ptr to char[].
    std::unique_ptr<char[]> name(m->getFile());
    EXPECT_STREQ(path.c_str(), name.get());
}

TEST_F(ModelFile, AFileThatCannotBeOpenedLeavesAnEmptyModel) {
    const std::string path = testing::TempDir() + "no/such/model.mod";
    std::unique_ptr<Model> m;
    const std::string out =
        CaptureStdout([&] { m = std::make_unique<Model>(path.c_str(), 4, 5, true, false, true); });
    EXPECT_EQ("Cannot open the model: " + path + "\n", out);
    EXPECT_EQ(0, m->getNumTriangles());
    EXPECT_EQ(nullptr, m->getTriangles());
    // A null name marks a file that was never opened; an empty or malformed one keeps its name.
    // Callers of getFile must be ready for null.
    EXPECT_EQ(nullptr, m->getFile());
    EXPECT_EQ(4u, m->getDisplayListIndex());
    EXPECT_EQ(5u, m->getTextureIndex());
}

TEST_F(ModelFile, GetFileHandsOutAnIndependentCopy) {
    const std::string path = Write("copy", "0");
    Model m(path.c_str(), 0, 0, true, false, true);
    // A raw pointer here, because this copy is changed and deleted in the middle of the test.
    char* first = m.getFile();
    std::unique_ptr<char[]> second(m.getFile());
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ(path.c_str(), first);
    EXPECT_NE(first, second.get());  // a new allocation each time
    first[0] = 'X';
    delete[] first;
    // Fetched after the first copy was altered and freed, so it shows that neither act reached the
    // model's own name.
    std::unique_ptr<char[]> third(m.getFile());
    EXPECT_STREQ(path.c_str(), third.get());
    EXPECT_STREQ(path.c_str(), second.get());
}

TEST_F(ModelFile, SetFileReplacesTheMeshAndKeepsIdsAndFlags) {
    const std::string two =
        Write("two", std::string("2 ") + kTwoTriangles[0] + " " + kTwoTriangles[1]);
    const std::string one = Write("one", std::string("1 ") + kTwoTriangles[1]);
    // Starts with the shorter file, so setFile has to make room for more triangles than the model
    // held before.
    Model m(one.c_str(), 7, 9, false, true, false);
    ASSERT_EQ(1, m.getNumTriangles());
    m.setFile(two.c_str());
    ExpectFirstTwo(m);
    std::unique_ptr<char[]> name(m.getFile());
    EXPECT_STREQ(two.c_str(), name.get());
    EXPECT_EQ(7u, m.getDisplayListIndex());
    EXPECT_EQ(9u, m.getTextureIndex());
    EXPECT_FALSE(m.isShiny());
    EXPECT_TRUE(m.castsShadows());
    EXPECT_FALSE(m.receivesShadows());

    // A file that cannot be opened leaves the model empty, ids and flags kept.
    CaptureStdout([&] { m.setFile((testing::TempDir() + "no/such/file").c_str()); });
    EXPECT_EQ(0, m.getNumTriangles());
    EXPECT_EQ(nullptr, m.getTriangles());
    EXPECT_EQ(nullptr, m.getFile());
    EXPECT_EQ(7u, m.getDisplayListIndex());
    EXPECT_TRUE(m.castsShadows());
}

TEST(Model, SettersStoreWhatGettersReturn) {
    // The path cannot be opened, which is enough here: ids and flags are stored whether or not a
    // mesh is loaded.
    Model m((testing::TempDir() + "no/such/file").c_str(), 1, 2, true, false, true);
    EXPECT_TRUE(m.isShiny());
    EXPECT_FALSE(m.castsShadows());
    EXPECT_TRUE(m.receivesShadows());
    // Each new value differs from the one given to the constructor, so a setter that did nothing
    // would be noticed.
    m.setDisplayListIndex(11);
    m.setTextureIndex(12);
    m.setShiny(false);
    m.setCastShadows(true);
    m.setReceiveShadows(false);
    EXPECT_EQ(11u, m.getDisplayListIndex());
    EXPECT_EQ(12u, m.getTextureIndex());
    EXPECT_FALSE(m.isShiny());
    EXPECT_TRUE(m.castsShadows());
    EXPECT_FALSE(m.receivesShadows());
}

// Malformed files: one "Error: " line naming the file and the fault, and
// exactly the complete triangles read before it.
TEST_F(ModelFile, MalformedFilesKeepTheTrianglesBeforeTheFault) {
    const std::string a = kTwoTriangles[0], b = kTwoTriangles[1];
    struct Case {
        // Used as the trace label and also as the end of the file's name.
        const char* name;
        std::string content;
        const char* fault;  // part of the error line
        int kept;
    };
    // The row with the nul byte passes a length of 7, without which the string would stop at the
    // \0. In the last row 99999999999 is 23 * 4294967296 + 1215752191, so the low 32 bits give the
    // count in the message. Both very large counts must end with only the triangles present in the
    // file.
    const Case cases[] = {
        {"nothing", "", "has no triangle count", 0},
        {"blank", " \n\t\n", "has no triangle count", 0},
        {"word", "two " + a, "the triangle count is not a number", 0},
        {"sign", "- 2 " + a, "the triangle count is not a number", 0},
        {"negative", "-3 " + a, "negative triangle count -3", 0},
        {"letters after count", "2abc " + a, "not a number after 0 of its 2 triangles", 0},
        {"cut in first", "2 0 0 1 0 0", "ends after 0 of its 2 triangles", 0},
        {"cut in second", "2 " + a + " 1 2 3 4", "ends after 1 of its 2 triangles", 1},
        {"one short", "3 " + a + " " + b, "ends after 2 of its 3 triangles", 2},
        {"word in second", "2 " + a + " 0 2 0 1 x 1", "not a number after 1 of its 2 triangles", 1},
        {"nul byte", "2 " + a + std::string(" 0 2\0 0", 7), "not a number after 1 of its 2", 1},
        // Counts far beyond what the file holds must not size the array.
        {"huge count", "2147483647 " + a, "ends after 1 of its 2147483647 triangles", 1},
        // "%d" keeps the low bits of an overlong count, as the C library does.
        {"overlong count", "99999999999 " + a + " " + b, "ends after 2 of its 1215752191", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.content);
        std::unique_ptr<Model> m;
        const std::string out = CaptureStdout(
            [&] { m = std::make_unique<Model>(path.c_str(), 0, 0, true, false, true); });
        EXPECT_EQ(0u, out.rfind("Error: ", 0)) << out;
        // The path has to appear in the message, so that a user with many models knows which one
        // is at fault.
        EXPECT_NE(std::string::npos, out.find(path)) << out;
        EXPECT_NE(std::string::npos, out.find(c.fault)) << out;
        // The first newline is also the last character, so the output is exactly one line.
        EXPECT_EQ(out.size() - 1, out.find('\n')) << "one line: " << out;
        ASSERT_EQ(c.kept, m->getNumTriangles());
        if (c.kept == 0) {
            // When no triangle is kept there is no array at all, so the pointer must not be used
            // without looking at the count.
            EXPECT_EQ(nullptr, m->getTriangles());
        } else {
            ExpectEq({0, 0, 0}, m->getTriangles()[0].vertex[0]);
            ExpectEq({0, 1, 0}, m->getTriangles()[0].vertex[2]);
            // A kept triangle is finished in full, face normal included, even though a fault
            // follows it.
            ExpectEq({0, 0, -1}, m->getTriangles()[0].faceNormal);
        }
        if (c.kept == 2) {
            ExpectEq({1, 1, 2}, m->getTriangles()[1].vertex[2]);
        }
        // The file did open, so its name is stored despite the fault.
        std::unique_ptr<char[]> name(m->getFile());
        EXPECT_STREQ(path.c_str(), name.get());
    }
}

}  // namespace
