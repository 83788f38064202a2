// A file written through one large buffer, with numbers formatted by
// std::to_chars: model files of a million triangles are written in seconds.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class TextWriter {
  public:
    // Opens the file; on failure prints "Cannot write <what> <path>: <reason>"
    // on stderr and every later call does nothing.
    TextWriter(const std::string& path, const char* what);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // The shortest text that reads back as exactly this float.
    void Number(float value);
    void Integer(long value);
    void Text(const std::string& text);
    void Bytes(const char* data, size_t size);
    void Char(char c);
    // Flushes and closes; false (after the message) when anything failed.
    bool Finish();

  private:
    void Reserve(size_t bytes);
    void Flush();

    std::string path;
    const char* what;
    FILE* file = nullptr;
    std::vector<char> buffer;
    size_t used = 0;
    bool failed = false;
};
