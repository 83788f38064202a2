// Reads "%d" and "%f" numbers from an open file as fscanf would, but
// through large blocks: the text is read with fread and scanned in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "assets/numberScan.h"

class ScanStream {
  public:
    // The stream stays the caller's; reading starts at its position.
    explicit ScanStream(std::FILE* stream, std::size_t blockSize = std::size_t{1} << 18);

    // Converted, NotANumber (the stream then stands where fscanf would
    // leave it) or EndOfInput; never NeedMore.
    ScanStatus readInt(int* out);
    ScanStatus readFloat(float* out);
    // Reads `count` numbers into out[0..count) and stops at the first
    // failure, whose status it answers.
    ScanStatus readFloats(float* out, int count);

    // How many bytes are left to read. For a file whose size is not known
    // up front (a pipe), the rest is read into memory to count it.
    std::uint64_t bytesLeft();

    // The text read but not yet scanned, for scanning large runs of it in
    // place: [begin, end), with `final` when nothing follows it.
    struct Text {
        const char* begin;
        const char* end;
        bool final;
    };
    Text unread() const;
    // Marks the text before `next` (within the unread text) as scanned.
    void skipTo(const char* next);
    // Reads more text behind the unread text, growing the buffer when the
    // unread text fills it; false when the stream has no more.
    bool readMore();

  private:
    template <typename Number>
    ScanStatus read(Number* out, ScanResult (*scan)(const char*, const char*, bool, Number*));
    // Keeps the unread text, moves it to the front and reads the next block
    // behind it, growing the buffer when the unread text fills it.
    void refill();

    std::FILE* stream;
    // Only the text read into it, [0, end), is ever looked at, so the block
    // is never cleared.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity;
    std::size_t begin = 0;      // first unread byte in the buffer
    std::size_t end = 0;        // end of the text in the buffer
    bool final = false;         // the stream has no more text
    long startOffset;           // the stream's position at the start, or -1
    std::uint64_t dropped = 0;  // bytes already moved out of the buffer
};
