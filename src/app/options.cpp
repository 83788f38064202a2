// The program's own command-line options.
#include <cstdio>
#include <cstring>

#include "app/driver.h"

namespace {

constexpr const char* kUsage = "usage: %s [--collide] [--no-cull]\n";

void PrintUsage(std::FILE* to, const char* program) {
    std::fprintf(to, kUsage, program);
}

}  // namespace

OptionsVerdict ReadProgramOptions(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "snowsled";
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--collide") == 0) {
            collideWithScenery = true;
        } else if (std::strcmp(word, "--no-cull") == 0) {
            cullHiddenModels = false;
        } else if (std::strcmp(word, "--help") == 0) {
            PrintUsage(stdout, program);
            return OptionsVerdict::kHelpShown;
        } else if (std::strncmp(word, "--", 2) == 0) {
            PrintUsage(stderr, program);
            return OptionsVerdict::kUsageError;
        }
    }
    return OptionsVerdict::kRun;
}
