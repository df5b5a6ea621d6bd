// Characters across members of one room over an in-process server: the copy's replay of a walk,
// duplicates, the late joiner's state, the animation inputs of copies, the landing call and the
// owner-only calls.
#include <cmath>
#include <vector>

#include "game/character/CharacterCalls.h"
#include "tests/character/Fixtures.h"

using namespace game;
using chartest::Member;
using chartest::RoomTest;

namespace {

class MembersTest : public RoomTest {};

struct Sample {
    double time;
    engine::Vector3 pos;
};

// Where the owner was at `t`, between the frames recorded.
engine::Vector3 PathAt(const std::vector<Sample>& path, double t) {
    if (t <= path.front().time) return path.front().pos;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i].time >= t) {
            const double f = (t - path[i - 1].time) / (path[i].time - path[i - 1].time);
            return engine::Vector3::Lerp(path[i - 1].pos, path[i].pos, static_cast<float>(f));
        }
    }
    return path.back().pos;
}

TEST_F(MembersTest, ACopyFollowsAWalkedSquareTwoTenthsBehind) {
    Member& a = Join();
    Member& b = Join();
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(a.viewOf(a.ours())) != nullptr; }));
    a.gc()->cameraMode = CameraMode::FPS;  // walk the square without turning
    CharacterMotor* walker = a.ours();
    CharacterMotor* copy = b.copyOf(a.viewOf(walker));
    b.ours()->transform().SetPosition({60, 0, 60});  // out of the walker's way
    Steps(60);  // settle on the ground; the copy catches up with the standing owner

    std::vector<Sample> path;
    auto record = [&] { path.push_back({a.net->ServerTime(), walker->transform().position()}); };
    record();
    const engine::Vector2 legs[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    struct Seen { double time; engine::Vector3 pos; };
    std::vector<Seen> seen;
    BufferRecord midWalk({}, 0, 0);
    for (engine::Vector2 leg : legs) {
        walker->moveNormalDir = leg;
        for (int i = 0; i < 40; ++i) {
            Step();
            record();
            seen.push_back({b.net->ServerTime(), copy->transform().position()});
            if (path.size() == 60) midWalk = copy->bufferedPositions().back();
        }
    }
    walker->moveNormalDir = {0, 0};
    for (int i = 0; i < 30; ++i) {
        Step();
        record();
        seen.push_back({b.net->ServerTime(), copy->transform().position()});
    }
    const engine::Vector3 start = path.front().pos;
    const engine::Vector3 end = path.back().pos;
    EXPECT_NEAR((end - start).magnitude(), 0, 0.05f) << "four equal legs close the square";
    EXPECT_GT((path[40].pos - start).magnitude(), 5.0f) << "it walked";

    // The copy shows the owner's path as the states carried it: the record times are this
    // member's clock at reading, so the transport delay adds to the 0.2 s.
    double transport = -1;
    for (const Sample& s : path) {
        const engine::Vector3 sent{DecodeStreamPosition(EncodeStreamPosition(s.pos.x)), DecodeStreamPosition(EncodeStreamPosition(s.pos.y)),
                                   DecodeStreamPosition(EncodeStreamPosition(s.pos.z))};
        if (sent == midWalk.pos) transport = midWalk.time - s.time;
    }
    ASSERT_GE(transport, 0) << "the newest state is one the owner stood at";
    EXPECT_LT(transport, 0.1);
    // Away from the corners (the states are 0.1 s apart, so the copy cuts a corner, the start
    // and the stop included), every frame of the copy lies within 1 cm of the owner's path on
    // each axis: the centimetres the stream carries.
    const double t0 = path.front().time;
    const double corners[] = {t0, t0 + 0.8, t0 + 1.6, t0 + 2.4, t0 + 3.2};
    int compared = 0;
    for (const Seen& s : seen) {
        const double t = s.time - CharacterMotor::kReplayDelay - transport;
        bool nearCorner = false;
        for (double c : corners) nearCorner = nearCorner || std::fabs(t - c) < 0.15;
        if (nearCorner) continue;
        const engine::Vector3 want = PathAt(path, t);
        ASSERT_NEAR(s.pos.x, want.x, 0.0101f) << "at " << t;
        ASSERT_NEAR(s.pos.z, want.z, 0.0101f) << "at " << t;
        ASSERT_NEAR(s.pos.y, want.y, 0.0101f) << "at " << t;
        ++compared;
    }
    EXPECT_GT(compared, 80);
    EXPECT_NEAR((copy->transform().position() - end).magnitude(), 0, 0.02f) << "it stops where the owner stopped";
}

