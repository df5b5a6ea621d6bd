// Cars between two members in one process: getting in as driver and passenger, getting out,
// the sleep timers, damage from several members, the crash, ramming, the hand-over of the
// simulation to a new driver's member and the remote copy's playback.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterSeat.h"
#include "game/content/VehicleTemplates.h"
#include "game/vehicles/CarController.h"
#include "engine/render/Renderers.h"
#include "game/services/Device.h"
#include "game/weapons/Weapons.h"
#include "game/weapons/WeaponsPoolManager.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using engine::Vector3;
using gametest::Member;
using gametest::RoomTest;

namespace {

// Fixture for two members, a and b, running in one process. A helper that takes a Member acts on
// that member's own copy of the car, so a test can change something on one side and check the
// other after some steps. View ids are the same on both sides, while object pointers belong to one
// member.
class CarRoomTest : public RoomTest {
protected:
    // Joins both members before any car exists, so each car spawned later has to appear on both.
    // The character view ids are read once they see each other, and 50 steps follow to let the
    // scene come to rest.
    void TwoMembers() {
        a = &Join(GameMode::Sandbox, MapID::Empty);
        b = &Join(GameMode::Sandbox, MapID::Empty);
        ASSERT_TRUE(AllSeeEachOther());
        // Each member has its own ctx, so each needs its own weapons pool.
        for (auto& m : members)
            m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        Steps(50);
    }
    // A sedan that `m` creates (and owns), on its wheels at `at`.
    int SpawnCar(Member& m, Vector3 at = {0, 0.8f, -10}) {
        // A failed Instantiate gives id 0, which the check below reports as a test failure instead
        // of a crash on a null object.
        const int id = m.In([&] {
            engine::GameObject* go = m.net->Instantiate(VehicleTemplateName("sedan"), at, engine::Quaternion::identity());
            return go ? go->GetComponent<engine::NetworkView>()->viewID() : 0;
        });
        EXPECT_NE(id, 0);
        // Waits until every member has a copy, because helpers such as CarAt and Drive use the
        // result of car() without a null check.
        EXPECT_TRUE(PumpUntil([&] {
            for (auto& o : members)
                if (!car(*o, id)) return false;
            return true;
        }));
        Step();  // every copy starts (hit points, physics) in the frame after it appears
        return id;
    }
    // Any vehicle template, created (and owned) by `m`; every member has its copy when this returns.
    int SpawnVehicle(Member& m, const std::string& name, Vector3 at, float yaw = 0) {
        const int id = m.In([&] {
            engine::GameObject* go = m.net->Instantiate(name, at, engine::Quaternion::Euler(0, yaw, 0));
            return go ? go->GetComponent<engine::NetworkView>()->viewID() : 0;
        });
        EXPECT_NE(id, 0);
        EXPECT_TRUE(PumpUntil([&] {
            for (auto& o : members)
                if (!o->net->FindView(id)) return false;
            return true;
        }));
        Step();
        return id;
    }
    // Finds m's copy of the vehicle as the type V. It gives null both when the view is gone and
    // when the vehicle is of another type.
    template <class V> V* vehicle(Member& m, int id) {
        engine::NetworkView* v = m.net->FindView(id);
        return v ? v->GetComponent<V>() : nullptr;
    }
    // Enter for any Vehicle, not just a CarController. It sets the triggered car directly, so the
    // character need not walk into the entry zone first.
    bool EnterVehicle(Member& m, int id) {
        return m.In([&] {
            CharacterSeat* seat = m.ours()->Seat();
            seat->SetTriggeredCar(vehicle<Vehicle>(m, id));
            return seat->OnEnterCar();
        });
    }
    CarController* car(Member& m, int id) {
        engine::NetworkView* v = m.net->FindView(id);
        return v ? v->GetComponent<CarController>() : nullptr;
    }
    // Sets the car the seat would get from its entry zone, then asks to get in. True only says
    // that m's own side accepted it. Other members learn of it over the network, so tests step
    // before they check them.
    bool Enter(Member& m, int id) {
        return m.In([&] {
            CharacterSeat* seat = m.ours()->Seat();
            seat->SetTriggeredCar(car(m, id));
            return seat->OnEnterCar();
        });
    }
    bool Leave(Member& m) { return m.In([&] { return m.ours()->Seat()->OnLeaveCar(); }); }
    // Sets the inputs once, with the fourth one at 0. They stay in force over the following steps,
    // so one call is enough for a long drive.
    void Drive(Member& m, int id, float accel, float brake = 0, float steer = 0) {
        m.In([&] {
            car(m, id)->SetInputs(accel, brake, steer, 0);
            return 0;
        });
    }
    // Needs a live copy of the car. After a crash has removed it, ask FindView instead.
    Vector3 CarAt(Member& m, int id) { return car(m, id)->transform().position(); }
    bool InCar(Member& m, int characterView) { return m.copyOf(characterView)->isInCar; }
    CharacterMotor* DriverOn(Member& m, int id) { return car(m, id)->Driver(); }

