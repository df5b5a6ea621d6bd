// Helicopters and planes flown on one member: the helicopter's climb, hover, turn and tilt; the
// plane's take-off past its lift-off speed, its stall below it, its landing and its speed cap;
// the panels' engine buttons; the sounds that follow the lift and the power; the cameras' follow
// rules, and the camera surviving whatever happens to the aircraft it follows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/FlightModel.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/cameras/HeliCamera.h"
#include "game/cameras/PlaneCamera.h"
#include "game/content/AircraftTemplates.h"
#include "game/content/Templates.h"
#include "game/content/VehicleTemplates.h"
#include "game/controls/AircraftInputControllers.h"
#include "game/vehicles/AircraftSounds.h"
#include "game/vehicles/HelicopterController.h"
#include "game/vehicles/PlaneController.h"

using namespace game;
using engine::Vector3;

namespace {

// One frame of virtual time, handed to the context and to each StepBy here, so 50 steps make one
// second and the rates below can be checked against elapsed time.
constexpr float kDt = 0.02f;

// Spawn leaves an aircraft parked, Flown also puts it in flying state, and Seconds runs the world
// on. The tests set inputs on the controllers between runs, so an input holds until the test
// changes it.
class FlightTest : public ::testing::Test {
protected:
    FlightTest() : ctx({.virtualDt = kDt}), scope(ctx) {
        ctx.log().SetStderr(false);
        RegisterGameTemplates(ctx, TT_DATA_DIR);
        engine::GameObject* ground = ctx.CreateGameObject("Ground");
        ground->AddComponent<engine::BoxCollider>(Vector3{3000, 1, 3000});
        // The box is 1 high and centred at -0.5, which puts its top face at y = 0; the height
        // checks for landed aircraft count from there.
        ground->transform().SetPosition({0, -0.5f, 0});
    }
    // Puts one in the world from its template, parked. The step lets its components start before a
    // test touches them. A kind with no template fails the expectation and comes back as null, so
    // callers check the pointer before using it.
    template <class T> T* Spawn(const char* kind, Vector3 at = {}) {
        engine::GameObject* go = ctx.Instantiate(VehicleTemplateName(kind), at, engine::Quaternion::identity());
        EXPECT_NE(go, nullptr) << kind;
        ctx.StepBy(kDt);
        return go ? go->GetComponent<T>() : nullptr;
    }
    // As if somebody sat in it on this member.
    template <class T> T* Flown(const char* kind, Vector3 at = {}) {
        T* v = Spawn<T>(kind, at);
        if (!v) return nullptr;
        // No seat or rider is involved: the busy flag and the physics switch together stand for
        // getting in. Without the switch the body stays kinematic, as the parked tests show, and
        // no input would move it.
        v->isBusyByPlayer = true;
        v->EnablePhysics(true);
        return v;
    }
    void Seconds(float s) {
        // Rounded rather than cut off, because kDt has no exact float value: a quotient landing
        // just under 25 for half a second would otherwise lose a step.
        for (int i = 0, n = static_cast<int>(std::lround(s / kDt)); i < n; ++i) ctx.StepBy(kDt);
    }
    // Made only by the tests that need it. The name matters: those tests look it up again by name
    // to prove it outlived the aircraft.
    engine::Camera* MainCamera() {
        engine::GameObject* go = ctx.CreateGameObject("Main Camera");
        return go->AddComponent<engine::Camera>();
    }
    // The order counts: scope is built from ctx, so ctx must be declared first, and it is then
    // destroyed last.
    engine::Context ctx;
    engine::Context::Scope scope;
};

// Heading in degrees, 0 along +z and 90 along +x, so a forward of (1, 0, 0) gives 90. It runs from
// -180 to 180: a right turn past half a circle would read negative, so the tests stop short of
// that.
float Yaw(engine::Transform& t) { return std::atan2(t.forward().x, t.forward().z) * 57.29578f; }

// ---------------------------------------------------------------- the helicopter

TEST_F(FlightTest, TheHelicopterClimbsHoversTurnsAndFliesByItsInputs) {
    auto* h = Flown<HelicopterController>("heli_rescue");
    ASSERT_NE(h, nullptr);
    engine::Transform& t = h->transform();
    const float y0 = t.position().y;

    h->SetLiftForce(1);
    Seconds(1);
    EXPECT_NEAR(t.position().y - y0, HelicopterController::kClimbSpeed, 0.5f) << "12 units a second up";

    h->SetLiftForce(0);
    // Taken in the same frame the lift is let go, so the 0.02 allowed below also rules out
    // coasting upwards after the button is released.
    const float hover = t.position().y;
    Seconds(2);
    EXPECT_NEAR(t.position().y, hover, 0.02f) << "no button held: it keeps its height, gravity or not";

    // Half a second at 100 degrees a second makes 50, and the spawn heading is 0, so the yaw can
    // be compared directly.
    h->SetDelta({1, 0});
    Seconds(0.5f);
    EXPECT_NEAR(Yaw(t), 50, 2) << "100 degrees a second to the right";
    EXPECT_NEAR(t.position().y, hover, 0.02f);

    // The whole stick is replaced, so x falls back to 0 and the turn ends here. The heading is
    // kept from before the run, and only movement along it counts; over one second that distance
    // equals the speed.
    h->SetDelta({0, 1});
    const Vector3 from = t.position();
    const Vector3 heading = t.forward();
    Seconds(1);
    EXPECT_NEAR(Vector3::Dot(t.position() - from, heading), HelicopterController::kForwardSpeed, 0.5f);
    EXPECT_GT(h->a, 0.9f * HelicopterController::kMaxTilt) << "the body leans into forward flight";
    EXPECT_NEAR(h->heliBody->localEulerAngles().x, h->a, 0.01f);

    // The run is long enough for the lean left by forward flight to ease away as well as for the
    // flight to reverse.
    h->SetDelta({0, -1});
    const Vector3 back = t.position();
    Seconds(1.5f);
    EXPECT_LT(Vector3::Dot(t.position() - back, heading), -10) << "pulled back it flies backwards";
    EXPECT_NEAR(h->a, 0, 0.2f) << "... but the body never leans back";
    // The near-zero check alone would let a slight backward lean such as -0.1 through; this one
    // forbids any negative angle.
    EXPECT_GE(h->a, 0);

    h->SetDelta({});
    h->SetLiftForce(-1);
    Seconds(4);
    EXPECT_LT(t.position().y, 0.2f) << "down onto the ground";
    EXPECT_GT(t.position().y, -0.2f) << "and not through it";
}

TEST_F(FlightTest, AParkedHelicopterStaysPutWhenSomethingBlowsUpBesideIt) {
    auto* h = Spawn<HelicopterController>("heli_rescue", {5, 0, 5});
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->rb->isKinematic()) << "parked: only somebody getting in wakes it";
    // Set off one unit to the side, well inside its radius of 10, so a body that took forces would
    // be thrown clear. The kinematic check comes first so that a failure there is not mistaken for
    // a weak blast.
    h->rb->AddExplosionForce(5e6f, {6, 0, 5}, 10, 1, engine::ForceMode::Impulse);
    Seconds(1);
    EXPECT_NEAR(h->transform().position().x, 5, 1e-3f);
    EXPECT_NEAR(h->transform().position().y, 0, 1e-3f);
    EXPECT_FALSE(h->physicsOn());
}

