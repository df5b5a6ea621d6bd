// Cost of the settings store's reads, writes and saves on a real file.
// The store folder is $TT_BENCH_DIR when set (to measure a particular disk), else the temp folder.
#include "engine/store/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class BenchDir {
public:
    BenchDir() {
        const char* base = std::getenv("TT_BENCH_DIR");
        std::string tmpl = ((base ? fs::path(base) : fs::temp_directory_path()) / "tt-store-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File() const { return path_ + "/settings.db"; }

private:
    std::string path_;
};

// A store holding a realistic number of entries (the game keeps a few dozen, plus saved maps).
std::unique_ptr<engine::SettingsStore> FilledStore(const BenchDir& dir, engine::Log& log) {
    auto store = engine::SettingsStore::Open(dir.File(), log);
    for (int i = 0; i < 100; ++i) store->SetInt("item_" + std::to_string(i) + "_", i % 2);
    store->SetString("PlayerName", "Player");
    store->Save();
    return store;
}

void BM_GetInt(benchmark::State& state) {
    BenchDir dir;
    engine::Log log;
    auto store = FilledStore(dir, log);
    int sum = 0;
    for (auto _ : state) benchmark::DoNotOptimize(sum += store->GetInt("item_42_", -1));
}
BENCHMARK(BM_GetInt);

void BM_GetString(benchmark::State& state) {
    BenchDir dir;
    engine::Log log;
    auto store = FilledStore(dir, log);
    for (auto _ : state) benchmark::DoNotOptimize(store->GetString("PlayerName"));
}
BENCHMARK(BM_GetString);

void BM_SetInt(benchmark::State& state) {
    BenchDir dir;
    engine::Log log;
    auto store = FilledStore(dir, log);
    int n = 0;
    for (auto _ : state) store->SetInt("Currency", ++n);
}
BENCHMARK(BM_SetInt);

// Save() after `range(0)` writes to distinct keys; only the Save is timed.
void BM_SaveAfterWrites(benchmark::State& state) {
    BenchDir dir;
    engine::Log log;
    auto store = FilledStore(dir, log);
    const int writes = static_cast<int>(state.range(0));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < writes; ++i) store->SetInt("item_" + std::to_string(i) + "_", ++n);
        state.ResumeTiming();
        if (!store->Save()) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveAfterWrites)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// What the end of a frame costs the game: AutoSave at 60 frames a second with a write in every
// `range(0)`-th frame (0: none, the usual menu or match frame). Per frame, saves included.
void BM_AutoSaveFrameEnd(benchmark::State& state) {
    BenchDir dir;
    engine::Log log;
    auto store = FilledStore(dir, log);
    const int every = static_cast<int>(state.range(0));
    double now = 0;
    int frame = 0;
    for (auto _ : state) {
        if (every > 0 && ++frame % every == 0) store->SetInt("Currency", frame);
        now += 1.0 / 60;
        store->AutoSave(now);
    }
    state.counters["saves"] = static_cast<double>(store->saveCount());
}
BENCHMARK(BM_AutoSaveFrameEnd)->Arg(0)->Arg(1)->Arg(60)->Unit(benchmark::kMicrosecond);

// The same one-row commit straight on SQLite, with synchronous=NORMAL (0) or FULL (1), to show
// what the sync on every commit costs.
void BM_RawWalCommit(benchmark::State& state) {
    BenchDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(dir.File().c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER);", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, state.range(0) ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES('Currency', ?1)", -1, &stmt, nullptr);
    int n = 0;
    for (auto _ : state) {
        sqlite3_bind_int(stmt, 1, ++n);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_RawWalCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
