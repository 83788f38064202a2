// Shared pieces of the fuzz targets: a scratch folder for the readers that
// take file names, and a sink that keeps results from being optimised away.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzz {

// A folder of this process under /tmp, made on first use and removed with
// its files when the process ends normally.
class ScratchDir {
  public:
    static ScratchDir& Get() {
        static ScratchDir dir;
        return dir;
    }

    const std::string& path() const { return path_; }

    std::string File(const char* name) const { return path_ + "/" + name; }

    // Replaces the file's content with the given bytes; aborts when it cannot,
    // since every later answer would be about the wrong input.
    std::string Write(const char* name, const uint8_t* data, size_t size) const {
        const std::string file = File(name);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr || (size > 0 && std::fwrite(data, 1, size, out) != size) ||
            std::fclose(out) != 0) {
            std::perror(file.c_str());
            std::abort();
        }
        return file;
    }

    void Remove(const char* name) const { std::remove(File(name).c_str()); }

    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

  private:
    ScratchDir() {
        char templ[] = "/tmp/snowsled_fuzz.XXXXXX";
        if (mkdtemp(templ) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = templ;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string path_;
};

// Reads every byte of a result so that a bad pointer or an uninitialised
// value shows up under the sanitizers, and keeps the work from being dropped.
inline void Touch(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    unsigned char sum = 0;
    for (size_t i = 0; i < size; ++i) {
        sum = static_cast<unsigned char>(sum + bytes[i]);
    }
    volatile unsigned char sink = sum;
    (void)sink;
}

// Stops the run with a message: a broken promise of the code under test.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) {
        Fail(what);
    }
}

}  // namespace fuzz