// ---------------------------------------------------------------- the plane

TEST_F(FlightTest, ThePlaneLeavesTheGroundOnlyPastItsLiftOffSpeedAndClimbs) {
    auto* p = Flown<PlaneController>("plane_prop");
    ASSERT_NE(p, nullptr);
    // The limits come from the same kind's tuning, so the test follows the template if its speeds
    // are changed.
    const engine::FlightTuning tuning = PlaneTuning("plane_prop");
    auto* m = p->aeroplaneMotor.get();
    ASSERT_NE(m, nullptr);
    p->SetAccel(1);
    // Negative means not airborne yet; the first speed stored ends the loop, so only the moment of
    // leaving is kept.
    float speedAtLiftOff = -1;
    // 15 x 50 steps of 0.02 s are 15 seconds, the longest take-off allowed.
    for (int i = 0; i < 15 * 50 && speedAtLiftOff < 0; ++i) {
        ctx.StepBy(kDt);
        if (p->SpeedNow() < tuning.stallSpeed) {
            ASSERT_TRUE(m->grounded()) << "airborne at " << p->SpeedNow();
        }
        // Height decides, not the loss of ground contact, so a small hop on the runway does not
        // count as a take-off.
        if (p->transform().position().y > 1) speedAtLiftOff = p->SpeedNow();
    }
    ASSERT_GT(speedAtLiftOff, 0) << "it took off within 15 s";
    EXPECT_GT(speedAtLiftOff, tuning.liftOffSpeed);
    EXPECT_EQ(m->enginePower(), 1) << "a held throttle runs the engine up to full";
    Seconds(8);
    EXPECT_GT(p->transform().position().y, 15) << "and goes on climbing";
    EXPECT_GT(p->transform().up().y, 0.95f) << "level, stick centred";
    EXPECT_LE(p->SpeedNow(), p->maxSpeed + 1e-3f);
}

