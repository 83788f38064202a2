// The triangle records of a model file: 18 "%f" numbers each, per corner
// the normal, then the position; the face normal is worked out from the
// corners as each record is completed.
//
// A long run of text is cut at white space into pieces, two at a time: this
// thread scans the first straight into the records while a second thread
// scans the next into a buffer of its own. The whole records in that buffer
// are written on a second thread while this one reads the next text. A
// number never holds white space, so each piece scans exactly as the whole
// text would there, and the numbers, the failure and the point where reading
// stops are those of one scan from the front, whatever the cuts.
#pragma once

#include <cstddef>

#include "assets/scanStream.h"
#include "math/geometry.h"

// Numbers in one triangle record.
constexpr int kNumbersPerTriangle = 18;

// The record those numbers make, in file order; the face normal from its
// corners.
Triangle TriangleFromNumbers(const float* numbers);

struct TrianglesRead {
    int complete;     // whole triangles stored, from the first on
    ScanStatus stop;  // Converted when all were read, otherwise what stopped the reading
};

// How the text is cut: pieces of at least `pieceBytes` (up to the next white
// space), the second of each pair scanned on a thread of its own when
// `twoThreads` is set.
struct TextPieces {
    std::size_t pieceBytes = std::size_t{8} << 20;
    bool twoThreads = true;
};

// Reads `count` triangle records into out[0, count), stopping at the first
// number that fails (NotANumber, or EndOfInput when the text ends first).
TrianglesRead ReadTriangles(ScanStream& in, Triangle* out, int count, TextPieces pieces = {});

// The same records read in turn on this thread, a number at a time: the
// plain reading, for a record or two, and the one the pieces must match.
TrianglesRead ReadTrianglesInTurn(ScanStream& in, Triangle* out, int count);
