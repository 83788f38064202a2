#include "assets/Model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "assets/scanStream.h"
#include "assets/triangleReader.h"
#include "math/hugePages.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The scanner's block: a small model (a tree, a sled) is read in one block
// just past its size; a large one in blocks that hold two pieces of text
// for the two threads that scan them. Streams whose size is unknown get the
// full block.
std::size_t BlockSizeFor(std::FILE* stream) {
    constexpr std::size_t kFullBlock = 2 * TextPieces().pieceBytes;
    const long start = std::ftell(stream);
    if (start < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return kFullBlock;
    }
    const long size = std::ftell(stream);
    if (std::fseek(stream, start, SEEK_SET) != 0) {
        return kFullBlock;
    }
    if (size < start) {
        return kFullBlock;
    }
    return std::min<std::size_t>(kFullBlock, static_cast<std::size_t>(size - start) + 1);
}

// The count that opens a model file; false, with the line that says why,
// when there is none, it is not a number or it is negative.
bool ReadTriangleCount(ScanStream& in, const char* path, int* announced) {
    const ScanStatus countStatus = in.readInt(announced);
    if (countStatus == ScanStatus::EndOfInput) {
        std::printf("Error: model file %s has no triangle count\n", path);
        return false;
    }
    if (countStatus != ScanStatus::Converted) {
        std::printf("Error: model file %s: the triangle count is not a number\n", path);
        return false;
    }
    if (*announced < 0) {
        std::printf("Error: model file %s: negative triangle count %d\n", path, *announced);
        return false;
    }
    return true;
}

}  // namespace

Model::Model(const char* path, unsigned int displayListIndex, unsigned int textureIndex, bool shiny,
             bool castShadows, bool receiveShadows)
    : displayListIndex(displayListIndex),
      textureIndex(textureIndex),
      shiny(shiny),
      castShadows(castShadows),
      receiveShadows(receiveShadows) {
    readFile(path);
}

Model::~Model() {
    cleanup();
}

void Model::readFile(const char* path) {
    const std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(path, "r"));
    if (!stream) {
        std::printf("Cannot open the model: %s\n", path);
        return;
    }
    const std::size_t length = std::strlen(path) + 1;
    file = std::make_unique<char[]>(length);
    std::memcpy(file.get(), path, length);
    numTriangles = 0;
    triangles.reset();

    ScanStream in(stream.get(), BlockSizeFor(stream.get()));
    int announced = 0;
    if (!ReadTriangleCount(in, path, &announced)) {
        return;
    }

    // Every number takes at least one byte, so a count beyond what the
    // rest of the file can hold does not size the array.
    const std::uint64_t room = in.bytesLeft() / kNumbersPerTriangle;
    const int capacity = static_cast<int>(std::min<std::uint64_t>(announced, room));
    std::unique_ptr<Triangle[]> read =
        capacity > 0 ? pages::NewLargeArray<Triangle>(static_cast<std::size_t>(capacity)) : nullptr;
    const TrianglesRead got = ReadTriangles(in, read.get(), capacity);
    const int count = got.complete;
    ScanStatus stop = got.stop;
    if (stop == ScanStatus::Converted && count < announced) {
        // The file grew after its size was taken: the next triangle decides
        // how the reading ends, as if it had been read.
        Triangle next;
        stop = ReadTrianglesInTurn(in, &next, 1).stop;
        if (stop == ScanStatus::Converted) {
            stop = ScanStatus::EndOfInput;
        }
    }
    if (stop == ScanStatus::NotANumber) {
        std::printf(
            "Error: model file %s: something that is not a number after %d of its %d "
            "triangles\n",
            path, count, announced);
    } else if (stop != ScanStatus::Converted) {
        std::printf("Error: model file %s ends after %d of its %d triangles\n", path, count,
                    announced);
    }
    if (count < capacity) {
        // Keep exactly the complete triangles.
        std::unique_ptr<Triangle[]> kept(count > 0 ? new Triangle[count] : nullptr);
        std::copy(read.get(), read.get() + count, kept.get());
        read = std::move(kept);
    }
    numTriangles = count;
    triangles = std::move(read);
}

void Model::cleanup() {
    triangles.reset();
    file.reset();
    numTriangles = 0;
}

void Model::setFile(const char* path) {
    cleanup();
    readFile(path);
}

char* Model::getFile() {
    if (!file) {
        return nullptr;
    }
    const std::size_t length = std::strlen(file.get()) + 1;
    char* copy = new char[length];
    std::memcpy(copy, file.get(), length);
    return copy;
}

int Model::getNumTriangles() {
    return numTriangles;
}

Triangle* Model::getTriangles() {
    return triangles.get();
}

void Model::setDisplayListIndex(unsigned int id) {
    displayListIndex = id;
}

unsigned int Model::getDisplayListIndex() {
    return displayListIndex;
}

void Model::setTextureIndex(unsigned int id) {
    textureIndex = id;
}

unsigned int Model::getTextureIndex() {
    return textureIndex;
}

void Model::setShiny(bool flag) {
    shiny = flag;
}

bool Model::isShiny() {
    return shiny;
}

void Model::setCastShadows(bool flag) {
    castShadows = flag;
}

bool Model::castsShadows() {
    return castShadows;
}

void Model::setReceiveShadows(bool flag) {
    receiveShadows = flag;
}

bool Model::receivesShadows() {
    return receiveShadows;
}
