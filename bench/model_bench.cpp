// Reading a model of a million triangles (about 150 MB of text), with the
// Model reader and with a plain fscanf reader of the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/Model.h"
#include "assets/numberScan.h"

namespace {

// Both the fixture writer and the readers' checks use this count, so a reader that stops short
// fails its benchmark instead of looking fast.
constexpr int kTriangles = 1000000;

// Writes "-12.345678"-like numbers: up to three integer digits, six decimals.
void AppendNumber(std::string& out, std::uint64_t& state) {
    // A xorshift step: the state must start non-zero, since zero would map to itself for ever. The
    // low bit then gives the sign and the bits above it the value.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const bool negative = state & 1;
    std::uint64_t micro = (state >> 1) % 200000000;  // up to 199.999999
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are reversed at the end. The six decimals are taken
    // unconditionally, which keeps leading zeros: micro 1234 ends as 0.001234, and 12345678 as
    // 12.345678.
    for (int i = 0; i < 6; ++i, micro /= 10) {
        digits[n++] = static_cast<char>('0' + micro % 10);
    }
    digits[n++] = '.';
    // Runs at least once, so a value below one still gets a 0 before the point.
    do {
        digits[n++] = static_cast<char>('0' + micro % 10);
        micro /= 10;
    } while (micro > 0);
    if (negative) {
        out += '-';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

// The model file, written once per run into a temporary directory.
class ModelFixture {
  public:
    ModelFixture() {
        // mkdtemp fills in the X's in place, so this has to be a writable array.
        char dir[] = "/tmp/snowsled_benchXXXXXX";
        if (!mkdtemp(dir)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        directory = dir;
        path = directory + "/million.mod";
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (!f) {
            std::perror(path.c_str());
            std::exit(1);
        }
        std::string line;
        // The fixed seed makes the text the same on every run, so timings compare like with like.
        std::uint64_t state = 88172645463325252ull;
        std::fprintf(f, "%d\n", kTriangles);
        for (int t = 0; t < kTriangles; ++t) {
            line.clear();
            // Eighteen numbers make a triangle: three lines of six, each a corner's normal
            // followed by its position.
            for (int i = 0; i < 18; ++i) {
                AppendNumber(line, state);
                line += i % 6 == 5 ? '\n' : ' ';
            }
            std::fwrite(line.data(), 1, line.size(), f);
            // Counts the triangle lines only, not the count line written before them.
            bytes += line.size();
        }
        std::fclose(f);
    }
    ~ModelFixture() {
        // The file goes first because rmdir removes only an empty directory.
        std::remove(path.c_str());
        rmdir(directory.c_str());
    }
    std::string directory;
    std::string path;
    std::uint64_t bytes = 0;
};

// The fixture is built on the first call and removed at exit. Callers reach it before their timed
// loop, which keeps the writing of the file out of the measurement.
const ModelFixture& File() {
    static const ModelFixture fixture;
    return fixture;
}

void Report(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().bytes));
    state.counters["triangles"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTriangles, benchmark::Counter::kIsRate);
}

void BM_ModelRead(benchmark::State& state) {
    const std::string& path = File().path;
    for (auto _ : state) {
        // Built and destroyed within the iteration, so allocating and freeing the model are timed
        // too.
        Model model(path.c_str(), 0, 0, true, false, true);
        if (model.getNumTriangles() != kTriangles) {
            state.SkipWithError("the model was not read whole");
            break;
        }
        benchmark::DoNotOptimize(model.getTriangles());
    }
    Report(state);
}

// The straightforward reader: one fscanf per number.
void BM_FscanfRead(benchmark::State& state) {
    const std::string& path = File().path;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "r");
        int count = 0;
        if (!f || std::fscanf(f, "%d", &count) != 1 || count != kTriangles) {
            state.SkipWithError("cannot read the model");
            break;
        }
        std::vector<Triangle> triangles(count);
        long numbersRead = 0;
        for (Triangle& t : triangles) {
            for (int k = 0; k < 3; ++k) {
                for (float* n : {&t.normal[k].x, &t.normal[k].y, &t.normal[k].z, &t.vertex[k].x,
                                 &t.vertex[k].y, &t.vertex[k].z}) {
                    // Each call adds 1 on success and 0 or EOF (negative) otherwise, so the sum
                    // reaches 18 per triangle only if every number was read.
                    numbersRead += std::fscanf(f, "%f", n);
                }
            }
            // The file holds no face normal, so it is computed from the corners.
            t.faceNormal = FaceNormal(t.vertex[0], t.vertex[1], t.vertex[2]);
        }
        std::fclose(f);
        if (numbersRead != 18L * count) {
            state.SkipWithError("the model ended early");
            break;
        }
        benchmark::DoNotOptimize(triangles.data());
    }
    Report(state);
}

// The number scanner alone over the file's text in memory: no file, no
// triangle array, so page faults and reads do not count.
void BM_ScanNumbersInMemory(benchmark::State& state) {
    // The spare 64 bytes leave room for the count line, which the fixture's byte total omits.
    std::vector<char> text(File().bytes + 64);
    std::FILE* f = std::fopen(File().path.c_str(), "r");
    const std::size_t size = f ? std::fread(text.data(), 1, text.size(), f) : 0;
    if (f) {
        std::fclose(f);
    }
    std::int64_t numbers = 0;
    for (auto _ : state) {
        const char* p = text.data();
        const char* const end = p + size;
        int count = 0;
        // Steps over the triangle count, so that the float scan starts at the first coordinate.
        ScanResult r = ScanInt(p, end, true, &count);
        float value = 0;
        // Each scan resumes where the last one stopped; the first result other than Converted, as
        // at the end of the text, ends the pass.
        while ((r = ScanFloat(r.next, end, true, &value)).status == ScanStatus::Converted) {
            benchmark::DoNotOptimize(value);
            ++numbers;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    // The tally already spans all iterations, so unlike the triangle counter in Report it is not
    // multiplied by them.
    state.counters["numbers"] =
        benchmark::Counter(static_cast<double>(numbers), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ScanNumbersInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModelRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FscanfRead)->Unit(benchmark::kMillisecond)->Iterations(1);
