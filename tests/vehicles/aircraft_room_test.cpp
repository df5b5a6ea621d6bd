// Helicopters and planes between two members in one process: the remote copy following its
// owner through the smoothing, the pilot's exit (the helicopter's inputs zeroed, the sleep
// timers), the crash putting the pilot out alive with the main camera left in the world, and the
// camera each kind switches on (with no on-foot gun in its view).
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/NetworkView.h"
#include "engine/physics/FlightModel.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/cameras/HeliCamera.h"
#include "game/cameras/PlaneCamera.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterSeat.h"
#include "game/content/VehicleTemplates.h"
#include "game/content/WeaponLooks.h"
#include "game/vehicles/AircraftSounds.h"
#include "game/vehicles/HelicopterController.h"
#include "game/vehicles/PlaneController.h"
#include "game/weapons/Weapons.h"
#include "game/weapons/WeaponsPoolManager.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using engine::Vector3;
using gametest::Member;
using gametest::RoomTest;

namespace {

// Flies aircraft in a room of two members, each with its own context and its own copy of every
// networked object. A test calls TwoMembers() first, spawns through one member, seats a pilot with
// Enter(), then lets simulated time pass with Steps() or PumpUntil() and compares the copies.
// Changes to a member's world run inside its In(), while plain reads are made from outside. The
// helpers find a vehicle by its view id, which names the same aircraft on both members.
class AircraftRoomTest : public RoomTest {
protected:
    void TwoMembers() {
        a = &Join(GameMode::Sandbox, MapID::Empty);
        b = &Join(GameMode::Sandbox, MapID::Empty);
        ASSERT_TRUE(AllSeeEachOther());
        for (auto& m : members)
            m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
        Steps(50);
    }
    // Creates the aircraft on one member and returns its view id once every member has a copy, so
    // tests can look it up on either side at once. A failed creation yields 0.
    int Spawn(Member& m, const std::string& kind, Vector3 at = {0, 0, -12}) {
        const int id = m.In([&] {
            engine::GameObject* go = m.net->Instantiate(VehicleTemplateName(kind), at, engine::Quaternion::identity());
            return go ? go->GetComponent<engine::NetworkView>()->viewID() : 0;
        });
        // EXPECT, because ASSERT returns without a value and cannot stand in a function that
        // returns an int.
        EXPECT_NE(id, 0);
        EXPECT_TRUE(PumpUntil([&] {
            for (auto& o : members)
                if (!vehicle(*o, id)) return false;
            return true;
        }));
        Step();
        return id;
    }
    // Null when this member has no view with that id or the view's object is no Vehicle; Spawn()
    // relies on that while it waits.
    Vehicle* vehicle(Member& m, int id) {
        engine::NetworkView* v = m.net->FindView(id);
        return v ? v->GetComponent<Vehicle>() : nullptr;
    }
    // Null for the other kind of aircraft too, which lets the tests that loop over kinds branch on
    // the result.
    HelicopterController* heli(Member& m, int id) { return dynamic_cast<HelicopterController*>(vehicle(m, id)); }
    PlaneController* plane(Member& m, int id) { return dynamic_cast<PlaneController*>(vehicle(m, id)); }
    bool Enter(Member& m, int id) {
        return m.In([&] {
            CharacterSeat* seat = m.ours()->Seat();
            // The seat is handed its vehicle directly, so no test has to walk the character to a
            // door.
            seat->SetTriggeredCar(vehicle(m, id));
            return seat->OnEnterCar();
        });
    }
    bool Leave(Member& m) { return m.In([&] { return m.ours()->Seat()->OnLeaveCar(); }); }
    // The vehicle must exist on this member; there is no null check here.
    Vector3 At(Member& m, int id) { return vehicle(m, id)->transform().position(); }
    engine::Camera* MainCamera(Member& m) {
        return m.In([&] { return engine::Camera::main(m.ctx); });
    }

