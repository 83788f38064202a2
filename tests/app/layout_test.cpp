/*
 * Feeds layout text to ReadLayout through in-memory streams and checks the scenery kinds,
 * positions and error text that come back. Most tests go through one helper that opens the stream,
 * passes a fixed file name and closes it, so the expected error lines can be written out in full.
 * The well-formed sample is first checked value by value, then serves as the reference for inputs
 * that differ only in spacing, leading words or trailing tokens. The later tests cover zero
 * counts, malformed input, the limit on name length and the file name used in errors.
 */
#include "app/layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// ReadLayout gets an open stream and leaves closing it to the caller. The name passed with it is
// only text for error messages, so no such file has to exist.
Layout Read(const std::string& text) {
    // fmemopen takes a non-const pointer, hence the cast; mode "r" never writes through it. The
    // stream reads from the string's own buffer, so the text must outlive it.
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(nullptr, in);
    if (in == nullptr) {
        return Layout{};
    }
    Layout layout = ReadLayout(in, "map_layout.map");
    std::fclose(in);
    return layout;
}

// An ASSERT here leaves only this function, so the caller's loop goes on to its next row. The size
// checks come before the loops because both layouts are indexed with the expected one's bounds.
void ExpectSameLayout(const Layout& expected, const Layout& actual) {
    EXPECT_EQ(expected.error, actual.error);
    ASSERT_EQ(expected.kinds.size(), actual.kinds.size());
    for (std::size_t k = 0; k < expected.kinds.size(); ++k) {
        SCOPED_TRACE("kind " + std::to_string(k + 1));
        EXPECT_EQ(expected.kinds[k].modelFile, actual.kinds[k].modelFile);
        ASSERT_EQ(expected.kinds[k].positions.size(), actual.kinds[k].positions.size());
        for (std::size_t i = 0; i < expected.kinds[k].positions.size(); ++i) {
            EXPECT_EQ(expected.kinds[k].positions[i].x, actual.kinds[k].positions[i].x);
            EXPECT_EQ(expected.kinds[k].positions[i].z, actual.kinds[k].positions[i].z);
        }
    }
}

// Two leading words, then for each kind a file name, a count and that many x z pairs. The
// fractions are exact in binary, so the tests can compare floats with EXPECT_EQ.
const char* const kWellFormed =
    "snow map\n"
    "pine.mod 2\n"
    "1.5 -2.25\n"
    "-3 4\n"
    "fir.mod 1\n"
    "0.5 10\n";

TEST(LayoutTest, ReadsBothKindsInFileOrder) {
    const Layout layout = Read(kWellFormed);
    EXPECT_EQ("", layout.error);
    ASSERT_EQ(2u, layout.kinds.size());
    EXPECT_EQ("pine.mod", layout.kinds[0].modelFile);
    ASSERT_EQ(2u, layout.kinds[0].positions.size());
    EXPECT_EQ(1.5f, layout.kinds[0].positions[0].x);
    EXPECT_EQ(-2.25f, layout.kinds[0].positions[0].z);
    EXPECT_EQ(-3.0f, layout.kinds[0].positions[1].x);
    EXPECT_EQ(4.0f, layout.kinds[0].positions[1].z);
    EXPECT_EQ("fir.mod", layout.kinds[1].modelFile);
    ASSERT_EQ(1u, layout.kinds[1].positions.size());
    EXPECT_EQ(0.5f, layout.kinds[1].positions[0].x);
    EXPECT_EQ(10.0f, layout.kinds[1].positions[0].z);
}

// Each row reads to the same layout as the well-formed file.
TEST(LayoutTest, LineStructureLeadingWordsAndTrailingTokensDoNotMatter) {
    const Layout expected = Read(kWellFormed);
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"one line", "snow map pine.mod 2 1.5 -2.25 -3 4 fir.mod 1 0.5 10"},
        {"tabs and blank lines",
         "snow\tmap\n\n\tpine.mod\n2\t1.5\n\n-2.25 -3\t\t4\nfir.mod\n1 0.5\n10"},
        {"token per line, CR LF",
         "snow\r\nmap\r\npine.mod\r\n2\r\n1.5\r\n-2.25\r\n-3\r\n4\r\n"
         "fir.mod\r\n1\r\n0.5\r\n10\r\n"},
        {"other leading words", "terrain.mod sled.mod pine.mod 2 1.5 -2.25 -3 4 fir.mod 1 0.5 10"},
        {"trailing tokens",
         "snow map pine.mod 2 1.5 -2.25 -3 4 fir.mod 1 0.5 10 11 12 junk.mod -4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameLayout(expected, Read(c.text));
    }
}

TEST(LayoutTest, CountOfZeroGivesAKindWithoutInstances) {
    // After the count 0 the next token is already the second kind's file name. Its count is 1, so
    // 2 and 3 are the x and z of its single instance.
    const Layout layout = Read("a b pine.mod 0 fir.mod 1 2 3");
    EXPECT_EQ("", layout.error);
    ASSERT_EQ(2u, layout.kinds.size());
    EXPECT_EQ("pine.mod", layout.kinds[0].modelFile);
    EXPECT_TRUE(layout.kinds[0].positions.empty());
    ASSERT_EQ(1u, layout.kinds[1].positions.size());
    EXPECT_EQ(2.0f, layout.kinds[1].positions[0].x);
}

