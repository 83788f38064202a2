// A mesh reader that may crash, abort, run out of memory or never finish,
// run where that cannot take the caller with it: in a child process of its
// own, under limits on its memory and its time. Whatever happens to the
// child, the caller gets the triangles or one line saying what went wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "math/geometry.h"

namespace snowsled {

// A million triangles read in about 1 s here, and in 4 s when the reader
// has to make their normals; 30 s is room for several million, while a
// reader still busy then is stuck on a hostile file.
constexpr int kReaderSeconds = 30;
// A million triangles (an OBJ file, with normals or without) take the reader
// less than 350 MiB of address space; 4 GiB is room for some ten million,
// far more than the program draws smoothly, and keeps a hostile file from
// driving a desktop into swap.
constexpr std::uint64_t kReaderBytes = std::uint64_t{4} << 30;

// How far a contained reader may go. The caller's own memory does not count
// against `bytes`: the child starts as a copy of it.
struct ReaderLimits {
    int seconds = kReaderSeconds;        // wall clock, and processor time
    std::uint64_t bytes = kReaderBytes;  // address space the reader may add
};

// What runs in the child: the triangles, or false with a one-line reason.
using TriangleRead = std::function<bool(std::vector<Triangle>*, std::string*)>;

// Runs `read` in a child process, in a process group of its own, with the
// limits on its address space and its processor time, no core dump, and its
// standard streams on /dev/null; past the wall-clock limit the child and
// everything it started are killed. Every process it started is reaped
// before this returns. On failure answers false with one line in *error:
// the reader's own reason, or "the mesh reader crashed (signal 11)", "...
// aborted (signal 6)", "... ran out of memory ...", "gave up after 30 s
// ...".
//
// The child is a fork of the caller and holds only the calling thread: call
// this before the process starts threads, or while none of them holds a lock
// the reader needs (the C library's own are taken care of at the fork).
bool ReadContained(const ReaderLimits& limits, const TriangleRead& read,
                   std::vector<Triangle>* triangles, std::string* error);

// The programs' options for the limits, "--max-seconds S" and
// "--max-memory SIZE" (SIZE in MiB, or with a unit: "800M", "16G").
enum class LimitOption { NotMine, Taken, Refused };
// Takes argv[*i] and its value (advancing *i) when it is one of them;
// Refused with the reason in *message.
LimitOption TakeReaderLimitOption(int argc, const char* const* argv, int* i, ReaderLimits* limits,
                                  std::string* message);
// The options' lines for a program's usage text.
void PrintReaderLimitUsage(FILE* to);

}  // namespace snowsled