    // Both point at members that Join returned. In the late joiner's test b stays null until the
    // second Join, so helpers that take *b must wait for it.
    Member* a = nullptr;
    Member* b = nullptr;
    // View ids of a's and b's characters. copyOf(av) finds a's character on either member.
    int av = 0, bv = 0;
};

// Parked with the driver's side against a wall: the driver gets out on the other side, on the
// ground beside the car, instead of being put inside the wall and pushed back onto the roof.
TEST_F(CarRoomTest, ADriverParkedAgainstAWallGetsOutOnTheOtherSide) {
    TwoMembers();
    const int id = SpawnCar(*a);
    Steps(60);  // settled on its wheels
    const Vector3 carAt = CarAt(*a, id);
    // Taken before anybody gets in, so the wall and the later checks share one fixed direction.
    const Vector3 left = a->In([&] { return car(*a, id)->transform().right() * -1; });
    a->In([&] {
        engine::GameObject* wall = a->ctx.CreateGameObject("Wall");
        // The wall's centre is 1.6 to the car's left, and the wall is turned with the car so that
        // it runs along the whole side, whichever way the car settled.
        wall->transform().SetPosition(carAt + left * 1.6f + Vector3{0, 2, 0});
        wall->transform().SetRotation(car(*a, id)->transform().rotation());
        return wall->AddComponent<engine::BoxCollider>(Vector3{1, 8, 12});
    });
    ASSERT_TRUE(Enter(*a, id));
    Steps(20);
    ASSERT_TRUE(Leave(*a));
    const Vector3 out = a->ours()->transform().position();
    // The offset is projected on the left direction, so a negative result means the right side. A
    // driver 1.3 to the right gives -1.3, which passes; one on the roof gives about 0 and fails.
    EXPECT_LT(Vector3::Dot(out - carAt, left), -0.9f) << "out on the side away from the wall";
    // Time to fall. A driver who had been pushed onto the roof would come to rest there and fail
    // the height check below.
    Steps(60);
    const Vector3 landed = a->ours()->transform().position();
    EXPECT_LT(landed.y, carAt.y + 0.5f) << "on the ground, not on the roof";
    EXPECT_LT(Vector3::Dot(landed - carAt, left), -0.9f);
}

TEST_F(CarRoomTest, DriverAndPassengerGetInAndOutAndTheCarSleepsOnItsTimers) {
    TwoMembers();
    const int id = SpawnCar(*a);
    EXPECT_TRUE(car(*a, id)->physicsOn()) << "the owner's copy starts awake";
    EXPECT_FALSE(car(*b, id)->physicsOn()) << "other copies follow the stream";
    // 110 steps have to outlast the 2 s timer. Shorten them and the car may still be awake.
    Steps(110);
    EXPECT_TRUE(car(*a, id)->asleep()) << "nobody got in within 2 s";

    ASSERT_TRUE(Enter(*a, id));
    Steps(20);
    // Checked on both members, since the busy flag, the driver and isInCar have to reach the copy
    // as well. Driver() returns each member's own object, so view ids are compared, not pointers.
    for (auto& m : members) {
        EXPECT_TRUE(car(*m, id)->isBusyByPlayer);
        ASSERT_NE(DriverOn(*m, id), nullptr);
        EXPECT_EQ(m->viewOf(DriverOn(*m, id)), av);
        EXPECT_TRUE(InCar(*m, av));
    }
    EXPECT_TRUE(a->In([&] { return a->ours()->IsMainDriver(); }));
    EXPECT_TRUE(car(*a, id)->physicsOn()) << "getting in wakes it";

    // The seat is taken: the second character rides along, and its member leaves the physics alone.
    ASSERT_TRUE(Enter(*b, id));
    // Lets b's request reach a, so that a wrong change of driver or owner would show in the checks
    // below.
    Steps(20);
    for (auto& m : members) {
        EXPECT_TRUE(InCar(*m, bv));
        EXPECT_EQ(m->viewOf(DriverOn(*m, id)), av) << "a passenger does not take the wheel";
    }
    EXPECT_FALSE(b->In([&] { return b->ours()->IsMainDriver(); }));
    EXPECT_FALSE(car(*b, id)->physicsOn());
    EXPECT_TRUE(a->In([&] { return car(*a, id)->IsMine(); })) << "a passenger asks for nothing";

    // The passenger gets out: the driver keeps driving.
    ASSERT_TRUE(Leave(*b));
    // Car and character are read right after Leave with no step between. A step would let the
    // character fall and spoil the 0.01 tolerance on the height.
    const Vector3 carNow = b->In([&] { return CarAt(*b, id); });
    const Vector3 out = b->ours()->transform().position();
    // 2 up, but beside the car on the driver's side: straight above it would be its roof.
    EXPECT_NEAR(out.y, carNow.y + CharacterSeat::kLeaveLift, 0.01f);
    const Vector3 left = car(*b, id)->transform().right() * -1;
    // Distance from the car's centre along its left side. Below 0.9 the character would still
    // overlap the body, and 2.0 keeps it within reach of the door.
    const float aside = Vector3::Dot(out - carNow, left);
    EXPECT_GT(aside, 0.9f) << "clear of the body";
    EXPECT_LT(aside, 2.0f) << "yet next to it";
    // Looks 4 down from where the character was put. Triggers are ignored, so a trigger volume on
    // the car does not count as its body; a hit on the ground is fine.
    EXPECT_FALSE(b->In([&] {
        engine::RaycastHit hit;
        return engine::GetPhysics(b->ctx).Raycast(out, {0, -1, 0}, hit, 4, engine::LayerMask::Everything(),
                                                  engine::QueryTriggerInteraction::Ignore) &&
               hit.collider->transform().IsChildOf(car(*b, id)->transform());
    })) << "nothing of the car below it";
    // The character was attached to the seat during the ride, so this checks its own scale once it
    // is detached.
    EXPECT_NEAR(b->ours()->transform().localScale().x, 0.5f, 1e-5f);
    // The passenger's leaving must clear only that character's isInCar. The busy flag and the
    // driver belong to a's character and have to survive it on both members.
    Steps(20);
    for (auto& m : members) {
        EXPECT_FALSE(InCar(*m, bv));
        EXPECT_TRUE(car(*m, id)->isBusyByPlayer);
        ASSERT_NE(DriverOn(*m, id), nullptr);
    }

    ASSERT_TRUE(Leave(*a));
    Steps(20);
    for (auto& m : members) {
        EXPECT_FALSE(InCar(*m, av));
        EXPECT_FALSE(car(*m, id)->isBusyByPlayer);
        EXPECT_EQ(DriverOn(*m, id), nullptr);
    }
    EXPECT_TRUE(car(*a, id)->physicsOn()) << "it rolls on its hand brake for a while";
    // Together with the 20 steps above this runs past the 4 s timer that starts when the driver
    // leaves.
    Steps(200);
    EXPECT_TRUE(car(*a, id)->asleep()) << "4 s after the driver got out";
}

TEST_F(CarRoomTest, HitsFromTwoMembersCrashItOnceAndCreditTheShooter) {
    TwoMembers();
    const int id = SpawnCar(*a);
    // One counter per member, because each copy raises its own Crashed event. The handlers hold a
    // reference to this vector, so it has to live as long as the cars can crash.
    std::vector<int> crashes(members.size(), 0);
    for (size_t i = 0; i < members.size(); ++i) car(*members[i], id)->Crashed.Subscribe([&crashes, i](Vehicle*) { ++crashes[i]; });
    auto hp = [&](Member& m) { return car(m, id)->hp(); };
    // Reports damage from m's copy but always names b's character as the shooter, so a hit
    // reported by a still credits b.
    auto hit = [&](Member& m, float dmg) { m.In([&] { car(m, id)->ApplyDamage(dmg, bv); return 0; }); };
    const int expA = a->In([] { return DataModel::PlayerExp(); });
    const int expB = b->In([] { return DataModel::PlayerExp(); });

    // The fraction is dropped before the damage is applied: 7.9 becomes 7, and 100 - 7 leaves 93
    // on both members.
    hit(*b, 7.9f);
    Steps(10);
    for (auto& m : members) EXPECT_FLOAT_EQ(hp(*m), 93) << "7.9 arrives as 7";
    // A peer's negative report would heal it past its maximum.
    b->In([&] { return car(*b, id)->view()->RPC(kApplyDamageRPC, net::RpcTarget::All, -50, bv); });
    Steps(10);
    for (auto& m : members) EXPECT_FLOAT_EQ(hp(*m), 93);
    // Only the owner announces hit points.
    b->In([&] { return car(*b, id)->view()->RPC(kUpdateHp, net::RpcTarget::All, 100.0f, bv); });
    Steps(10);
    for (auto& m : members) EXPECT_FLOAT_EQ(hp(*m), 93);

    // 93 - 63 = 30, exactly the limit, so burning has to start at 30 % and not only below it.
    hit(*b, 63);
    Steps(10);
    for (auto& m : members) {
        EXPECT_FLOAT_EQ(hp(*m), 30);
        EXPECT_TRUE(car(*m, id)->burning()) << "at 30 %";
    }
    // Both members saw the last hit: the owner applies both reports, the crash happens once.
    hit(*a, 40);
    // Each hit of 40 alone is enough to use up the last 30. Whichever arrives second meets a car
    // already at 0, and must neither push it below 0 nor crash it again.
    hit(*b, 40);
    Steps(10);
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_FLOAT_EQ(hp(*members[i]), 0);
        EXPECT_EQ(crashes[i], 1);
    }
    // The reward is paid once although two reports were fatal, and only on the shooter's member.
    // expPoints is read here because the car is gone after the next steps.
    EXPECT_EQ(b->In([] { return DataModel::PlayerExp(); }) - expB, car(*b, id)->expPoints);
    EXPECT_EQ(a->In([] { return DataModel::PlayerExp(); }), expA);
    // Outlasts the 2.7 s delay before the owner removes the wreck.
    Steps(150);
    for (auto& m : members) EXPECT_EQ(m->net->FindView(id), nullptr) << "the owner destroys it 2.7 s on";
}

