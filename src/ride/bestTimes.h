// The best finish time of every scene folder, kept in a small file in the
// user's data folder and replaced whole at each new entry, so that a crash
// or a full disk never leaves half a file.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace snowsled {

// The folder under the user's data folder, and the file in it.
constexpr const char* kDataFolderName = "snowsled";
constexpr const char* kBestTimesFile = "best-times";
// The file's first line; the number counts versions of the format.
constexpr const char* kBestTimesHeader = "snowsled best times 1";
// About a hundred thousand scene folders; a larger file is not ours.
constexpr std::size_t kMaxBestTimesBytes = std::size_t{16} << 20;

// $XDG_DATA_HOME/snowsled when that is an absolute path, else
// HOME/.local/share/snowsled; home is the HOME variable, or when it is unset
// the password database's home of this user. Empty when there is neither.
std::string BestTimesFolder(const char* xdgDataHome, const char* home);
// The same from this process's environment.
std::string BestTimesFolder();

// The best times in memory and on disk. Problems are reported on standard
// output in one line each and never stop the ride: a damaged or unreadable
// file once, and replaced at the next finish with the entries it still had
// (a damaged line is dropped); a folder that cannot be made or written once,
// after which the times are kept for this run only.
class BestTimes {
  public:
    // Reads the file in `folder` (empty: there is nowhere to keep them).
    explicit BestTimes(std::string folder);

    std::optional<double> Best(const std::string& scene) const;
    // A counted finish in `scene` (the folder's full path) after `seconds`:
    // answers the best time there with it, and writes the file when the best
    // changed or the file needs replacing. Entries other rides wrote
    // meanwhile are kept.
    double Finish(const std::string& scene, double seconds);

    // The file's text for these entries, and its reading: entries from every
    // good line, and the number of the first bad line (0 when none is).
    static std::string Format(const std::map<std::string, double>& times);
    static int Parse(const std::string& text, std::map<std::string, double>* times);

  private:
    // Reads the file into times_, keeping entries already there that are
    // better; answers whether the file needs replacing (damaged or
    // unreadable). Reports such a file only once.
    bool Read();
    bool Write();

    std::string folder_;
    std::string path_;
    std::map<std::string, double> times_;
    bool readReported_ = false;
    bool writeReported_ = false;
};

}  // namespace snowsled
