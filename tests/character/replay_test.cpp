// The state stream's wire form and the replay of received states 0.2 s behind the shared clock.
#include <cmath>
#include <vector>

#include "tests/character/Fixtures.h"

using namespace game;

namespace {

TEST(StreamTableTest, PositionsInWholeCentimetresClampedToSixteenBits) {
    struct Case { float value; int16_t wire; float decoded; };
    const Case cases[] = {
        {0, 0, 0},
        {1.239f, 123, 1.23f},        // truncated, not rounded
        {-1.239f, -123, -1.23f},     // towards zero
        {327.67f, 32767, 327.67f},
        {400, 32767, 327.67f},
        {-327.68f, -32768, -327.68f},
        {-1e9f, -32768, -327.68f},
        {std::nanf(""), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodeStreamPosition(c.value), c.wire);
        EXPECT_NEAR(DecodeStreamPosition(c.wire), c.decoded, 1e-4f);
    }
}

// One step is 360/255, about 1.4118 degrees, and a part step is dropped: 90 / 1.4118 = 63.75 gives
// 63, which reads back as 88.94. Even 359.99 stays at 254, so a decoded angle is never above the
// one sent and can be almost a step and a half-degree short of nothing more than one step.
TEST(StreamTableTest, AnglesInSteps) {
    struct Case { float degrees; uint8_t wire; float decoded; };
    const Case cases[] = {
        {0, 0, 0}, {1.5f, 1, 1.4118f}, {90, 63, 88.94f}, {180, 127, 179.30f}, {359, 254, 358.6f}, {359.99f, 254, 358.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(EncodeStreamAngle(c.degrees), c.wire);
        EXPECT_NEAR(DecodeStreamAngle(c.wire), c.decoded, 0.01f);
    }
}

// A copy fed by hand: states are read with the times given, and the replay runs on a clock given.
class ReplayTest : public chartest::SoloWorld {
protected:
    // The copy is built by hand instead of joining a room, so its states come only from Receive
    // and its clock only from At. It gets health because the arms follow the stream only on a
    // living character.
    ReplayTest() {
        owner = Spawn({1.5f, 0.05f, -2.25f});
        copy = ctx.CreateGameObject("copy")->AddComponent<CharacterMotor>();
        arms = ctx.CreateGameObject("Arms", &copy->transform());
        copy->Arms = &arms->transform();
        copy->playerInfo.hitPoints = 70;
    }
    // What the owner would write if it stood at `pos` facing `yaw`, read here at `time`.
    void Receive(engine::Vector3 pos, float yaw, double time, float pitch = 0) {
        // The bytes come from the real WriteState, so each value a test passes in is rounded by
        // the wire form before the copy sees it. The owner is really moved to do this. A failed
        // size check leaves only this helper, before ReadState, and the test goes on without that
        // state.
        std::vector<uint8_t> bytes;
        auto w = engine::NetworkStream::Writer(bytes);
        owner->transform().SetPosition(pos);
        owner->transform().SetEulerAngles({0, yaw, 0});
        owner->Arms->SetEulerAngles({pitch, yaw, 0});
        owner->WriteState(w);
        ASSERT_EQ(bytes.size(), 8u) << "three 16-bit positions and two bytes";
        auto r = engine::NetworkStream::Reader(bytes.data(), bytes.size());
        copy->ReadState(r, time);
    }
    // The argument is the shared clock, not the replay time: At(1.25) shows the copy as of 1.05.
    // The copy keeps its pose between calls, so a call that applies nothing returns the previous
    // position.
    engine::Vector3 At(double clock) {
        copy->ReplayBufferedStates(clock);
        return copy->transform().position();
    }

    CharacterMotor* owner = nullptr;
    CharacterMotor* copy = nullptr;
    engine::GameObject* arms = nullptr;
};

TEST_F(ReplayTest, AHeadingOf359IsReplayedAs358Point6) {
    Receive({0, 0, 0}, 359, 1.0);
    At(2.0);
    EXPECT_NEAR(WrapDegrees(copy->transform().eulerAngles().y), 358.6f, 0.01f);
}

TEST_F(ReplayTest, InterpolatesBetweenTheRecordsAroundTheReplayTime) {
    Receive({0, 0, 0}, 10, 1.0);
    Receive({1, 0, 0}, 20, 1.1);
    Receive({2, 0, 0.5f}, 30, 1.2);
    struct Case { double clock; engine::Vector3 pos; };
    const Case cases[] = {
        {1.25, {0.5f, 0, 0}},
        {1.30, {1.0f, 0, 0}},
        {1.35, {1.5f, 0, 0.25f}},
        {1.39, {1.9f, 0, 0.45f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        const engine::Vector3 p = At(c.clock);
        EXPECT_NEAR(p.x, c.pos.x, 2e-3f);
        EXPECT_NEAR(p.z, c.pos.z, 2e-3f);
    }
    At(1.35);
    EXPECT_NEAR(WrapDegrees(copy->transform().eulerAngles().y), 24.7f, 0.1f) << "heading slerped between 19.8 and 29.6";
}

// The records move at 10 m/s, so carrying on past the newest one would already give x = 1.1 at
// clock 1.31, where the replay time is 1.11.
TEST_F(ReplayTest, StopsAtTheNewestStateAfterTheDelayWithoutDrifting) {
    Receive({0, 0, 0}, 0, 1.0);
    Receive({1, 0, 0}, 0, 1.1);
    for (double clock : {1.31, 1.5, 3.0, 30.0}) {
        SCOPED_TRACE(clock);
        const engine::Vector3 p = At(clock);
        EXPECT_FLOAT_EQ(p.x, 1.0f) << "no extrapolation";
    }
}

// The copy is put back at (5, 5, 5) before the last check, so that a replay which leaves it alone
// can be told from one that moves it. A single record is applied even though it is newer than the
// replay time (0.8 here); with two records, both newer than 0.95, nothing is applied.
TEST_F(ReplayTest, NothingOlderThanTheReplayTimeKeepsTheCopyWhereItIs) {
    copy->transform().SetPosition({5, 5, 5});
    EXPECT_EQ(At(10.0), engine::Vector3(5, 5, 5)) << "no state yet";
    Receive({0, 0, 0}, 0, 1.0);
    EXPECT_EQ(At(1.0), engine::Vector3(0, 0, 0)) << "a single state is taken as it is";
    copy->transform().SetPosition({5, 5, 5});
    Receive({1, 0, 0}, 0, 1.1);
    EXPECT_EQ(At(1.15), engine::Vector3(5, 5, 5)) << "both states newer than the replay time";
}

// Distance does not matter to the replay: at 1.05, halfway between the records, the copy is at the
// midpoint of a jump of 600 m on two axes. Both ends lie inside the range the wire can carry.
TEST_F(ReplayTest, ARespawnFarAwaySlidesInsteadOfJumping) {
    Receive({-300, 0, 300}, 0, 1.0);
    Receive({300, 2, -300}, 0, 1.1);
    const engine::Vector3 p = At(1.25);
    EXPECT_NEAR(p.x, 0, 0.02f);
    EXPECT_NEAR(p.y, 1, 0.02f);
    EXPECT_NEAR(p.z, 0, 0.02f);
}

// Six states go in at 1.0 to 1.5, and the two oldest fall out at the front, leaving x = 2 to 5
// with the newest at the back.
TEST_F(ReplayTest, TheBufferHoldsTheFourNewestStates) {
    for (int i = 0; i < 6; ++i) Receive({static_cast<float>(i), 0, 0}, 0, 1.0 + 0.1 * i);
    const auto& buffer = copy->bufferedPositions();
    ASSERT_EQ(buffer.size(), 4u);
    EXPECT_FLOAT_EQ(buffer.front().pos.x, 2.0f);
    EXPECT_FLOAT_EQ(buffer.back().pos.x, 5.0f);
    EXPECT_DOUBLE_EQ(buffer.back().time, 1.5);
}

// A pitch of 30 travels as step 21 and returns as 29.65. The second state carries 60, which would
// show as about 59.3 if the dead copy still took it.
TEST_F(ReplayTest, ArmsTakeTheStreamedPitchOnlyWhileAlive) {
    Receive({0, 0, 0}, 0, 1.0, 30);
    At(2.0);
    EXPECT_NEAR(WrapDegrees(arms->transform().eulerAngles().x), 29.65f, 0.05f);
    copy->playerInfo.hitPoints = 0;
    Receive({0, 0, 0}, 0, 1.1, 60);
    At(2.0);
    EXPECT_NEAR(WrapDegrees(arms->transform().eulerAngles().x), 29.65f, 0.05f) << "a dead body keeps its pose";
}

// Clock 5.0 is well past both records, so a copy on foot would be moved to x = 1.
TEST_F(ReplayTest, ASeatedCopyIsLeftToItsVehicleButKeepsBuffering) {
    copy->isInCar = true;
    copy->transform().SetPosition({5, 5, 5});
    Receive({0, 0, 0}, 0, 1.0);
    Receive({1, 0, 0}, 0, 1.1);
    EXPECT_EQ(At(5.0), engine::Vector3(5, 5, 5));
    EXPECT_EQ(copy->bufferedPositions().size(), 2u);
}

// Five bytes hold two positions and half of the third. The whole state is refused, with no record
// made from the part that could be read.
TEST_F(ReplayTest, AShortStateIsDropped) {
    const uint8_t bytes[5] = {1, 0, 2, 0, 3};
    auto r = engine::NetworkStream::Reader(bytes, sizeof bytes);
    copy->ReadState(r, 1.0);
    EXPECT_TRUE(copy->bufferedPositions().empty());
}

// Input of 0.01 on both axes still counts as standing. The run direction looks only at the sign of
// y, so a mostly sideways (0.5, -0.1) runs backwards, while no y at all counts as forwards.
TEST(ActionInputsTest, OwnerActionIdAndRunDirectionFromTheInput) {
    engine::Context ctx({.virtualDt = 0.02});
    engine::Context::Scope scope(ctx);
    auto* m = ctx.CreateGameObject("c")->AddComponent<CharacterMotor>();
    struct Case { engine::Vector2 input; float action, runDir; };
    const Case cases[] = {
        {{0, 0}, 0, 1}, {{0.01f, 0.01f}, 0, 1}, {{0, 1}, 1, 1}, {{1, 0}, 1, 1}, {{0, -1}, 1, -1}, {{0.5f, -0.1f}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.input.x << "," << c.input.y);
        m->moveNormalDir = c.input;
        EXPECT_EQ(m->GetActionID(), c.action);
        EXPECT_EQ(m->GetRunDir(), c.runDir);
    }
}

// Health is held between 0 and 70 and frags do not go below 0. A health that is not finite leaves
// the present value alone, but the frags sent with it are still taken.
TEST(LateJoinerValuesTest, APeersNumbersAreKeptInRange) {
    engine::Context ctx({.virtualDt = 0.02});
    engine::Context::Scope scope(ctx);
    auto* m = ctx.CreateGameObject("c")->AddComponent<CharacterMotor>();
    struct Case { float hp; int frags; float wantHp; int wantFrags; };
    const Case cases[] = {
        {33, 4, 33, 4}, {1e9f, 2, 70, 2}, {-5, -3, 0, 0}, {std::nanf(""), 1, 33, 1}, {INFINITY, 1, 33, 1},
    };
    m->playerInfo.hitPoints = 33;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        // The rows share one character, and the row with -5 leaves it at 0. Without this reset the
        // NaN row would find 0 kept instead of 33.
        if (c.wantHp == 33) m->playerInfo.hitPoints = 33;
        m->UpdStateOnNew(c.hp, c.frags, -1, false, "");
        EXPECT_EQ(m->HP(), c.wantHp);
        EXPECT_EQ(m->health->FragsCount, c.wantFrags);
    }
}

}  // namespace