// A malformed file keeps everything read before the fault and names it in
// one error line.
struct MalformedCase {
    const char* name;
    std::string text;
    std::size_t kinds;          // kinds kept
    std::size_t lastPositions;  // positions of the last kept kind
    const char* error;
};

// A kind is kept once its count has been read and is not negative, and a position only when both x
// and z were read. In "fir.mod 3 5 6 7" the pair 5 6 is kept, 7 has no z and is dropped, so two
// kinds remain and the last has one position.
TEST(LayoutTest, MalformedFilesKeepWhatCameBeforeTheFault) {
    const std::string longName(150, 'n');
    const MalformedCase cases[] = {
        {"empty file", "", 0, 0, "Error: map_layout.map: the two leading words are missing"},
        {"one word", "snow", 0, 0, "Error: map_layout.map: the two leading words are missing"},
        {"no kind-1 file", "snow map", 0, 0,
         "Error: map_layout.map: scenery kind 1: model file name missing"},
        {"kind-1 count missing", "snow map pine.mod", 0, 0,
         "Error: map_layout.map: scenery kind 1: instance count missing or unreadable"},
        {"kind-1 count unreadable", "snow map pine.mod many 1 2", 0, 0,
         "Error: map_layout.map: scenery kind 1: instance count missing or unreadable"},
        {"kind-1 count negative", "snow map pine.mod -2 1 2 3 4 fir.mod 0", 0, 0,
         "Error: map_layout.map: scenery kind 1: negative instance count -2"},
        {"x missing", "snow map pine.mod 2 1 2", 1, 1,
         "Error: map_layout.map: scenery kind 1: instance 2 of 2: x missing or unreadable"},
        {"z unreadable", "snow map pine.mod 2 1 2 3 north", 1, 1,
         "Error: map_layout.map: scenery kind 1: instance 2 of 2: z missing or unreadable"},
        {"kind-2 file missing", "snow map pine.mod 1 1 2", 1, 1,
         "Error: map_layout.map: scenery kind 2: model file name missing"},
        {"kind-2 count negative", "snow map pine.mod 1 1 2 fir.mod -1", 1, 1,
         "Error: map_layout.map: scenery kind 2: negative instance count -1"},
        {"kind-2 z missing", "snow map pine.mod 1 1 2 fir.mod 3 5 6 7", 2, 1,
         "Error: map_layout.map: scenery kind 2: instance 2 of 3: z missing or unreadable"},
        {"huge count, few positions", "snow map pine.mod 2000000000 1 2", 1, 1,
         "Error: map_layout.map: scenery kind 1: instance 2 of 2000000000: x missing or "
         "unreadable"},
        {"model name over 99 characters", "snow map " + longName + " 1 1 2 fir.mod 0", 0, 0,
         "Error: map_layout.map: scenery kind 1: model file name longer than 99 characters"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout = Read(c.text);
        EXPECT_EQ(c.error, layout.error);
        ASSERT_EQ(c.kinds, layout.kinds.size());
        // Calling back() on an empty vector is undefined, so rows that keep no kind skip this
        // check and their lastPositions goes unused.
        if (c.kinds > 0) {
            EXPECT_EQ(c.lastPositions, layout.kinds.back().positions.size());
        }
    }
}

TEST(LayoutTest, WordsAtTheLimit) {
    // 95 letters plus the four of ".mod" make 99, the longest name accepted; the malformed table
    // covers a longer one.
    const std::string name99 = std::string(95, 'p') + ".mod";
    ASSERT_EQ(99u, name99.size());
    // A 99-character model name is whole; an overlong leading word is
    // ignored as a whole, so the tokens after it keep their places.
    const Layout layout =
        Read(std::string(300, 'w') + " map " + name99 + " 1 7 8 " + name99 + " 0");
    // Were the 300-letter word read in pieces, its remainder would pass for the second leading
    // word and "map" for a model file. No error here shows that it counted as one token.
    EXPECT_EQ("", layout.error);
    ASSERT_EQ(2u, layout.kinds.size());
    EXPECT_EQ(name99, layout.kinds[0].modelFile);
    ASSERT_EQ(1u, layout.kinds[0].positions.size());
    EXPECT_EQ(7.0f, layout.kinds[0].positions[0].x);
    EXPECT_EQ(8.0f, layout.kinds[0].positions[0].z);
    EXPECT_EQ(name99, layout.kinds[1].modelFile);
}

// The shared helper always passes "map_layout.map", so this test opens its own stream to show that
// the name in the message comes from the argument.
TEST(LayoutTest, ErrorNamesTheFileItWasGiven) {
    const std::string text = "only";
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ASSERT_NE(nullptr, in);
    const Layout layout = ReadLayout(in, "other.map");
    std::fclose(in);
    EXPECT_EQ("Error: other.map: the two leading words are missing", layout.error);
}

}  // namespace
