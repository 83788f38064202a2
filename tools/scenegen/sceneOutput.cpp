/*
 * Writes a scene's content into a hidden staging folder next to the target, then renames it into
 * place. WriteSceneFolder has WriteModels run first, possibly while a LayOut callback fills
 * content.layout on another thread. It waits for that callback before WriteLayoutAndImage reads
 * the layout and, through WriteCourse, adds the course if there is one.
 */
#include "scenegen/sceneOutput.h"

#include "scenegen/textWriter.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool WriteBinaryFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a failed fclose counts as a failed
    // write.
    if (file && std::fclose(file) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "Cannot write image file %s: %s\n", path.c_str(),
                     std::strerror(errno));
    return ok;
}

// Must name every file the writers below produce: when the target exists, only these are moved,
// and what stays in the staging folder is deleted with it.
const char* const kSceneFiles[] = {
    "terrain.mod",    "dolphin.mod",    "pine.mod",           "fir.mod",
    "map_layout.map", "snowfield2.rgb", snowsled::kCourseFile};

bool WriteModels(const fs::path& folder, const SceneContent& c) {
    auto at = [&](const char* name) { return (folder / name).string(); };
    return WriteModelFile(at("terrain.mod"), c.terrain) &&
           WriteModelFile(at("dolphin.mod"), c.sled) && WriteModelFile(at("pine.mod"), c.pine) &&
           WriteModelFile(at("fir.mod"), c.fir);
}

bool WriteCourse(const fs::path& folder, const SceneContent& c) {
    if (!c.course) {
        return true;
    }
    TextWriter out((folder / snowsled::kCourseFile).string(), "course file");
    out.Text(snowsled::FormatCourse(*c.course));
    return out.Finish();
}

bool WriteLayoutAndImage(const fs::path& folder, const SceneContent& c) {
    auto at = [&](const char* name) { return (folder / name).string(); };
    return WriteLayoutFile(at("map_layout.map"), c.layout, "pine.mod", "fir.mod") &&
           WriteBinaryFile(
               at("snowfield2.rgb"),
               EncodeSgiImage(MakeSnowImage(c.seed), kSnowImageSize, kSnowImageSize, 3)) &&
           WriteCourse(folder, c);
}

}  // namespace

int WriteSceneFolder(const std::string& directory, SceneContent& content, const LayOut& layOut) {
    std::error_code error;
    fs::path target = fs::absolute(directory, error).lexically_normal();
    // Without this step "/a/scene/" would have an empty filename and "/a/scene" as its parent, so
    // the staging folder would land inside the target.
    if (!target.has_filename())  // "scene/" or "."
        target = target.parent_path();
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, error);
    if (error) {
        std::fprintf(stderr, "snowscene: cannot create the scene folder %s: %s\n",
                     directory.c_str(), error.message().c_str());
        return 1;
    }
    std::string pattern = (parent / ("." + target.filename().string() + ".new-XXXXXX")).string();
    // mkdtemp replaces the six X's in the string itself, so the folder's real name can be read
    // from pattern only after this call.
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "snowscene: cannot create a folder beside %s: %s\n", directory.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const fs::path staging = pattern;
    // On a thread of its own, or once the models are written when no thread
    // can be started.
    std::future<bool> laidOut;
    if (layOut)
        laidOut = std::async(std::launch::async | std::launch::deferred, layOut, &content.layout);
    const bool modelsWritten = WriteModels(staging, content);
    // Waits for the layout even when the models failed, so the callback is done with content
    // before any return. Without a callback the future is invalid and must not be asked.
    const bool kept = !laidOut.valid() || laidOut.get();
    if (!kept || !modelsWritten || !WriteLayoutAndImage(staging, content)) {
        fs::remove_all(staging, error);
        // A dropped scene gives 2 even if the models failed as well.
        return kept ? 1 : 2;
    }
    // mkdtemp opens the folder to its owner alone; this makes it 0755, which matters when the
    // folder itself becomes the target.
    fs::permissions(staging,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    // A new folder moves into place whole; into an existing one each file
    // moves by itself, leaving the folder's other files where they are.
    if (!fs::exists(target)) {
        fs::rename(staging, target, error);
    } else {
        for (const char* name : kSceneFiles) {
            if (!fs::exists(staging / name)) {
                continue;  // a scene without a course
            }
            fs::rename(staging / name, target / name, error);
            if (error)
                break;
        }
    }
    if (error) {
        std::fprintf(stderr, "snowscene: cannot move the scene into %s: %s\n", directory.c_str(),
                     error.message().c_str());
        // Comes after the message because remove_all overwrites error.
        fs::remove_all(staging, error);
        return 1;
    }
    // Removes the emptied folder after single moves; after a whole move nothing is left under this
    // name.
    fs::remove_all(staging, error);
    return 0;
}
