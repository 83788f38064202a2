/*
 * Checks how best ride times are located, written as text and kept on disk. The folder choice and
 * the text format are tested as plain functions on values; the store tests then run the same
 * format against real files. Those share a fixture with a fresh temporary directory, in which the
 * data folder does not exist until the store or the test makes it. Whatever the store prints is
 * captured and compared whole, so both the wording of a message and how often it appears are
 * fixed.
 */
#include "ride/bestTimes.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "assets/tempDir.h"
#include "support/capture.h"

using snowsled::BestTimes;

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line of a test can read it. The length comes from the string, so NUL bytes are written too.
void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

mode_t Mode(const std::string& path) {
    // Zeroed first, so if stat fails the test records the failure and the function returns mode 0
    // instead of reading an unset struct.
    struct stat s {};
    EXPECT_EQ(0, stat(path.c_str(), &s)) << path;
    // Drops the file type but keeps set-id and sticky bits, so a comparison with 0700 also fails
    // if one of those is set.
    return s.st_mode & 07777;
}

// The files in a folder, by name.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no fixed order; sorting lets the result be compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BestTimesFolder, IsTheDataHomesOrElseTheHomesLocalShare) {
    const struct {
        const char* xdg;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/data", "/home/me", "/data/snowsled"},
        {"/data/", "/home/me", "/data//snowsled"},
        {nullptr, "/home/me", "/home/me/.local/share/snowsled"},
        // Not absolute, so not a data home at all.
        {"", "/home/me", "/home/me/.local/share/snowsled"},
        {"data", "/home/me", "/home/me/.local/share/snowsled"},
        {"./data", "/root", "/root/.local/share/snowsled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "unset");
        EXPECT_EQ(c.folder, snowsled::BestTimesFolder(c.xdg, c.home));
    }
    // Without HOME, the home the system knows for this user.
    const passwd* user = getpwuid(getuid());
    // An assertion, not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, user);
    const std::string fromSystem = std::string(user->pw_dir) + "/.local/share/snowsled";
    EXPECT_EQ(fromSystem, snowsled::BestTimesFolder(nullptr, nullptr));
    // An empty home counts as an unset one and falls through to the system's entry.
    EXPECT_EQ(fromSystem, snowsled::BestTimesFolder(nullptr, ""));
}

