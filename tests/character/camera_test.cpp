// The player cameras driven by scripted look deltas: turn factors and limits, switching first and
// third person, the aim point, and the walls that pull the third-person camera in.
#include <cmath>

#include "Fixtures.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "game/cameras/PlayerCameras.h"
#include "game/ui/GameWindow.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using game::CameraMode;
using game::CarOrPlayerSwitcher;
using game::PlayerAim;

// Stands in for the touch controls: hands its delta to the cameras in every frame's Update.
class ScriptedLook : public engine::Component {
public:
    Vector2 delta;

protected:
    void Update() override { game::LookInput::Set(context(), delta); }
};

// A lone character facing +Z at the origin, the match controller holding it, a game window and a
// main camera with the player cameras on it.
class CameraWorld : public chartest::SoloWorld {
protected:
    void SetUp() override {
        engine::Screen::Of(ctx) = {1280, 720};
        gc = CameraMode(CameraMode::FPS);
        ctx.CreateGameObject("GameWindow")->AddComponent<game::GameWindow>();
        camGo = ctx.CreateGameObject("Main Camera");
        camGo->SetTag("MainCamera");
        cam = camGo->AddComponent<engine::Camera>();
        sw = game::AddPlayerCameras(ctx, *camGo, CameraMode::FPS);
        look = ctx.CreateGameObject("Controls")->AddComponent<ScriptedLook>();
        me = Spawn({0, 0, 0});
        gc->OurPlayer = me;
        Frames(5);  // the first-person start steps
        ASSERT_TRUE(fps()->enabled());
    }
    game::FPSCamera* fps() { return sw->fps(); }
    game::TPSCamera* tps() { return sw->tps(); }
    // Third person, with its pivots built.
    void ToTps() {
        sw->TottleCameras();
        ASSERT_GT(FramesUntil([&] { return tps()->ready(); }, 10), 0);
        Frames(2);
    }
    // `n` frames with the same look delta.
    void Look(Vector2 delta, int n) {
        look->delta = delta;
        Frames(n);
        look->delta = {};
    }
    engine::GameObject* Wall(Vector3 at, Vector3 size) {
        engine::GameObject* go = ctx.CreateGameObject("Wall");
        go->transform().SetPosition(at);
        go->AddComponent<engine::BoxCollider>(size);
        return go;
    }
    float ArmsPitch() { return game::WrapDegrees(me->Arms->localEulerAngles().x); }
    float Yaw() { return game::WrapDegrees(me->transform().eulerAngles().y); }

    game::GameController* gc = nullptr;
    engine::GameObject* camGo = nullptr;
    engine::Camera* cam = nullptr;
    CarOrPlayerSwitcher* sw = nullptr;
    game::CharacterMotor* me = nullptr;
    ScriptedLook* look = nullptr;
};

float SignedDeg(float d) { return d > 180 ? d - 360 : d; }

// ---------------------------------------------------------------- first person

TEST_F(CameraWorld, FirstPersonSitsAtTheEyesAndWritesTheMode) {
    EXPECT_EQ(&camGo->transform().parent()->gameObject(), &me->FPSCameraPosition->gameObject());
    EXPECT_NEAR((camGo->transform().position() - me->FPSCameraPosition->position()).magnitude(), 0, 1e-4f);
    EXPECT_EQ(gc->cameraMode, CameraMode::FPS);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 65);
    EXPECT_FLOAT_EQ(cam->nearClipPlane, 0.17f);
    EXPECT_TRUE(sw->IsFPSCamMode());
}

TEST_F(CameraWorld, FirstPersonDragTurnsTheCharacterBySensitivityAndScreenShare) {
    // A steady drag: once the smoothing has caught up, each frame turns 0.65 x dx / W x 350 degrees.
    const float dx = 12.8f;
    Look({dx, 0}, 60);
    const float before = Yaw();
    Look({dx, 0}, 1);
    EXPECT_NEAR(SignedDeg(game::WrapDegrees(Yaw() - before)), 0.65f * dx / 1280 * 350, 1e-3f);
    // The look stops: the smoothed delta runs out and the turning stops with it.
    Frames(60);
    const float still = Yaw();
    Frames(5);
    EXPECT_NEAR(Yaw(), still, 1e-3f);
}

