// Horses between two members in one process: the gallop and the turn by their rules, the gait,
// the rider (seen, unhurt, put down beside the horse), the copy that follows its rider's member,
// the hooves, and a gun carried with no view to relay it.
#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Mathf.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "game/character/CharacterSeat.h"
#include "game/content/HorseTemplates.h"
#include "game/content/VehicleTemplates.h"
#include "game/vehicles/HorseController.h"
#include "game/weapons/Weapons.h"
#include "game/weapons/WeaponsPoolManager.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using engine::Vector3;
using gametest::Member;
using gametest::RoomTest;

namespace {

class HorseRoomTest : public RoomTest {
protected:
    void TwoMembers() {
        a = &Join(GameMode::Sandbox, MapID::Empty);
        b = &Join(GameMode::Sandbox, MapID::Empty);
        ASSERT_TRUE(AllSeeEachOther());
        for (auto& m : members)
            m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        Steps(50);
    }
    int SpawnHorse(Member& m, Vector3 at = {0, 0.1f, -10}) {
        const int id = m.In([&] {
            engine::GameObject* go = m.net->Instantiate(kHorseTemplate, at, engine::Quaternion::identity());
            return go ? go->GetComponent<engine::NetworkView>()->viewID() : 0;
        });
        EXPECT_NE(id, 0);
        EXPECT_TRUE(PumpUntil([&] { return horse(*a, id) && horse(*b, id); }));
        Steps(10);  // started, and down on the ground
        return id;
    }
    HorseController* horse(Member& m, int id) {
        engine::NetworkView* v = m.net->FindView(id);
        return v ? v->GetComponent<HorseController>() : nullptr;
    }
    bool Ride(Member& m, int id) {
        return m.In([&] {
            CharacterSeat* seat = m.ours()->Seat();
            seat->SetTriggeredCar(horse(m, id));
            return seat->OnEnterCar();
        });
    }
    void Reins(Member& m, int id, float accel, float steer) {
        m.In([&] {
            horse(m, id)->SetAccel(accel);
            horse(m, id)->SetSteer(steer);
            return 0;
        });
    }
    static float Yaw(const engine::Transform& t) { return t.eulerAngles().y; }

