/*
 * Merges best times held in memory with those in a text file and writes the merged set back.
 * BestTimesFolder picks the folder, and the constructor loads what is there through Read, Parse
 * and ParseEntry. Finish reads the file again before it compares, so its Write, through Format and
 * ReplaceFile, starts from the merged map. A failed write leaves the map as it is, so times stay
 * available for the run. The helpers report failure through their result and errno, which Write
 * turns into its message.
 */
#include "ride/bestTimes.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ride/textFile.h"

namespace snowsled {

namespace {

// Data folders the user has not made yet are made private to the user, as
// the freedesktop.org rules for data folders ask.
constexpr mode_t kFolderMode = 0700;

// A folder's name is written as it is, but for a backslash and a line break,
// which are written as two characters each.
std::string Escape(const std::string& folder) {
    // A raw line break would split the entry in two. Blanks need no escape: ParseEntry cuts at the
    // first blank, and the number before it has none.
    std::string out;
    for (const char c : folder) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string* folder) {
    folder->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *folder += text[i];
            continue;
        }
        // The increment steps onto the escaped character. A backslash at the very end, or before
        // anything but a backslash or n, makes the entry bad.
        if (++i == text.size() || (text[i] != '\\' && text[i] != 'n')) {
            return false;
        }
        *folder += text[i] == 'n' ? '\n' : '\\';
    }
    // The folders are full paths.
    return !folder->empty() && (*folder)[0] == '/';
}

// One entry line: the seconds, one blank, the folder.
bool ParseEntry(std::string_view line, std::string* folder, double* seconds) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        return false;
    }
    const char* end = line.data() + blank;
    const auto [stop, error] = std::from_chars(line.data(), end, *seconds);
    // Requiring stop == end rejects trailing characters, as in "12.5x". from_chars also accepts
    // "inf" and "nan", hence the finite test.
    return error == std::errc() && stop == end && std::isfinite(*seconds) && *seconds >= 0.0 &&
           Unescape(line.substr(blank + 1), folder);
}

// Makes the folder and any missing folder above it, each private to the user.
bool MakeFolders(const std::string& folder) {
    // The search starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b" when no
    // further slash is found. A part that already exists is no failure.
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
        if (at == std::string::npos) {
            return true;
        }
    }
}

bool WriteAll(int fd, const std::string& text) {
    // write may take only part of the text, so the loop goes on from what is done. A signal before
    // any byte went out means a retry; a result of 0 ends in failure rather than an endless loop.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// A new file beside `path`, written and flushed to the disk, then renamed
// over it: readers see the old file or the new one, never a part.
bool ReplaceFile(const std::string& folder, const std::string& path, const std::string& text) {
    // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
    // replaces the X's in place.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, text) && fsync(fd) == 0;
    // close and unlink may change errno, so the cause of a failed write or flush is kept here, and
    // the final cause is put back after the unlink for Write to print.
    const int saved = errno;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        const int failure = written ? errno : saved;
        unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Failure to flush the folder is ignored: the new file is already in place.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace

std::string BestTimesFolder(const char* xdgDataHome, const char* home) {
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return std::string(xdgDataHome) + "/" + kDataFolderName;
    }
    std::string base = home != nullptr ? home : "";
    // An empty HOME is treated like an unset one.
    if (base.empty()) {
        const passwd* user = getpwuid(getuid());
        if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] == '\0') {
            return "";
        }
        base = user->pw_dir;
    }
    return base + "/.local/share/" + kDataFolderName;
}

