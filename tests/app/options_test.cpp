#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "support/capture.h"

namespace {

TEST(ProgramOptions, ReadsTheProgramsOwnWords) {
    struct Case {
        std::vector<std::string> words;  // after the program name
        OptionsVerdict verdict;
        bool collide;
        bool cull;
        const char* out;
        const char* err;
    };
    const char* usage = "usage: snowsled [--collide] [--no-cull]\n";
    const Case cases[] = {
        {{}, OptionsVerdict::kRun, false, true, "", ""},
        {{"--collide"}, OptionsVerdict::kRun, true, true, "", ""},
        {{"--no-cull"}, OptionsVerdict::kRun, false, false, "", ""},
        {{"--no-cull", "--collide"}, OptionsVerdict::kRun, true, false, "", ""},
        // Words that are not options were never read, and still are not.
        {{"scene", "-x"}, OptionsVerdict::kRun, false, true, "", ""},
        {{"--collide", "--colide"}, OptionsVerdict::kUsageError, true, true, "", usage},
        {{"--"}, OptionsVerdict::kUsageError, false, true, "", usage},
        {{"--help"}, OptionsVerdict::kHelpShown, false, true, usage, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"snowsled"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        SCOPED_TRACE(words.size() > 1 ? words[1] : "no words");
        collideWithScenery = false;
        cullHiddenModels = true;
        OptionsVerdict verdict = OptionsVerdict::kRun;
        std::string out;
        const std::string err = CaptureStderr([&] {
            out = CaptureStdout(
                [&] { verdict = ReadProgramOptions(static_cast<int>(words.size()), argv.data()); });
        });
        EXPECT_EQ(c.verdict, verdict);
        EXPECT_EQ(c.collide, collideWithScenery);
        EXPECT_EQ(c.cull, cullHiddenModels);
        EXPECT_EQ(c.out, out);
        EXPECT_EQ(c.err, err);
    }
    collideWithScenery = false;
    cullHiddenModels = true;
}

}  // namespace