TEST(BestTimesFile, FormatsEveryFolderNameSoThatItReadsBack) {
    const std::map<std::string, double> times = {
        {"/home/me/scene", 23.456789012345678},
        {"/tmp/a folder with  blanks ", 1e-3},
        {"/back\\slash\\n/and\nline\nbreaks\\", 100.0},
        {"/\xc3\xa9t\xc3\xa9/\t\r", 0.0},
    };
    const std::string text = BestTimes::Format(times);
    EXPECT_EQ(0u, text.find("snowsled best times 1\n")) << text;
    // Four entries and the header make five line breaks. The third name contains two of its own,
    // so they must be written in another form or the count would be seven.
    EXPECT_EQ(times.size() + 1,
              static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    std::map<std::string, double> read;
    EXPECT_EQ(0, BestTimes::Parse(text, &read));
    // The doubles are compared exactly, so 23.456789012345678 has to be written with enough digits
    // to give back the same value.
    EXPECT_EQ(times, read);
}

TEST(BestTimesFile, NamesTheFirstBadLineAndKeepsEveryGoodOne) {
    const std::string header = "snowsled best times 1\n";
    const struct {
        std::string text;
        int firstBad;
        std::map<std::string, double> kept;
    } cases[] = {
        {header, 0, {}},
        {header + "12.5 /a\n", 0, {{"/a", 12.5}}},
        {header + "12.5 /a", 0, {{"/a", 12.5}}},  // no last line break
        {header + "12.5 /a\n11 /a\n", 0, {{"/a", 11.0}}},
        {"", 1, {}},
        {"snowsled best times 2\n12.5 /a\n", 1, {}},
        {"junk\n" + header + "12.5 /a\n", 1, {}},
        {header + "12.5\n9 /b\n", 2, {{"/b", 9.0}}},
        {header + "9 /b\n\n", 3, {{"/b", 9.0}}},
        {header + "9 /b\nx /c\n-1 /d\nnan /e\ninf /f\n1e999 /g\n 1 /h\n1  \n1 h\n",
         3,
         {{"/b", 9.0}}},
        {header + "9 /b\\\n8 /c\\x\n7 \n", 2, {}},
        {header + std::string("9 /b\0c\n", 7), 0, {{std::string("/b\0c", 4), 9.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::map<std::string, double> read;
        EXPECT_EQ(c.firstBad, BestTimes::Parse(c.text, &read));
        EXPECT_EQ(c.kept, read);
    }
}

// The members are initialised in the order they are declared, and each path is built from the one
// before, so that order must stay.
class BestTimesStore : public testing::Test {
  protected:
    TempDir dir_;
    const std::string folder_ = dir_.File("data/snowsled");
    const std::string file_ = folder_ + "/best-times";
};

TEST_F(BestTimesStore, AFinishIsKeptInAPrivateFolderAndOnlyABetterOneReplacesIt) {
    std::string out;
    out = CaptureStdout([&] {
        BestTimes times(folder_);
        EXPECT_FALSE(times.Best("/scene").has_value());
        EXPECT_DOUBLE_EQ(20.5, times.Finish("/scene", 20.5));
        // Finish returns the best time after the ride, not the ride's own: 21.0 is slower than
        // 20.5, so 20.5 comes back.
        EXPECT_DOUBLE_EQ(20.5, times.Finish("/scene", 21.0));
        EXPECT_DOUBLE_EQ(19.25, times.Finish("/scene", 19.25));
        EXPECT_DOUBLE_EQ(30.0, times.Finish("/other", 30.0));
        EXPECT_DOUBLE_EQ(19.25, *times.Best("/scene"));
    });
    EXPECT_EQ("", out);
    // The expected text comes from a sorted map, so /other precedes /scene in the file although it
    // finished later.
    EXPECT_EQ(BestTimes::Format({{"/scene", 19.25}, {"/other", 30.0}}), FileText(file_));
    // Both folders it had to make are the user's alone; nothing else is left.
    EXPECT_EQ(0700u, Mode(dir_.File("data")));
    EXPECT_EQ(0700u, Mode(folder_));
    EXPECT_EQ(0600u, Mode(file_));
    EXPECT_EQ(std::vector<std::string>{"best-times"}, Names(folder_));

    // A later run reads them.
    out = CaptureStdout([&] {
        // A new object has nothing in memory from the first, so these times can only come from the
        // file.
        BestTimes later(folder_);
        EXPECT_DOUBLE_EQ(19.25, *later.Best("/scene"));
        EXPECT_DOUBLE_EQ(30.0, *later.Best("/other"));
    });
    EXPECT_EQ("", out);
}

TEST_F(BestTimesStore, AnExistingFolderKeepsItsMode) {
    ASSERT_TRUE(fs::create_directories(folder_));
    // The mode is set explicitly because the one given at creation depends on the umask.
    chmod(folder_.c_str(), 0755);
    CaptureStdout([&] { BestTimes(folder_).Finish("/scene", 3.0); });
    EXPECT_EQ(0755u, Mode(folder_));
}

// Both stores are constructed before either writes, so neither starts out knowing the other's
// times. Finish therefore has to take in the file's current entries before it writes, or the later
// writer would erase the earlier one's.
TEST_F(BestTimesStore, EntriesAnotherRideWroteMeanwhileAreKept) {
    CaptureStdout([&] {
        BestTimes first(folder_);
        BestTimes second(folder_);
        first.Finish("/a", 10.0);
        second.Finish("/b", 20.0);
        // The second knew of /a only from the file.
        EXPECT_DOUBLE_EQ(10.0, *second.Best("/a"));
        // Here 30.0 is the first time this object sees for /b, but the file already holds 20.0,
        // and the lower one must win on disk and in memory.
        first.Finish("/b", 30.0);
        EXPECT_DOUBLE_EQ(20.0, *first.Best("/b"));
    });
    EXPECT_EQ(BestTimes::Format({{"/a", 10.0}, {"/b", 20.0}}), FileText(file_));
}

TEST_F(BestTimesStore, ADamagedFileIsReportedOnceAndReplacedAtTheNextFinish) {
    ASSERT_TRUE(fs::create_directories(folder_));
    Put(file_, "snowsled best times 1\n12 /kept\n\x01\x02 garbage\n40 /scene\n");
    std::string out = CaptureStdout([&] {
        BestTimes times(folder_);
        EXPECT_DOUBLE_EQ(12.0, *times.Best("/kept"));
        EXPECT_DOUBLE_EQ(40.0, *times.Best("/scene"));
        // Slower than the best, but the file is replaced all the same.
        EXPECT_DOUBLE_EQ(40.0, times.Finish("/scene", 41.0));
        EXPECT_DOUBLE_EQ(35.0, times.Finish("/scene", 35.0));
    });
    // Two finishes follow the damage, but the message appears once: the first finish already
    // leaves a sound file behind.
    EXPECT_EQ("Error: " + file_ + ": damaged at line 3; it will be replaced at the next finish\n",
              out);
    EXPECT_EQ(BestTimes::Format({{"/kept", 12.0}, {"/scene", 35.0}}), FileText(file_));

    // A file that is not ours at all: no entry survives, and it is replaced.
    Put(file_, std::string("\0\0\xff binary", 10));
    out = CaptureStdout([&] {
        BestTimes times(folder_);
        // The file held 35.0 for /scene a moment ago, so an empty result shows that nothing is
        // carried over between stores.
        EXPECT_FALSE(times.Best("/scene").has_value());
        EXPECT_DOUBLE_EQ(50.0, times.Finish("/scene", 50.0));
    });
    EXPECT_EQ("Error: " + file_ + ": damaged at line 1; it will be replaced at the next finish\n",
              out);
    EXPECT_EQ(BestTimes::Format({{"/scene", 50.0}}), FileText(file_));
}

TEST_F(BestTimesStore, AnUnreadableFileIsReportedAndTheRideGoesOn) {
    // A folder where the file should be cannot be read, nor renamed over.
    ASSERT_TRUE(fs::create_directories(file_ + "/inside"));
    // Reading and writing fail for separate reasons and each is reported once. The second and
    // third finish add no message, and 8.5 still loses to the 8.0 held in memory.
    const std::string out = CaptureStdout([&] {
        BestTimes times(folder_);
        EXPECT_DOUBLE_EQ(9.0, times.Finish("/scene", 9.0));
        EXPECT_DOUBLE_EQ(8.0, times.Finish("/scene", 8.0));
        EXPECT_DOUBLE_EQ(8.0, times.Finish("/scene", 8.5));
    });
    EXPECT_EQ("Error: " + file_ +
                  ": cannot be read: Is a directory; it will be replaced at the next finish\n"
                  "Error: cannot keep best times in " +
                  folder_ + ": Is a directory; they are kept for this run only\n",
              out);
    // No temporary file is left beside it.
    EXPECT_EQ(std::vector<std::string>{"best-times"}, Names(folder_));
}

TEST_F(BestTimesStore, AFolderThatCannotBeMadeIsReportedOnceAndTheTimesKeptForTheRun) {
    // The data home is a file, so nothing can be made under it.
    Put(dir_.File("data"), "not a folder\n");
    // Only the failure to keep the times is printed; the file that could not be reached for
    // reading gets no message of its own.
    const std::string out = CaptureStdout([&] {
        BestTimes times(folder_);
        EXPECT_DOUBLE_EQ(9.0, times.Finish("/scene", 9.0));
        EXPECT_DOUBLE_EQ(7.0, times.Finish("/scene", 7.0));
        EXPECT_DOUBLE_EQ(7.0, times.Finish("/scene", 7.5));
        EXPECT_DOUBLE_EQ(7.0, *times.Best("/scene"));
    });
    EXPECT_EQ("Error: cannot keep best times in " + folder_ +
                  ": Not a directory; they are kept for this run only\n",
              out);

    // With no folder to use, the message names the two variables instead of a path, and again two
    // finishes print it once.
    const std::string none = CaptureStdout([&] {
        BestTimes times("");
        EXPECT_DOUBLE_EQ(5.0, times.Finish("/scene", 5.0));
        EXPECT_DOUBLE_EQ(4.0, times.Finish("/scene", 4.0));
    });
    EXPECT_EQ(
        "Error: no folder for best times (neither XDG_DATA_HOME nor HOME is set); they are kept "
        "for this run only\n",
        none);
}

}  // namespace
