// Small text files of the ride (the course, the keys, the best times): read
// whole, cut into lines and words.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace snowsled {

enum class FileRead { kRead, kMissing, kFailed, kTooLarge };

// The whole file into *text, at most maxBytes of it. kMissing when there is
// no such file (nor folder for it); kFailed with the reason in *error when it
// cannot be opened or read; kTooLarge when it holds more than maxBytes.
FileRead ReadTextFile(const std::string& path, std::size_t maxBytes, std::string* text, int* error);

// The lines of a text, without their line breaks; a last line break ends the
// last line rather than starting another.
std::vector<std::string_view> SplitLines(std::string_view text);
// The words of a line, split at blanks and tabs; a carriage return (a
// Windows line end) counts as a blank.
std::vector<std::string_view> SplitWords(std::string_view line);

// A text file written line by line as a ride goes.
class LineWriter {
  public:
    // Creates or empties the file and writes its first line (the line break
    // added), on disk at once; false (errno set) when it cannot.
    bool Open(const std::string& path, const char* firstLine);
    bool IsOpen() const { return file_ != nullptr; }
    // Text is buffered until the next Flush. Without a file, nothing happens.
    void Write(const std::string& text);
    void Flush();

  private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
};

}  // namespace snowsled