TEST_F(CarRoomTest, ACrashPutsOutTheDriverAndThePassengerAliveOnEveryMember) {
    TwoMembers();
    const int id = SpawnCar(*a);
    ASSERT_TRUE(Enter(*a, id));
    ASSERT_TRUE(Enter(*b, id));
    Steps(20);
    // Far more than the car's hit points, so one call wrecks it with both characters still inside.
    a->In([&] { car(*a, id)->ApplyDamage(500, 0); return 0; });
    // Runs until the car is destroyed. Characters still attached to it by then would be destroyed
    // with it, hence the null and parent checks below.
    Steps(200);
    for (auto& m : members) {
        EXPECT_EQ(m->net->FindView(id), nullptr);
        for (int v : {av, bv}) {
            CharacterMotor* c = m->copyOf(v);
            ASSERT_NE(c, nullptr) << "nobody is destroyed with the car";
            EXPECT_FALSE(c->isInCar);
            EXPECT_TRUE(c->IsAlive());
            EXPECT_EQ(c->transform().parent(), nullptr);
        }
    }
}

TEST_F(CarRoomTest, RammingHurtsAnotherMembersCharacterOnceAndNeverOwnOnes) {
    TwoMembers();
    const int id = SpawnCar(*a);
    ASSERT_TRUE(Enter(*a, id));
    Steps(10);
    auto ram = [&](int characterView) {
        a->In([&] {
            // Calls Ram directly on a's copy of the target, without a real collision, so the rules
            // on speed, repeats and own characters are tested on their own.
            car(*a, id)->Ram(*a->copyOf(characterView)->characterController);
            return 0;
        });
    };
    ram(bv);
    Steps(10);
    // A character starts with 70 hit points here, so this means no damage at all.
    EXPECT_FLOAT_EQ(b->ours()->HP(), 70) << "standing still it only pushes";

    Drive(*a, id, 1);
    // The limit is a squared speed, compared with the squared current speed. The car has to reach
    // it by really driving, as Ram looks at its motion.
    ASSERT_TRUE(PumpUntil([&] { return car(*a, id)->CurrentSpeedSqr() >= CarController::kRamMinSpeedSqr; }, 300));
    // Two rams in a row must cost b's character kRamDamage only once, since the car remembers whom
    // it has hit.
    ram(bv);
    ram(bv);
    ram(av);  // its own member's character
    Steps(20);
    EXPECT_FLOAT_EQ(b->ours()->HP(), 70 - CarController::kRamDamage);
    // Only b's character is remembered. The own one is turned away before it gets onto the list.
    EXPECT_EQ(car(*a, id)->rammed().size(), 1u);
}

