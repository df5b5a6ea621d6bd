// Frame figures through the null backend: culling, instancing, what counts as a draw call.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"

namespace {

using namespace engine;

// Checks the renderer's frame counters without drawing, then the simulation parts that need no
// renderer at all. NullFrame joins a Context to a RenderSystem on the null backend; a test places
// objects, calls Step(), and compares lastFrame() with figures worked out by hand. The counters
// describe the latest frame, so a change to the scene needs another Step() before they are read
// again. The particle and billboard tests use a bare Context with a fixed virtual time step, which
// makes counts and ages predictable.
class NullFrame : public ::testing::Test {
protected:
    void SetUp() override {
        render_.SetScreenSize(400, 300);
        auto* go = ctx_.CreateGameObject("Camera");
        go->transform().SetPosition({0, 0, -10});
        cam_ = go->AddComponent<Camera>();
        // With a solid clear there is no sky draw, so the draw calls and triangles expected below
        // come from the objects and their shadows.
        cam_->clearFlags = CameraClearFlags::SolidColor;
    }
    // The boxes share box_, so whether two of them can batch depends on their materials. A box has
    // 6 faces of 2 triangles, the 12 used in the sums.
    GameObject* Box(Vector3 pos, std::shared_ptr<Material> mat) {
        auto* go = ctx_.CreateGameObject("Box");
        go->transform().SetPosition(pos);
        go->AddComponent<MeshRenderer>(box_, std::move(mat));
        return go;
    }
    Context ctx_{{.seed = 1, .virtualDt = 1.0 / 60}};
    // Built from ctx_, so it must be declared after it; members are destroyed in reverse order,
    // which also ends the renderer before its context.
    RenderSystem render_{ctx_, CreateNullBackend()};
    Camera* cam_ = nullptr;
    std::shared_ptr<Mesh> box_ = Mesh::Box();
};

TEST_F(NullFrame, RepeatedMeshWithOneMaterialIsOneDrawCall) {
    auto mat = Material::Create(Color::red());
    // Ten columns from x = -5 to 4 and five rows from y = -2 to 2, which all fit in the camera's
    // view.
    for (int i = 0; i < 50; ++i) Box({static_cast<float>(i % 10) - 5, static_cast<float>(i / 10) - 2, 0}, mat);
    ctx_.Step();
    EXPECT_EQ(render_.lastFrame().drawCalls, 1);
    EXPECT_EQ(render_.lastFrame().triangles, 50 * 12);
    EXPECT_EQ(render_.lastFrame().visibleRenderers, 50);
}

TEST_F(NullFrame, OwnMaterialsAndTransparencyBreakBatches) {
    auto mat = Material::Create(Color::red());
    Box({0, 0, 0}, mat);
    Box({1, 0, 0}, mat);
    // material() gives this renderer a copy of its own, so turning it blue leaves the first two
    // boxes red and still sharing one batch.
    Box({2, 0, 0}, mat)->GetComponent<MeshRenderer>()->material().color = Color::blue();
    auto glass = Material::Create({1, 1, 1, 0.5f}, BlendMode::Transparent);
    Box({-1, 0, 0}, glass);
    Box({-2, 0, 0}, glass);
    ctx_.Step();
    // red pair, blue one, and each transparent object alone (they must sort).
    EXPECT_EQ(render_.lastFrame().drawCalls, 4);
}

TEST_F(NullFrame, OutOfViewAndInactiveObjectsCostNothing) {
    auto mat = Material::Create(Color::red());
    Box({0, 0, 0}, mat);
    Box({0, 0, -30}, mat);            // behind the camera
    Box({0, 0, 2000}, mat);           // past the far plane
    Box({3, 0, 0}, mat)->SetActive(false);
    auto* off = Box({-3, 0, 0}, mat);
    off->GetComponent<MeshRenderer>()->SetEnabled(false);
    ctx_.Step();
    EXPECT_EQ(render_.lastFrame().visibleRenderers, 1);
    // The culled figure covers the two boxes that were tested and fell outside the view. The
    // inactive object and the disabled renderer are in neither count.
    EXPECT_EQ(render_.lastFrame().culledRenderers, 2);
    EXPECT_EQ(render_.lastFrame().triangles, 12);
    // Destroyed objects leave the world with their renderers.
    ctx_.Destroy(off);
    ctx_.Step();
    ctx_.Step();
    EXPECT_EQ(render_.lastFrame().visibleRenderers, 1);
}

TEST_F(NullFrame, SmallPropsPastTheirCullDistanceAreNotDrawnNorCastShadows) {
    auto* sun = ctx_.CreateGameObject("Sun");
    sun->transform().SetEulerAngles({50, -30, 0});
    // The shadow range reaches past the farthest box, so its missing shadow must come from
    // cullDistance and not from the light's own limit.
    sun->AddComponent<Light>()->shadowDistance = 100;
    auto mat = Material::Create(Color::red());
    auto prop = Material::Create(Color::blue());
    Box({0, 0, 10}, mat);
    // Distance is measured from the camera at z = -10, so this box is about 30 units away and
    // inside its limit of 40.
    Box({1, 0, 20}, prop)->GetComponent<MeshRenderer>()->cullDistance = 40;   // near: drawn
    auto* far = Box({0, 0, 45}, prop)->GetComponent<MeshRenderer>();  // 55 m out: left out
    far->cullDistance = 40;
    ctx_.Step();
    const FrameStats& f = render_.lastFrame();
    EXPECT_EQ(f.visibleRenderers, 2);
    EXPECT_EQ(f.culledRenderers, 1);
    // No sky (solid colour): two batches, and one caster batch of the two drawn boxes alone.
    EXPECT_EQ(f.drawCalls, 3);
    // One caster batch holds the red and the blue box together: differing materials split the
    // colour pass but not the shadow pass.
    EXPECT_EQ(f.shadowDrawCalls, 1);
    // Triangles are counted once per pass, so two boxes drawn and cast give 24 + 24 = 48.
    EXPECT_EQ(f.triangles, 2 * 12 + 2 * 12);
    // Zero means no limit, not a distance of zero.
    far->cullDistance = 0;  // the same box without a limit is drawn and casts
    ctx_.Step();
    EXPECT_EQ(render_.lastFrame().visibleRenderers, 3);
    EXPECT_EQ(render_.lastFrame().triangles, 3 * 12 + 3 * 12);
}

TEST_F(NullFrame, TurningRenderersOffAndOnInAnyOrderKeepsTheRestDrawn) {
    auto mat = Material::Create(Color::red());
    std::vector<MeshRenderer*> r;
    for (int i = 0; i < 20; ++i) r.push_back(Box({static_cast<float>(i % 5) - 2, static_cast<float>(i / 5) - 2, 0}, mat)->GetComponent<MeshRenderer>());
    // The picks take in the first box, the last one and two neighbours, out of index order, so
    // removing one renderer must not disturb the entries of the others.
    for (int i : {0, 19, 7, 8, 3}) r[i]->SetEnabled(false);
    ctx_.Step();
    EXPECT_EQ(render_.lastFrame().visibleRenderers, 15);
    for (int i : {8, 0}) r[i]->SetEnabled(true);
    r[19]->gameObject().SetActive(false);  // already off: nothing changes
    // r[12] must not be used after this. The count runs 20 - 5 = 15, plus 2 turned back on, less
    // this one: 16.
    ctx_.Destroy(&r[12]->gameObject());
    ctx_.Step();
    ctx_.Step();
    EXPECT_EQ(render_.lastFrame().visibleRenderers, 16);
    EXPECT_EQ(render_.lastFrame().triangles, 16 * 12);
}

TEST_F(NullFrame, SkyShadowsParticlesAndLinesAreCounted) {
    cam_->clearFlags = CameraClearFlags::Skybox;
    auto* sun = ctx_.CreateGameObject("Sun");
    sun->transform().SetEulerAngles({50, 0, 0});
    sun->AddComponent<Light>();
    Box({0, 0, 0}, Material::Create(Color::red()));
    auto* fx = ctx_.CreateGameObject("Fx");
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->bursts = {{0, 10}};
    ps->rateOverTime = 0;
    auto* line = fx->AddComponent<LineRenderer>();
    line->SetPositions({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    ctx_.Step();
    const FrameStats& s = render_.lastFrame();
    // sky + shadow caster + box + particles + line
    EXPECT_EQ(s.drawCalls, 5);
    // Of everything in the scene the box alone casts; the particles and the line add no shadow
    // draw.
    EXPECT_EQ(s.shadowDrawCalls, 1);
    EXPECT_EQ(s.triangles, 1 + 12 + 12 + 10 * 2 + 2 * 2);
}

TEST_F(NullFrame, CameraOnADisabledObjectDrawsNothing) {
    Box({0, 0, 0}, Material::Create(Color::red()));
    cam_->gameObject().SetActive(false);
    ctx_.Step();
    EXPECT_EQ(render_.lastFrame().views, 0);
    EXPECT_EQ(render_.lastFrame().drawCalls, 0);
    EXPECT_EQ(Camera::main(ctx_), nullptr);
    cam_->gameObject().SetActive(true);
    // main() finds the camera once its object is active again and carries this tag.
    cam_->gameObject().SetTag("MainCamera");
    EXPECT_EQ(Camera::main(ctx_), cam_);
}

TEST_F(NullFrame, ScreenPointsAndRaysAgree) {
    Vector3 world{1.5f, -0.5f, 4};
    Vector3 s = cam_->WorldToScreenPoint(world);
    // z is the depth along the view, not a 0 to 1 value: from the camera at -10 to the point at 4
    // is 14.
    EXPECT_NEAR(s.z, 14, 1e-3f);
    Ray ray = cam_->ScreenPointToRay({s.x, s.y});
    // The point on the ray nearest to world. The dot product is a distance along the ray only
    // because direction has unit length.
    Vector3 onRay = ray.origin + ray.direction * Vector3::Dot(world - ray.origin, ray.direction);
    EXPECT_LT(Vector3::Distance(onRay, world), 1e-2f);
    // Feeding s back works because its z still holds the depth, which picks one point on the ray.
    Vector3 back = cam_->ScreenToWorldPoint(s);
    EXPECT_LT(Vector3::Distance(back, world), 1e-2f);
    // The centre of the screen looks straight ahead.
    Ray centre = cam_->ScreenPointToRay({200, 150});
    EXPECT_NEAR(centre.direction.z, 1, 1e-4f);
}

TEST(ParticleSystemSim, BurstsRateLifetimeAndGravity) {
    Context ctx({.seed = 1, .virtualDt = 0.1});
    auto* go = ctx.CreateGameObject("Fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->loop = false;
    ps->duration = 1;
    // Ten per second at 0.1 s a frame is one particle a frame, so the counts can be followed by
    // hand.
    ps->rateOverTime = 10;
    ps->bursts = {{0.5f, 5}};
    ps->startLifetime = 10;
    ps->startSpeed = 0;
    ps->gravityModifier = 1;
    ps->simulationSpace = SimulationSpace::World;
    ctx.RunFrames(4);  // 0.4 s: 4 from the rate, no burst yet
    EXPECT_EQ(ps->particleCount(), 4);
    ctx.RunFrames(2);  // the burst at 0.5 s
    // Six from the rate after six frames, plus the burst of 5.
    EXPECT_EQ(ps->particleCount(), 11);
    ctx.RunFrames(10);  // stopped after its duration
    EXPECT_FALSE(ps->isPlaying());
    // Emission ends after 1 s with 10 from the rate and 5 from the burst. The lifetime of 10 s is
    // far longer than the 1.6 s run, so none have died.
    EXPECT_EQ(ps->particleCount(), 15);
    EXPECT_LT(ps->particles()[0].position.y, -1.0f);  // falling
    // Passing true also removes the particles still in flight, which leaves room for the cap check
    // below.
    ps->Stop(true);
    EXPECT_EQ(ps->particleCount(), 0);

    ps->maxParticles = 3;
    // Emit() works on a stopped system but still obeys maxParticles, so 7 of the 10 are not
    // created.
    ps->Emit(10);
    EXPECT_EQ(ps->particleCount(), 3);
}

TEST(ParticleSystemSim, ParticlesDieAtTheEndOfTheirLife) {
    Context ctx({.seed = 1, .virtualDt = 0.1});
    auto* ps = ctx.CreateGameObject("Fx")->AddComponent<ParticleSystem>();
    ps->rateOverTime = 0;
    ps->loop = false;
    ps->startLifetime = 0.35f;
    ps->Stop();  // it started on Awake; emit by hand only
    ps->Emit(5);
    // Age is 0.3 after three frames, still under 0.35; the fourth frame takes it to 0.4 and the
    // particles go.
    ctx.RunFrames(3);
    EXPECT_EQ(ps->particleCount(), 5);
    ctx.RunFrames(1);
    EXPECT_EQ(ps->particleCount(), 0);
    // Stopped and empty, so nothing is left to simulate.
    EXPECT_FALSE(ps->isAlive());
}

}  // namespace

namespace {

using namespace engine;

TEST(BillboardFacing, BarsTurnToTheMainCameraAfterMovement) {
    Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    auto* camGo = ctx.CreateGameObject("Cam");
    camGo->SetTag("MainCamera");
    camGo->transform().SetPosition({10, 5, 0});
    camGo->transform().LookAt({0, 0, 0});
    camGo->AddComponent<Camera>();
    auto* bar = ctx.CreateGameObject("Bar");
    auto* board = bar->AddComponent<Billboard>();
    ctx.Step();
    // Upright: turned about Y only, its quad (facing -Z) looking back along the camera's view.
    Vector3 fwd = bar->transform().forward();
    EXPECT_NEAR(fwd.y, 0, 1e-5f);
    // The camera looks along about (-0.89, -0.45, 0). Dropping the y part and normalising leaves
    // (-1, 0, 0).
    EXPECT_NEAR(fwd.x, -1, 1e-4f);
    // Without the upright rule the bar takes the camera's full direction, downward tilt included.
    board->keepUpright = false;
    ctx.Step();
    EXPECT_LT(Vector3::Distance(bar->transform().forward(), camGo->transform().forward()), 1e-4f);
}

}  // namespace