TEST_F(FlightTest, BelowItsStallSpeedThePlaneSinksAndAboveItItHoldsItsHeight) {
    struct Case {
        float speed, power;
        bool sinks;
    };
    // Two slow planes with no power and two faster ones with some. Each starts 200 up, which
    // leaves room to sink for 1.5 s without the ground holding it.
    for (const Case c : {Case{12, 0, true}, Case{15, 0, true}, Case{30, 0.6f, false}, Case{40, 1, false}}) {
        auto* p = Flown<PlaneController>("plane_prop", {0, 200, 0});
        ASSERT_NE(p, nullptr);
        // Set on the motor directly, so the case starts at its power instead of waiting for the
        // throttle to run the engine up.
        p->aeroplaneMotor->SetEnginePower(c.power);
        p->rb->SetVelocity({0, 0, c.speed});
        Seconds(1.5f);
        const float vy = p->rb->velocity().y;
        if (c.sinks) {
            EXPECT_LT(vy, -2) << c.speed << " u/s";
        } else {
            EXPECT_GT(vy, -0.5f) << c.speed << " u/s";
        }
        // Removed, with a step run afterwards, because the next case spawns its plane at the very
        // same point and must not meet this one.
        ctx.Destroy(&p->gameObject());
        ctx.StepBy(kDt);
    }
}

TEST_F(FlightTest, WithTheEngineClosedThePlaneGlidesDownLandsAndStops) {
    auto* p = Flown<PlaneController>("plane_prop", {0, 25, 0});
    ASSERT_NE(p, nullptr);
    p->aeroplaneMotor->SetEnginePower(0.5f);
    p->rb->SetVelocity({0, 0, 30});
    // The throttle is held back for the whole flight, so the power runs down from the half it
    // starts with.
    p->SetAccel(-1);
    float slowest = 1e9f;
    bool landed = false;
    for (int i = 0; i < 60 * 50; ++i) {
        ctx.StepBy(kDt);
        // Both conditions are needed, and once set the flag stays set, so a bounce after touching
        // down does not undo the landing.
        if (p->transform().position().y < 0.3f && p->aeroplaneMotor->grounded()) landed = true;
        // Speeds count only after touchdown; a slow moment in the air must not pass for stopping
        // on the ground.
        if (landed) slowest = std::min(slowest, p->SpeedNow());
        if (landed && slowest < 0.1f) break;
    }
    ASSERT_TRUE(landed) << "down within a minute";
    EXPECT_LT(slowest, 0.1f) << "the brakes stop its roll";
    EXPECT_GT(p->transform().up().y, 0.95f) << "on its wheels";
    EXPECT_GT(p->transform().position().z, 100) << "it glided a good way first";
}

