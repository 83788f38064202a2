// The model reader's records read in pieces: the first three bytes choose
// where the text is cut (the size of a piece, the scanner's block, one
// thread or two), the rest is a model file. The records, the failure and the
// place where reading stops must be those of one scan from the front, and
// every record must be the one fscanf reads from the same text.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/scanStream.h"
#include "assets/triangleReader.h"
#include "fuzz_support.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// More records than any input of the fuzzer's length can hold.
constexpr int kMostTriangles = 8192 / kNumbersPerTriangle + 1;

struct Reading {
    std::vector<Triangle> triangles;
    ScanStatus stop = ScanStatus::Converted;
    ScanStatus next = ScanStatus::Converted;
    float nextValue = 0;
};

// The count, the records by `read`, then one more number.
template <typename Read>
Reading ReadModel(const char* path, std::size_t block, Read&& read) {
    const File file(std::fopen(path, "r"));
    fuzz::Check(file != nullptr, "the scratch file cannot be opened");
    ScanStream in(file.get(), block);
    Reading r;
    int count = 0;
    if (in.readInt(&count) == ScanStatus::Converted && count > 0) {
        r.triangles.resize(static_cast<std::size_t>(std::min(count, kMostTriangles)));
        int complete = 0;
        r.stop = read(in, r.triangles.data(), static_cast<int>(r.triangles.size()), &complete);
        r.triangles.resize(static_cast<std::size_t>(complete));
    }
    r.next = in.readFloat(&r.nextValue);
    return r;
}

bool Same(const Reading& a, const Reading& b) {
    return a.triangles.size() == b.triangles.size() &&
           (a.triangles.empty() || std::memcmp(a.triangles.data(), b.triangles.data(),
                                               a.triangles.size() * sizeof(Triangle)) == 0) &&
           a.stop == b.stop && a.next == b.next &&
           std::memcmp(&a.nextValue, &b.nextValue, sizeof(float)) == 0;
}

// fscanf's records from the same text, up to the first that does not convert.
void CheckAgainstFscanf(const char* path, const Reading& pieces) {
    const File in(std::fopen(path, "r"));
    int count = 0;
    if (std::fscanf(in.get(), "%d", &count) != 1) {
        return;
    }
    for (const Triangle& t : pieces.triangles) {
        float numbers[kNumbersPerTriangle];
        for (float& n : numbers) {
            fuzz::Check(std::fscanf(in.get(), "%f", &n) == 1, "fscanf ended before the records");
        }
        const Triangle expected = TriangleFromNumbers(numbers);
        fuzz::Check(std::memcmp(&expected, &t, sizeof t) == 0, "a record differs from fscanf's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    // Squares keep small cuts common and still reach pieces of whole
    // records and blocks that hold many of them.
    const TextPieces pieces{1 + std::size_t{data[0]} * data[0] / 16, (data[2] & 1) != 0};
    const std::size_t block = 1 + std::size_t{data[1]} * data[1];
    const std::string path = fuzz::ScratchDir::Get().Write("pieces.mod", data + 3, size - 3);

    const Reading serial =
        ReadModel(path.c_str(), block, [](ScanStream& in, Triangle* out, int count, int* complete) {
            const TrianglesRead got = ReadTrianglesInTurn(in, out, count);
            *complete = got.complete;
            return got.stop;
        });
    const Reading cut = ReadModel(
        path.c_str(), block, [pieces](ScanStream& in, Triangle* out, int count, int* complete) {
            const TrianglesRead got = ReadTriangles(in, out, count, pieces);
            *complete = got.complete;
            return got.stop;
        });
    fuzz::Check(Same(serial, cut), "the text read in pieces differs from one scan");
    CheckAgainstFscanf(path.c_str(), cut);
    return 0;
}
