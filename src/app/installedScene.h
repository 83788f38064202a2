// Where the default scene lies once the program is installed: the install
// puts it at a fixed place relative to the program's own folder, so a moved
// installation still finds it.
#pragma once

#include <string>

namespace snowsled {

// The folder `fromProgram` (relative, such as "../share/snowsled/scene")
// leads to from the folder of the program at `programPath`, normalised,
// when it holds a layout file; empty otherwise (the program run from its
// build folder, say).
std::string InstalledSceneFolder(const std::string& programPath, const std::string& fromProgram);

// The running program's own file, or empty when the system does not say.
std::string RunningProgramPath();

}  // namespace snowsled