TEST_F(FlightTest, ADivingPlaneIsHeldAtItsTopSpeed) {
    auto* p = Flown<PlaneController>("plane_prop", {0, 300, 0});
    ASSERT_NE(p, nullptr);
    // This is about 76.2 units a second, well over the cap. Scaled to 45 with its direction kept,
    // the fall becomes about -41.4, hence the check for less than -30 below.
    p->rb->SetVelocity({0, -70, 30});
    Seconds(0.1f);
    EXPECT_NEAR(p->rb->velocity().magnitude(), 45, 0.5f);
    EXPECT_LT(p->rb->velocity().y, -30) << "in the same direction";
}

TEST_F(FlightTest, TheSideStickBanksAndTurnsThePlaneAndCentredItLevels) {
    auto* p = Flown<PlaneController>("plane_prop", {0, 200, 0});
    ASSERT_NE(p, nullptr);
    p->aeroplaneMotor->SetEnginePower(1);
    p->rb->SetVelocity({0, 0, 35});
    p->SetDelta({1, 0});
    Seconds(3);
    EXPECT_NEAR(p->aeroplaneMotor->bankAngle(), p->aeroplaneMotor->tuning.maxBank, 5) << "right wing down";
    EXPECT_GT(Yaw(p->transform()), 30) << "turning right";
    // An empty delta centres the stick; the plane must come level by itself, with no opposite
    // input.
    p->SetDelta({});
    Seconds(3);
    EXPECT_NEAR(p->aeroplaneMotor->bankAngle(), 0, 2);
}

TEST_F(FlightTest, AParkedPlaneTakesNoForcesAndTheModelRunsWhileSwitchedOff) {
    auto* p = Spawn<PlaneController>("plane_prop");
    ASSERT_NE(p, nullptr);
    p->SetAccel(1);
    Seconds(2);
    EXPECT_NEAR(p->transform().position().z, 0, 1e-3f) << "kinematic: the engine runs up but nothing moves";
    EXPECT_GT(p->aeroplaneMotor->enginePower(), 0.5f);
    // A member that gets the plane later flies it with the component off all along.
    p->aeroplaneMotor->SetEnabled(false);
    p->isBusyByPlayer = true;
    p->EnablePhysics(true);
    Seconds(2);
    EXPECT_GT(p->transform().position().z, 5);
}

// ---------------------------------------------------------------- the panels

TEST_F(FlightTest, TheEngineButtonsGiveTheHelicopterLiftAndThePlaneItsInvertedThrottle) {
    auto* h = Spawn<HelicopterController>("heli_rescue", {20, 0, 0});
    auto* p = Spawn<PlaneController>("plane_prop", {-20, 0, 0});
    ASSERT_TRUE(h && p);
    engine::GameObject* panels = ctx.CreateGameObject("Panels");
    auto* heliPanel = panels->AddComponent<HeliInputController>();
    auto* planePanel = panels->AddComponent<PlaneInputController>();
    // The field is called myHeli on both panels, but the plane's panel takes a PlaneController in
    // it.
    heliPanel->myHeli = h;
    planePanel->myHeli = p;
    struct Case {
        // A pointer to a method of the shared base, so one row presses the same button on both
        // panels. The up button gives the helicopter 1 and the plane -1.
        void (AircraftPanel::*press)();
        float heli, plane;
    };
    // The rows run in order on the same aircraft: each release follows its press, so the zeros
    // prove that the button cleared a value that was really set.
    for (const Case c : {Case{&AircraftPanel::OnEngineUpBtnDown, 1, -1}, Case{&AircraftPanel::OnEngineUpBtnUp, 0, 0},
                         Case{&AircraftPanel::OnEngineDownBtnDown, -1, 1}, Case{&AircraftPanel::OnEngineDownBtnUp, 0, 0}}) {
        (heliPanel->*c.press)();
        (planePanel->*c.press)();
        EXPECT_EQ(h->liftForce, c.heli);
        EXPECT_EQ(p->liftForce, c.plane);
    }
}

// ---------------------------------------------------------------- the sounds

