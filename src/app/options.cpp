// The program's own command-line options.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/driver.h"
#include "snowsled/version.h"

namespace {

// Turns the command line into the option globals in one pass from left to right. Flags are set
// directly, while RideSetting and RideFileOption give the address of the global that the following
// word fills, with ReadSetting checking the numbers. Rules about combinations wait until the loop
// has ended, so the order of the options does not matter. Globals change as the words are read, so
// a usage error leaves the earlier ones changed.
constexpr const char* kUsage =
    "usage: %s [--collide] [--no-cull] [--ride [--friction MU] [--drag K] [--grip MU] "
    "[--record FILE | --replay FILE] [--trace FILE]]\n";

// Printed after the usage line by --help, with the defaults.
void PrintOptions(std::FILE* to) {
    // A fresh object holds the built-in defaults, whereas rideSettings may already have been
    // changed by a --friction that came before --help.
    const RideSettings defaults;
    std::fprintf(to,
                 "  --collide      trees stop the sled\n"
                 "  --no-cull      draw every model each frame, also those out of view\n"
                 "  --ride         the sled slides under gravity, friction and drag; the keys\n"
                 "                 push (y, h) and turn (g, j) it; implies --collide\n"
                 "  --friction MU  friction of the runners on snow (default %g)\n"
                 "  --drag K       air drag per metre, rho*Cd*A/(2m) (default %g)\n"
                 "  --grip MU      grip of the runners across their length (default %g)\n"
                 "  --record FILE  write every ride key with the step it takes effect at\n"
                 "  --replay FILE  ride the keys of such a file instead of the keyboard's\n"
                 "  --trace FILE   write the sled's centre and motion at every step (CSV)\n"
                 "  --help         this text\n"
                 "  --version      the program's name and version\n",
                 static_cast<double>(defaults.friction), static_cast<double>(defaults.drag),
                 static_cast<double>(defaults.grip));
}

void PrintUsage(std::FILE* to, const char* program) {
    std::fprintf(to, kUsage, program);
}

// A whole word that is a finite number >= 0 (as a float), or false.
bool ReadSetting(const char* word, float* value) {
    // Without this test an empty word would pass as 0: strtod reads nothing and leaves end on the
    // terminator.
    if (word == nullptr || *word == '\0') {
        return false;
    }
    char* end = nullptr;
    const double read = std::strtod(word, &end);
    const float narrowed = static_cast<float>(read);
    // The end test refuses 0.1x and words without a number; isfinite refuses inf and nan, which
    // strtod does read. The target is written only after these tests, so a refused word leaves the
    // setting as it was.
    if (*end != '\0' || !std::isfinite(narrowed) || !(narrowed >= 0.0f)) {
        return false;
    }
    *value = narrowed;
    return true;
}

// The ride setting an option word names, or null.
float* RideSetting(const char* word) {
    if (std::strcmp(word, "--friction") == 0) {
        return &rideSettings.friction;
    }
    if (std::strcmp(word, "--drag") == 0) {
        return &rideSettings.drag;
    }
    if (std::strcmp(word, "--grip") == 0) {
        return &rideSettings.grip;
    }
    return nullptr;
}

// The file options of a ride: the word after the option names the file.
std::string* RideFileOption(const char* word) {
    if (std::strcmp(word, "--record") == 0) {
        return &snowsled::rideFiles.record;
    }
    if (std::strcmp(word, "--replay") == 0) {
        return &snowsled::rideFiles.replay;
    }
    if (std::strcmp(word, "--trace") == 0) {
        return &snowsled::rideFiles.trace;
    }
    return nullptr;
}

}  // namespace

OptionsVerdict ReadProgramOptions(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "snowsled";
    bool rideSettingGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--collide") == 0) {
            collideWithScenery = true;
        } else if (std::strcmp(word, "--no-cull") == 0) {
            cullHiddenModels = false;
        } else if (std::strcmp(word, "--ride") == 0) {
            rideMode = true;
            collideWithScenery = true;
        } else if (float* setting = RideSetting(word)) {
            // When the option is the last word, null stands for its missing value and ReadSetting
            // refuses it.
            if (!ReadSetting(i + 1 < argc ? argv[i + 1] : nullptr, setting)) {
                PrintUsage(stderr, program);
                return OptionsVerdict::kUsageError;
            }
            // Steps over the value, so that it is not examined as an option itself.
            ++i;
            rideSettingGiven = true;
        } else if (std::string* file = RideFileOption(word)) {
            // An empty name is refused because an empty string in rideFiles means that the option
            // was not given. Other words are taken as the name, even one that starts with "--".
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                PrintUsage(stderr, program);
                return OptionsVerdict::kUsageError;
            }
            *file = argv[++i];
            rideSettingGiven = true;
        } else if (std::strcmp(word, "--help") == 0) {
            // Answers at once: later words are not read and the combination rules below are not
            // applied.
            PrintUsage(stdout, program);
            PrintOptions(stdout);
            return OptionsVerdict::kHelpShown;
        } else if (std::strcmp(word, "--version") == 0) {
            std::printf("snowsled %s\n", SNOWSLED_VERSION);
            return OptionsVerdict::kVersionShown;
        } else if (std::strncmp(word, "--", 2) == 0) {
            // Only "--" words that no branch above matched get here, so a new option has to be
            // tested earlier in the chain.
            PrintUsage(stderr, program);
            return OptionsVerdict::kUsageError;
        }
    }
    // The settings mean nothing without a ride; saying so beats ignoring
    // them. A replay takes the place of the keys a record would keep.
    if ((rideSettingGiven && !rideMode) ||
        (!snowsled::rideFiles.record.empty() && !snowsled::rideFiles.replay.empty())) {
        // "--friction 0.1 --ride" passes in either order, but "--friction 0.1" alone ends here, as
        // does --record together with --replay.
        PrintUsage(stderr, program);
        return OptionsVerdict::kUsageError;
    }
    return OptionsVerdict::kRun;
}