TEST_F(CameraWorld, FirstPersonArmsNeverPitchPastSeventyDegrees) {
    // Slow drags creep up to the limit; a flick moves the arms tens of degrees in one frame.
    struct Case { const char* name; float dy; float limit; };
    const Case cases[] = {{"slow up", 20, 290}, {"slow down", -20, 70}, {"flick up", 300, 290}, {"flick down", -300, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 120; ++i) {
            Look({0, c.dy}, 1);
            const float p = ArmsPitch();
            ASSERT_FALSE(p > 70.01f && p < 289.99f) << p << " at frame " << i;
        }
        EXPECT_NEAR(ArmsPitch(), c.limit, 0.01f);
        Look({0, 0}, 30);  // let the smoothed delta run out before the next case
    }
}

TEST_F(CameraWorld, SniperToggleNarrowsTheViewAndSlowsTheLook) {
    fps()->EnterSniperMode();
    EXPECT_TRUE(fps()->isInSniperMode);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 20);
    EXPECT_FLOAT_EQ(fps()->sensitivity(), 0.25f);
    fps()->EnterSniperMode();
    EXPECT_FLOAT_EQ(cam->fieldOfView, 65);
    EXPECT_FLOAT_EQ(fps()->sensitivity(), 0.65f);
}

TEST_F(CameraWorld, SniperOverlayHidesAtDeathButTheFlagStays) {
    std::vector<bool> told;
    sw->SniperModeChanged.Subscribe([&](bool on) { told.push_back(on); });
    sw->SwitchCameraToSniperMode();
    me->PlayerCrashed.Raise(me);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_TRUE(fps()->isInSniperMode);
}

TEST_F(CameraWorld, MatchEndInFirstPersonLeavesTheViewWhereItWas) {
    const Vector3 at = camGo->transform().position();
    game::GameController::MatchFinidhed().Raise();
    EXPECT_EQ(camGo->transform().parent(), nullptr);
    me->transform().SetPosition({50, 0, 50});  // the character is parked away
    Frames(1);
    EXPECT_NEAR((camGo->transform().position() - at).magnitude(), 0, 1e-4f);
}

// ---------------------------------------------------------------- switching

TEST_F(CameraWorld, SwitchingMovesTheCameraAndWritesTheMode) {
    ToTps();
    EXPECT_EQ(gc->cameraMode, CameraMode::TPS);
    EXPECT_FALSE(fps()->enabled());
    EXPECT_EQ(camGo->transform().parent(), tps()->pivot.get());
    EXPECT_FLOAT_EQ(cam->fieldOfView, 60);
    // Behind the shoulder pivot, which sits 0.9 right of and 1.6 above the feet.
    const Vector3 local = tps()->pivot->position() - me->transform().position();
    EXPECT_NEAR(local.y, 1.6f, 1e-3f);
    EXPECT_NEAR(Vector3::Dot(local, me->transform().right()), 0.9f, 1e-3f);
    EXPECT_LT(camGo->transform().position().z, tps()->pivot->position().z - 1.5f);

    sw->TottleCameras();
    Frames(1);
    EXPECT_EQ(gc->cameraMode, CameraMode::FPS);
    EXPECT_FALSE(tps()->enabled());
    EXPECT_EQ(camGo->transform().parent(), me->FPSCameraPosition.get());
    EXPECT_NEAR((camGo->transform().position() - me->FPSCameraPosition->position()).magnitude(), 0, 1e-4f);
}

TEST_F(CameraWorld, SniperFromThirdPersonGoesBackToThirdPerson) {
    ToTps();
    sw->SwitchCameraToSniperMode();
    EXPECT_TRUE(sw->IsFPSCamMode());
    EXPECT_TRUE(fps()->isInSniperMode);
    sw->SwitchCameraToSniperMode();
    EXPECT_FALSE(fps()->isInSniperMode);
    EXPECT_TRUE(tps()->enabled());
    EXPECT_FALSE(fps()->enabled());
}

TEST_F(CameraWorld, StartModeThirdPersonTakesOverOnceTheCharacterExists) {
    // A second switch behaves as a fresh scene would.
    engine::GameObject* other = ctx.CreateGameObject("Switch2");
    auto* sw2 = other->AddComponent<CarOrPlayerSwitcher>();
    sw2->Bind(*camGo);
    sw2->startMode = CameraMode::TPS;
    EXPECT_GT(FramesUntil([&] { return tps()->ready() && tps()->enabled(); }, 20), 0);
    EXPECT_EQ(gc->cameraMode, CameraMode::TPS);
}

