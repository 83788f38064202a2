// The default scene beside an installed program.
#include "app/installedScene.h"

#include <filesystem>
#include <system_error>

#include "app/sceneLoader.h"

namespace snowsled {

// Locates a scene relative to the program's own path and reports failure as an empty string. The
// path is normalised as text, so /usr/bin/snowsled with ../share/snowsled/scene gives
// /usr/share/snowsled/scene, which counts only if a layout file is there.
std::string InstalledSceneFolder(const std::string& programPath, const std::string& fromProgram) {
    namespace fs = std::filesystem;
    if (programPath.empty()) {
        return "";
    }
    const fs::path folder = (fs::path(programPath).parent_path() / fromProgram).lexically_normal();
    std::error_code error;
    if (!fs::is_regular_file(folder / kLayoutFile, error)) {
        return "";
    }
    std::string name = folder.string();
    // Normalising a path that ends in ".." can leave a trailing slash; the root keeps its own.
    if (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    return name;
}

std::string RunningProgramPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : self.string();
}

}  // namespace snowsled
