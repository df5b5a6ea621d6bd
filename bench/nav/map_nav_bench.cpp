// Map navigation meshes with the game's character settings.
//
//   map_nav_bench                                   every map: build time, polygons, and how far
//                                                   its farthest respawn point is from the mesh
//   map_nav_bench --benchmark_filter=City           City: build against a load from the cache
//
// Counters: polygons; spawn_gap_m (the largest distance from a respawn point to the mesh; -1 when
// one has no mesh within 5 m); spawns_off (respawn points with no mesh within 1.5 m).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>

#include "engine/core/Context.h"
#include "engine/nav/Nav.h"
#include "game/content/MapData.h"
#include "game/content/MapNav.h"
#include "game/core/GameTypes.h"

namespace {

std::optional<game::MapData> Map(const std::string& name, benchmark::State& state) {
    std::string error;
    auto map = game::LoadMapFile(std::string(TT_SOURCE_DIR) + "/data/maps/" + name + ".json", error);
    if (!map) state.SkipWithError(error.c_str());
    return map;
}

void BM_BuildMapMesh(benchmark::State& state, std::string name) {
    auto map = Map(name, state);
    if (!map) return;
    const engine::NavGeometry geometry = game::MapNavGeometry(*map);
    const engine::NavMeshBuildSettings settings = game::CharacterNavSettings();
    std::shared_ptr<engine::NavMesh> mesh;
    for (auto _ : state) {
        engine::NavMeshBuildResult r = engine::NavMeshBuilder::Build(geometry, settings);
        if (!r) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        mesh = r.mesh;
    }
    float gap = 0;
    int off = 0;
    for (const game::MapSpawnPoint& p : map->respawnPoints) {
        engine::NavMeshHit hit;
        if (!mesh->SamplePosition(p.position, 5, hit)) {
            gap = -1;
            ++off;
            continue;
        }
        if (gap >= 0) gap = std::max(gap, hit.distance);
        if (hit.distance > 1.5f) ++off;
    }
    state.counters["polygons"] = mesh->polygonCount();
    state.counters["triangles"] = static_cast<double>(geometry.triangleCount());
    state.counters["spawn_gap_m"] = gap;
    state.counters["spawns_off"] = off;
}

// The cache as the game reads it at load: the file, its checks, and Detour taking the tile.
void BM_LoadMapMeshFromCache(benchmark::State& state, std::string name) {
    auto map = Map(name, state);
    if (!map) return;
    const std::string dir = (std::filesystem::temp_directory_path() / ("tt-navbench-" + std::to_string(::getpid()))).string();
    engine::Context ctx({.seed = 1, .dataDir = dir});
    ctx.log().SetStderr(false);
    game::MapNavResult first = game::LoadOrBuildMapNavMesh(ctx, *map);
    if (!first.mesh) {
        state.SkipWithError(first.error.c_str());
        return;
    }
    const std::string path = game::MapNavCachePath(dir, map->name);
    for (auto _ : state) {
        engine::NavMeshLoadResult r = engine::NavMeshFile::Load(path, map->sourceHash, game::CharacterNavSettings());
        if (!r) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.mesh);
    }
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    state.counters["build_ms"] = first.milliseconds;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    for (std::string_view name : game::kMapIDNames)
        benchmark::RegisterBenchmark(("BuildMapMesh/" + std::string(name)).c_str(), BM_BuildMapMesh, std::string(name))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RegisterBenchmark("BuildMapMesh/City/repeated", BM_BuildMapMesh, std::string("City"))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("LoadMapMeshFromCache/City", BM_LoadMapMeshFromCache, std::string("City"))
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
