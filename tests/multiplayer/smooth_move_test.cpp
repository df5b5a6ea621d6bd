// SmoothMove: records stamped on arrival and played back 0.2 s behind the shared clock.
#include <cmath>
#include <limits>

#include "tests/multiplayer/Members.h"

using engine::Quaternion;
using engine::Vector3;
using game::SmoothMove;

namespace {

// Tests SmoothMove in two ways: PlaybackTest feeds one object poses with chosen arrival times and
// asks for the pose at chosen clocks, while RemoteTruckTest drives a truck on one room member and
// watches its copy on another. Playback renders the moment 0.2 s before the clock it is given: it
// blends the two records around that moment, rests on the newest once past it, and takes the
// oldest when none is earlier. The buffer runs from oldest to newest and holds at most four
// records.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One object without a view, fed by hand with the arrival times given.
class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest() : ctx({.seed = 1, .virtualDt = 0.02}) {
        ctx.log().SetStderr(false);
        engine::Context::Scope scope(ctx);
        go = ctx.CreateGameObject("Car");
        // Away from the origin, so that an untouched transform can be told from one sent to zero.
        go->transform().SetPosition({5, 5, 5});
        smooth = go->AddComponent<SmoothMove>();
    }
    Vector3 At(double clock) {
        smooth->Playback(clock);
        return go->transform().position();
    }
    float YawAt(double clock) {
        smooth->Playback(clock);
        return go->transform().eulerAngles().y;
    }

    engine::Context ctx;
    engine::GameObject* go = nullptr;
    SmoothMove* smooth = nullptr;
};

