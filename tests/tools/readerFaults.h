// Test builds of the importer and the generator only (compiled with
// SNOWSLED_READER_FAULTS, which nothing shipped sets): a mesh file whose
// name ends in one of these makes the reader fail the way a broken library
// does, inside the contained reader.
//   .segv   a segmentation fault
//   .abort  a failed assertion's abort
//   .hog    memory taken without end, each page touched
//   .spin   a loop that never ends
// With ".brood" before the ending ("x.brood.spin"), the reader first starts
// a process of its own that sleeps until killed, and writes its own process
// id and that one's into FILE.pids, for the test to see that both are gone.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace snowsled {

inline bool NameEndsWith(const std::string& name, const std::string& ending) {
    return name.size() >= ending.size() &&
           name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// Starts the sleeping process and notes both process ids.
inline void StartABrood(const std::string& path) {
    const pid_t helper = fork();
    if (helper == 0) {
        for (;;)
            pause();
    }
    FILE* pids = std::fopen((path + ".pids").c_str(), "w");
    if (pids) {
        std::fprintf(pids, "%d %d\n", static_cast<int>(getpid()), static_cast<int>(helper));
        std::fclose(pids);
    }
}

// Takes memory 64 MiB at a time, touching every page, until an allocation
// fails. It stops by itself at 16 GiB, so that a limit that does not hold
// fails the test instead of the machine.
inline void Hog() {
    constexpr std::size_t kStep = std::size_t{64} << 20;
    std::vector<char*> taken;
    for (std::size_t total = 0; total < (std::size_t{16} << 30); total += kStep) {
        char* block = new char[kStep];
        std::memset(block, 1, kStep);
        taken.push_back(block);
    }
}

inline void ActOutReaderFault(const std::string& path) {
    const std::string brood = ".brood";
    const bool hasBrood = path.find(brood + ".") != std::string::npos;
    if (hasBrood)
        StartABrood(path);
    if (NameEndsWith(path, ".segv")) {
        raise(SIGSEGV);
    } else if (NameEndsWith(path, ".abort")) {
        std::abort();
    } else if (NameEndsWith(path, ".hog")) {
        Hog();
    } else if (NameEndsWith(path, ".spin")) {
        for (volatile unsigned long turns = 0;; turns = turns + 1) {
        }
    }
}

}  // namespace snowsled
