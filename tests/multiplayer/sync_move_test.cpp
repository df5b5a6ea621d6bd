// SyncMove: the compact stream's layout, its send period, and the glide of the remote copies.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/multiplayer/Members.h"

using engine::Quaternion;
using engine::Vector3;
using game::SyncMove;

namespace {

// Checks SyncMove at three levels: its static encoders alone, states passed between objects of one
// context, and an owner and its copy in a room. WriteState packs the position as three shorts, low
// byte first, then one byte for each angle whose flag is set. ReadState turns them into a target
// position and rotation, towards which the copy's transform glides frame by frame. Both sides need
// the same flags, because a state of unexpected length is refused whole. I16At reads one short
// back out of the raw bytes.
int16_t I16At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

TEST(SyncMoveWireTest, PositionsInFiftiethsSaturatingAtSixteenBits) {
    struct Case { float value; int16_t wire; float decoded; };
    // Encoding multiplies by 50 and drops the fraction: 12.345 * 50 = 617.25 becomes 617, which
    // reads back as 12.34, and -61.95 becomes -61, not -62. 700 * 50 = 35000 does not fit a short
    // and sticks at 32767, so a coordinate beyond about 655 units arrives as 655.34. Not-a-number
    // is sent as 0.
    const Case cases[] = {
        {12.345f, 617, 12.34f},   // truncated towards zero
        {-1.239f, -61, -1.22f},
        {0.019f, 0, 0},
        {655.34f, 32767, 655.34f},
        {700.0f, 32767, 655.34f},
        {-700.0f, -32768, -655.36f},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), 32767, 655.34f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SyncMove::EncodePosition(c.value), c.wire);
        EXPECT_NEAR(SyncMove::DecodePosition(c.wire), c.decoded, 1e-3f);
    }
}

TEST(SyncMoveWireTest, AnglesInAByteOfAboutOnePointFourDegrees) {
    struct Case { float degrees; uint8_t wire; float decoded; };
    // One step is 360 / 255 = 1.4118 degrees and the fraction is dropped: 90 / 1.4118 = 63.75
    // becomes 63, read back as 88.94. A negative angle becomes 0 instead of wrapping round, so -5
    // does not arrive as 355.
    const Case cases[] = {
        {0, 0, 0}, {1.5f, 1, 1.4118f}, {90, 63, 88.94f}, {180, 127, 179.30f}, {359.99f, 254, 358.6f}, {-5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(SyncMove::EncodeAngle(c.degrees), c.wire);
        EXPECT_NEAR(SyncMove::DecodeAngle(c.wire), c.decoded, 0.01f);
    }
}

// Components on objects of one Context outside any room: each is its own owner.
class SyncMoveSolo : public ::testing::Test {
protected:
    SyncMoveSolo() : ctx({.seed = 1, .virtualDt = 0.02}) { ctx.log().SetStderr(false); }
    SyncMove* Make(bool x, bool y, bool z, Vector3 pos = {}, Vector3 euler = {}) {
        engine::Context::Scope scope(ctx);
        engine::GameObject* go = ctx.CreateGameObject("Crate");
        go->transform().SetPosition(pos);
        go->transform().SetEulerAngles(euler);
        // The view has to be there before SyncMove is added, since a SyncMove that finds none at
        // creation disables itself.
        go->AddComponent<engine::NetworkView>();
        auto* s = go->AddComponent<SyncMove>();
        s->syncRotX = x;
        s->syncRotY = y;
        s->syncRotZ = z;
        return s;
    }
    engine::Context ctx;
};

TEST_F(SyncMoveSolo, WritesThreeShortsThenOneByteForEachAngleAskedFor) {
    const Vector3 pos{12.345f, -1, 700};
    const Vector3 euler{30, 200, 10};
    const uint8_t ax = SyncMove::EncodeAngle(30), ay = SyncMove::EncodeAngle(200), az = SyncMove::EncodeAngle(10);
    struct Case { bool x, y, z; std::vector<uint8_t> angles; };
    const Case cases[] = {
        {true, true, true, {ax, ay, az}},
        {false, true, false, {ay}},
        {true, false, true, {ax, az}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << c.y << c.z);
        SyncMove* owner = Make(c.x, c.y, c.z, pos, euler);
        std::vector<uint8_t> bytes;
        auto w = engine::NetworkStream::Writer(bytes);
        owner->WriteState(w);
        ASSERT_EQ(bytes.size(), 6 + c.angles.size());
        EXPECT_EQ(bytes.size(), owner->stateSize());
        // The shorts start at bytes 0, 2 and 4: 12.345 gives 617, -1 gives -50, and 700 sticks at
        // the upper limit.
        EXPECT_EQ(I16At(bytes, 0), 617);
        EXPECT_EQ(I16At(bytes, 2), -50);
        EXPECT_EQ(I16At(bytes, 4), 32767);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.end()), c.angles);

        // A copy with the same flags reads it back field by field; angles not sent keep its own.
        SyncMove* copy = Make(c.x, c.y, c.z, {}, {5, 6, 7});
        auto r = engine::NetworkStream::Reader(bytes.data(), bytes.size());
        ASSERT_TRUE(copy->ReadState(r));
        EXPECT_NEAR(copy->correctPlayerPos.x, 12.34f, 1e-4f);
        EXPECT_NEAR(copy->correctPlayerPos.y, -1.0f, 1e-4f);
        EXPECT_NEAR(copy->correctPlayerPos.z, 655.34f, 1e-3f);
        EXPECT_NEAR(copy->correctPlayerRotE.x, c.x ? SyncMove::DecodeAngle(ax) : 5.0f, 0.01f);
        EXPECT_NEAR(copy->correctPlayerRotE.y, c.y ? SyncMove::DecodeAngle(ay) : 6.0f, 0.01f);
        EXPECT_NEAR(copy->correctPlayerRotE.z, c.z ? SyncMove::DecodeAngle(az) : 7.0f, 0.01f);
        // The target rotation is held twice, as angles and as a quaternion, and the two must agree
        // after a read.
        EXPECT_NEAR(Quaternion::Angle(copy->correctPlayerRot, Quaternion::Euler(copy->correctPlayerRotE)), 0.0f, 0.01f);
    }
}