TEST_F(PlaybackTest, PlaysBackBetweenTheTwoRecordsAroundTwoTenthsAgo) {
    smooth->AddStreamPack({0, 0, 0}, Quaternion::identity(), 10.0);
    smooth->AddStreamPack({2, 0, -4}, Quaternion::Euler(0, 90, 0), 10.1);
    struct Case { double clock; Vector3 pos; int index; const char* why; };
    // The index is that of the earlier record used. Clock 10.22 renders 10.02, which is 0.02 / 0.1
    // = a fifth of the way from the first record to the second, so x = 2 * 0.2 = 0.4 and z = -4 *
    // 0.2 = -0.8.
    const Case cases[] = {
        {10.25, {1.0f, 0, -2.0f}, 0, "render time 10.05: halfway"},
        {10.22, {0.4f, 0, -0.8f}, 0, "a fifth of the way"},
        {10.28, {1.6f, 0, -3.2f}, 0, "four fifths"},
        {10.10, {0, 0, 0}, 0, "every record newer than the render time: the oldest"},
        {10.20, {0, 0, 0}, 0, "a record exactly at the render time is not earlier than it"},
        {10.31, {2, 0, -4}, 1, "past the newest: exactly there"},
        {60.00, {2, 0, -4}, 1, "long after: still there, no extrapolation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Vector3 p = At(c.clock);
        EXPECT_NEAR(p.x, c.pos.x, 1e-4f);
        EXPECT_NEAR(p.y, c.pos.y, 1e-4f);
        EXPECT_NEAR(p.z, c.pos.z, 1e-4f);
        EXPECT_EQ(smooth->index(), c.index);
    }
    // The clock steps back from 60 to 10.25 here, so the result has to come from the buffer and
    // not from how far earlier calls had played.
    EXPECT_NEAR(YawAt(10.25), 45.0f, 0.01f) << "rotations blend with the same fraction";
    EXPECT_NEAR(YawAt(10.31), 90.0f, 0.01f);
}

TEST_F(PlaybackTest, FindsTheLastRecordBeforeTheRenderTimeAmongFour) {
    for (int i = 0; i < 4; ++i) smooth->AddStreamPack({static_cast<float>(i), 0, 0}, Quaternion::identity(), 1.0 + 0.1 * i);
    struct Case { double clock; float x; int index; };
    // Record i arrives at 1.0 + 0.1 * i with x = i. Clock 1.45 renders 1.25, halfway between
    // records 2 and 3, hence 2.5; clock 1.52 renders 1.32, past the last record at 1.3, hence 3.
    const Case cases[] = {{1.25, 0.5f, 0}, {1.35, 1.5f, 1}, {1.45, 2.5f, 2}, {1.52, 3.0f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        EXPECT_NEAR(At(c.clock).x, c.x, 1e-4f);
        EXPECT_EQ(smooth->index(), c.index);
    }
}

TEST_F(PlaybackTest, KeepsTheFourNewestRecordsAndRemembersTheFirst) {
    for (int i = 0; i < 6; ++i) smooth->AddStreamPack({static_cast<float>(i), 0, 0}, Quaternion::identity(), 1.0 + 0.1 * i);
    const auto& buffer = smooth->bufferedPositions();
    ASSERT_EQ(buffer.size(), SmoothMove::kMaxRecords);
    EXPECT_EQ(smooth->count(), 4);
    EXPECT_FLOAT_EQ(buffer.front().pos.x, 2.0f) << "the fifth and sixth pushed the two oldest out";
    EXPECT_FLOAT_EQ(buffer.back().pos.x, 5.0f);
    EXPECT_DOUBLE_EQ(buffer.back().time, 1.5);
    // The first record is kept apart from the buffer, so it outlives its removal from there.
    ASSERT_TRUE(smooth->hasFirst());
    EXPECT_FLOAT_EQ(smooth->first().pos.x, 0.0f);
    EXPECT_DOUBLE_EQ(smooth->first().time, 1.0);
}

TEST_F(PlaybackTest, BeforeTwoRecordsAndAfterTheyStop) {
    EXPECT_EQ(At(10.0), Vector3(5, 5, 5)) << "no record: left where it is, not sent to the origin";
    // An index of -1 means that no record has been played yet.
    EXPECT_EQ(smooth->index(), -1);

    // Not unit length on the wire (a car sends raw floats): kept as a proper rotation.
    smooth->AddStreamPack({1, 2, 3}, Quaternion(0, 0, 0, 2), 10.0);
    EXPECT_EQ(At(10.0), Vector3(1, 2, 3)) << "a single record is taken as it is, whatever the clock";
    const Quaternion r = go->transform().rotation();
    EXPECT_NEAR(Quaternion::Angle(r, Quaternion::identity()), 0.0f, 1e-3f);
    // The angle to identity says nothing certain about length, so the squared length is checked
    // too: the record went in with length 2 and must come out with length 1.
    EXPECT_NEAR(Quaternion::Dot(r, r), 1.0f, 1e-5f);

    smooth->AddStreamPack({3, 2, 1}, Quaternion::identity(), 10.1);
    for (double clock : {10.35, 11.0, 100.0, 1e6}) {
        SCOPED_TRACE(clock);
        const Vector3 p = At(clock);
        EXPECT_EQ(p, Vector3(3, 2, 1)) << "records stopped: it rests on the newest";
        EXPECT_TRUE(Finite(p));
    }
}

// A pose that is not finite would turn every interpolation it takes part in into NaN.
TEST_F(PlaybackTest, APoseThatIsNotFiniteIsDropped) {
    struct Case { Vector3 pos; Quaternion rot; const char* what; };
    const Case cases[] = {
        {{kNaN, 0, 0}, Quaternion::identity(), "x not a number"},
        {{0, kInf, 0}, Quaternion::identity(), "y infinite"},
        {{0, 0, -kInf}, Quaternion::identity(), "z minus infinity"},
        {{0, 0, 0}, Quaternion(0, kNaN, 0, 1), "rotation not a number"},
        {{0, 0, 0}, Quaternion(0, 0, 0, 0), "rotation of zero length"},
        {{0, 0, 0}, Quaternion(kInf, 0, 0, 1), "rotation infinite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Context::Scope scope(ctx);
        // A new object for each case, so that the bad pose really meets an empty buffer.
        engine::GameObject* car = ctx.CreateGameObject("Car");
        car->transform().SetPosition({5, 5, 5});
        auto* s = car->AddComponent<SmoothMove>();
        EXPECT_FALSE(s->AddStreamPack(c.pos, c.rot, 1.0)) << "as the first record";
        EXPECT_TRUE(s->bufferedPositions().empty());
        EXPECT_FALSE(s->hasFirst());
        s->Playback(2.0);
        EXPECT_EQ(car->transform().position(), Vector3(5, 5, 5));

        ASSERT_TRUE(s->AddStreamPack({0, 0, 0}, Quaternion::identity(), 2.0));
        EXPECT_FALSE(s->AddStreamPack(c.pos, c.rot, 2.1)) << "between good ones";
        ASSERT_TRUE(s->AddStreamPack({1, 0, 0}, Quaternion::identity(), 2.2));
        ASSERT_EQ(s->bufferedPositions().size(), 2u);
        // Clock 2.3 renders 2.1, the very time of the refused pose. With only the records at 2.0
        // and 2.2 left, that is halfway, so x = 0.5.
        s->Playback(2.3);
        EXPECT_NEAR(car->transform().position().x, 0.5f, 1e-4f);
        EXPECT_TRUE(Finite(car->transform().position()));
        EXPECT_TRUE(std::isfinite(car->transform().rotation().w));
    }
}

// A car driven on one member, smoothed on another: records carry the receiver's shared clock.
class RemoteTruckTest : public mptest::RoomTest {};

TEST_F(RemoteTruckTest, TheCopyFollowsSmoothlyTwoTenthsBehindAndRestsWhereTheOwnerStopped) {
    mptest::Member& a = Join();
    mptest::Member& b = Join();
    constexpr float kSpeed = 5;  // units per second along x
    engine::GameObject* truck = a.Create("Truck");
    ASSERT_NE(truck, nullptr);
    const int id = mptest::ViewOf(truck);
    ASSERT_TRUE(PumpUntil([&] { return b.On<SmoothMove>(id) != nullptr; }));
    SmoothMove* copy = b.On<SmoothMove>(id);

    float x = 0;
    auto drive = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            x += kSpeed * static_cast<float>(kDt);
            truck->transform().SetPosition({x, 0, 0});
            // The yaw in degrees equals x, so a copy that replays both from the same moment shows
            // a yaw equal to its own x.
            truck->transform().SetRotation(Quaternion::Euler(0, x, 0));
            Step();
        }
    };
    // Lets the copy's buffer fill and its playback settle before any lag is measured.
    drive(100);
    float lastCopyX = copy->transform().position().x;
    for (int i = 0; i < 50; ++i) {
        drive(1);
        const Vector3 p = copy->transform().position();
        // Distance behind over speed gives time behind: 1.25 units at 5 units per second is 0.25
        // s.
        const double lag = (x - p.x) / kSpeed;
        EXPECT_GE(lag, 0.2) << "frame " << i << ": played back at least 0.2 s in the past";
        EXPECT_LE(lag, 0.2 + 0.1 + 3 * kDt) << "frame " << i << ": at most one send interval and transit later";
        // Interpolated every frame, not stepping at each 0.1 s state.
        EXPECT_NEAR(p.x - lastCopyX, kSpeed * kDt, 0.01) << "frame " << i;
        EXPECT_NEAR(copy->transform().eulerAngles().y, p.x, 0.05f) << "rotation replayed with the position";
        lastCopyX = p.x;
    }
    const auto& buffer = copy->bufferedPositions();
    ASSERT_EQ(buffer.size(), SmoothMove::kMaxRecords);
    EXPECT_LE(buffer.back().time, b.service->ServerTime()) << "stamped on arrival";
    EXPECT_GT(buffer.back().time, b.service->ServerTime() - 0.11);
    // Arrival times fall on whole frames, so the gaps may differ from 0.1 s by about one 0.02 s
    // step.
    for (size_t i = 1; i < buffer.size(); ++i) EXPECT_NEAR(buffer[i].time - buffer[i - 1].time, 0.1, 0.021);

    EXPECT_EQ(truck->transform().position(), Vector3(x, 0, 0)) << "the owner never plays its own buffer back";
    // A far-off pose put into the owner's own buffer: if the owner played it back, the truck would
    // leave x for -50.
    truck->GetComponent<SmoothMove>()->AddStreamPack({-50, 0, 0}, Quaternion::identity());
    Steps(5);
    EXPECT_EQ(truck->transform().position(), Vector3(x, 0, 0));

    // The owner parks, then stops sending altogether.
    Steps(30);
    // The 30 steps cover more than the 0.2 s delay and one send interval, so the copy rests on a
    // record of the parked pose and can be compared exactly.
    EXPECT_EQ(copy->transform().position(), Vector3(x, 0, 0));
    truck->GetComponent<mptest::PoseStream>()->SetEnabled(false);
    Steps(200);
    EXPECT_EQ(copy->transform().position(), Vector3(x, 0, 0)) << "a stalled stream leaves it at its last place";
}

}  // namespace