TEST_F(CarRoomTest, ARemoteCopyFollowsTwoTenthsBehindWithItsWheelsTurning) {
    TwoMembers();
    const int id = SpawnCar(*a);
    ASSERT_TRUE(Enter(*a, id));
    Drive(*a, id, 1);
    std::vector<std::pair<double, Vector3>> history;
    float spinBefore = 0;
    for (int i = 0; i < 150; ++i) {
        Step();
        // Records where the owner's car was at each moment, so the copy's position can be turned
        // back into a time.
        history.emplace_back(clock.Now(), CarAt(*a, id));
        // Sampled 49 steps before the end, when the copy is already moving, so a difference at the
        // end means the wheels kept turning.
        if (i == 100) spinBefore = car(*b, id)->carCloneAssist->wheelSpin;
    }
    EXPECT_GT(Vector3::Distance(history.front().second, history.back().second), 10) << "it drove";
    // When was the owner's car where the copy is now?
    const Vector3 shown = CarAt(*b, id);
    // Finds the recorded position nearest to the copy. If the last record is at 3.0 s and the
    // nearest one at 2.8 s, the copy is 0.2 s behind. This works because the car drives one way
    // and does not pass the same place twice.
    double best = 1e9, when = 0;
    for (const auto& [t, p] : history)
        if (double d = Vector3::Distance(p, shown); d < best) best = d, when = t;
    const double delay = history.back().first - when;
    // Has to hold for the delay to mean anything: a copy off the owner's path would still have
    // some nearest point.
    EXPECT_LT(best, 0.3);
    EXPECT_GE(delay, 0.15);
    EXPECT_LE(delay, 0.4);
    CarCloneAssist* clone = car(*b, id)->carCloneAssist.get();
    EXPECT_TRUE(clone->active());
    EXPECT_GT(clone->speed, 0);
    EXPECT_NE(clone->wheelSpin, spinBefore) << "the copy's wheels roll";
}

