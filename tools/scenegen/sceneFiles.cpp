// The plain-text files of a scene: model files and the layout file.
#include <string>
#include <vector>

#include "scenegen/scenegen.h"
#include "scenegen/textWriter.h"

namespace {

void WriteCorner(TextWriter& out, Vertex normal, Vertex position, bool first) {
    for (float value : {normal.x, normal.y, normal.z, position.x, position.y, position.z}) {
        if (!first)
            out.Char(' ');
        first = false;
        out.Number(value);
    }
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
    // The count, then one triangle per line: normal and position of each
    // corner in turn.
    out.Integer(static_cast<long>(triangles.size()));
    out.Char('\n');
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k)
            WriteCorner(out, t.normal[k], t.vertex[k], k == 0);
        out.Char('\n');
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
