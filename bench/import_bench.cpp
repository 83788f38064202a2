// Importing a mesh of a million triangles from OBJ, against assimp's own
// load of the same file, and writing model files.
//   snowsled_bench --benchmark_filter=Import
// The import (assimp with our steps, our corners and placement, and the
// model file written) should take at most 1.5 times assimp's plain load;
// the model file writer should run at 200 MB/s or more.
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

// assimp's own load: no post-processing, then the steps the import asks for.
void BM_ImportAssimpReadFile(benchmark::State& state) {
    const unsigned int flags = static_cast<unsigned int>(state.range(0));
    const std::string& path = Fixture().obj;
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, flags);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mNumFaces);
    }
}
BENCHMARK(BM_ImportAssimpReadFile)
    ->Arg(0)
    ->Arg(aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_GenSmoothNormals)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The whole import of snowimport: the mesh read, placed as scenery and
// written as a model file.
void BM_ImportObjToModelFile(benchmark::State& state) {
    const ObjFixture& fixture = Fixture();
    size_t triangles = 0;
    for (auto _ : state) {
        std::vector<Triangle> mesh;
        std::string error;
        if (!ImportMesh(fixture.obj, ImportOptions(), &mesh, &error)) {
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
    ->ArgName("write")
    ->Arg(0)
    ->Arg(1)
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
