// Triangle records read in pieces, on one thread or two, against the same
// records read one number after another: for every cut of the text the
// same triangles bit for bit, the same failure and the same place in the
// stream afterwards, on generated model texts and on the model fuzz corpus.
#include "assets/triangleReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// What a reading left behind: the records, how it ended, and the next two
// scans of the stream, which show where it stopped.
struct Outcome {
    std::vector<Triangle> triangles;
    ScanStatus stop = ScanStatus::Converted;
    ScanStatus nextStatus[2] = {};
    float nextValue[2] = {};

    bool operator==(const Outcome& o) const {
        return triangles.size() == o.triangles.size() &&
               (triangles.empty() || std::memcmp(triangles.data(), o.triangles.data(),
                                                 triangles.size() * sizeof(Triangle)) == 0) &&
               stop == o.stop && std::memcmp(nextStatus, o.nextStatus, sizeof nextStatus) == 0 &&
               std::memcmp(nextValue, o.nextValue, sizeof nextValue) == 0;
    }
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << o.triangles.size() << " triangles, stop " << static_cast<int>(o.stop) << ", then "
         << static_cast<int>(o.nextStatus[0]) << "/" << o.nextValue[0] << " "
         << static_cast<int>(o.nextStatus[1]) << "/" << o.nextValue[1];
}

// Reads the text's count, then its records with `read`, then two more
// numbers; the count is capped so that a huge one sizes nothing.
template <typename Read>
Outcome ReadText(const std::string& text, std::size_t block, Read&& read) {
    std::vector<char> copy(text.begin(), text.end());
    Outcome o;
    std::FILE* file = fmemopen(copy.data(), copy.size(), "r");
    if (copy.empty() || file == nullptr) {
        ADD_FAILURE() << "fmemopen";
        return o;
    }
    ScanStream in(file, block);
    int count = 0;
    if (in.readInt(&count) == ScanStatus::Converted && count > 0) {
        o.triangles.resize(static_cast<std::size_t>(std::min(count, 4000)));
        int complete = 0;
        o.stop = read(in, o.triangles.data(), static_cast<int>(o.triangles.size()), &complete);
        o.triangles.resize(static_cast<std::size_t>(complete));
    }
    for (int k = 0; k < 2; ++k) {
        o.nextStatus[k] = in.readFloat(&o.nextValue[k]);
    }
    std::fclose(file);
    return o;
}

// The reference: one record after another, each number scanned in turn.
Outcome OneAfterAnother(const std::string& text, std::size_t block) {
    return ReadText(text, block, [](ScanStream& in, Triangle* out, int count, int* complete) {
        const TrianglesRead got = ReadTrianglesInTurn(in, out, count);
        *complete = got.complete;
        return got.stop;
    });
}

Outcome InPieces(const std::string& text, std::size_t block, TextPieces pieces) {
    return ReadText(text, block, [pieces](ScanStream& in, Triangle* out, int count, int* complete) {
        const TrianglesRead got = ReadTriangles(in, out, count, pieces);
        *complete = got.complete;
        return got.stop;
    });
}

// Every cut of interest: pieces of a byte or two (a cut at almost every
// white space), odd sizes, pieces of a few whole records (which the helper
// writes in the round after), a piece holding the whole text; blocks that
// end inside numbers and blocks that hold everything; one thread and two.
void ExpectEveryCutReadsAsOneScan(const std::string& text) {
    const Outcome reference = OneAfterAnother(text, 1 << 16);
    for (std::size_t block : {1, 3, 16, 1 << 16}) {
        for (std::size_t piece : {1, 2, 5, 13, 64, 500, 1500, 1 << 20}) {
            for (bool twoThreads : {false, true}) {
                SCOPED_TRACE("block " + std::to_string(block) + ", pieces of " +
                             std::to_string(piece) + (twoThreads ? ", two threads" : ""));
                ASSERT_EQ(reference, InPieces(text, block, TextPieces{piece, twoThreads}));
            }
        }
    }
}

