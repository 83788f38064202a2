// The layout file: two ignored words, then for each of the two scenery
// kinds its model file, an instance count and the (x, z) ground position of
// every instance, all as white-space separated tokens.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct GroundPosition {
    float x;
    float z;
};

struct SceneryKind {
    std::string modelFile;
    std::vector<GroundPosition> positions;  // in file order
};

struct Layout {
    // The kinds whose count was read, in file order; the last one may hold
    // fewer positions than its count when the file broke off inside it.
    std::vector<SceneryKind> kinds;
    // Empty for a well-formed file, otherwise one line "Error: <file>: ..."
    // (without the line break) saying what stopped the reading.
    std::string error;
};

constexpr int kSceneryKinds = 2;
constexpr int kMaxWordLength = 99;

// Reads the tokens front to back; nothing after the last kind-2 pair is read.
// fileName only names the file in the error line.
Layout ReadLayout(std::FILE* in, const char* fileName);