// ---------------------------------------------------------------- third person look

TEST_F(CameraWorld, ThirdPersonFullWidthDragTurnsByItsFactor) {
    ToTps();
    const float before = tps()->yaw();
    Look({128, 0}, 10);  // the whole screen width in ten frames
    Frames(30);          // the 0.025 s smoothing settles
    EXPECT_NEAR(tps()->yaw() - before, 1.38f * 360, 0.01f);
    EXPECT_NEAR(game::WrapDegrees(tps()->pivotParent->eulerAngles().y), game::WrapDegrees(tps()->yaw()), 0.01f);
}

TEST_F(CameraWorld, ThirdPersonPitchStaysWithinItsLimits) {
    ToTps();
    struct Case { const char* name; float dy; float limit; };
    for (const Case& c : {Case{"down", -400, 75}, Case{"up", 400, -85}}) {
        SCOPED_TRACE(c.name);
        Look({0, c.dy}, 40);
        Frames(10);
        EXPECT_NEAR(tps()->pitch(), c.limit, 1e-3f);
        EXPECT_NEAR(SignedDeg(game::WrapDegrees(tps()->pivot->localEulerAngles().x)), c.limit, 0.05f);
    }
}

// The headless hunt turns the view with the character: the orbit goes the short way round, never
// a whole turn across the 0/360 seam.
TEST_F(CameraWorld, ThirdPersonTurnToSwingsTheShortWayRound) {
    ToTps();
    struct Case { const char* name; float to; float swing; };
    for (const Case& c : {Case{"right", 90, 90}, Case{"across the seam", 350, -100}, Case{"back", 200, -150}}) {
        SCOPED_TRACE(c.name);
        const float before = tps()->yaw();
        tps()->TurnTo(c.to);
        Frames(30);  // the smoothing settles
        EXPECT_NEAR(tps()->yaw() - before, c.swing, 0.05f);
        EXPECT_NEAR(game::WrapDegrees(tps()->pivotParent->eulerAngles().y), c.to, 0.05f);
    }
}

// ---------------------------------------------------------------- the aim point

TEST_F(CameraWorld, AimPointIsTheRayHitOrTheFarPoint) {
    ToTps();
    // The character aims 10 units along the view.
    const Vector3 aim = camGo->transform().position() + camGo->transform().forward() * 10;
    EXPECT_NEAR((me->targetAndLookPoint() - aim).magnitude(), 0, 1e-3f);

    // A wall ahead: the shot goes to where the ray meets it.
    Wall({0, 2, 20}, {40, 20, 1});
    Frames(2);
    const engine::Ray r2 = cam->ScreenPointToRay({640, 360});
    const Vector3 hit = PlayerAim::Of(ctx).bulletTargetPoint;
    EXPECT_NEAR(hit.z, 19.5f, 1e-2f);
    EXPECT_NEAR(Vector3::Cross(hit - r2.origin, r2.direction).magnitude(), 0, 1e-2f);
}

TEST_F(CameraWorld, AimFarPointWhenTheRayHitsNothing) {
    ToTps();
    Look({0, 200}, 20);  // look up into the empty sky
    Frames(10);
    const engine::Ray ray = cam->ScreenPointToRay({640, 360});
    ASSERT_GT(ray.direction.y, 0.3f);
    EXPECT_NEAR((PlayerAim::Of(ctx).bulletTargetPoint - (ray.origin + ray.direction * 60)).magnitude(), 0, 1e-3f);
    EXPECT_FALSE(tps()->hasAimTarget());
}