TEST_F(CarRoomTest, TheSimulationMovesToANewDriversMemberAndTheCarDrivesOnWithoutAJump) {
    TwoMembers();
    const int id = SpawnCar(*a);
    ASSERT_TRUE(Enter(*a, id));
    Drive(*a, id, 1);
    Steps(60);
    // The driver gets out while the car is still rolling, so the hand-over happens in motion.
    ASSERT_TRUE(Leave(*a));
    Steps(5);
    ASSERT_TRUE(Enter(*b, id));
    // Ownership arrives some steps after getting in. Throttle and measurements start only once b
    // simulates the car.
    ASSERT_TRUE(PumpUntil([&] { return b->In([&] { return car(*b, id)->IsMine(); }); }, 100));
    Drive(*b, id, 1);
    Vector3 last = CarAt(*b, id);
    const Vector3 start = last;
    float worst = 0;
    for (int i = 0; i < 120; ++i) {
        Step();
        const Vector3 now = CarAt(*b, id);
        // Keeps the longest move within a single step. A snap to an older streamed position at the
        // hand-over would stand out here, while the total distance could hide it.
        worst = std::max(worst, Vector3::Distance(now, last));
        last = now;
    }
    EXPECT_LT(worst, 0.6f) << "no step moved it further than driving does";
    EXPECT_GT(Vector3::Distance(start, last), 5) << "the new driver's member drives it";
    EXPECT_TRUE(car(*b, id)->physicsOn());
    EXPECT_FALSE(a->In([&] { return car(*a, id)->IsMine(); }));
    EXPECT_FALSE(car(*a, id)->physicsOn());
    // a's copy now plays the stream with a delay, so it may trail the moving car by a few units.
    EXPECT_LT(Vector3::Distance(CarAt(*a, id), last), 4) << "the old owner's copy follows";
}

}  // namespace