TEST_F(SyncMoveSolo, AShortOrOverlongStateChangesNothing) {
    SyncMove* full = Make(true, true, true, {1, 2, 3});
    SyncMove* yawOnly = Make(false, true, false, {1, 2, 3});
    struct Case { SyncMove* reader; size_t size; const char* what; };
    // The reader with all three angles takes exactly 6 + 3 = 9 bytes and the yaw-only one 6 + 1 =
    // 7, so nine bytes are right for the first and wrong for the second.
    const Case cases[] = {
        {full, 0, "empty"},  {full, 1, "one byte"},       {full, 5, "inside the position"},
        {full, 8, "one angle short"}, {full, 10, "a byte too many"}, {full, 64, "garbage"},
        {yawOnly, 9, "sent with all three angles to a copy that expects one"},
        {yawOnly, 6, "sent with no angle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The filler is not zero, so a position stored before the length was found wrong would
        // show: 0x4141 is 16705, or 334.1 units.
        std::vector<uint8_t> bytes(c.size, 0x41);
        const Vector3 posBefore = c.reader->correctPlayerPos;
        const Vector3 eulerBefore = c.reader->correctPlayerRotE;
        const double actBefore = c.reader->lastActTime;
        const int droppedBefore = c.reader->statesDropped();
        auto r = engine::NetworkStream::Reader(bytes.data(), bytes.size());
        EXPECT_FALSE(c.reader->ReadState(r));
        EXPECT_EQ(c.reader->correctPlayerPos, posBefore);
        EXPECT_EQ(c.reader->correctPlayerRotE, eulerBefore);
        EXPECT_EQ(c.reader->lastActTime, actBefore);
        EXPECT_EQ(c.reader->statesDropped(), droppedBefore + 1);
        EXPECT_EQ(c.reader->statesRead(), 0);
    }
    std::vector<uint8_t> good(9, 0);
    auto r = engine::NetworkStream::Reader(good.data(), good.size());
    EXPECT_TRUE(full->ReadState(r)) << "the right length is still taken";
}

TEST_F(SyncMoveSolo, WritesAtMostOncePerPeriodWhateverTheTickRate) {
    SyncMove* owner = Make(true, true, true);
    std::vector<double> sentAt;
    for (int frame = 0; frame < 150; ++frame) {  // a tick every frame: 50 a second
        ctx.StepBy(0.02);
        std::vector<uint8_t> bytes;
        auto w = engine::NetworkStream::Writer(bytes);
        owner->OnSerializeNetworkView(w, {});
        // A tick inside the period leaves the buffer empty, so any bytes at all mean that a state
        // was sent on this tick.
        if (!bytes.empty()) sentAt.push_back(ctx.time().time);
    }
    ASSERT_GE(sentAt.size(), 15u);
    for (size_t i = 1; i < sentAt.size(); ++i) {
        // The small margin absorbs the rounding of times added up from 0.02 s steps.
        EXPECT_GE(sentAt[i] - sentAt[i - 1], owner->syncPeriod - 1e-6) << i;
        EXPECT_LE(sentAt[i] - sentAt[i - 1], owner->syncPeriod + 0.02 + 1e-6) << i << ": the next tick after the period";
    }
}

TEST_F(SyncMoveSolo, TakesItsViewAtCreation) {
    engine::Context::Scope scope(ctx);
    {
        engine::GameObject* go = ctx.CreateGameObject("NoView");
        go->transform().SetPosition({1, 1, 1});
        // Created with no view on the object, the component switches itself off, and the step
        // below must not pull the object anywhere.
        auto* s = go->AddComponent<SyncMove>();
        EXPECT_FALSE(s->enabled()) << "nothing to stream through";
        ctx.StepBy(0.02);
        EXPECT_EQ(go->transform().position(), Vector3(1, 1, 1));
    }
    {
        engine::GameObject* go = ctx.CreateGameObject("ObservesOther");
        auto* view = go->AddComponent<engine::NetworkView>();
        // Another component is observed first, so that SyncMove has something to displace.
        view->Observe(go->AddComponent<mptest::PoseStream>());
        auto* s = go->AddComponent<SyncMove>();
        ASSERT_EQ(view->observed.size(), 1u);
        EXPECT_EQ(view->observed[0].get(), s) << "becomes the only observed component";
    }
    {
        engine::GameObject* go = nullptr;
        engine::NetworkView* view = nullptr;
        {
            engine::Context::BuildScope build(ctx);
            go = ctx.CreateGameObject("ObservesBoth");
            view = go->AddComponent<engine::NetworkView>();
            view->Observe(go->AddComponent<mptest::PoseStream>());
            // AddComponent runs before Observe here, so SyncMove can find itself in the list only
            // if its setup waits for the BuildScope to end. Run at once, it would take the list
            // over as in the block above, and PoseStream would be lost.
            view->Observe(go->AddComponent<SyncMove>());
        }
        EXPECT_EQ(view->observed.size(), 2u) << "already observed: the template's list is kept";
    }
}

// Owner and copies over the room server.
class SyncRoomTest : public mptest::RoomTest {
protected:
    // Creates the object on one member, waits for the copy on the other, then steps 0.2 s more so
    // that early states are behind it. It returns void because the ASSERT macros require that.
    void Start(const char* templ, Vector3 pos = {}, Quaternion rot = Quaternion::identity()) {
        a = &Join();
        b = &Join();
        owned = a->Create(templ, pos, rot);
        ASSERT_NE(owned, nullptr);
        id = mptest::ViewOf(owned);
        ASSERT_TRUE(PumpUntil([&] { return b->On<SyncMove>(id) != nullptr; }));
        copy = b->On<SyncMove>(id);
        Steps(10);
    }
    SyncMove* mine() { return owned->GetComponent<SyncMove>(); }
    // Waits for the copy to take a state whose target differs from the one it has.
    bool NextTarget() {
        // The target is compared, not the transform, because the transform moves between states as
        // well. A state that repeats the old target goes unnoticed, so callers must first move the
        // owned object by more than one 0.02 wire step.
        const Vector3 before = copy->correctPlayerPos;
        return PumpUntil([&] { return !(copy->correctPlayerPos == before); });
    }

    mptest::Member* a = nullptr;
    mptest::Member* b = nullptr;
    engine::GameObject* owned = nullptr;
    int id = 0;
    SyncMove* copy = nullptr;
};

TEST_F(SyncRoomTest, SendsNoMoreThanOncePerPeriodAtAnySendRate) {
    Start("Crate");
    struct Case { int rate; int expected; };
    // A send happens on the first tick after the 0.15 s period. Ticks 0.1 s apart make that 0.2 s,
    // so 3 / 0.2 = 15 sends; ticks 0.02 s apart make it 0.16 s, so about 18. A rate of 100 gains
    // nothing, as frames are 0.02 s long.
    const Case cases[] = {{10, 15}, {50, 18}, {100, 18}};  // in 3 s: a send every 0.2, 0.16 and 0.16 s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        a->service->SetSendRate(c.rate);
        // Lets the new rate take hold before counting starts.
        Steps(10);
        const int before = copy->statesRead();
        Steps(150);
        const int got = copy->statesRead() - before;
        EXPECT_LE(got, static_cast<int>(3.0 / 0.15) + 1);
        EXPECT_GE(got, c.expected - 1);
        EXPECT_EQ(copy->statesDropped(), 0);
    }
}