TEST_F(FlightTest, TheRotorRunsWhileSomebodySitsInItAndItsBeatFollowsTheLift) {
    EXPECT_LT(RotorPitch(-1), RotorPitch(0));
    EXPECT_LT(RotorPitch(0), RotorPitch(1));
    EXPECT_LT(PropellerPitch(0), PropellerPitch(1));
    EXPECT_LT(PropellerVolume(0.2f), PropellerVolume(0.8f));
    EXPECT_EQ(RotorPitch(NAN), RotorPitch(-1)) << "nonsense is the lowest note, not a crash";

    auto* h = Spawn<HelicopterController>("heli_rescue");
    auto* sound = h->GetComponent<AircraftSounds>();
    ASSERT_NE(sound, nullptr);
    Seconds(0.5f);
    EXPECT_FALSE(sound->running()) << "parked and empty: silent";
    h->isBusyByPlayer = true;
    h->EnablePhysics(true);
    Seconds(0.5f);
    EXPECT_TRUE(sound->running());
    // Taken while occupied with no lift, so the rise measured below comes from the lift alone and
    // not from the rotor starting.
    const float idle = sound->pitch();
    h->SetLiftForce(1);
    Seconds(2);
    EXPECT_GT(sound->pitch(), idle + 0.1f) << "climbing, the rotor beats faster";

    auto* p = Flown<PlaneController>("plane_prop", {30, 0, 0});
    auto* prop = p->GetComponent<AircraftSounds>();
    Seconds(0.5f);
    const float low = prop->pitch();
    p->SetAccel(1);
    Seconds(2);
    EXPECT_GT(prop->pitch(), low + 0.3f) << "the propeller follows the power";
}

// ---------------------------------------------------------------- the cameras

TEST_F(FlightTest, TheHelicopterCameraJumpsBehindThenEasesToItsSetsRidingTheBody) {
    auto* h = Flown<HelicopterController>("heli_rescue", {0, 10, 0});
    engine::Camera* main = MainCamera();
    auto* cam = main->gameObject().AddComponent<HeliCamera>();
    cam->Enable();
    // No step runs between this call and the distance check, so the first jump has to happen
    // inside SeTarget itself.
    cam->SeTarget(h->CamTarget());
    engine::Transform& body = *h->CamTarget();
    const Vector3 jump = body.position() - body.forward() * HeliCamera::kJumpBack + body.up() * HeliCamera::kJumpUp;
    EXPECT_NEAR(Vector3::Distance(main->transform().position(), jump), 0, 1e-3f);
    EXPECT_FLOAT_EQ(cam->PositionFolowForce, 5);
    EXPECT_FLOAT_EQ(cam->curCamSets.distance, h->cameraSets.distance) << "the helicopter's own sets";

    Seconds(3);
    const HeliCamSets s = h->cameraSets;
    // Worked out after the three seconds from where the body is now, since the camera rides the
    // body and not a fixed spot.
    const Vector3 wanted = body.position() - body.forward() * s.distance + body.up() * s.upHeight;
    EXPECT_LT(Vector3::Distance(main->transform().position(), wanted), 0.05f);
    // Taking the body's rotation out leaves the camera's turn as the body sees it: with the body
    // pitched 10 and the camera 10 plus the sets' angle, only that angle remains.
    const Vector3 local = (engine::Quaternion::Inverse(body.rotation()) * main->transform().rotation()).eulerAngles();
    EXPECT_NEAR(local.x, s.angle, 0.1f) << "pitched down by the sets' angle in the body's frame";

    // Flying forward the body tilts; the camera tilts with it.
    h->SetDelta({0, 1});
    Seconds(2);
    EXPECT_GT(main->transform().eulerAngles().x, s.angle + 0.8f * HelicopterController::kMaxTilt);

    // The camera button: the helicopter's first-person point, then back behind.
    ASSERT_NE(h->cameraFPSPivot.get(), nullptr);
    cam->EnterFPSMode();
    // A single step is enough, because the first-person point is taken at once, without the easing
    // used behind the helicopter.
    ctx.StepBy(kDt);
    EXPECT_LT(Vector3::Distance(main->transform().position(), h->cameraFPSPivot->position()), 1e-3f);
    cam->EnterFPSMode();
    Seconds(3);
    EXPECT_FALSE(cam->inFirstPerson());
    EXPECT_GT(Vector3::Distance(main->transform().position(), h->cameraFPSPivot->position()), 5);

    // The helicopter is destroyed under it: the camera stays in the world.
    ctx.Destroy(&h->gameObject());
    Seconds(0.2f);
    ASSERT_NE(ctx.Find("Main Camera"), nullptr);
    EXPECT_FALSE(cam->riding());
}