TEST_F(MembersTest, AMemberOwningTwoCharactersKeepsOnlyOurPlayer) {
    Member& a = Join();
    Member& b = Join();
    engine::GameObject* stale = a.In([&] {
        return a.net->Instantiate(kPlayerPrefab, {3, 1, 3}, engine::Quaternion::identity(), 0, {});
    });
    ASSERT_NE(stale, nullptr);
    const int staleView = stale->GetComponent<engine::NetworkView>()->viewID();
    ASSERT_TRUE(PumpUntil([&] { return a.net->FindView(staleView) == nullptr; }, 50));
    ASSERT_TRUE(PumpUntil([&] { return b.net->FindView(staleView) == nullptr; }, 50)) << "removed for everybody";
    ASSERT_NE(a.ours(), nullptr);
    EXPECT_NE(b.copyOf(a.viewOf(a.ours())), nullptr) << "the real one stays";
}

TEST_F(MembersTest, ALateJoinerSeesHealthAndFragsOfEarlierCharacters) {
    Member& a = Join();
    Steps(5);
    a.ours()->playerInfo.hitPoints = 33;
    a.ours()->health->FragsCount = 4;
    Member& b = Join();
    CharacterMotor* copy = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        copy = b.copyOf(a.viewOf(a.ours()));
        return copy && copy->health->FragsCount == 4;
    }));
    EXPECT_FLOAT_EQ(copy->HP(), 33);
    EXPECT_EQ(copy->mySittingCarViewId, -1) << "on foot";
}

TEST_F(MembersTest, OnlyTheOwnerSpeaksForItsCharacter) {
    Member& a = Join();
    Member& b = Join();
    const int view = a.viewOf(a.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(view) != nullptr; }));
    Steps(5);
    // b forges the late-joiner message and the landing call for a's character.
    b.In([&] {
        auto* v = b.net->FindView(view);
        v->RPC(game::kUpdStateOnNew, net::RpcTarget::All, 1.0f, 99, -1, false, std::string());
        return 0;
    });
    Steps(10);
    EXPECT_FLOAT_EQ(a.ours()->HP(), 70);
    EXPECT_EQ(a.ours()->health->FragsCount, 0);
    EXPECT_FLOAT_EQ(b.copyOf(view)->HP(), 70);
    EXPECT_EQ(b.copyOf(view)->health->FragsCount, 0);
    EXPECT_TRUE(a.ctx.log().CapturedContains("does not own it"));
}

// Nobody takes another player's character: a request is refused and it stays its player's, so
// its owner-only calls and its stream stay with that player.
TEST_F(MembersTest, AnotherMembersRequestForACharacterIsRefused) {
    Member& a = Join();
    Member& b = Join();
    const int view = a.viewOf(a.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(view) != nullptr; }));
    b.In([&] { return b.net->FindView(view)->RequestOwnership(); });
    Steps(10);
    EXPECT_TRUE(a.net->FindView(view)->isMine());
    EXPECT_FALSE(b.net->FindView(view)->isMine());
    EXPECT_EQ(b.net->FindView(view)->ownerActorNr(), a.net->client().LocalActor());
    // b's owner-only call for it is still refused by a.
    b.In([&] {
        b.net->FindView(view)->RPC(game::kUpdateHP, net::RpcTarget::All, 1.0f);
        return 0;
    });
    Steps(10);
    EXPECT_FLOAT_EQ(a.ours()->HP(), 70);
}

