// Importing a mesh of a million triangles from OBJ, against assimp's own
// load of the same file, and writing model files.
//   snowsled_bench --benchmark_filter=Import
// The import (assimp with our steps, our corners and placement, and the
// model file written) should take at most 1.5 times assimp's plain load.
// The programs read in a child process (contained:1), whose memory is new
// to it as a program's is; compare it with the plain load in a child too:
// in this process, later rounds find their memory already in place.
// The model file writer should run at 200 MB/s or more.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/meshImport.h"
#include "scenegen/scenegen.h"
#include "scenegen/textWriter.h"

namespace {

// 1000 x 500 quads, two triangles each.
constexpr int kColumns = 1000;
constexpr int kRows = 500;

// A rolling surface with its normals, written once per run.
class ObjFixture {
  public:
    ObjFixture() {
        char dir[] = "/tmp/snowsled_import_benchXXXXXX";
        if (!mkdtemp(dir)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        directory = dir;
        obj = directory + "/million.obj";
        TextWriter out(obj, "OBJ file");
        for (int j = 0; j <= kRows; ++j) {
            for (int i = 0; i <= kColumns; ++i) {
                const float x = i * 0.1f, z = j * 0.1f;
                out.Text("v ");
                out.Number(x);
                out.Char(' ');
                out.Number(std::sin(x) * std::cos(z));
                out.Char(' ');
                out.Number(z);
                out.Char('\n');
            }
        }
        for (int j = 0; j <= kRows; ++j) {
            for (int i = 0; i <= kColumns; ++i) {
                const float x = i * 0.1f, z = j * 0.1f;
                const float dx = std::cos(x) * std::cos(z), dz = -std::sin(x) * std::sin(z);
                const float length = std::sqrt(dx * dx + 1.0f + dz * dz);
                out.Text("vn ");
                out.Number(-dx / length);
                out.Char(' ');
                out.Number(1.0f / length);
                out.Char(' ');
                out.Number(-dz / length);
                out.Char('\n');
            }
        }
        const long side = kColumns + 1;
        for (long j = 0; j < kRows; ++j) {
            for (long i = 0; i < kColumns; ++i) {
                const long a = j * side + i + 1, b = a + 1, c = a + side + 1, d = a + side;
                const long halves[2][3] = {{a, d, c}, {a, c, b}};
                for (const auto& corners : halves) {
                    out.Char('f');
                    for (int k = 0; k < 3; ++k) {
                        out.Char(' ');
                        out.Integer(corners[k]);
                        out.Text("//");
                        out.Integer(corners[k]);
                    }
                    out.Char('\n');
                }
            }
        }
        if (!out.Finish())
            std::exit(1);
        output = directory + "/million.mod";
    }
    ~ObjFixture() { std::filesystem::remove_all(directory); }

    std::string directory, obj, output;
};

const ObjFixture& Fixture() {
    static const ObjFixture fixture;
    return fixture;
}

// assimp's own load: no post-processing, the steps the import asks for, and
// the steps it used to ask for (the library's pre-transform of the nodes);
// in this process, or in a child process as the importer contains its reader
// (a fresh process, whose memory is new to it, as in a program's run).
void BM_ImportAssimpReadFile(benchmark::State& state) {
    const unsigned int flags = static_cast<unsigned int>(state.range(0));
    const std::string& path = Fixture().obj;
    auto load = [&](std::string* error) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, flags);
        if (!scene)
            *error = importer.GetErrorString();
        return scene != nullptr && scene->mMeshes[0]->mNumFaces > 0;
    };
    for (auto _ : state) {
        std::vector<Triangle> none;
        std::string error;
        const bool loaded =
            state.range(1)
                ? snowsled::ReadContained(
                      {}, [&](std::vector<Triangle>*, std::string* e) { return load(e); }, &none,
                      &error)
                : load(&error);
        if (!loaded) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_ImportAssimpReadFile)
    ->ArgNames({"flags", "contained"})
    ->ArgsProduct({{0, aiProcess_Triangulate | aiProcess_GenSmoothNormals,
                    aiProcess_Triangulate | aiProcess_PreTransformVertices |
                        aiProcess_GenSmoothNormals},
                   {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The whole import of snowimport: the mesh read (contained, as the
// programs read it, or in this process), placed as scenery and written as a
// model file.
void BM_ImportObjToModelFile(benchmark::State& state) {
    const ObjFixture& fixture = Fixture();
    const auto read = state.range(1) ? ImportMesh : ReadMeshInProcess;
    size_t triangles = 0;
    for (auto _ : state) {
        std::vector<Triangle> mesh;
        std::string error;
        if (!read(fixture.obj, ImportOptions(), &mesh, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (state.range(0) && !WriteModelFile(fixture.output, mesh)) {
            state.SkipWithError("cannot write the model file");
            break;
        }
        triangles = mesh.size();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_ImportObjToModelFile)
    ->ArgNames({"write", "contained"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The model file writer alone, in bytes of text a second.
void BM_ImportWriteModelFile(benchmark::State& state) {
    const ObjFixture& fixture = Fixture();
    std::vector<Triangle> mesh;
    std::string error;
    if (!ImportMesh(fixture.obj, ImportOptions(), &mesh, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!WriteModelFile(fixture.output, mesh)) {
            state.SkipWithError("cannot write the model file");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(fixture.output)));
}
BENCHMARK(BM_ImportWriteModelFile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