TEST_F(SyncRoomTest, TheCopyGlidesTowardsTheReceivedPoseAtTheSmoothingRate) {
    Start("Crate");
    struct Case { float smoothing; float keep; };  // of the distance left after one 0.02 s frame
    // A frame covers smoothing * 0.02 of the distance left: 5 gives 0.1 and keeps 0.9, 20 gives
    // 0.4 and keeps 0.6. At 50 the whole distance goes in one frame, and 400 must stop at the
    // target too, not shoot eight times past it.
    const Case cases[] = {{5, 0.9f}, {20, 0.6f}, {50, 0.0f}, {400, 0.0f}};
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothing);
        copy->SmoothingDelay = c.smoothing;
        // Ten units further for each case, so there is a fresh gap to glide across.
        x += 10;
        owned->transform().SetPosition({x, 0, 0});
        owned->transform().SetEulerAngles({0, x * 3, 0});
        // Step until the state lands; the frame it lands in already glides.
        const Vector3 oldTarget = copy->correctPlayerPos;
        Vector3 prevPos;
        Quaternion prevRot;
        bool landed = false;
        for (int i = 0; i < 100 && !landed; ++i) {
            // The pose from before the step, since the distance the landing frame covers is
            // measured from here.
            prevPos = copy->transform().position();
            prevRot = copy->transform().rotation();
            Step();
            landed = !(copy->correctPlayerPos == oldTarget);
        }
        ASSERT_TRUE(landed);
        const Vector3 target = copy->correctPlayerPos;
        EXPECT_NEAR(target.x, x, 0.02f);
        const Quaternion targetRot = copy->correctPlayerRot;
        float dist = (target - prevPos).magnitude();
        float angle = Quaternion::Angle(targetRot, prevRot);
        ASSERT_GT(dist, 9.0f);
        for (int frame = 0; frame < 4; ++frame) {
            // Frame 0 checks the step in which the state landed, so it takes no step of its own.
            if (frame > 0) Step();
            const float d = (target - copy->transform().position()).magnitude();
            const float ang = Quaternion::Angle(targetRot, copy->transform().rotation());
            EXPECT_NEAR(d, dist * c.keep, 1e-3f + dist * 1e-3f) << "frame " << frame;
            EXPECT_NEAR(ang, angle * c.keep, 0.05f) << "frame " << frame;
            // Each frame is measured against the distance really left by the one before, so small
            // errors do not add up over the four frames.
            dist = d;
            angle = ang;
        }
        // At the slowest rate 0.9 to the power 100 leaves under 0.0003 of ten units, inside the
        // tolerance below.
        Steps(100);
        EXPECT_NEAR(copy->transform().position().x, target.x, 1e-3f);
    }
}

