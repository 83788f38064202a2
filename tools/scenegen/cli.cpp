// Command line of the snowscene program.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "import/wholeNumber.h"
#include "scenegen/scenegen.h"
#include "scenegen/userParts.h"
#include "snowsled/version.h"

namespace {

// Returned for each refusal made while the arguments are read; after that the status is whatever
// the scene writer answers.
constexpr int kUsageError = 2;

// The two %d take their limits in the order of the text, trees first and then cells, so moving
// those lines means moving the arguments too.
void PrintUsage(FILE* to) {
    std::fprintf(to,
                 "usage: snowscene [--out DIR] [--seed N] [--trees N] [--size HALF] [--cells N]\n"
                 "                 [--no-course]\n"
                 "  --out DIR    folder to write the scene into (default \"scene\")\n"
                 "  --seed N     seed of the terrain, the layout and the snow (default 1)\n"
                 "  --trees N    number of trees, 0 to %d (default 150)\n"
                 "  --size HALF  the terrain covers x and z from -HALF to HALF (default 60)\n"
                 "  --cells N    the terrain is N x N cells of two triangles, N odd, 1 to %d\n"
                 "               (default 151)\n"
                 "  --no-course  write no course.map (gates and a finish down the hill)\n",
                 kMaxSceneryInstances, kMaxCellsPerSide);
    PrintUserPartUsage(to);
    std::fprintf(to,
                 "  --help            this text\n"
                 "  --version         the program's name and version\n");
}

// The whole text must be a finite number: "60m" stops at the 'm', and "inf", "nan" or an
// overflowing "1e999" fail the isfinite test. On failure *out keeps its old value. Sign and size
// are not judged here, so "-5" passes.
bool ParseFloat(const char* text, float* out) {
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "snowscene: %s\n", message.c_str());
    return kUsageError;
}

}  // namespace

// Reads the arguments left to right into the options, the folder and the user's parts, and calls a
// writer only once all of them have been accepted, so a refused argument leaves nothing written. A
// repeated --seed, --trees, --size, --cells or --out overrides the earlier one.
int RunSnowScene(int argc, const char* const* argv) {
    SceneOptions options;
    std::string out = "scene";
    UserParts parts;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The user's own parts (userParts.cpp).
        const PartOption part = TakeUserPartOption(argc, argv, &i, &parts);
        if (part == PartOption::Refused)
            return kUsageError;
        if (part == PartOption::Taken)
            continue;
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("snowscene %s\n", SNOWSLED_VERSION);
            return 0;
        }
        // Takes no value, so it has to be dealt with before the shared code below consumes the
        // next argument.
        if (option == "--no-course") {
            options.course = false;
            continue;
        }
        // Tested before a value is looked for, so an unknown option at the end of the line is
        // called unknown, not short of a value. A new option that takes a value must be added here
        // as well as given a branch below.
        if (option != "--out" && option != "--seed" && option != "--trees" && option != "--size" &&
            option != "--cells") {
            std::fprintf(stderr, "snowscene: unknown argument '%s'\n", option.c_str());
            PrintUsage(stderr);
            return kUsageError;
        }
        if (i + 1 == argc)
            return Refuse(option + " needs a value");
        // The next argument is the value whatever it looks like, so "--seed -5" reaches the range
        // check and is refused there.
        const char* value = argv[++i];
        long long number = 0;
        if (option == "--out") {
            if (*value == '\0')
                return Refuse("--out needs a folder name");
            out = value;
        } else if (option == "--seed") {
            // The number is held in a long long so that one past the range is still seen as such:
            // with a 32-bit unsigned int, 4294967296 is refused, where a cast alone would wrap it
            // to seed 0.
            if (!snowsled::ParseWhole(value, &number) || number < 0 || number > UINT_MAX) {
                return Refuse(std::string("--seed needs a whole number from 0 to ") +
                              std::to_string(UINT_MAX) + ", got '" + value + "'");
            }
            options.seed = static_cast<unsigned int>(number);
        } else if (option == "--trees" || option == "--cells") {
            if (!snowsled::ParseWhole(value, &number)) {
                return Refuse(option + " needs a whole number, got '" + value + "'");
            }
            // Out of int range is out of the allowed range too; the check
            // below words the refusal.
            const int clamped = static_cast<int>(number < INT_MIN   ? INT_MIN
                                                 : number > INT_MAX ? INT_MAX
                                                                    : number);
            (option == "--trees" ? options.trees : options.cellsPerSide) = clamped;
        } else if (!ParseFloat(value, &options.halfSize)) {
            // Only --size can get here, the test above having let just five names through.
            return Refuse(std::string("--size needs a number, got '") + value + "'");
        }
    }
    SceneSummary wrote;
    const int status = parts.Empty() ? WriteScene(out, options, &wrote)
                                     : WriteUserScene(out, options, parts, &wrote);
    // The summary is read only on success; on failure the writer's status is passed on without a
    // word from here.
    if (status == 0) {
        std::printf(
            "snowscene: wrote the scene to %s (seed %u, terrain %s, %zu terrain triangles, %zu "
            "trees)\n",
            out.c_str(), options.seed, wrote.terrain.c_str(), wrote.terrainTriangles, wrote.trees);
    }
    return status;
}
