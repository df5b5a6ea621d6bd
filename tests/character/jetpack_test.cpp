// The jetpack across the members of a room: the owner climbs at a steady rate while it flies,
// the others see it fly (the flag, the flames, the engine sound) and see it stop; a start claimed
// by another member is dropped.
#include "engine/audio/Audio.h"
#include "game/character/CharacterCalls.h"
#include "game/character/JetPack.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using gametest::Member;
using gametest::RoomTest;

namespace {

class JetPackRoomTest : public RoomTest {};

bool FlamesOn(CharacterMotor* m) {
    JetPack* j = m->myJetPack.get();
    if (!j) return false;
    for (auto& f : j->jetFlames)
        if (!f || !f->activeSelf()) return false;
    return !j->jetFlames.empty();
}

TEST_F(JetPackRoomTest, ClimbsSteadilyWhileHeldAndAnnouncesItselfToTheOthers) {
    Member& a = Join(GameMode::PvP);
    Member& b = Join(GameMode::PvP);
    const int av = a.viewOf(a.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(av) != nullptr; }));
    // B hears the engine loop from the clip table.
    engine::ClipTableResult table = engine::LoadClipTable(gametest::kRoomData + "/sounds/clips.json");
    engine::AddSynthesized(engine::AudioSystem::Of(b.ctx).clips(), table.recipes);
    Steps(60);  // on the ground
    CharacterMotor* pilot = a.ours();
    CharacterMotor* seen = b.copyOf(av);
    ASSERT_NE(pilot->myJetPack.get(), nullptr) << "the template's jetpack found its character";
    ASSERT_NE(seen->myJetPack.get(), nullptr);
    EXPECT_FALSE(FlamesOn(pilot));

    a.In([&] { pilot->myJetPack->StartFlight(); return 0; });
    EXPECT_TRUE(pilot->isJetFlying);
    EXPECT_TRUE(FlamesOn(pilot));
    Steps(10);
    const float y0 = pilot->transform().position().y;
    Steps(100);  // two seconds
    const float climbed = pilot->transform().position().y - y0;
    EXPECT_NEAR(climbed / 2.0f, JetPack::kClimbSpeed, 0.1f) << "units per second";
    EXPECT_TRUE(seen->isJetFlying) << "B was told";
    EXPECT_TRUE(FlamesOn(seen));
    EXPECT_TRUE(seen->myJetPack->engineSound->isPlaying()) << "B hears it";
    EXPECT_GT(seen->transform().position().y, y0 + 10) << "and sees it rise";

    a.In([&] { pilot->myJetPack->StopFlight(); return 0; });
    Steps(10);
    EXPECT_FALSE(pilot->isJetFlying);
    EXPECT_FALSE(seen->isJetFlying);
    EXPECT_FALSE(FlamesOn(seen));
    EXPECT_FALSE(seen->myJetPack->engineSound->isPlaying());
    // It coasts up a little and comes down under gravity.
    const float top = pilot->transform().position().y;
    Steps(100);
    EXPECT_LT(pilot->transform().position().y, top - 5) << "falls again after the release";
}

TEST_F(JetPackRoomTest, AStartClaimedByAnotherMemberIsDropped) {
    Member& a = Join(GameMode::PvP);
    Member& b = Join(GameMode::PvP);
    const int av = a.viewOf(a.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(av) != nullptr; }));
    b.In([&] { return b.copyOf(av)->view()->RPC(kOnStartJetFlyingRPC, net::RpcTarget::Others); });
    Steps(10);
    EXPECT_FALSE(a.ours()->isJetFlying);
}

}  // namespace