TEST_F(SyncRoomTest, OnlyTheAnglesAskedForTravelAndTheOthersKeepTheCopysOwn) {
    Start("Flag", {0, 0, 0}, Quaternion::Euler(10, 0, 20));
    // Six bytes of position and one for the heading, the only angle this template sends.
    EXPECT_EQ(mine()->stateSize(), 7u);
    owned->transform().SetPosition({3, 0, 0});
    owned->transform().SetEulerAngles({40, 120, 50});
    ASSERT_TRUE(NextTarget());
    Steps(100);
    const Vector3 e = copy->transform().eulerAngles();
    // 120 degrees is 85 steps, and a value a hair below that is cut to 84: 84 * 1.4118 = 118.59.
    EXPECT_NEAR(e.y, 118.6f, 0.05f) << "the heading, in steps of 1.4118";
    EXPECT_NEAR(e.x, 10.0f, 0.05f) << "the tilt stays the copy's own, not zero";
    EXPECT_NEAR(e.z, 20.0f, 0.05f);
    EXPECT_NEAR(copy->transform().position().x, 3.0f, 1e-3f);
    EXPECT_EQ(copy->statesDropped(), 0);
}

TEST_F(SyncRoomTest, StopsGlidingAfterUpdatesStallAndResumesWithTheNext) {
    Start("Crate");
    owned->transform().SetPosition({2, 0, 0});
    ASSERT_TRUE(NextTarget());
    mine()->SetEnabled(false);  // the owner writes nothing any more
    Steps(20);
    // Moved away by hand: from here on, only the glide can bring the copy back towards its target.
    copy->transform().SetPosition({7, 7, 7});
    Steps(5);
    EXPECT_LT(copy->transform().position().x, 7.0f) << "updates are recent: still pulled towards the last one";

    Steps(80);  // past 1.5 s since the last update
    // By now 105 steps, or 2.1 s, have gone by without a state, so the same move must stick.
    copy->transform().SetPosition({7, 7, 7});
    Steps(100);
    EXPECT_EQ(copy->transform().position(), Vector3(7, 7, 7)) << "stalled: left where it is";

    mine()->SetEnabled(true);
    owned->transform().SetPosition({-4, 0, 0});
    ASSERT_TRUE(NextTarget());
    Steps(100);
    EXPECT_NEAR(copy->transform().position().x, -4.0f, 1e-3f);
    EXPECT_NEAR(copy->transform().position().y, 0.0f, 1e-3f);
}