namespace {

TEST_F(CarRoomTest, ALateJoinerSeesTheDriverInTheCar) {
    // Joins a alone instead of calling TwoMembers, because b has to arrive after the driver has
    // already sat down and must learn of it from the room's state.
    a = &Join(GameMode::Sandbox, MapID::Empty);
    av = a->viewOf(a->ours());
    Steps(20);
    const int id = SpawnCar(*a);
    ASSERT_TRUE(Enter(*a, id));
    Steps(20);
    b = &Join(GameMode::Sandbox, MapID::Empty);
    ASSERT_TRUE(AllSeeEachOther());
    // The car, the character and its seat state may arrive in any order. The tests for null come
    // first, so isInCar is read only once the character exists.
    ASSERT_TRUE(PumpUntil([&] { return car(*b, id) && b->copyOf(av) && b->copyOf(av)->isInCar; }));
    Steps(20);
    CharacterMotor* driver = b->copyOf(av);
    // Both pointers come from b's member, so here they can be compared directly.
    EXPECT_EQ(car(*b, id)->Driver(), driver);
    EXPECT_TRUE(driver->IsMainDriver());
    EXPECT_NE(driver->transform().parent(), nullptr) << "attached to the seat";
    EXPECT_LT(Vector3::Distance(driver->transform().position(), CarAt(*b, id)), 2);
}

TEST_F(CarRoomTest, WalkingIntoTheEntryZoneOffersTheCarAndWalkingOutHidesTheButton) {
    TwoMembers();
    const int id = SpawnCar(*a);
    std::vector<bool> shown;
    // Records each show or hide event of the button in order, so back() is its present state.
    a->In([&] { return GetSeatEvents(a->ctx).getInButton.Subscribe([&](bool s) { shown.push_back(s); }); });
    // Moves the character at once, then steps so that physics can notice it entering or leaving
    // the zone.
    auto place = [&](Vector3 at) {
        a->In([&] {
            a->ours()->transform().SetPosition(at);
            return 0;
        });
        Steps(10);
    };
    const Vector3 carAt = CarAt(*a, id);
    place(carAt + Vector3{2.2f, -0.7f, 0});  // beside the driver's door
    EXPECT_EQ(a->ours()->Seat()->triggerdCar(), car(*a, id));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back());
    place(carAt + Vector3{10, -0.7f, 0});
    EXPECT_FALSE(shown.back());
    // The button and the remembered car are separate: leaving the zone hides the first but does
    // not clear the second.
    EXPECT_EQ(a->ours()->Seat()->triggerdCar(), car(*a, id)) << "kept after leaving the zone";
}

}  // namespace

namespace {

TEST_F(CarRoomTest, SeatCallsFromMembersWithoutTheRightAreDropped) {
    TwoMembers();
    const int id = SpawnCar(*a);
    ASSERT_TRUE(Enter(*a, id));
    Steps(20);
    // b claims a's character sat down again, and that the driver got out.
    b->In([&] { return car(*b, id)->view()->RPC(kOnPlayerSitMeRPC, net::RpcTarget::All, av); });
    b->In([&] { return car(*b, id)->view()->RPC(kOnPlayerLeaveMeRPC, net::RpcTarget::All); });
    Steps(20);
    for (auto& m : members) EXPECT_TRUE(car(*m, id)->isBusyByPlayer);
    // Longer than the 4 s a leave sequence takes. If b's false report had started one, the car
    // would be asleep by now.
    Steps(250);
    EXPECT_TRUE(car(*a, id)->physicsOn()) << "no leave sequence put the driven car to sleep";
    auto* rb = car(*a, id)->GetComponent<engine::Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FALSE(rb->isKinematic()) << "a driven car is pushed by its wheels, never held";
}

TEST_F(CarRoomTest, HoldingTheBrakeFromAStandstillReversesAndTheCopysWheelsRollBack) {
    TwoMembers();
    const int id = SpawnCar(*a);
    ASSERT_TRUE(Enter(*a, id));
    Steps(10);
    const Vector3 start = CarAt(*a, id);
    // Full brake and no throttle. From a standstill this has to act as reverse.
    Drive(*a, id, 0, 1);
    Steps(100);
    const Vector3 fwd = car(*a, id)->transform().forward();
    const Vector3 moved = CarAt(*a, id) - start;
    EXPECT_LT(Vector3::Dot(moved, fwd), -1) << "backwards";
    CarCloneAssist* clone = car(*b, id)->carCloneAssist.get();
    EXPECT_LT(clone->speed, 0) << "braking without throttle streams a negative speed";
    const float before = clone->wheelSpin;
    // Only a few steps, so the wheel turns less than half a round and the direction can still be
    // told.
    Steps(3);
    float rolled = clone->wheelSpin - before;
    // The spin is an angle that wraps at 360. Rolling back from 2 to 356 gives 354, which this
    // turns into -6.
    if (rolled > 180) rolled -= 360;
    EXPECT_LT(rolled, 0);
}

}  // namespace

