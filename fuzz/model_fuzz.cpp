// Model files: arbitrary bytes become a Model, and every triangle it holds
// must be one the C library's own fscanf reads from the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "assets/Model.h"
#include "assets/scanStream.h"
#include "fuzz_support.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool SameBits(const Triangle& a, const Triangle& b) {
    return std::memcmp(&a, &b, sizeof(Triangle)) == 0;
}

// The model reader's promise, told with plain fscanf: the count, then whole
// triangles of 18 numbers (normal before position at every corner) for as
// long as the count lasts and the numbers convert.
void CheckAgainstFscanf(const char* path, Model& model) {
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path, "r"));
    fuzz::Check(in != nullptr, "the scratch file cannot be reopened");
    const int count = model.getNumTriangles();
    const Triangle* triangles = model.getTriangles();
    int announced = 0;
    if (std::fscanf(in.get(), "%d", &announced) != 1 || announced < 0) {
        fuzz::Check(count == 0, "triangles read without a usable count");
        return;
    }
    int complete = 0;
    for (; complete < announced; ++complete) {
        Triangle t{};
        bool whole = true;
        for (int k = 0; k < 3 && whole; ++k) {
            whole = std::fscanf(in.get(), "%f%f%f", &t.normal[k].x, &t.normal[k].y,
                                &t.normal[k].z) == 3 &&
                    std::fscanf(in.get(), "%f%f%f", &t.vertex[k].x, &t.vertex[k].y,
                                &t.vertex[k].z) == 3;
        }
        if (!whole) {
            break;
        }
        // The same function as the reader's: for non-finite corners a
        // differently compiled formula may give a NaN of other bits.
        t.faceNormal = FaceNormal(t.vertex[0], t.vertex[1], t.vertex[2]);
        fuzz::Check(complete < count, "a complete triangle is missing from the model");
        fuzz::Check(SameBits(t, triangles[complete]), "a triangle differs from fscanf's");
    }
    fuzz::Check(count == complete, "the model holds more triangles than the file");
}

// What fscanf answered, in the scanner's terms: EOF when nothing but white
// space was left, 0 when the text there is not a number.
ScanStatus FscanfStatus(int converted) {
    return converted == 1     ? ScanStatus::Converted
           : converted == EOF ? ScanStatus::EndOfInput
                              : ScanStatus::NotANumber;
}

// The block scanner with a block of a few bytes, so that numbers and the
// white space between them are cut at every place: each number and each
// failure must be fscanf's.
void CheckScanner(const char* path, size_t blockSize) {
    const std::unique_ptr<std::FILE, FileCloser> plain(std::fopen(path, "r"));
    const std::unique_ptr<std::FILE, FileCloser> blocked(std::fopen(path, "r"));
    fuzz::Check(plain && blocked, "the scratch file cannot be reopened");
    ScanStream in(blocked.get(), blockSize);

    int want = 0, got = 0;
    const ScanStatus first = FscanfStatus(std::fscanf(plain.get(), "%d", &want));
    fuzz::Check(in.readInt(&got) == first, "the count's status differs from fscanf's");
    fuzz::Check(first != ScanStatus::Converted || got == want, "the count differs from fscanf's");
    if (first != ScanStatus::Converted) {
        return;
    }
    // Whole triangles' worth at a time, then single numbers, as the reader
    // takes them.
    for (int round = 0;; ++round) {
        const int count = round % 2 == 0 ? 18 : 1;
        float wanted[18], read[18];
        int converted = 0;
        ScanStatus status = ScanStatus::Converted;
        for (; converted < count; ++converted) {
            status = FscanfStatus(std::fscanf(plain.get(), "%f", &wanted[converted]));
            if (status != ScanStatus::Converted) {
                break;
            }
        }
        const ScanStatus answer = count == 18 ? in.readFloats(read, count) : in.readFloat(&read[0]);
        fuzz::Check(answer == status, "a number's status differs from fscanf's");
        fuzz::Check(std::memcmp(wanted, read, sizeof(float) * converted) == 0,
                    "a number differs from fscanf's");
        if (status != ScanStatus::Converted) {
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ScratchDir& dir = fuzz::ScratchDir::Get();
    const std::string path = dir.Write("model.mod", data, size);

    Model model(path.c_str(), 7, 9, true, false, true);
    const int count = model.getNumTriangles();
    fuzz::Check(count >= 0, "negative triangle count");
    fuzz::Check(count == 0 || model.getTriangles() != nullptr, "triangles counted but absent");
    fuzz::Touch(model.getTriangles(), sizeof(Triangle) * static_cast<size_t>(count));
    CheckAgainstFscanf(path.c_str(), model);
    CheckScanner(path.c_str(), 1 + (size > 0 ? data[0] % 16 : 0));

    const std::unique_ptr<char[]> name(model.getFile());
    fuzz::Check(name != nullptr && path == name.get(), "getFile is not the path read");

    // Reading another file in place keeps the ids and flags, and a file that
    // cannot be opened leaves a model that is safe to use and destroy.
    model.setFile(dir.File("missing.mod").c_str());
    fuzz::Check(model.getDisplayListIndex() == 7 && model.getTextureIndex() == 9 &&
                    model.isShiny() && !model.castsShadows() && model.receivesShadows(),
                "setFile changed the ids or flags");
    fuzz::Touch(model.getTriangles(),
                sizeof(Triangle) * static_cast<size_t>(model.getNumTriangles()));
    return 0;
}