std::string BestTimesFolder() {
    return BestTimesFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string BestTimes::Format(const std::map<std::string, double>& times) {
    std::string text = std::string(kBestTimesHeader) + "\n";
    for (const auto& [folder, seconds] : times) {
        char number[32];
        // to_chars gives the shortest digits that from_chars reads back to the same double,
        // whatever the locale; 32 characters are ample for that.
        const auto result = std::to_chars(number, number + sizeof number, seconds);
        text.append(number, result.ptr);
        text += ' ';
        text += Escape(folder);
        text += '\n';
    }
    return text;
}

int BestTimes::Parse(const std::string& text, std::map<std::string, double>* times) {
    const std::string header = std::string(kBestTimesHeader) + "\n";
    // The line break is part of the comparison, so a header ending in "10" does not pass for one
    // ending in "1". On a mismatch no entry is taken.
    if (text.compare(0, header.size(), header) != 0) {
        return 1;
    }
    int firstBad = 0;
    int number = 1;
    for (const std::string_view line : SplitLines(std::string_view(text).substr(header.size()))) {
        ++number;
        std::string folder;
        double seconds = 0.0;
        if (!ParseEntry(line, &folder, &seconds)) {
            firstBad = firstBad == 0 ? number : firstBad;
            continue;
        }
        // emplace leaves an existing entry alone, and the smaller time then wins: 41.5 in memory
        // and 40.2 in the file give 40.2. Repeated folders in one file merge the same way.
        const auto [at, added] = times->emplace(folder, seconds);
        at->second = std::min(at->second, seconds);
    }
    return firstBad;
}

BestTimes::BestTimes(std::string folder)
    : folder_(std::move(folder)), path_(folder_.empty() ? "" : folder_ + "/" + kBestTimesFile) {
    Read();
}

bool BestTimes::Read() {
    if (path_.empty()) {
        return false;
    }
    std::string text;
    int error = 0;
    const FileRead read = ReadTextFile(path_, kMaxBestTimesBytes, &text, &error);
    if (read == FileRead::kMissing) {
        return false;  // no best times yet
    }
    const int bad = read == FileRead::kRead ? Parse(text, &times_) : 0;
    if (read == FileRead::kRead && bad == 0) {
        return false;
    }
    // The answer stays true after the first report, so Finish still replaces the file.
    if (readReported_) {
        return true;
    }
    readReported_ = true;
    if (read == FileRead::kRead) {
        std::printf("Error: %s: damaged at line %d; it will be replaced at the next finish\n",
                    path_.c_str(), bad);
    } else if (read == FileRead::kTooLarge) {
        std::printf(
            "Error: %s: larger than %zu MiB, damaged; it will be replaced at the next "
            "finish\n",
            path_.c_str(), kMaxBestTimesBytes >> 20);
    } else {
        std::printf("Error: %s: cannot be read: %s; it will be replaced at the next finish\n",
                    path_.c_str(), std::strerror(error));
    }
    return true;
}

std::optional<double> BestTimes::Best(const std::string& scene) const {
    const auto at = times_.find(scene);
    if (at == times_.end()) {
        return std::nullopt;
    }
    return at->second;
}

double BestTimes::Finish(const std::string& scene, double seconds) {
    // What other rides have written since.
    const bool replace = Read();
    const auto [at, added] = times_.emplace(scene, seconds);
    // With a best of 40, a finish in 42 writes nothing and answers 40, unless the file needs
    // replacing.
    if (added || seconds < at->second || replace) {
        at->second = std::min(at->second, seconds);
        Write();
    }
    return at->second;
}

bool BestTimes::Write() {
    // The order matters: the folder must exist before the temporary file is made in it, and an
    // empty path skips both steps.
    if (!path_.empty() && MakeFolders(folder_) && ReplaceFile(folder_, path_, Format(times_))) {
        return true;
    }
    if (!writeReported_) {
        writeReported_ = true;
        if (path_.empty()) {
            std::printf(
                "Error: no folder for best times (neither XDG_DATA_HOME nor HOME is set); "
                "they are kept for this run only\n");
        } else {
            std::printf(
                "Error: cannot keep best times in %s: %s; they are kept for this run only\n",
                folder_.c_str(), std::strerror(errno));
        }
    }
    return false;
}

}  // namespace snowsled