namespace {

TEST_F(CarRoomTest, OffTheMapTheOwnerWrecksItAndACopyLeavesItToTheOwner) {
    TwoMembers();
    const int id = SpawnCar(*a);
    // b runs the fall on its own copy. That must change nothing, because only the owner decides
    // that the car is wrecked.
    b->In([&] { car(*b, id)->OnFellOnKillFloor(); return 0; });
    Steps(10);
    for (auto& m : members) EXPECT_FLOAT_EQ(car(*m, id)->hp(), car(*m, id)->maxHP) << "only the owner's floor counts";
    a->In([&] { car(*a, id)->OnFellOnKillFloor(); return 0; });
    Steps(10);
    for (auto& m : members) EXPECT_TRUE(car(*m, id)->crashing());
    // The fall ends like any other crash, with the owner removing the car from every member after
    // the delay.
    Steps(150);
    for (auto& m : members) EXPECT_EQ(m->net->FindView(id), nullptr);
}

}  // namespace

// The pickup's mounted gun, fired by a driver on the other member: every copy fires, only the
// owner's shots hurt, and nobody but the owner may decide a shot.
TEST_F(CarRoomTest, ADriversGunFiresOnEveryMemberAndOnlyTheOwnersShotsHurt) {
    TwoMembers();
    const int id = SpawnVehicle(*a, VehicleTemplateName("pickup_orange"), {0, 0.8f, -10});
    for (auto& m : members) ASSERT_TRUE(vehicle<Vehicle>(*m, id)->Shootable()) << "the data mounts a gun on it";
    ASSERT_TRUE(EnterVehicle(*b, id));
    // Waits for both sides: b must know it owns the car, and a's copy must name b as owner. Until
    // then a would still count as the owner, and its calls below would not be refused.
    ASSERT_TRUE(PumpUntil([&] { return car(*b, id)->IsMine() && car(*a, id)->view()->ownerActorNr() == b->net->client().LocalActor(); }));
    Steps(25);
    auto gun = [&](Member& m) { return dynamic_cast<SyncShootGun*>(car(m, id)->gunController.get()); };
    // A's character stands in the line of fire, 12 ahead of the gun.
    const Vector3 ahead = CarAt(*b, id) + car(*b, id)->transform().forward() * 12;
    // Set on a's member, which owns the character, so that its position streams to b, where the
    // deciding shots are fired.
    a->In([&] { a->ours()->transform().SetPosition({ahead.x, 0, ahead.z}); return 0; });
    Steps(20);
    const float hpBefore = a->ours()->HP();

    // A member that does not own the car cannot decide a shot or start the gun.
    a->In([&] { return car(*a, id)->view()->RPC(kPushBulletRPC, net::RpcTarget::All, ahead, Vector3{}, 0.0f); });
    a->In([&] { return car(*a, id)->view()->RPC(kStartShootRPC, net::RpcTarget::All); });
    Steps(10);
    for (auto& m : members) {
        EXPECT_FALSE(gun(*m)->cycling());
        EXPECT_FALSE(gun(*m)->currentBullet) << "a shot from a member that does not own the car was dropped";
    }

    b->In([&] { car(*b, id)->StartShoot(0); return 0; });
    Steps(3);
    for (auto& m : members) EXPECT_TRUE(gun(*m)->cycling()) << "every copy's gun runs";
    // A bullet exists only for a while, so this waits for a moment when both copies have one in
    // flight.
    ASSERT_TRUE(PumpUntil([&] { return gun(*a)->currentBullet && gun(*b)->currentBullet; }, 50));
    EXPECT_FALSE(gun(*a)->currentBullet->isOriginal) << "A only shows the shot";
    EXPECT_TRUE(gun(*b)->currentBullet->isOriginal) << "the owner's shot is the one that hurts";
    EXPECT_EQ(gun(*b)->currentBullet->parentViewID, id);
    Steps(30);
    b->In([&] { car(*b, id)->StopShooting(); return 0; });
    Steps(5);
    for (auto& m : members) EXPECT_FALSE(gun(*m)->cycling());
    // Read after the gun has stopped, so the later comparison shows whether any round was fired
    // after that.
    const int fired = gun(*b)->shootedBulletsCount;
    EXPECT_GT(fired, 3);
    EXPECT_EQ(gun(*a)->shootedBulletsCount, 0) << "only the owner counts the rounds it decided";
    // Read on a's own member, the one that owns the character, so the damage has crossed the
    // network.
    EXPECT_LT(a->ours()->HP(), hpBefore) << "the shots reach A's character";
    Steps(20);
    EXPECT_EQ(gun(*b)->shootedBulletsCount, fired) << "stopped";

    // Getting out stops a gun still firing.
    b->In([&] { car(*b, id)->StartShoot(0); return 0; });
    Steps(3);
    ASSERT_TRUE(Leave(*b));
    Steps(5);
    for (auto& m : members) EXPECT_FALSE(gun(*m)->cycling());
}

