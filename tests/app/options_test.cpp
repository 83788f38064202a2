/*
 * Runs argument lists through ReadProgramOptions and checks its verdict, the text it prints on
 * each output stream and the option globals it sets. The outcome comes back in two parts: Read
 * returns the verdict and the texts, while the settings stay in process-wide globals. Each check
 * must therefore look at the globals before the next Read, which resets them first. The tests end
 * by resetting the globals too, so that settings from one test don't reach whatever runs later in
 * the same process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "snowsled/version.h"
#include "support/capture.h"

namespace {

// Compared in full with the error output of refused words, and expected as the very start of the
// help text, so a change of wording or spacing in the program's usage has to be repeated here.
const char* kUsage =
    "usage: snowsled [--collide] [--no-cull] [--ride [--friction MU] [--drag K] [--grip MU] "
    "[--record FILE | --replay FILE] [--trace FILE]]\n";

struct Reading {
    OptionsVerdict verdict;
    std::string out;
    std::string err;
};

// The option globals as the program starts.
void ResetOptions() {
    collideWithScenery = false;
    cullHiddenModels = true;
    rideMode = false;
    // Assigning a fresh value puts back every field at once, so a setting added to the struct
    // later needs no line here.
    rideSettings = RideSettings();
    snowsled::rideFiles = snowsled::RideFiles();
}

// Reads the words after the program's name, from fresh option globals.
Reading Read(const std::vector<std::string>& after) {
    std::vector<std::string> words = {"snowsled"};
    words.insert(words.end(), after.begin(), after.end());
    // These pointers lead into the strings held by `words`, so `words` must not grow or change
    // once this is being filled: a reallocation would move the strings and leave the pointers
    // dangling.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    // Ends the array with a null pointer, as main's argv does. The count passed on is
    // words.size(), which leaves the null out: for {"--ride", "--drag"} it is 3, and argv[3] is
    // null.
    argv.push_back(nullptr);
    ResetOptions();
    Reading r{OptionsVerdict::kRun, "", ""};
    // The stdout capture runs inside the stderr capture, so a single call to the reader yields
    // both texts and the verdict.
    r.err = CaptureStderr([&] {
        r.out = CaptureStdout(
            [&] { r.verdict = ReadProgramOptions(static_cast<int>(words.size()), argv.data()); });
    });
    return r;
}

TEST(ProgramOptions, ReadsTheProgramsOwnWords) {
    struct Case {
        std::vector<std::string> words;  // after the program name
        OptionsVerdict verdict;
        bool collide;
        bool cull;
        const char* out;
        const char* err;
    };
    // Options ahead of a refused word keep their effect: "--collide" followed by the misspelt
    // "--colide" is a usage error, yet collide is expected to be true.
    const Case cases[] = {
        {{}, OptionsVerdict::kRun, false, true, "", ""},
        {{"--collide"}, OptionsVerdict::kRun, true, true, "", ""},
        {{"--no-cull"}, OptionsVerdict::kRun, false, false, "", ""},
        {{"--no-cull", "--collide"}, OptionsVerdict::kRun, true, false, "", ""},
        // Words that are not options were never read, and still are not.
        {{"scene", "-x"}, OptionsVerdict::kRun, false, true, "", ""},
        {{"--collide", "--colide"}, OptionsVerdict::kUsageError, true, true, "", kUsage},
        {{"--"}, OptionsVerdict::kUsageError, false, true, "", kUsage},
    };
    for (const Case& c : cases) {
        // The first row has no words, so words[0] may be taken only after this check.
        SCOPED_TRACE(c.words.empty() ? "no words" : c.words[0]);
        const Reading r = Read(c.words);
        EXPECT_EQ(c.verdict, r.verdict);
        EXPECT_EQ(c.collide, collideWithScenery);
        EXPECT_EQ(c.cull, cullHiddenModels);
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(c.err, r.err);
    }
    ResetOptions();
}

std::string Line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        line += w + " ";
    }
    return line;
}

TEST(ProgramOptions, RideTakesFrictionAndDragThatAreFiniteAndNotNegative) {
    // Expected defaults come from the struct itself, so these rows follow a changed default; the
    // help test spells the same defaults out as text.
    const RideSettings defaults;
    // The rows also fix order and repetition: "--drag" may come before the "--ride" it depends on,
    // and the last of two values wins, so 1e-3 followed by 2 gives 2.0f.
    const struct {
        std::vector<std::string> words;
        float friction;
        float drag;
    } accepted[] = {
        {{"--ride"}, defaults.friction, defaults.drag},
        {{"--ride", "--friction", "0.2"}, 0.2f, defaults.drag},
        {{"--drag", "0.01", "--ride"}, defaults.friction, 0.01f},
        {{"--ride", "--friction", "0", "--drag", "0"}, 0.0f, 0.0f},
        {{"--ride", "--friction", "1e-3", "--friction", "2"}, 2.0f, defaults.drag},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(Line(c.words));
        const Reading r = Read(c.words);
        EXPECT_EQ(OptionsVerdict::kRun, r.verdict);
        EXPECT_EQ("", r.err);
        EXPECT_EQ("", r.out);
        EXPECT_TRUE(rideMode);
        // A ride is stopped by the trees.
        EXPECT_TRUE(collideWithScenery);
        // Compared without tolerance: "0.2" has to be read as exactly the float 0.2f.
        EXPECT_EQ(c.friction, rideSettings.friction);
        EXPECT_EQ(c.drag, rideSettings.drag);
    }

    // Not a finite number >= 0, no number at all, or settings without a ride.
    const std::vector<std::string> refused[] = {
        {"--ride", "--friction", "-0.1"},
        {"--ride", "--friction", "abc"},
        {"--ride", "--friction", "0.1x"},
        {"--ride", "--friction", ""},
        {"--ride", "--friction", "nan"},
        {"--ride", "--drag", "inf"},
        {"--ride", "--drag", "1e39"},
        {"--ride", "--drag", "-1"},
        {"--ride", "--drag"},
        {"--friction", "0.1"},
        {"--drag", "0.01"},
    };
    // "1e39" is finite as written but beyond the largest float, about 3.4e38, so it is refused
    // like "inf". "0.1x" shows that the whole word must be a number, not just its beginning.
    for (const auto& words : refused) {
        SCOPED_TRACE(Line(words));
        const Reading r = Read(words);
        EXPECT_EQ(OptionsVerdict::kUsageError, r.verdict);
        EXPECT_EQ(kUsage, r.err);
        EXPECT_EQ("", r.out);
    }
    ResetOptions();
}

TEST(ProgramOptions, RideTakesAGripAcrossTheRunnersThatIsFiniteAndNotNegative) {
    const struct {
        std::vector<std::string> words;
        float grip;
    } accepted[] = {
        {{"--ride"}, snowsled::kDefaultGrip},
        {{"--ride", "--grip", "0.6"}, 0.6f},
        {{"--grip", "0", "--ride", "--friction", "0.1"}, 0.0f},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(Line(c.words));
        const Reading r = Read(c.words);
        EXPECT_EQ(OptionsVerdict::kRun, r.verdict);
        EXPECT_EQ("", r.err);
        EXPECT_EQ(c.grip, rideSettings.grip);
    }
    const std::vector<std::string> refused[] = {
        {"--ride", "--grip", "-0.1"}, {"--ride", "--grip", "inf"}, {"--ride", "--grip", "x"},
        {"--ride", "--grip"},         {"--grip", "0.3"},
    };
    for (const auto& words : refused) {
        SCOPED_TRACE(Line(words));
        const Reading r = Read(words);
        EXPECT_EQ(OptionsVerdict::kUsageError, r.verdict);
        EXPECT_EQ(kUsage, r.err);
    }
    const Reading help = Read({"--help"});
    // The newline and indent tie the match to the option's own line in the list; the usage line at
    // the top also contains "--grip MU" and would satisfy a looser search.
    EXPECT_NE(std::string::npos, help.out.find("\n  --grip MU ")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("(default 0.35)")) << help.out;
    ResetOptions();
}

TEST(ProgramOptions, TheRidesFilesAreNamedByTheWordAfterTheirOption) {
    const struct {
        std::vector<std::string> words;
        const char* record;
        const char* replay;
        const char* trace;
    } accepted[] = {
        {{"--ride", "--record", "ride.keys"}, "ride.keys", "", ""},
        {{"--replay", "/tmp/a b.keys", "--ride"}, "", "/tmp/a b.keys", ""},
        {{"--ride", "--trace", "t.csv", "--record", "r.keys"}, "r.keys", "", "t.csv"},
        {{"--ride", "--trace", "t.csv", "--replay", "r.keys", "--friction", "0"},
         "",
         "r.keys",
         "t.csv"},
        // The word after the option is the file's name, whatever it says.
        {{"--ride", "--trace", "--collide"}, "", "", "--collide"},
        {{"--ride", "--record", "a", "--record", "b"}, "b", "", ""},
    };
    // A trace goes with either a record or a replay, and a repeated option keeps its last name:
    // "a" then "b" leaves "b".
    for (const auto& c : accepted) {
        SCOPED_TRACE(Line(c.words));
        const Reading r = Read(c.words);
        EXPECT_EQ(OptionsVerdict::kRun, r.verdict);
        EXPECT_EQ("", r.err);
        EXPECT_EQ(c.record, snowsled::rideFiles.record);
        EXPECT_EQ(c.replay, snowsled::rideFiles.replay);
        EXPECT_EQ(c.trace, snowsled::rideFiles.trace);
    }
    // Without a ride, without a name, or a record of a replay.
    const std::vector<std::string> refused[] = {
        {"--record", "ride.keys"},
        {"--replay", "ride.keys"},
        {"--trace", "ride.csv", "--collide"},
        {"--ride", "--record"},
        {"--ride", "--trace", ""},
        {"--ride", "--replay", "a.keys", "--record", "b.keys"},
    };
    // "--collide" does not take the place of "--ride" here, although a ride itself turns collision
    // on.
    for (const auto& words : refused) {
        SCOPED_TRACE(Line(words));
        const Reading r = Read(words);
        EXPECT_EQ(OptionsVerdict::kUsageError, r.verdict);
        EXPECT_EQ(kUsage, r.err);
        EXPECT_EQ("", r.out);
    }
    ResetOptions();
}

TEST(ProgramOptions, HelpListsEveryOptionWithTheRideDefaults) {
    const Reading r = Read({"--help"});
    EXPECT_EQ(OptionsVerdict::kHelpShown, r.verdict);
    EXPECT_EQ("", r.err);
    // Position 0 means the help opens with the usage line; finding it further down would fail as
    // well.
    EXPECT_EQ(0u, r.out.find(kUsage)) << r.out;
    // Entries with a newline and indent must begin a line. The defaults and "implies --collide"
    // are only looked for somewhere in the text, not beside their option.
    for (const char* listed :
         {"\n  --collide ", "\n  --no-cull ", "\n  --ride ", "implies --collide",
          "\n  --friction MU ", "(default 0.05)", "\n  --drag K ", "(default 0.0025)",
          "\n  --grip MU ", "(default 0.35)", "\n  --record FILE ", "\n  --replay FILE ",
          "\n  --trace FILE ", "\n  --help ", "\n  --version "}) {
        EXPECT_NE(std::string::npos, r.out.find(listed)) << listed << " in\n" << r.out;
    }
    ResetOptions();
}

TEST(ProgramOptions, VersionIsTheNameAndTheVersionOnOneLine) {
    // The first list names its type because the element type of the outer braces is deduced from
    // it; the bare inner braces of the second give none. That second list shows "--version"
    // deciding the verdict with other options on both sides.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--version"}, {"--collide", "--version", "--ride"}}) {
        SCOPED_TRACE(Line(words));
        const Reading r = Read(words);
        EXPECT_EQ(OptionsVerdict::kVersionShown, r.verdict);
        EXPECT_EQ(std::string("snowsled ") + SNOWSLED_VERSION + "\n", r.out);
        EXPECT_EQ("", r.err);
    }
    ResetOptions();
}

}  // namespace