TEST_F(CameraWorld, AimMarkTurnsRedOnlyOverAnotherTeam) {
    ToTps();
    // Another character straight down the view.
    Frames(1);
    const engine::Ray ray = cam->ScreenPointToRay({640, 360});
    const float t = (12 - ray.origin.z) / ray.direction.z;
    Vector3 at = ray.GetPoint(t);
    game::CharacterMotor* other = Spawn({at.x, 0, 12});
    // Put the capsule's middle on the ray.
    other->transform().SetPosition({at.x, at.y - 0.8f, 12});
    struct Case { const char* name; game::TeamID mine, theirs; bool red; };
    const Case cases[] = {
        {"no teams", game::TeamID::None, game::TeamID::None, false},
        {"other team", game::TeamID::TeamA, game::TeamID::TeamB, true},
        {"then a team mate keeps it red", game::TeamID::TeamA, game::TeamID::TeamA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        me->myTeam = c.mine;
        other->myTeam = c.theirs;
        Frames(2);
        EXPECT_EQ(tps()->hasAimTarget(), c.red);
        EXPECT_EQ(PlayerAim::Of(ctx).aimMarkColor == PlayerAim::kTargetColor, c.red);
    }
    // Off the character onto nothing: back to normal.
    ctx.Destroy(&other->gameObject());
    Frames(2);
    EXPECT_FALSE(tps()->hasAimTarget());
    EXPECT_TRUE(PlayerAim::Of(ctx).aimMarkColor == PlayerAim::kNormalColor);
}

// ---------------------------------------------------------------- walls

TEST_F(CameraWorld, WallBehindPullsTheCameraInQuicklyAndLetsItOutSlowly) {
    ToTps();
    Frames(60);
    auto distance = [&] { return (camGo->transform().position() - tps()->pivot->position()).magnitude(); };
    EXPECT_NEAR(distance(), 2.13f, 0.02f);
    // A wall one unit behind the pivot.
    const float z = tps()->pivot->position().z - 1.0f;
    engine::GameObject* wall = Wall({0, 2, z - 0.5f}, {20, 10, 1});
    Frames(15);  // 0.25 s
    EXPECT_LT(distance(), 1.1f);
    ctx.Destroy(wall);
    Frames(6);   // 0.1 s: still well in
    EXPECT_LT(distance(), 1.9f);
    Frames(120);
    EXPECT_NEAR(distance(), 2.13f, 0.02f);
}

TEST_F(CameraWorld, WallAtTheShoulderPullsThePivotIn) {
    ToTps();
    // A wall whose face is 1.0 right of the character's centre, within the ray's reach (0.41 + 0.9).
    Wall({1.5f, 2, 0}, {1, 10, 20});
    Frames(2);
    const Vector3 c = me->transform().position();
    const float shoulder = tps()->pivot->position().x - c.x;
    EXPECT_NEAR(shoulder, 0.8f * 1.0f, 1e-3f);
    EXPECT_NEAR(tps()->CameraPivotShoulderLength(), 0.9f, 1e-6f);
}

// ---------------------------------------------------------------- killer camera, look input

TEST_F(CameraWorld, KillerCameraWatchesFromTheSideAndKeepsItsPoseWhenTheTargetGoes) {
    game::CharacterMotor* killer = Spawn({10, 0, 10});
    sw->ActivateKillercamera(&killer->transform());
    Frames(1);
    EXPECT_FALSE(fps()->enabled());
    EXPECT_EQ(camGo->transform().parent(), nullptr);
    const Vector3 expect = killer->transform().position() + Vector3{-3, 1.92f, 0};
    EXPECT_NEAR((camGo->transform().position() - expect).magnitude(), 0, 1e-4f);
    ctx.Destroy(&killer->gameObject());
    Frames(3);
    EXPECT_NEAR((camGo->transform().position() - expect).magnitude(), 0, 1e-4f);
    sw->DisableKillerCamera();
    EXPECT_TRUE(fps()->enabled());
    EXPECT_FALSE(sw->killer()->enabled());
}

TEST_F(CameraWorld, MiniMapCameraLooksDownFromItsHeight) {
    auto* mini = ctx.CreateGameObject("MiniMap")->AddComponent<game::MiniMapCamera>();
    mini->target = &me->transform();
    Frames(1);
    EXPECT_NEAR((mini->transform().position() - (me->transform().position() + Vector3{0, 15, 0})).magnitude(), 0, 1e-4f);
    EXPECT_NEAR(mini->transform().forward().y, -1, 1e-4f);
}

TEST_F(CameraWorld, LookDeltaCountsOnlyInTheFrameItWasWritten) {
    look->SetEnabled(false);
    game::LookInput::Set(ctx, {100, 0});
    EXPECT_EQ(game::LookInput::Read(ctx).x, 100);
    ctx.Step();
    EXPECT_EQ(game::LookInput::Read(ctx).x, 0);  // controls that stopped writing turn nothing
    game::LookInput::Set(ctx, {NAN, 1});
    EXPECT_EQ(game::LookInput::Read(ctx).y, 0);
}

}  // namespace
