// The plain-text files of a scene: model files and the layout file.
#include <algorithm>
#include <charconv>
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

// One line per triangle: the normal and the position of each corner in
// turn, every number the shortest text that reads back as the same float.
size_t FormatTriangles(const Triangle* begin, const Triangle* end, std::vector<char>& text) {
    text.resize(static_cast<size_t>(end - begin) * kTriangleRoom);
    char* p = text.data();
    for (const Triangle* t = begin; t != end; ++t) {
        for (int k = 0; k < 3; ++k) {
            const Vertex n = t->normal[k], v = t->vertex[k];
            for (float value : {n.x, n.y, n.z, v.x, v.y, v.z}) {
                p = std::to_chars(p, p + 16, value).ptr;
                *p++ = ' ';
            }
        }
        p[-1] = '\n';
    }
    return static_cast<size_t>(p - text.data());
}

void WriteKind(TextWriter& out, const std::string& file, const std::vector<GroundPoint>& points) {
    out.Text(file);
    out.Char('\n');
    out.Integer(static_cast<long>(points.size()));
    out.Char('\n');
    for (const GroundPoint& p : points) {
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
    // Pieces are formatted one per processor at a time (this thread takes
    // the first) and written in order.
    const size_t workers = std::max(2u, std::thread::hardware_concurrency());
    const Triangle* all = triangles.data();
    const size_t count = triangles.size();
    std::vector<std::vector<char>> texts(workers);
    std::vector<std::future<size_t>> lengths(workers);
    for (size_t start = 0; start < count; start += workers * kPiece) {
        auto piece = [&](size_t w) {
            const size_t from = std::min(start + w * kPiece, count);
            const size_t to = std::min(from + kPiece, count);
            return FormatTriangles(all + from, all + to, texts[w]);
        };
        for (size_t w = 1; w < workers && start + w * kPiece < count; ++w)
            lengths[w] = std::async(std::launch::async, piece, w);
        const size_t length = piece(0);
        out.Bytes(texts[0].data(), length);
        for (size_t w = 1; w < workers && lengths[w].valid(); ++w) {
            const size_t otherLength = lengths[w].get();
            out.Bytes(texts[w].data(), otherLength);
        }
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
