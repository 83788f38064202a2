// Turns a mesh file of any format assimp reads into a model file for the
// sled program, placed for the part it is to play.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/meshImport.h"
#include "scenegen/scenegen.h"
#include "snowsled/version.h"

namespace {

// Status for a command line that cannot be used and also for an input ImportMesh refuses; a
// failure to write the output ends with 1, so a calling script can tell the two apart.
constexpr int kUsageError = 2;

void PrintUsage(FILE* to) {
    std::fprintf(to,
                 "usage: snowimport INPUT OUTPUT.mod [--role scenery|sled|terrain] [--z-up]\n"
                 "                  [--max-seconds S] [--max-memory SIZE]\n"
                 "  INPUT      a mesh file: OBJ, STL, PLY, glTF/GLB, COLLADA, FBX, 3DS, ...\n"
                 "  --role     scenery (default): centred, base 0.75 below the origin;\n"
                 "             sled: centred, base at the origin;\n"
                 "             terrain: centred, written for the program's terrain file\n"
                 "  --z-up     the file's up axis is +z (default +y)\n");
    snowsled::PrintReaderLimitUsage(to);
    std::fprintf(to,
                 "  --help            this text\n"
                 "  --version         the program's name and version\n"
                 "A file the mesh reader cannot read, or on which it crashes or overruns its\n"
                 "limits, is refused in one line (exit status 2), and nothing is written.\n");
}

// For mistakes on the command line only: the reason is followed by the whole usage text on stderr.
// A refused mesh file does not come through here, which keeps its message to one line.
int Refuse(const std::string& message) {
    std::fprintf(stderr, "snowimport: %s\n", message.c_str());
    PrintUsage(stderr);
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    ImportOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string problem;
        // Asked before the tests below, since the last of them refuses whatever begins with '-'
        // and would turn the limit options away. The index goes in by address so that an option's
        // value can be stepped over.
        const snowsled::LimitOption limit =
            snowsled::TakeReaderLimitOption(argc, argv, &i, &options.limits, &problem);
        if (limit == snowsled::LimitOption::Refused)
            return Refuse(problem);
        if (limit == snowsled::LimitOption::Taken)
            continue;
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("snowimport %s\n", SNOWSLED_VERSION);
            return 0;
        }
        if (arg == "--z-up") {
            options.zUp = true;
        } else if (arg == "--role") {
            // The bound is tested first: argv[argc] is a null pointer, and ParseMeshRole's
            // std::string cannot be built from one.
            if (i + 1 == argc || !ParseMeshRole(argv[i + 1], &options.role))
                return Refuse("--role needs scenery, sled or terrain");
            // Steps over the role's name, which would otherwise be collected as a file.
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Refuse("unknown argument '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    // Counted after the loop, so options may stand before, between or after the two names; the
    // first is the input, the second the output.
    if (files.size() != 2)
        return Refuse("needs an input file and an output file");

    std::vector<Triangle> triangles;
    std::string error;
    if (!ImportMesh(files[0], options, &triangles, &error)) {
        std::fprintf(stderr, "snowimport: %s: %s\n", files[0].c_str(), error.c_str());
        return kUsageError;
    }

    // Written beside the output and renamed over it, so a failed write
    // leaves an earlier file whole.
    const std::string temporary = files[1] + ".part" + std::to_string(getpid());
    // The process id keeps two runs with the same output from sharing a temporary, and staying in
    // the output's folder matters because rename cannot move a file across file systems.
    if (!WriteModelFile(temporary, triangles)) {
        std::remove(temporary.c_str());
        return 1;
    }
    if (std::rename(temporary.c_str(), files[1].c_str()) != 0) {
        // The message comes before the remove, which may itself change errno.
        std::fprintf(stderr, "snowimport: cannot write %s: %s\n", files[1].c_str(),
                     std::strerror(errno));
        std::remove(temporary.c_str());
        return 1;
    }
    std::printf("snowimport: wrote %zu triangles to %s\n", triangles.size(), files[1].c_str());
    return 0;
}