// Numbers in the forms a model file may hold, and some it should not.
std::string SomeNumber(std::mt19937& rng) {
    static const char* const kOdd[] = {
        "inf",   "-infinity", "nan",   "NaN(12)", "0x1.8p3", "1e", "1e+", "+.5", ".",           "-",
        "1.5.5", "7-3",       "00012", "1e-50",   "1e40",    "0x", "x",   "--1", "3.4028236e38"};
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    char text[64];
    switch (kind(rng)) {
        case 0:
            return kOdd[std::uniform_int_distribution<std::size_t>(0, std::size(kOdd) - 1)(rng)];
        case 1:
            std::snprintf(text, sizeof text, "%.9e", static_cast<double>(value(rng)));
            return text;
        case 2:
            std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value(rng)));
            return text;
        default:
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value(rng)));
            return text;
    }
}

std::string SomeSpace(std::mt19937& rng) {
    static const char* const kSpaces[] = {" ", " ", " ", "\n", "\t", "  \r\n", "\v\f "};
    return kSpaces[std::uniform_int_distribution<std::size_t>(0, std::size(kSpaces) - 1)(rng)];
}

// A model text of `triangles` records with numbers of every form: mostly
// plain, some odd; whether the reading ends early depends on which.
std::string GeneratedText(unsigned seed, int count, int triangles, bool plainOnly) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    std::string text = std::to_string(count) + SomeSpace(rng);
    char number[64];
    for (int i = 0; i < triangles * kNumbersPerTriangle; ++i) {
        if (plainOnly) {
            std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value(rng)));
            text += number;
        } else {
            text += SomeNumber(rng);
        }
        text += SomeSpace(rng);
    }
    return text + (seed % 2 ? "trailing words" : "");
}

// Plain records with a word in place of a number near the end.
std::string LateWord(unsigned seed, int triangles) {
    std::string text = GeneratedText(seed, triangles, triangles, true);
    const std::size_t at = text.find(' ', text.size() * 4 / 5);
    return text.insert(at + 1, "snow ");
}

TEST(TriangleReader, GeneratedTextsReadAsOneScanForEveryCut) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain numbers, all there", GeneratedText(1, 40, 40, true)},
        {"plain numbers, fewer than the count", GeneratedText(2, 41, 39, true)},
        {"more numbers than the count", GeneratedText(3, 20, 25, true)},
        {"a word near the end", LateWord(6, 40)},
        {"numbers of every form", GeneratedText(4, 30, 30, false)},
        {"numbers of every form, another draw", GeneratedText(5, 30, 30, false)},
        {"no white space at the end", "1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18"},
        {"one record across many lines",
         "1\n\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n"},
        {"numbers touching", "1 1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17-18 19"},
        {"a count of none", "0 1 2 3"},
        {"a count and nothing else", "5"},
        {"white space only after the count", "2 \n\t "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEveryCutReadsAsOneScan(c.text);
    }
}

TEST(TriangleReader, FuzzCorpusReadsAsOneScanForEveryCut) {
    const std::filesystem::path corpus =
        std::filesystem::path(SNOWSLED_SOURCE_DIR) / "fuzz" / "corpus" / "model";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (text.empty()) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        ExpectEveryCutReadsAsOneScan(text);
        ++files;
    }
    EXPECT_GE(files, 10);  // the corpus is where it should be
}

// The records themselves: per corner the normal, then the position, and the
// face normal from the positions, as fscanf reads the same text.
TEST(TriangleReader, RecordsHoldTheNumbersInFileOrder) {
    const std::string text =
        "2\n0 0 1  0 0 0   0 0 1  1 0 0   0 0 1  0 1 0\n"
        "0 2 0  1 1 1   0.5 0 0  2 1 1   0 0 -3  1 1 2\n";
    std::vector<char> copy(text.begin(), text.end());
    std::FILE* file = fmemopen(copy.data(), copy.size(), "r");
    ScanStream in(file, 4);
    int count = 0;
    ASSERT_EQ(ScanStatus::Converted, in.readInt(&count));
    Triangle t[2];
    const TrianglesRead got = ReadTriangles(in, t, count, TextPieces{3, true});
    std::fclose(file);
    ASSERT_EQ(2, got.complete);
    EXPECT_EQ(ScanStatus::Converted, got.stop);
    EXPECT_EQ(1.0f, t[0].vertex[1].x);
    EXPECT_EQ(1.0f, t[0].vertex[2].y);
    EXPECT_EQ(0.5f, t[1].normal[1].x);
    EXPECT_EQ(-3.0f, t[1].normal[2].z);
    EXPECT_EQ(2.0f, t[1].vertex[2].z);
    EXPECT_EQ(-1.0f, t[0].faceNormal.z);  // (p2 - p0) x (p1 - p0)
}

}  // namespace
