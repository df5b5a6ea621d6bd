// When writes reach the disk: batches that land as one, and the saves the frame loop makes by
// itself. "On disk" is what a second, read-only connection sees, as a restarted game would.
#include "engine/core/Context.h"
#include "engine/store/ContextStore.h"
#include "engine/store/SettingsStore.h"
#include "tests/store/TempDir.h"

#include <gtest/gtest.h>

namespace {

using engine::SettingsStore;

class SavingFixture : public ::testing::Test {
protected:
    std::string StorePath() const { return dir_ / "settings.db"; }
    std::unique_ptr<SettingsStore> OnDisk() {
        return SettingsStore::Open(StorePath(), log_, SettingsStore::OpenMode::ReadOnly);
    }
    int DiskInt(const char* key) { return OnDisk()->GetInt(key, -1); }

    store_test::TempDir dir_;
    engine::Log log_;
};

// The purchase case: Save() calls inside (the bought flag saves at once by itself) wait for the
// outermost batch, whose end puts everything on disk in one commit.
TEST_F(SavingFixture, BatchWritesLandTogetherAtTheOutermostEnd) {
    auto store = SettingsStore::Open(StorePath(), log_);
    store->SetInt("Currency", 500);
    ASSERT_TRUE(store->Save());
    const auto saves = store->saveCount();
    {
        SettingsStore::Batch outer(*store);
        store->SetInt("hat_crown_", 1);
        EXPECT_TRUE(store->Save());
        {
            SettingsStore::Batch inner(*store);
            store->SetInt("Currency", 100);
        }
        EXPECT_EQ(DiskInt("hat_crown_"), -1) << "saved before the batch ended";
        EXPECT_EQ(DiskInt("Currency"), 500);
        store->AutoSave(1e9);  // a frame end inside the batch holds back too
        EXPECT_EQ(DiskInt("hat_crown_"), -1);
        EXPECT_TRUE(outer.End());
    }
    EXPECT_EQ(DiskInt("hat_crown_"), 1);
    EXPECT_EQ(DiskInt("Currency"), 100);
    EXPECT_EQ(store->saveCount(), saves + 1);
    EXPECT_FALSE(store->HasPendingWrites());
}

// A store attached to a context saves at the end of a frame with changes: a burst costs one
// commit, a writer in every frame at most one per interval, a quiet frame none.
TEST_F(SavingFixture, FrameEndsSaveChangesOncePerBurst) {
    engine::Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    ctx.log().SetStderr(false);
    engine::AttachSettingsStore(ctx, SettingsStore::Open(StorePath(), ctx.log()));
    SettingsStore& store = *engine::GetSettingsStore(ctx);

    ctx.Step();
    EXPECT_EQ(store.saveCount(), 0u) << "nothing changed";

    for (int i = 0; i < 100; ++i) store.SetInt("Currency", i);
    store.SetInt("PlayerExp", 9001);
    ctx.Step();
    EXPECT_EQ(store.saveCount(), 1u);
    EXPECT_EQ(DiskInt("Currency"), 99);
    EXPECT_EQ(DiskInt("PlayerExp"), 9001);

    // One change in each of 120 frames (2 s): saved every interval, the last one included.
    for (int i = 0; i < 120; ++i) {
        store.SetInt("mult_score", i);
        ctx.Step();
    }
    const auto most = static_cast<std::uint64_t>(2.0 / SettingsStore::kAutoSaveInterval) + 1;
    EXPECT_LE(store.saveCount(), 1u + most);
    EXPECT_GE(store.saveCount(), 1u + most / 2) << "kept saving while the changes went on";
    for (int i = 0; i < 30; ++i) ctx.Step();
    EXPECT_EQ(DiskInt("mult_score"), 119);
    EXPECT_FALSE(store.HasPendingWrites());

    // After a quiet spell, the first change goes out at the end of its own frame.
    const auto before = store.saveCount();
    store.SetInt("survival_score", 12);
    ctx.Step();
    EXPECT_EQ(store.saveCount(), before + 1);
    EXPECT_EQ(DiskInt("survival_score"), 12);
}

// A store that cannot save stays quiet at frame ends (it said so when it opened); the explicit
// save at the end of the run still reports the failure.
TEST_F(SavingFixture, FrameEndsOfAStoreThatCannotSaveAreQuiet) {
    store_test::WriteBytes(dir_ / "file", "x");
    engine::Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    ctx.log().SetStderr(false);
    engine::AttachSettingsStore(ctx, SettingsStore::Open(dir_ / "file/settings.db", ctx.log()));
    SettingsStore& store = *engine::GetSettingsStore(ctx);
    ctx.log().StartCapture();
    for (int i = 0; i < 60; ++i) {
        store.SetInt("Currency", i);
        ctx.Step();
    }
    EXPECT_TRUE(ctx.log().TakeCaptured().empty());
    EXPECT_FALSE(store.Save());
}

}  // namespace