    Member* a = nullptr;
    Member* b = nullptr;
    int av = 0, bv = 0;
};

// Full rein: 11 units a second forward (or back), 2.1 degrees a frame of turn, the other way
// round when backing; the gait shows the gallop while it moves.
TEST_F(HorseRoomTest, TheHorseGallopsAndTurnsByItsRules) {
    TwoMembers();
    const int id = SpawnHorse(*a);
    ASSERT_TRUE(Ride(*a, id));
    Steps(5);
    struct Case {
        const char* what;
        float accel, steer;
        float turnPerFrame;  // degrees, + to the right
        float along;         // units a second along the heading it started with
    };
    const Case cases[] = {
        {"straight on", 1, 0, 0, 11},
        {"right at a gallop", 1, 1, 2.1f, 0},
        {"left at a gallop", 1, -1, -2.1f, 0},
        {"backing up", -1, 0, 0, -11},
        {"backing up with left held turns it right", -1, -1, 2.1f, 0},
        {"standing, reins to the right", 0, 1, 2.1f, 0},
    };
    const int frames = 20;
    HorseController* h = horse(*a, id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3 from = h->transform().position();
        const Vector3 heading = h->transform().forward();
        const float yaw0 = Yaw(h->transform());
        Reins(*a, id, c.accel, c.steer);
        Steps(frames);
        const float turned = engine::Mathf::DeltaAngle(yaw0, Yaw(h->transform()));
        EXPECT_NEAR(turned, c.turnPerFrame * frames, 0.1f);
        if (c.steer == 0) {
            const Vector3 moved = h->transform().position() - from;
            EXPECT_NEAR(Vector3::Dot(moved, heading) / (frames * 0.02f), c.along, 0.6f);
        }
        if (c.accel != 0) {
            EXPECT_FLOAT_EQ(h->moveK(), 1) << "the gallop shows";
        }
        Reins(*a, id, 0, 0);
        Steps(3);
        EXPECT_FLOAT_EQ(h->moveK(), 0) << "standing still";
    }
    // A jump at a gallop: up and forward, back on the ground, and only from the ground.
    const Vector3 before = h->transform().position();
    Reins(*a, id, 1, 0);
    a->In([&] { h->Jump(); return 0; });
    EXPECT_TRUE(h->airborne());
    float top = before.y;
    for (int i = 0; i < 20; ++i) {
        Step();
        top = std::max(top, h->transform().position().y);
        if (i == 2) a->In([&] { h->Jump(); return 0; });  // in the air: no second leap
    }
    EXPECT_GT(top - before.y, 1.5f) << "6.5 up against gravity clears a fence";
    EXPECT_LT(top - before.y, 2.6f);
    ASSERT_TRUE(PumpUntil([&] { return !h->airborne(); }, 60));
    EXPECT_NEAR(h->transform().position().y, before.y, 0.05f) << "landed";
    EXPECT_GT(Vector3::Dot(h->transform().position() - before, h->transform().forward()), 8) << "at a gallop";
    b->In([&] { horse(*b, id)->Jump(); return 0; });
    EXPECT_FALSE(horse(*b, id)->airborne()) << "only the owner's copy leaps";
    Reins(*a, id, 0, 0);
    Steps(3);

    // The gait's threshold: 70 x (distance a frame)^2 against 0.03.
    const Vector3 at = h->transform().position();
    for (float step : {0.02f, 0.021f}) {
        a->In([&] {
            h->prevPos = at;
            h->transform().SetPosition(at + Vector3{step, 0, 0});
            h->Step();
            return 0;
        });
        EXPECT_FLOAT_EQ(h->moveK(), step < 0.0207f ? 0.0f : 1.0f) << step;
    }
}

// B rides A's horse: B's member takes it over and moves it; A's copy follows through the motion
// replication and shows the gallop from its own measure. The rider stays seen at full size and
// takes no hurt; getting off stops the horse at once, the standing pose a frame later, and puts
// the rider on the ground beside it, not on its back.
TEST_F(HorseRoomTest, ARemoteCopyFollowsItsRiderAndTheRiderGetsDownBesideIt) {
    TwoMembers();
    const int id = SpawnHorse(*a);
    ASSERT_TRUE(Ride(*b, id));
    ASSERT_TRUE(PumpUntil([&] { return horse(*b, id)->IsMine(); }));
    for (Member* m : {a, b}) {
        CharacterMotor* rider = m->copyOf(bv);
        EXPECT_TRUE(rider->isInCar);
        EXPECT_NEAR(rider->transform().lossyScale().x, CharacterSeat::kCharacterScale, 1e-3f) << "seen at its own size";
    }
    const float hp = b->ours()->HP();
    a->In([&] { a->copyOf(bv)->ApplyDamage(30, av); return 0; });
    Steps(10);
    EXPECT_FLOAT_EQ(b->ours()->HP(), hp) << "a rider on a horse takes no damage";

    const Vector3 start = horse(*b, id)->transform().position();
    Reins(*b, id, 1, 0.4f);
    Steps(100);
    const Vector3 there = horse(*b, id)->transform().position();
    EXPECT_GT((there - start).magnitude(), 12);
    Steps(15);
    const Vector3 mine = horse(*b, id)->transform().position();
    const Vector3 copy = horse(*a, id)->transform().position();
    EXPECT_LT((Vector3{mine.x, 0, mine.z} - Vector3{copy.x, 0, copy.z}).magnitude(), 3.5f) << "A's copy keeps up";
    EXPECT_FLOAT_EQ(horse(*a, id)->moveK(), 1) << "the copy gallops as it is moved";
    EXPECT_GT(horse(*a, id)->GetComponent<HorseSounds>()->beats(), 0) << "and its hooves are heard";
    Reins(*b, id, 0, 0);
    Steps(60);
    const Vector3 halted = horse(*b, id)->transform().position();
    EXPECT_LT((horse(*a, id)->transform().position() - halted).magnitude(), 0.1f) << "and settles where it stopped";
    EXPECT_NEAR(engine::Mathf::DeltaAngle(Yaw(horse(*a, id)->transform()), Yaw(horse(*b, id)->transform())), 0, 1.5f);

    ASSERT_TRUE(b->In([&] { return b->ours()->Seat()->OnLeaveCar(); }));
    EXPECT_EQ(horse(*b, id)->accel, 0) << "it stops at once";
    Steps(1);
    Steps(2);
    for (Member* m : {a, b}) {
        EXPECT_FALSE(horse(*m, id)->isBusyByPlayer);
        EXPECT_FLOAT_EQ(horse(*m, id)->moveK(), 0);
    }
    const Vector3 stop = horse(*b, id)->transform().position();
    Steps(60);
    EXPECT_LT((horse(*b, id)->transform().position() - stop).magnitude(), 0.2f) << "nobody rides it on";
    const Vector3 feet = b->ours()->transform().position();
    EXPECT_LT(feet.y, stop.y + 0.5f) << "the rider stands on the ground, not on the horse's back";
    EXPECT_TRUE(b->ours()->characterController->isGrounded());
}

// Hits from any member: at 30 % a horse does not burn; at 0 the rider gets off alive on every
// member, the horse falls ("Die") and its owner removes it 1.7 s later.
TEST_F(HorseRoomTest, AShotDownHorseFallsPutsItsRiderDownAndGoes) {
    TwoMembers();
    const int id = SpawnHorse(*a);
    ASSERT_TRUE(Ride(*b, id));
    ASSERT_TRUE(PumpUntil([&] { return horse(*b, id)->IsMine(); }));
    Steps(5);
    a->In([&] { horse(*a, id)->ApplyDamage(56, av); return 0; });
    Steps(10);
    for (Member* m : {a, b}) {
        EXPECT_FLOAT_EQ(horse(*m, id)->hp(), 24);
        EXPECT_FALSE(horse(*m, id)->burning()) << "a horse does not catch fire";
    }
    a->In([&] { horse(*a, id)->ApplyDamage(100, av); return 0; });
    Steps(5);
    for (Member* m : {a, b}) {
        EXPECT_TRUE(horse(*m, id)->crashing());
        EXPECT_EQ(horse(*m, id)->animator->GetCurrentState(0).name, "Die");
        CharacterMotor* rider = m->copyOf(bv);
        EXPECT_FALSE(rider->isInCar);
        EXPECT_TRUE(rider->IsAlive());
    }
    Steps(70);  // 1.4 s
    EXPECT_NE(a->net->FindView(id), nullptr);
    Steps(25);
    for (Member* m : {a, b}) {
        EXPECT_EQ(m->net->FindView(id), nullptr) << "gone 1.7 s after it fell";
        EXPECT_NE(m->copyOf(bv), nullptr) << "and nobody with it";
    }
}

// A gun a horse carries has no holder and no view: pressing fire runs it but decides no shot,
// and a replayed one is nobody's (it hurts nobody, from view 0).
TEST_F(HorseRoomTest, AGunOnAHorseWithNoViewCountsAsNotMine) {
    TwoMembers();
    const int id = SpawnHorse(*a);
    SyncShootGun* gun = a->In([&] {
        HorseController* h = horse(*a, id);
        VehicleGunMount mount{"", "machine_gun", "", {0, 1.8f, 0.6f}, 0, true};
        h->CarryGun(BuildVehicleGun(a->ctx, h->gameObject(), mount));
        return dynamic_cast<SyncShootGun*>(h->gunController.get());
    });
    ASSERT_TRUE(gun);
    ASSERT_TRUE(Ride(*a, id));
    Steps(5);
    a->In([&] { horse(*a, id)->StartShoot(0); return 0; });
    Steps(20);
    EXPECT_FALSE(gun->ownedHere());
    EXPECT_EQ(gun->shootedBulletsCount, 0) << "no holder, no view: no shot is decided";
    EXPECT_FALSE(gun->currentBullet);
    a->In([&] { gun->ShootFromRPC(gun->transform().position(), {}); return 0; });
    ASSERT_TRUE(gun->currentBullet);
    EXPECT_FALSE(gun->currentBullet->isOriginal);
    EXPECT_EQ(gun->currentBullet->parentViewID, 0);
}

}  // namespace