    Member* a = nullptr;
    Member* b = nullptr;
};

TEST_F(AircraftRoomTest, ARemoteCopyOfEachFollowsItsOwnerTwoTenthsBehind) {
    TwoMembers();
    for (const char* kind : {"heli_rescue", "plane_prop"}) {
        SCOPED_TRACE(kind);
        const int id = Spawn(*a, kind, {0, 0, -12});
        ASSERT_TRUE(Enter(*a, id));
        Steps(10);
        a->In([&] {
            if (HelicopterController* h = heli(*a, id)) {
                h->SetLiftForce(1);
                h->SetDelta({0.3f, 1});
            }
            if (PlaneController* p = plane(*a, id)) p->SetAccel(1);
            return 0;
        });
        // The owner's path with the time of each step, searched below for the place where the copy
        // is shown.
        std::vector<std::pair<double, Vector3>> history;
        for (int i = 0; i < 200; ++i) {
            Step();
            history.emplace_back(clock.Now(), At(*a, id));
        }
        // Without real movement every sample would lie near the copy and the delay found would
        // mean nothing.
        ASSERT_GT(Vector3::Distance(history.front().second, history.back().second), 10) << "it flew";
        // When was the owner's aircraft where the copy is now?
        const Vector3 shown = At(*b, id);
        double best = 1e9, when = 0;
        // Takes the sample nearest to the copy; on a tie the earlier one stays. If that sample was
        // stamped 0.2 s before the last one, the copy runs 0.2 s behind.
        for (const auto& [t, p] : history)
            if (double d = Vector3::Distance(p, shown); d < best) best = d, when = t;
        const double delay = history.back().first - when;
        EXPECT_LT(best, 0.3);
        // The lower bound catches a copy that jumps straight to the newest position, the upper one
        // a copy that falls behind.
        EXPECT_GE(delay, 0.15);
        EXPECT_LE(delay, 0.4);
        Vehicle* copy = vehicle(*b, id);
        EXPECT_TRUE(copy->GetComponent<engine::Rigidbody>()->isKinematic()) << "the copy is placed, not simulated";
        EXPECT_TRUE(copy->GetComponent<AircraftSounds>()->running()) << "and heard";
        if (HelicopterController* h = heli(*b, id)) {
            EXPECT_GT(h->a, 20) << "the copy's body leans as the owner's does";
            EXPECT_EQ(h->shownLift(), 1);
        }
        if (PlaneController* p = plane(*b, id)) {
            EXPECT_GT(p->shownPower(), 0.9f) << "the copy's propeller runs up";
        }
        // The pilot gets out so that the next kind starts with him on foot.
        ASSERT_TRUE(Leave(*a));
        Steps(20);
    }
}

TEST_F(AircraftRoomTest, LeavingAHelicopterZeroesItsInputsAndItParksLevelSevenSecondsLater) {
    TwoMembers();
    const int id = Spawn(*a, "heli_rescue");
    ASSERT_TRUE(Enter(*a, id));
    Steps(10);
    HelicopterController* h = heli(*a, id);
    ASSERT_TRUE(h->physicsOn());
    EXPECT_FALSE(heli(*b, id)->physicsOn()) << "only the pilot's member flies it";
    // Climbing and leaning forward when the pilot jumps out, the engine-up button still held.
    a->In([&] {
        h->SetLiftForce(1);
        h->SetDelta({0.5f, 1});
        return 0;
    });
    // Time to pick up speed, so that the hover checked later is a real stop. The test never resets
    // the lift itself: the zeros below must come from the exit.
    Steps(50);
    ASSERT_TRUE(Leave(*a));
    // A few steps let the exit reach the other member, whose copy is checked too.
    Steps(5);
    for (auto& m : members) EXPECT_FALSE(heli(*m, id)->isBusyByPlayer);
    EXPECT_EQ(h->liftForce, 0) << "nobody holds the engine button now";
    EXPECT_EQ(h->delta.x, 0);
    EXPECT_EQ(h->delta.y, 0);
    // Taken after those five steps; the drift over the next 150 is measured from here.
    const Vector3 left = At(*a, id);
    Steps(150);
    EXPECT_NEAR(At(*a, id).y, left.y, 0.05f) << "it hovers where it was left, it does not climb on";
    EXPECT_LT(Vector3::Distance(At(*a, id), left), 0.1f);
    EXPECT_TRUE(h->physicsOn()) << "still awake 3 s on";
    for (auto& m : members) EXPECT_FALSE(heli(*m, id)->GetComponent<AircraftSounds>()->running()) << "the rotor stopped";
    // 155 steps made about 3 s, so 405 in all make about 8 and pass the seven-second mark.
    Steps(250);
    EXPECT_FALSE(h->physicsOn()) << "asleep 7 s after the pilot left";
    EXPECT_TRUE(h->rb->isKinematic());
    const Vector3 e = h->transform().eulerAngles();
    EXPECT_NEAR(std::fmod(e.x + 360, 360), 0, 0.1f);
    EXPECT_NEAR(std::fmod(e.z + 360, 360), 0, 0.1f);
    EXPECT_NEAR(h->a, 0, 1e-3f) << "and levelled, body and all";
}

TEST_F(AircraftRoomTest, LeavingAPlaneClosesItsThrottleAndItSleepsFourSecondsLater) {
    TwoMembers();
    const int id = Spawn(*a, "plane_prop");
    ASSERT_TRUE(Enter(*a, id));
    Steps(10);
    PlaneController* p = plane(*a, id);
    a->In([&] { p->SetAccel(1); return 0; });
    Steps(100);
    // Makes sure the engine was running up, or the zero power checked later would prove nothing.
    ASSERT_GT(p->aeroplaneMotor->enginePower(), 0.5f);
    ASSERT_TRUE(Leave(*a));
    Steps(5);
    EXPECT_EQ(p->liftForce, PlaneController::kLeaveThrottle);
    Steps(150);
    EXPECT_EQ(p->aeroplaneMotor->enginePower(), 0) << "the engine winds down";
    // 235 steps since the exit are about 4.7 s, just past the four seconds after which the plane
    // sleeps.
    Steps(80);
    EXPECT_FALSE(p->physicsOn());
    EXPECT_TRUE(p->rb->isKinematic());
}

TEST_F(AircraftRoomTest, ACrashPutsThePilotOutAliveAndNeverTakesTheMainCamera) {
    TwoMembers();
    for (const char* kind : {"heli_rescue", "plane_prop"}) {
        SCOPED_TRACE(kind);
        const int id = Spawn(*a, kind);
        a->In([&] {
            // Puts a rifle in the character's hands by event, so that there is a first-person
            // model to be hidden and shown again.
            GetCharacterEvents(a->ctx).WeaponChanged.Raise(a->ours(), "assault_rifle");
            return 0;
        });
        Steps(2);
        ASSERT_TRUE(Enter(*a, id));
        Steps(10);
        // Kept through the crash, to be compared with the main camera found afterwards.
        engine::Camera* main = MainCamera(*a);
        ASSERT_NE(main, nullptr);
        // The on-foot gun does not hang in front of the aircraft's camera.
        WeaponLooks* looks = a->ours()->GetComponent<WeaponLooks>();
        ASSERT_TRUE(looks && looks->firstPersonModel());
        EXPECT_FALSE(looks->firstPersonModel()->activeSelf());
        // The kind's own camera follows it.
        if (heli(*a, id)) {
            EXPECT_TRUE(main->GetComponent<HeliCamera>()->enabled());
        }
        if (plane(*a, id)) {
            auto* rig = main->GetComponent<PlaneCamera>();
            ASSERT_NE(rig->camRig(), nullptr);
            // In flight the main camera hangs under the rig, so it has to be moved out again
            // before the rig is removed; the checks after the crash depend on that.
            EXPECT_EQ(main->transform().parent(), rig->camPivot());
        }
        a->In([&] {
            vehicle(*a, id)->ApplyDamage(5000, 0);
            return 0;
        });
        // 200 steps are about 4 s, enough for the wreck to be removed on both members and the
        // pilot to be back on foot.
        Steps(200);
        for (auto& m : members) EXPECT_EQ(m->net->FindView(id), nullptr) << "gone 2.7 s after the crash";
        CharacterMotor* me = a->ours();
        ASSERT_NE(me, nullptr);
        EXPECT_TRUE(me->IsAlive());
        EXPECT_FALSE(me->isInCar);
        ASSERT_EQ(MainCamera(*a), main) << "the same main camera, still there";
        EXPECT_TRUE(main->GetComponent<FPSCamera>()->enabled()) << "back on foot, the first-person camera";
        // The looks pointer dates from before the crash, so this also expects the character to
        // have kept its component.
        EXPECT_TRUE(looks->firstPersonModel()->activeSelf()) << "and the gun in view again";
        int rigs = 0;
        // Counts by name over the whole of the pilot's context, since a rig left behind would no
        // longer be reachable through the plane.
        for (engine::Transform* t : a->ctx.FindObjectsOfType<engine::Transform>())
            if (t->gameObject().name() == "camRig") ++rigs;
        EXPECT_EQ(rigs, 0) << "no rig left behind";
    }
}

TEST_F(AircraftRoomTest, TheGunshipsAndTheJetsPilotFiresTheirGunsOnEveryMember) {
    TwoMembers();
    for (const char* kind : {"heli_gunship", "plane_jet"}) {
        SCOPED_TRACE(kind);
        const int id = Spawn(*a, kind);
        // Looks the gun up afresh on each call, for either member; null when there is no gun or
        // one of another type.
        auto gun = [&](Member& m) { return dynamic_cast<SyncShootGun*>(vehicle(m, id)->gunController.get()); };
        for (auto& m : members) ASSERT_NE(gun(*m), nullptr) << "the gun data mounts one";
        ASSERT_TRUE(Enter(*b, id));
        // A spawned the aircraft and B flies it, so the test waits until B's member owns it before
        // firing.
        ASSERT_TRUE(PumpUntil([&] { return vehicle(*b, id)->IsMine(); }));
        Steps(10);
        // Only B's copy is told to fire; A's gun has to start through the network.
        b->In([&] { vehicle(*b, id)->StartShoot(0); return 0; });
        Steps(3);
        for (auto& m : members) EXPECT_TRUE(gun(*m)->cycling()) << "every copy's gun runs";
        Steps(30);
        b->In([&] { vehicle(*b, id)->StopShooting(); return 0; });
        Steps(5);
        for (auto& m : members) EXPECT_FALSE(gun(*m)->cycling());
        // Read on the pilot's member alone, after some 33 steps of firing.
        EXPECT_GT(gun(*b)->shootedBulletsCount, 3) << "the pilot's member decided the rounds";
        ASSERT_TRUE(Leave(*b));
        Steps(10);
    }
    // Placed 20 units to the side, apart from the aircraft spawned at the default spot.
    EXPECT_EQ(vehicle(*a, Spawn(*a, "heli_rescue", {20, 0, -12}))->gunController.get(), nullptr) << "the rescue helicopter carries none";
}

TEST_F(AircraftRoomTest, ANewPilotsMemberTakesARollingPlaneOnAtTheSpeedItWasShownWith) {
    TwoMembers();
    const int id = Spawn(*a, "plane_prop");
    ASSERT_TRUE(Enter(*a, id));
    Steps(10);
    a->In([&] { plane(*a, id)->SetAccel(1); return 0; });
    Steps(150);
    // The speed to hold on to, read before the exit closes the throttle.
    const float rolling = plane(*a, id)->SpeedNow();
    ASSERT_GT(rolling, 8);
    ASSERT_TRUE(Leave(*a));
    Steps(3);
    // B's character jumps in while the plane still rolls past.
    b->In([&] { b->ours()->transform().SetPosition(At(*b, id) + Vector3{0, 0.2f, 0}); return 0; });
    Steps(2);
    ASSERT_TRUE(Enter(*b, id));
    Steps(2);
    // Some loss is allowed for the steps without throttle: from 10 the plane must keep more than
    // 6. It is read before the wait for ownership, which would give the speed time to change.
    EXPECT_GT(plane(*b, id)->SpeedNow(), 0.6f * rolling) << "no dead stop when the simulation changes hands";
    ASSERT_TRUE(PumpUntil([&] { return plane(*b, id)->IsMine(); }));
}

}  // namespace
