/*
 * Checks how the installed scene folder is found from a program's path and a relative path, using
 * a throwaway directory tree, and that the running program can name its own file.
 */
#include "app/installedScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assets/tempDir.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& file) {
    // An output stream creates no missing folders, so the parents come first; folders already
    // there are fine.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "a b\n";
}

TEST(InstalledScene, IsFoundFromTheProgramsFolderOnlyWhereItHoldsALayout) {
    TempDir root;
    const fs::path program = root.Path() / "games" / "snowsled";
    Touch(program);
    const fs::path scene = root.Path() / "share" / "snowsled" / "scene";
    struct Case {
        const char* what;
        const char* layout;  // written under the scene folder, or null
        std::string expected;
    };
    // The order matters: files stay between cases, so each row adds to the folder the row before
    // left behind.
    const Case cases[] = {
        {"no scene folder", nullptr, ""},
        {"a scene folder without a layout", "terrain.mod", ""},
        {"a layout", "map_layout.map", scene.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.layout != nullptr) {
            Touch(scene / c.layout);
        }
        // The strings must match exactly, so "games/.." may not remain in the result.
        EXPECT_EQ(c.expected,
                  snowsled::InstalledSceneFolder(program.string(), "../share/snowsled/scene"));
    }
    // A trailing slash and a program in another folder change nothing.
    EXPECT_EQ(scene.string(),
              snowsled::InstalledSceneFolder(program.string(), "../share/snowsled/scene/"));
    // From here ".." climbs out of the temporary root, missing the layout written above.
    EXPECT_EQ("", snowsled::InstalledSceneFolder((root.Path() / "snowsled").string(),
                                                 "../share/snowsled/scene"));
    EXPECT_EQ("", snowsled::InstalledSceneFolder("", "../share/snowsled/scene"));
}

TEST(InstalledScene, TheRunningProgramIsThisTest) {
    const std::string self = snowsled::RunningProgramPath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(fs::exists(self));
    // Renaming the test executable breaks this line.
    EXPECT_EQ("unit_tests", fs::path(self).filename().string());
}

}  // namespace