TEST_F(MembersTest, CopiesAnimateFromTheStreamAndAlwaysRunForwards) {
    Member& a = Join();
    Member& b = Join();
    const int view = a.viewOf(a.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(view) != nullptr; }));
    a.gc()->cameraMode = CameraMode::FPS;
    Steps(30);
    auto* copyAnim = b.copyOf(view)->GetComponent<engine::Animator>();
    auto* ownerAnim = a.ours()->GetComponent<engine::Animator>();
    EXPECT_EQ(copyAnim->GetFloat("ActionID"), 0);
    a.ours()->moveNormalDir = {0, -1};
    Steps(30);
    EXPECT_EQ(ownerAnim->GetFloat("ActionID"), 1);
    EXPECT_EQ(ownerAnim->GetFloat("RunDir"), -1);
    EXPECT_EQ(ownerAnim->GetCurrentState(0).name, "RunBack");
    EXPECT_EQ(copyAnim->GetFloat("ActionID"), 1);
    EXPECT_EQ(copyAnim->GetFloat("RunDir"), 1) << "a copy has no input of its own";
    EXPECT_EQ(copyAnim->GetCurrentState(0).name, "Run");
    // Creeping less than 0.1 between two states reads as standing.
    a.ours()->moveNormalDir = {0, -0.1f};
    Steps(30);
    EXPECT_EQ(copyAnim->GetFloat("ActionID"), 0);
    EXPECT_EQ(ownerAnim->GetFloat("ActionID"), 1);
}

TEST_F(MembersTest, TheLandingCallGoesOutOnlyAfterMoreThanATenthInTheAir) {
    Member& a = Join();
    Member& b = Join();
    const int view = a.viewOf(a.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(view) != nullptr; }));
    Steps(30);
    CharacterMotor* owner = a.ours();
    ASSERT_TRUE(owner->IsGrounded());
    auto* copyAnim = b.copyOf(view)->GetComponent<engine::Animator>();
    struct Case { float drop; bool called; };
    for (Case c : {Case{0.03f, false}, Case{1.0f, true}}) {
        SCOPED_TRACE(c.drop);
        copyAnim->SetBool("IsInAir", true);
        owner->transform().SetPosition(owner->transform().position() + engine::Vector3{0, c.drop, 0});
        Steps(60);
        ASSERT_TRUE(owner->IsGrounded());
        EXPECT_EQ(!copyAnim->GetBool("IsInAir"), c.called);
    }
}

TEST_F(MembersTest, AJumpPlaysOnEveryCopy) {
    Member& a = Join();
    Member& b = Join();
    const int view = a.viewOf(a.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(view) != nullptr; }));
    Steps(30);
    auto* copyAnim = b.copyOf(view)->GetComponent<engine::Animator>();
    a.In([&] { a.ours()->Jump(); return 0; });
    EXPECT_TRUE(PumpUntil([&] { return copyAnim->GetCurrentState(CharacterAnimation::kAirLayer).name == "Jump"; }, 10));
}

}  // namespace

namespace {

TEST_F(MembersTest, ALeavingMembersCharacterDisappearsEverywhere) {
    Member& a = Join();
    Member& b = Join();
    const int bView = b.viewOf(b.ours());
    ASSERT_TRUE(PumpUntil([&] { return a.copyOf(bView) != nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return a.gc()->OtherPlayers.size() == 1; }));
    b.In([&] { b.gc()->GoToMainMenu(); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return a.net->FindView(bView) == nullptr; }));
    Steps(2);
    EXPECT_TRUE(a.gc()->OtherPlayers.empty() || !a.gc()->OtherPlayers.front()) << "the controller forgot it";
    EXPECT_NE(a.ours(), nullptr);
}

}  // namespace

namespace {

TEST_F(MembersTest, ACopyHandedToTheMasterIsRemoved) {
    Member& a = Join();  // the master
    Member& b = Join();
    const int bView = b.viewOf(b.ours());
    ASSERT_TRUE(PumpUntil([&] { return a.copyOf(bView) != nullptr && a.copyOf(bView)->isClone(); }));
    b.In([&] { return b.net->FindView(bView)->TransferOwnership(a.net->client().LocalActor()); });
    ASSERT_TRUE(PumpUntil([&] { return a.net->FindView(bView) == nullptr; }, 100));
    EXPECT_TRUE(PumpUntil([&] { return b.net->FindView(bView) == nullptr; }, 100)) << "destroyed for the room";
    EXPECT_NE(a.ours(), nullptr);
}

}  // namespace
