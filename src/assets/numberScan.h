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

// Scans [begin, end). `final` says that the input really ends at `end`;
// otherwise a number that may go on past `end` gives NeedMore. *out is
// written only when the status is Converted.
ScanResult ScanInt(const char* begin, const char* end, bool final, int* out);
ScanResult ScanFloat(const char* begin, const char* end, bool final, float* out);
