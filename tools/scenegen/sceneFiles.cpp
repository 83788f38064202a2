// The plain-text files of a scene: model files and the layout file.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "scenegen/scenegen.h"
#include "scenegen/textWriter.h"

namespace {

// Room for one triangle's line: 18 numbers of at most 15 characters
// ("-1.1754944e-38"), their separators and the line break.
constexpr size_t kTriangleRoom = 18 * 16 + 1;
// Triangles formatted in one piece.
constexpr size_t kPiece = 8192;
// On a thread of its own, or on the writing thread when no thread can be
// started.
constexpr std::launch kLaunch = std::launch::async | std::launch::deferred;

// Remembers where each distinct corner's text went in a piece of text. A
// corner (its normal and its position) comes back in every triangle that
// shares it, in six of a grid terrain's triangles, and formatting a number
// costs far more than copying its text.
class CornerTexts {
  public:
    // Sized for the corners of `triangles` triangles, none known yet.
    void Start(size_t triangles) {
        size_t slots = 16;
        while (slots < 2 * 3 * triangles)
            slots *= 2;
        if (table.size() != slots) {
            table.assign(slots, Slot{});
            stamp = 0;
        }
        mask = slots - 1;
        ++stamp;
    }

    // The slot of the corner with these bits: known when its stamp is this
    // piece's, otherwise free for it.
    struct Slot {
        std::uint32_t bits[6];
        std::uint32_t stamp = 0;
        std::uint32_t offset;
        std::uint32_t length;
    };
    Slot& Find(const std::uint32_t* bits) {
        std::uint64_t hash = 0;
        for (int k = 0; k < 6; ++k)
            hash = (hash ^ bits[k]) * 0x9e3779b97f4a7c15ull;
        for (size_t i = (hash >> 32) & mask;; i = (i + 1) & mask) {
            Slot& slot = table[i];
            if (slot.stamp != stamp || std::memcmp(slot.bits, bits, sizeof slot.bits) == 0)
                return slot;
        }
    }
    bool Known(const Slot& slot) const { return slot.stamp == stamp; }
    void Remember(Slot& slot, const std::uint32_t* bits, size_t offset, size_t length) {
        std::memcpy(slot.bits, bits, sizeof slot.bits);
        slot.stamp = stamp;
        slot.offset = static_cast<std::uint32_t>(offset);
        slot.length = static_cast<std::uint32_t>(length);
    }

  private:
    std::vector<Slot> table;
    size_t mask = 0;
    std::uint32_t stamp = 0;
};

// One line per triangle: the normal and the position of each corner in
// turn, every number the shortest text that reads back as the same float.
size_t FormatTriangles(const Triangle* begin, const Triangle* end, std::vector<char>& text,
                       CornerTexts& corners) {
    text.resize(static_cast<size_t>(end - begin) * kTriangleRoom);
    corners.Start(static_cast<size_t>(end - begin));
    char* const first = text.data();
    char* p = first;
    for (const Triangle* t = begin; t != end; ++t) {
        for (int k = 0; k < 3; ++k) {
            const Vertex n = t->normal[k], v = t->vertex[k];
            const float values[6] = {n.x, n.y, n.z, v.x, v.y, v.z};
            std::uint32_t bits[6];
            std::memcpy(bits, values, sizeof bits);
            CornerTexts::Slot& slot = corners.Find(bits);
            if (corners.Known(slot)) {
                std::memcpy(p, first + slot.offset, slot.length);
                p += slot.length;
                p[-1] = ' ';  // it may have ended its triangle's line
                continue;
            }
            char* const start = p;
            for (float value : values) {
                p = std::to_chars(p, p + 16, value).ptr;
                *p++ = ' ';
            }
            corners.Remember(slot, bits, static_cast<size_t>(start - first),
                             static_cast<size_t>(p - start));
        }
        p[-1] = '\n';
    }
    return static_cast<size_t>(p - first);
}

void WriteKind(TextWriter& out, const std::string& file,
               const std::vector<GroundPosition>& points) {
    out.Text(file);
    out.Char('\n');
    out.Integer(static_cast<long>(points.size()));
    out.Char('\n');
    for (const GroundPosition& p : points) {
        out.Number(p.x);
        out.Char(' ');
        out.Number(p.z);
        out.Char('\n');
    }
}

}  // namespace

bool WriteModelFile(const std::string& path, const std::vector<Triangle>& triangles) {
    TextWriter out(path, "model file");
    out.Integer(static_cast<long>(triangles.size()));
    out.Char('\n');
    const Triangle* all = triangles.data();
    const size_t count = triangles.size();
    const size_t pieces = (count + kPiece - 1) / kPiece;
    auto format = [all, count](size_t piece, std::vector<char>* text, CornerTexts* corners) {
        const size_t from = piece * kPiece;
        return FormatTriangles(all + from, all + std::min(from + kPiece, count), *text, *corners);
    };
    if (pieces <= 1) {
        std::vector<char> text;
        CornerTexts corners;
        if (pieces == 1) {
            const size_t length = format(0, &text, &corners);
            out.Bytes(text.data(), length);
        }
        return out.Finish();
    }
    // Two pieces per processor are formatted ahead while this thread writes
    // the finished ones in order; a written piece's buffer takes the next.
    const size_t window =
        std::min<size_t>(2 * std::max(2u, std::thread::hardware_concurrency()), pieces);
    std::vector<std::vector<char>> texts(window);
    std::vector<CornerTexts> corners(window);
    std::vector<std::future<size_t>> lengths(window);
    for (size_t p = 0; p < window; ++p)
        lengths[p] = std::async(kLaunch, format, p, &texts[p], &corners[p]);
    for (size_t p = 0; p < pieces; ++p) {
        const size_t slot = p % window;
        const size_t length = lengths[slot].get();
        out.Bytes(texts[slot].data(), length);
        if (p + window < pieces)
            lengths[slot] = std::async(kLaunch, format, p + window, &texts[slot], &corners[slot]);
    }
    return out.Finish();
}

bool WriteLayoutFile(const std::string& path, const SceneLayout& layout,
                     const std::string& kind1File, const std::string& kind2File) {
    TextWriter out(path, "layout file");
    // The loader skips the two leading words.
    out.Text("snowsled layout\n");
    WriteKind(out, kind1File, layout.pines);
    WriteKind(out, kind2File, layout.firs);
    return out.Finish();
}