TEST_F(FlightTest, ThePlaneCameraBuildsOneRigPerEntryAndNeverGoesWithThePlane) {
    auto* p = Flown<PlaneController>("plane_prop", {0, 50, 0});
    engine::Camera* main = MainCamera();
    auto* cam = main->gameObject().AddComponent<PlaneCamera>();
    EXPECT_FLOAT_EQ(cam->m_MoveSpeed, 3);
    EXPECT_FLOAT_EQ(cam->m_TurnSpeed, 1);
    EXPECT_FLOAT_EQ(cam->m_RollSpeed, 0.2f);
    EXPECT_FALSE(cam->m_FollowVelocity);
    EXPECT_TRUE(cam->m_FollowTilt);
    EXPECT_FLOAT_EQ(cam->m_SpinTurnLimit, 90);
    EXPECT_FLOAT_EQ(cam->m_TargetVelocityLowerLimit, 4);
    EXPECT_FLOAT_EQ(cam->m_SmoothTurnTime, 0.2f);

    // Counts the rigs in the whole world by name, so one left over from an earlier entry shows
    // even though the camera no longer refers to it.
    auto rigs = [&] {
        int n = 0;
        for (engine::Transform* t : ctx.FindObjectsOfType<engine::Transform>())
            if (t->gameObject().name() == "camRig") ++n;
        return n;
    };
    // The entries follow each other with no Disable between them, so each one has to clear the
    // previous rig itself.
    for (int entry = 0; entry < 3; ++entry) {
        cam->SeTarget(p->CamTarget());
        cam->Enable();
        ctx.StepBy(kDt);
        EXPECT_EQ(rigs(), 1) << "entry " << entry << " leaves no old rig behind";
    }
    ASSERT_NE(cam->camRig(), nullptr);
    PlaneCamera* follower = cam->follower();
    ASSERT_NE(follower, nullptr);
    EXPECT_FALSE(cam->enabled()) << "the copy on the rig follows, this one rests";
    EXPECT_FALSE(follower->m_AutoTargetPlayer);
    EXPECT_EQ(follower->m_Target.get(), &p->transform());
    // The main camera hangs under the rig's pivot while it follows, so it has to be taken off
    // before the rig is removed or it would go too.
    EXPECT_EQ(main->transform().parent(), cam->camPivot());
    const Vector3 pivot = cam->camPivot()->localPosition();
    EXPECT_NEAR(pivot.y, 6.69f, 1e-4f);
    EXPECT_NEAR(pivot.z, -14.5f, 1e-4f);

    // The rig closes on the plane by 3 x dt of the gap each step.
    p->rb->SetVelocity({0, 0, 30});
    Seconds(3);
    EXPECT_LT(Vector3::Distance(cam->camRig()->position(), p->transform().position()), 12);
    EXPECT_GT(Vector3::Distance(cam->camRig()->position(), p->transform().position()), 5) << "lagging behind";

    // The plane goes: the rig lets the camera go and removes itself.
    ctx.Destroy(&p->gameObject());
    Seconds(0.1f);
    ASSERT_NE(ctx.Find("Main Camera"), nullptr) << "the main camera survives";
    // Having no parent shows that the camera was released into the world, not merely spared for
    // the moment.
    EXPECT_EQ(main->transform().parent(), nullptr);
    EXPECT_EQ(rigs(), 0);

    // Getting out takes the rig down too, the camera off it first.
    auto* q = Flown<PlaneController>("plane_prop", {0, 0, 50});
    cam->SeTarget(q->CamTarget());
    cam->Enable();
    ctx.StepBy(kDt);
    // The plane is still there this time, so the rig's removal can only come from Disable.
    cam->Disable();
    Seconds(0.1f);
    EXPECT_EQ(rigs(), 0);
    EXPECT_NE(ctx.Find("Main Camera"), nullptr);
}

}  // namespace
