/*
 * Gathers output in one large buffer and hands it to stdio in big writes. The small appends first
 * call Reserve, which flushes when room runs short, then advance `used`; large blocks flush first
 * and bypass the buffer, so bytes keep their order. A failed open or write is remembered in
 * `failed` until Finish reports it.
 */
#include "scenegen/textWriter.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {
constexpr size_t kBufferSize = 1 << 20;
// Room for one number of either kind.
constexpr size_t kLongestNumber = 32;
}  // namespace

TextWriter::TextWriter(const std::string& path, const char* what)
    : path(path), what(what), buffer(kBufferSize) {
    file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "Cannot write %s %s: %s\n", what, path.c_str(), std::strerror(errno));
        failed = true;
    }
}

TextWriter::~TextWriter() {
    if (file)
        std::fclose(file);
}

void TextWriter::Flush() {
    if (file && used > 0 && std::fwrite(buffer.data(), 1, used, file) != used)
        failed = true;
    // Emptied even when nothing could be written, so later appends still find room; `failed` keeps
    // the loss.
    used = 0;
}

void TextWriter::Reserve(size_t bytes) {
    if (buffer.size() - used < bytes)
        Flush();
    // Reached with an empty buffer whenever it has to grow, since a request larger than the whole
    // buffer has just caused a flush.
    if (buffer.size() < bytes)
        buffer.resize(bytes);
}

void TextWriter::Number(float value) {
    Reserve(kLongestNumber);
    char* start = buffer.data() + used;
    used += std::to_chars(start, buffer.data() + buffer.size(), value).ptr - start;
}

void TextWriter::Integer(long value) {
    Reserve(kLongestNumber);
    char* start = buffer.data() + used;
    used += std::to_chars(start, buffer.data() + buffer.size(), value).ptr - start;
}

void TextWriter::Text(const std::string& text) {
    Bytes(text.data(), text.size());
}

void TextWriter::Bytes(const char* data, size_t size) {
    // A large block goes straight to the file, without a copy.
    if (size >= kBufferSize / 2) {
        Flush();
        if (file && std::fwrite(data, 1, size, file) != size)
            failed = true;
        return;
    }
    Reserve(size);
    std::memcpy(buffer.data() + used, data, size);
    used += size;
}

void TextWriter::Char(char c) {
    Reserve(1);
    buffer[used++] = c;
}

bool TextWriter::Finish() {
    if (!file)
        return false;
    Flush();
    // Saved first because fclose may change errno.
    const int errorAfterWrites = std::ferror(file) ? errno : 0;
    const bool closed = std::fclose(file) == 0;
    // Keeps the destructor from closing the file a second time.
    file = nullptr;
    if (failed || !closed) {
        std::fprintf(stderr, "Cannot write %s %s: %s\n", what, path.c_str(),
                     std::strerror(errorAfterWrites ? errorAfterWrites : errno));
        return false;
    }
    return true;
}
