/*
 * Feeds a stdio stream's text to the number scanners through one growing block. Unread text is
 * [begin, end) of the buffer: scans move begin forward, and on NeedMore a refill slides the rest
 * to the front and reads more behind it. Once final is set, nothing more is read.
 */
#include "assets/scanStream.h"

#include <sys/stat.h>

#include <cstring>

#include "math/hugePages.h"

ScanStream::ScanStream(std::FILE* stream, std::size_t blockSize)
    : stream(stream),
      buffer(pages::NewLargeArray<char>(blockSize > 0 ? blockSize : 1)),
      capacity(blockSize > 0 ? blockSize : 1),
      startOffset(std::ftell(stream)) {}

template <typename Number>
ScanStatus ScanStream::read(Number* out,
                            ScanResult (*scan)(const char*, const char*, bool, Number*)) {
    for (;;) {
        const char* data = buffer.get();
        const ScanResult r = scan(data + begin, data + end, final, out);
        // Moves even on NeedMore, past the white space already skipped, so that refill can drop
        // it.
        begin = static_cast<std::size_t>(r.next - data);
        if (r.status != ScanStatus::NeedMore) {
            return r.status;
        }
        refill();
    }
}

ScanStatus ScanStream::readInt(int* out) {
    return read(out, ScanInt);
}

ScanStatus ScanStream::readFloat(float* out) {
    return read(out, ScanFloat);
}

ScanStatus ScanStream::readFloats(float* out, int count) {
    for (int i = 0; i < count; ++i) {
        // Straight from the buffer while it holds whole numbers; the block
        // ends and failures take the general way.
        const char* data = buffer.get();
        const ScanResult r = ScanFloat(data + begin, data + end, final, &out[i]);
        if (r.status == ScanStatus::Converted) {
            begin = static_cast<std::size_t>(r.next - data);
            continue;
        }
        // begin has not moved, so this scans the same number again, refilling if it was cut off.
        const ScanStatus s = readFloat(&out[i]);
        if (s != ScanStatus::Converted) {
            return s;
        }
    }
    return ScanStatus::Converted;
}

void ScanStream::refill() {
    if (final) {
        return;
    }
    if (begin > 0) {
        std::memmove(buffer.get(), buffer.get() + begin, end - begin);
        dropped += begin;
        end -= begin;
        begin = 0;
    }
    // A full block must double, say from 8 to 16 bytes: with wanted at 0, final could never be
    // set.
    if (end == capacity) {
        std::unique_ptr<char[]> larger = pages::NewLargeArray<char>(2 * capacity);
        std::memcpy(larger.get(), buffer.get(), end);
        buffer = std::move(larger);
        capacity *= 2;
    }
    const std::size_t wanted = capacity - end;
    const std::size_t got = std::fread(buffer.get() + end, 1, wanted, stream);
    end += got;
    // fread comes back short only at the end of the file or on an error;
    // either way there is no more text.
    final = got < wanted;
}

// A regular file's size answers without reading: 500 bytes, start 0, 100 dropped and begin 20
// leave 380. For other streams the whole rest is read into the buffer.
std::uint64_t ScanStream::bytesLeft() {
    struct stat info;
    if (startOffset >= 0 && fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode)) {
        const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
        const std::uint64_t done = static_cast<std::uint64_t>(startOffset) + dropped + begin;
        return size > done ? size - done : 0;
    }
    while (!final) {
        refill();
    }
    return end - begin;
}

ScanStream::Text ScanStream::unread() const {
    return {buffer.get() + begin, buffer.get() + end, final};
}

// next must point into the current buffer; a refill after unread() makes it stale.
void ScanStream::skipTo(const char* next) {
    begin = static_cast<std::size_t>(next - buffer.get());
}

// True may still bring no new bytes, when the refill finds the end.
bool ScanStream::readMore() {
    if (final) {
        return false;
    }
    refill();
    return true;
}