namespace {

// The propeller car's rotor stands still parked, spins on every member while it is driven, and
// stops when the driver gets out.
TEST_F(CarRoomTest, APropellerCarsRotorSpinsOnlyWhileItIsDriven) {
    TwoMembers();
    const int id = SpawnVehicle(*a, VehicleTemplateName("sports_propeller"), {0, 0.8f, -10});
    // Null when the vehicle is not a PlaneCarController or has no rotor. The first assertion rules
    // that out before angle() uses it.
    auto rotor = [&](Member& m) {
        auto* car = vehicle<PlaneCarController>(m, id);
        return car ? car->rotor.get() : nullptr;
    };
    for (Member* m : {a, b}) ASSERT_TRUE(rotor(*m)) << "the data gives this look a propeller";
    auto angle = [&](Member& m) { return rotor(m)->transform().localEulerAngles().z; };
    const float parked = angle(*b);
    Steps(10);
    for (Member* m : {a, b}) EXPECT_FALSE(rotor(*m)->enabled()) << "parked";
    EXPECT_FLOAT_EQ(angle(*b), parked);

    ASSERT_TRUE(Enter(*b, id));
    Steps(5);
    for (Member* m : {a, b}) EXPECT_TRUE(rotor(*m)->enabled()) << "driven";
    // Watched on a while b drives, so the rotor has to turn on the copy too. Angles wrap, so only
    // a difference is checked, not a direction.
    const float before = angle(*a);
    Steps(3);
    EXPECT_NE(angle(*a), before) << "it turns";

    ASSERT_TRUE(Leave(*b));
    Steps(5);
    for (Member* m : {a, b}) EXPECT_FALSE(rotor(*m)->enabled()) << "the driver got out";
}

// On a weak device a vehicle casts no shadow, from the frame after it starts; elsewhere it does.
TEST_F(CarRoomTest, OnAWeakDeviceVehiclesCastNoShadow) {
    TwoMembers();
    // Done before the car is spawned, because a vehicle settles its shadows shortly after it
    // starts. Only b's ctx is changed, so a serves as the comparison.
    b->In([&] { Device::SimulateWeakDevice(b->ctx); return 0; });
    const int id = SpawnCar(*a);
    Steps(2);
    // Counts the renderers that cast a shadow. The check on the total keeps an empty list from
    // passing as a car without shadows.
    auto casting = [&](Member& m) {
        int on = 0, all = 0;
        for (const engine::MeshRenderer* r : car(m, id)->gameObject().GetComponentsInChildren<engine::MeshRenderer>(true)) {
            ++all;
            on += r->castShadows ? 1 : 0;
        }
        EXPECT_GT(all, 0);
        return on;
    };
    EXPECT_GT(casting(*a), 0) << "a strong device keeps them";
    EXPECT_EQ(casting(*b), 0);
}

}  // namespace