// States crafted on the owner's connection, framed as the network service frames a segment.
TEST_F(SyncRoomTest, AMalformedStateFromThePeerIsDroppedWithoutMovingTheCopy) {
    Start("Crate", {1, 0, 0});
    // Silences the owner's own stream, so that the crafted states are the only ones and the
    // counters can be checked exactly.
    mine()->SetEnabled(false);
    Steps(10);
    auto send = [&](std::vector<uint8_t> payload) {
        // One length byte goes ahead of the payload, which limits a payload to 255 bytes.
        std::vector<uint8_t> framed{static_cast<uint8_t>(payload.size())};
        framed.insert(framed.end(), payload.begin(), payload.end());
        ASSERT_TRUE(a->client().SendState(id, framed.data(), framed.size()));
        Steps(5);
    };
    const Vector3 at = copy->transform().position();
    const Vector3 target = copy->correctPlayerPos;
    // Each full short here is 0x2710 = 10000, or 200 units, so a state taken by mistake would
    // visibly move the target.
    send({0x10, 0x27, 0x10});                                  // short
    send({0x10, 0x27, 0x10, 0x27, 0x10, 0x27, 1, 2, 3, 4});   // a byte too many
    EXPECT_EQ(copy->statesDropped(), 2);
    EXPECT_EQ(copy->correctPlayerPos, target);
    EXPECT_EQ(copy->transform().position(), at);

    const int readBefore = copy->statesRead();
    send({0xF4, 0x01, 0x00, 0x00, 0x00, 0x00, 0, 63, 0});  // x 500 = 10 units, yaw 63 steps
    EXPECT_EQ(copy->statesRead(), readBefore + 1);
    EXPECT_NEAR(copy->correctPlayerPos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(copy->correctPlayerRotE.y, 88.94f, 0.01f);
    // One second stays within the 1.5 s after which gliding stops, so this single state is enough
    // to bring the copy there.
    Steps(50);
    EXPECT_NEAR(copy->transform().position().x, 10.0f, 0.05f) << "and the copy glides there";
}

}  // namespace
