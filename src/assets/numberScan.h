// Reads one "%d" or "%f" number out of a block of text exactly as the C
// library's scanf does: the same characters are taken (white space first,
// then the longest piece that can start a number, with one character of
// push-back), the same inputs fail, and every value comes out bit for bit.
#pragma once

enum class ScanStatus {
    Converted,   // a number was read into *out
    NotANumber,  // the text at this place cannot start a number
    EndOfInput,  // only white space was left
    NeedMore,    // the block ended before the number did
};

struct ScanResult {
    ScanStatus status;
    // Converted, NotANumber: the first character scanf leaves unread.
    // EndOfInput: the end. NeedMore: where to scan again once more text
    // follows the block (white space before it is already passed).
    const char* next;
};

#include <cstddef>

// Scans [begin, end). `final` says that the input really ends at `end`;
// otherwise a number that may go on past `end` gives NeedMore. *out is
// written only when the status is Converted.
ScanResult ScanInt(const char* begin, const char* end, bool final, int* out);
ScanResult ScanFloat(const char* begin, const char* end, bool final, float* out);

// Many "%f" numbers in a row: up to `max` of them into out[0, count), as
// ScanFloat called again and again would read them. `status` is Converted
// when `max` numbers were read, otherwise that of the scan that stopped the
// run; `next` is where the next scan would start.
struct ScanRun {
    std::size_t count;
    ScanStatus status;
    const char* next;
};
ScanRun ScanFloats(const char* begin, const char* end, bool final, float* out, std::size_t max);
