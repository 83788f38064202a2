/*
 * Reads files whole, cuts text and writes lines through C stdio. The views from SplitLines and
 * SplitWords point into the text they were given, so it has to outlive them unchanged. Reading is
 * binary, so a Windows line keeps its carriage return until SplitWords drops it.
 */
#include "ride/textFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace snowsled {

FileRead ReadTextFile(const std::string& path, std::size_t maxBytes, std::string* text,
                      int* error) {
    text->clear();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
    if (in == nullptr) {
        *error = errno;
        return *error == ENOENT || *error == ENOTDIR ? FileRead::kMissing : FileRead::kFailed;
    }
    char block[4096];
    std::size_t read = 0;
    while ((read = std::fread(block, 1, sizeof block, in.get())) > 0) {
        // Tested before the append, so the text never outgrows the limit: with maxBytes 5000, a
        // 6000-byte file is refused at its second block (4096 + 1904).
        if (text->size() + read > maxBytes) {
            return FileRead::kTooLarge;
        }
        text->append(block, read);
    }
    // fread gives 0 at the end of the file and on an error alike; ferror tells them apart.
    if (std::ferror(in.get())) {
        *error = errno;
        return FileRead::kFailed;
    }
    return FileRead::kRead;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t from = 0; from < text.size();) {
        // When no break is left, find gives npos, which min cuts to the size, and from = end + 1
        // then ends the loop.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

std::vector<std::string_view> SplitWords(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\r";
    std::vector<std::string_view> words;
    std::size_t at = line.find_first_not_of(kBlanks);
    while (at != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
        words.push_back(line.substr(at, end - at));
        at = line.find_first_not_of(kBlanks, end);
    }
    return words;
}

bool LineWriter::Open(const std::string& path, const char* firstLine) {
    file_.reset(std::fopen(path.c_str(), "w"));
    if (file_ == nullptr) {
        return false;
    }
    std::fprintf(file_.get(), "%s\n", firstLine);
    // The flush forces the buffered line out, so a failed write shows here.
    return std::fflush(file_.get()) == 0;
}

void LineWriter::Write(const std::string& text) {
    if (file_ != nullptr) {
        std::fputs(text.c_str(), file_.get());
    }
}

void LineWriter::Flush() {
    if (file_ != nullptr) {
        std::fflush(file_.get());
    }
}

}  // namespace snowsled
