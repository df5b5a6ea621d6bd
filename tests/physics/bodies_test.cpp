/*
 * Builds small scenes of colliders and rigid bodies, runs them for a set number of frames and
 * compares poses, speeds and raycast hits with values worked out by hand. Apart from the
 * interpolation test, which makes its own context with shorter frames, the tests use the
 * PhysicsTest fixture, where a frame is one step of 0.02 s and Run(50) is one second. Resting
 * heights and collision filters are driven by tables of cases. Several tests query the world
 * without running a frame after a change, and there the missing Run is part of what is tested.
 */
#include <cmath>

#include "tests/physics/PhysicsFixture.h"

namespace tt_test {
namespace {

// ---------------------------------------------------------------- resting heights

struct RestCase {
    const char* name;
    // Called once the object is in place and before it gets its Rigidbody.
    std::function<void(GameObject&)> addShape;
    bool meshGround;
    float restY;  // of the object's origin
};

class RestTest : public PhysicsTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(RestTest, FallsOntoGroundAndRestsAtItsHeight) {
    const RestCase& c = GetParam();
    if (c.meshGround) {
        auto mesh = std::make_shared<PhysicsMesh>();
        mesh->vertices = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
        // Two triangles cover the square from -20 to 20 at y = 0, so both kinds of ground have the
        // same top and restY serves for either.
        mesh->indices = {0, 1, 2, 0, 2, 3};  // clockwise seen from above
        ctx.CreateGameObject("Map")->AddComponent<MeshCollider>(mesh);
    } else {
        Ground();
    }
    GameObject* o = ctx.CreateGameObject("Falling");
    o->transform().SetPosition({0.3f, 3, -0.2f});
    c.addShape(*o);
    auto* rb = o->AddComponent<Rigidbody>();
    // Three seconds. The longest drop is that of OffsetBox, 3.5 m from y = 3 to -0.5, which takes
    // about 0.85 s; the rest is time to settle.
    Run(150);
    EXPECT_NEAR(o->transform().position().y, c.restY, 0.03f);
    // The start is off centre, so sideways drift on landing would show here.
    EXPECT_NEAR(o->transform().position().x, 0.3f, 0.01f);
    EXPECT_LT(rb->velocity().magnitude(), 0.05f);
}

// restY is the distance from the shape's lowest point up to the origin. FlatBox gives 0.4 / 2 =
// 0.2, and the capsule lying along X rests on its radius, 0.3. OffsetBox is centred 1 above the
// origin, so its bottom is at 1 - 0.5 = 0.5 above it and the origin ends at -0.5.
INSTANTIATE_TEST_SUITE_P(Shapes, RestTest, ::testing::Values(
    RestCase{"Box", [](GameObject& g) { g.AddComponent<BoxCollider>(Vector3{1, 1, 1}); }, false, 0.5f},
    RestCase{"FlatBox", [](GameObject& g) { g.AddComponent<BoxCollider>(Vector3{2, 0.4f, 2}); }, false, 0.2f},
    RestCase{"Sphere", [](GameObject& g) { g.AddComponent<SphereCollider>(0.5f); }, false, 0.5f},
    RestCase{"LyingCapsule", [](GameObject& g) { g.AddComponent<CapsuleCollider>(0.3f, 2.0f, CapsuleCollider::Axis::X); }, false, 0.3f},
    RestCase{"OffsetBox", [](GameObject& g) { g.AddComponent<BoxCollider>(Vector3{1, 1, 1})->SetCenter({0, 1, 0}); }, false, -0.5f},
    RestCase{"BoxOnMesh", [](GameObject& g) { g.AddComponent<BoxCollider>(Vector3{1, 1, 1}); }, true, 0.5f},
    RestCase{"ConvexHull", [](GameObject& g) {
        auto cube = std::make_shared<PhysicsMesh>();
        // Bits 0, 1 and 2 of i choose the signs of x, y and z, which gives the eight corners of a
        // unit cube; i = 5 is (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i) cube->vertices.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
        g.AddComponent<MeshCollider>(cube, true);
    }, false, 0.5f},
    RestCase{"NonConvexMeshOnBodyUsesHull", [](GameObject& g) {
        auto cube = std::make_shared<PhysicsMesh>();
        for (int i = 0; i < 8; ++i) cube->vertices.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
        // Only the face at z = -0.5 gets triangles. The expected height of 0.5 is that of the
        // whole cube spanned by the eight vertices.
        cube->indices = {0, 1, 3, 0, 3, 2};
        g.AddComponent<MeshCollider>(cube, false);
    }, false, 0.5f}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(PhysicsTest, GravityIsSettableAndUseGravityOff) {
    EXPECT_NEAR(world.gravity().y, -9.81f, 1e-5f);
    GameObject* a = BodyBox({0, 10, 0});
    GameObject* b = BodyBox({5, 10, 0});
    b->GetComponent<Rigidbody>()->SetUseGravity(false);
    // Set after both bodies exist, and it must still reach them. One second at 1 m/s² is a drop of
    // 0.5; summed step by step it can come to 0.51, which the tolerance covers.
    world.SetGravity({0, -1, 0});
    Run(50);  // one second
    EXPECT_NEAR(a->transform().position().y, 10 - 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(b->transform().position().y, 10);
}

TEST_F(PhysicsTest, BodyMovedThroughItsTransformIsPlacedThere) {
    Ground();
    GameObject* box = BodyBox({0, 0.5f, 0});
    Run(20);
    // The body has its own pose from the simulation, and the next step must take over the one
    // written here. A single step from rest falls about 0.004, so y stays well above 2.9.
    box->transform().SetPosition({4, 3, 0});
    Run(1);
    EXPECT_NEAR(box->transform().position().x, 4, 1e-4f);
    EXPECT_GT(box->transform().position().y, 2.9f);
}

TEST_F(PhysicsTest, SwitchingKinematicAndBackKeepsThePose) {
    Ground();
    GameObject* box = BodyBox({0, 5, 0});
    auto* rb = box->GetComponent<Rigidbody>();
    rb->SetAngularVelocity({1, 2, 0});
    Run(20);
    // After 0.4 s the box has fallen about 0.8 from y = 5, so it is in mid-air, moving and
    // turning, when it becomes kinematic.
    const Vector3 pos = box->transform().position();
    const Quaternion rot = box->transform().rotation();
    rb->SetKinematic(true);
    Run(10);
    EXPECT_EQ(box->transform().position(), pos);
    EXPECT_EQ(box->transform().rotation(), rot);
    EXPECT_EQ(rb->velocity(), Vector3::zero());
    rb->SetKinematic(false);
    Run(1);
    // Starts again from rest where it was: one step of free fall at most.
    EXPECT_NEAR(box->transform().position().x, pos.x, 1e-4f);
    // One step from rest covers 9.81 * 0.02 * 0.02, about 0.004. Had the old falling speed of
    // about 3.9 m/s come back, the step would cover nearly 0.08 and fail.
    EXPECT_NEAR(box->transform().position().y, pos.y, 9.81f * kDt * kDt + 1e-4f);
    EXPECT_LT(Quaternion::Angle(box->transform().rotation(), rot), 0.1f);
    Run(150);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f);  // and falls as before
}

TEST_F(PhysicsTest, KinematicBodyMovedByMovePositionPushesDynamicOnes) {
    Ground();
    GameObject* pusher = BodyBox({-3, 0.5f, 0}, {1, 1, 1}, 1, "Pusher");
    pusher->GetComponent<Rigidbody>()->SetKinematic(true);
    GameObject* box = BodyBox({0, 0.5f, 0});
    for (int i = 0; i < 100; ++i) {
        // A new target before each frame moves the pusher by 0.05 per step, which is 2.5 m/s. The
        // last one, at i = 99, is -3 + 5 = 2.
        pusher->GetComponent<Rigidbody>()->MovePosition({-3 + 0.05f * static_cast<float>(i + 1), 0.5f, 0});
        Run(1);
    }
    EXPECT_NEAR(pusher->transform().position().x, 2, 1e-4f);
    // The pusher's front face ends at 2 + 0.5 = 2.5, so a box centre beyond that has been pushed
    // ahead and not passed through.
    EXPECT_GT(box->transform().position().x, 2.5f);
}

// ---------------------------------------------------------------- collision matrix

struct FilterCase {
    const char* name;
    int boxLayer, groundLayer;
    bool ignoreLayers, ignorePair;
    bool fallsThrough;
};

class FilterTest : public PhysicsTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, LayersAndPairsDecideWhoCollides) {
    const FilterCase& c = GetParam();
    GameObject* ground = Ground();
    ground->SetLayer(c.groundLayer);
    GameObject* box = BodyBox({0, 2, 0});
    box->SetLayer(c.boxLayer);
    // The ignored layers are 8 and 9 in every case that sets this. The row with the ground on
    // layer 10 shows that layer 8 still collides with the others.
    if (c.ignoreLayers) world.IgnoreLayerCollision(8, 9);
    if (c.ignorePair) world.IgnoreCollision(*box->GetComponent<Collider>(), *ground->GetComponent<Collider>());
    Run(60);
    // In 1.2 s a free fall from y = 2 covers about 7 m, so a box that passes the ground is far
    // below -1 and cannot be mistaken for one at rest.
    if (c.fallsThrough) EXPECT_LT(box->transform().position().y, -1);
    else EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Matrix, FilterTest, ::testing::Values(
    FilterCase{"Default", 8, 9, false, false, false},
    FilterCase{"IgnoredLayers", 8, 9, true, false, true},
    FilterCase{"IgnoredLayersOtherPair", 8, 10, true, false, false},
    FilterCase{"IgnoredPair", 0, 0, false, true, true}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(PhysicsTest, IgnoredPairHoldsWhenTheColliderJoinsABodyLater) {
    GameObject* ground = Ground();
    GameObject* box = StaticBox({0, 2, 0}, {1, 1, 1});
    world.IgnoreCollision(*box->GetComponent<Collider>(), *ground->GetComponent<Collider>());
    // The collider was static when the pair was ignored. Adding a body changes how it stands in
    // the world, and the ignored pair must survive that.
    box->AddComponent<Rigidbody>();
    Run(60);
    EXPECT_LT(box->transform().position().y, -1);
    world.IgnoreCollision(*box->GetComponent<Collider>(), *ground->GetComponent<Collider>(), false);
    EXPECT_FALSE(world.GetIgnoreCollision(*box->GetComponent<Collider>(), *ground->GetComponent<Collider>()));
}

TEST_F(PhysicsTest, LayerMatrixIsSymmetricAndReversible) {
    world.IgnoreLayerCollision(3, 7);
    EXPECT_TRUE(world.GetIgnoreLayerCollision(7, 3));
    world.IgnoreLayerCollision(7, 3, false);
    EXPECT_FALSE(world.GetIgnoreLayerCollision(3, 7));
    world.IgnoreLayerCollision(-1, 40);  // out of range: ignored
    // The refused call must not have landed on a real layer; layer 0 still collides with itself.
    EXPECT_FALSE(world.GetIgnoreLayerCollision(0, 0));
}

// ---------------------------------------------------------------- compound bodies, statics

TEST_F(PhysicsTest, ChildCollidersMakeOneBody) {
    Ground();
    GameObject* root = ctx.CreateGameObject("Dumbbell");
    root->transform().SetPosition({0, 3, 0});
    auto* rb = root->AddComponent<Rigidbody>();
    // The body is there first and the spheres come later as children, so each new collider has to
    // join the body of its parent.
    for (float x : {-1.0f, 1.0f}) {
        GameObject* end = ctx.CreateGameObject("End", &root->transform());
        end->transform().SetLocalPosition({x, 0, 0});
        end->AddComponent<SphereCollider>(0.5f);
    }
    EXPECT_EQ(world.bodyCount(), 1u);
    Run(150);
    EXPECT_NEAR(root->transform().position().y, 0.5f, 0.03f);
    // Two equal spheres at -1 and 1 balance around the root, so the centre of mass lies at its x.
    EXPECT_NEAR(rb->worldCenterOfMass().x, root->transform().position().x, 0.01f);

    RaycastHit hit;
    // The ray starts 1 to the right of the root and comes down on the child at x = 1, the second
    // one created, hence GetChild(1). The hit names that child's collider but the root's body and
    // transform.
    ASSERT_TRUE(world.Raycast(root->transform().position() + Vector3{1, 5, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider, root->transform().GetChild(1)->gameObject().GetComponent<Collider>());
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_EQ(hit.transform, &root->transform());
}

TEST_F(PhysicsTest, MovingAStaticColliderMovesItInTheWorld) {
    GameObject* wall = StaticBox({0, 0, 5}, {4, 4, 1});
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, Vector3::forward(), hit));
    // The wall is 1 thick and centred at 5, so its near face is at 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    wall->transform().SetPosition({0, 0, 9});
    // No frame has run since the move: the query itself has to pick up the new transform.
    ASSERT_TRUE(world.Raycast({0, 0, 0}, Vector3::forward(), hit));
    EXPECT_NEAR(hit.distance, 8.5f, 1e-3f);
    wall->transform().SetLocalScale({1, 1, 3});  // the shape follows the scale too
    ASSERT_TRUE(world.Raycast({0, 0, 0}, Vector3::forward(), hit));
    // Scaled by 3, the wall reaches 1.5 to each side of z = 9, so its near face is at 7.5.
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
}

TEST_F(PhysicsTest, BoxesRestingOnAMovedPlatformWakeUpAndFall) {
    GameObject* platform = StaticBox({0, -0.5f, 0}, {4, 1, 4});
    GameObject* box = BodyBox({0, 0.5f, 0});
    Run(200);
    // The case depends on this: a sleeping body is left out of the simulation, so it hangs in the
    // air unless moving the platform wakes it.
    ASSERT_TRUE(box->GetComponent<Rigidbody>()->IsSleeping());
    platform->transform().SetPosition({10, -0.5f, 0});
    Run(30);
    // 0.6 s of free fall from 0.5 covers almost 1.8 m, well past this limit.
    EXPECT_LT(box->transform().position().y, -0.5f);
}

TEST_F(PhysicsTest, DisabledColliderAndBodyLeaveTheWorld) {
    GameObject* box = BodyBox({0, 0, 0});
    // A body and its own collider count as one object.
    EXPECT_EQ(world.objectCount(), 1u);
    box->GetComponent<Rigidbody>()->SetEnabled(false);
    EXPECT_EQ(world.bodyCount(), 0u);
    EXPECT_EQ(world.objectCount(), 1u);  // the box collider alone, static now
    box->SetActive(false);
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_FALSE(world.Raycast({0, 5, 0}, Vector3::down()));
    box->SetActive(true);
    EXPECT_TRUE(world.Raycast({0, 5, 0}, Vector3::down()));
}

// ---------------------------------------------------------------- forces

TEST_F(PhysicsTest, ForceModesScaleWithMassAsNamed) {
    world.SetGravity(Vector3::zero());
    // Force divides by the mass and is spread over the step: 10 / 2 * 0.02 = 0.1. Acceleration
    // leaves the mass out, 0.2. Impulse leaves the time out, 5. VelocityChange leaves out both,
    // 10.
    struct Row { ForceMode mode; float expectedSpeed; };
    // 10 units on a mass-2 body for one step of 0.02 s.
    const Row rows[] = {{ForceMode::Force, 10.0f / 2 * kDt}, {ForceMode::Acceleration, 10.0f * kDt},
                        {ForceMode::Impulse, 10.0f / 2}, {ForceMode::VelocityChange, 10.0f}};
    std::vector<Rigidbody*> bodies;
    for (size_t i = 0; i < 4; ++i) {
        // Boxes 1 wide stand 3 apart, so none touches another and changes its speed.
        auto* rb = BodyBox({static_cast<float>(i) * 3, 0, 0}, {1, 1, 1}, 2)->GetComponent<Rigidbody>();
        rb->AddForce({0, 0, 10}, rows[i].mode);
        bodies.push_back(rb);
    }
    Run(1);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(bodies[i]->velocity().z, rows[i].expectedSpeed, 1e-4f) << "mode " << i;
}

TEST_F(PhysicsTest, ExplosionPushesAwayAndLessWithDistance) {
    world.SetGravity(Vector3::zero());
    Rigidbody* near = BodySphere({2, 0, 0})->GetComponent<Rigidbody>();
    Rigidbody* far = BodySphere({-6, 0, 0})->GetComponent<Rigidbody>();
    Rigidbody* beyond = BodySphere({0, 0, 12})->GetComponent<Rigidbody>();
    // The blast at the origin has a radius of 10 and weakens evenly with distance. At 2 it keeps
    // 0.8 of 100, at 6 it keeps 0.4, and at 12 it does not reach the body at all.
    for (Rigidbody* rb : {near, far, beyond}) rb->AddExplosionForce(100, Vector3::zero(), 10, 0, ForceMode::Impulse);
    Run(1);
    EXPECT_GT(near->velocity().x, 0);
    EXPECT_LT(far->velocity().x, 0);
    EXPECT_NEAR(near->velocity().magnitude(), 100 * (1 - 0.2f), 0.5f);
    EXPECT_NEAR(far->velocity().magnitude(), 100 * (1 - 0.6f), 0.5f);
    EXPECT_EQ(beyond->velocity(), Vector3::zero());

    Rigidbody* lifted = BodySphere({0, 0, -30})->GetComponent<Rigidbody>();
    // The blast is level with the sphere and 3 in front of it, so without the upward modifier of 2
    // it would push along z alone.
    lifted->AddExplosionForce(50, {0, 0, -27}, 10, 2, ForceMode::Impulse);
    Run(1);
    EXPECT_LT(lifted->velocity().z, 0);
    EXPECT_GT(lifted->velocity().y, 0);  // the upward modifier lifts as well as pushes
}

TEST_F(PhysicsTest, ConstraintsFreezeAxes) {
    world.SetGravity(Vector3::zero());
    auto* rb = BodyBox({0, 0, 0})->GetComponent<Rigidbody>();
    rb->SetConstraints(FreezePositionY | FreezeRotation);
    rb->AddForce({1, 1, 1}, ForceMode::VelocityChange);
    rb->AddTorque({5, 5, 5}, ForceMode::VelocityChange);
    Run(10);
    // 1 m/s for ten steps is about 0.2 m, so the free axis has clearly moved while y and the
    // rotation have not.
    EXPECT_GT(rb->transform().position().x, 0.1f);
    EXPECT_FLOAT_EQ(rb->transform().position().y, 0);
    EXPECT_EQ(rb->transform().rotation(), Quaternion::identity());
}

TEST_F(PhysicsTest, BadInputIsRefusedWithoutHarm) {
    auto* rb = BodyBox({0, 0, 0})->GetComponent<Rigidbody>();
    const float nan = std::nanf("");
    // A NaN that got in would spread to whatever is computed from it, so a finite position after
    // five steps shows that these calls were turned away.
    rb->AddForce({nan, 0, 0});
    rb->SetVelocity({0, nan, 0});
    rb->MovePosition({nan, 0, 0});
    world.SetGravity({0, nan, 0});
    world.Step(-1);
    Run(5);
    EXPECT_TRUE(std::isfinite(rb->transform().position().y));

    ctx.log().StartCapture();
    auto bad = std::make_shared<PhysicsMesh>();
    bad->vertices = {{0, 0, 0}, {1, 0, 0}};
    // Index 5 points past the two vertices, so the mesh is refused as a whole and the collider is
    // left without one.
    bad->indices = {0, 1, 5};
    auto* mc = ctx.CreateGameObject("Bad")->AddComponent<MeshCollider>();
    mc->SetMesh(bad);
    EXPECT_TRUE(ctx.log().CapturedContains("mesh refused"));
    EXPECT_EQ(mc->mesh(), nullptr);
    // A collider without a mesh must get through a step too.
    Run(1);
}

}  // namespace
}  // namespace tt_test

namespace tt_test {
namespace {

// Frames of 0.01 s: a fixed step every other frame, so half the frames fall between steps.
TEST(InterpolationTest, BetweenStepsTheTransformShowsABlendOfTheLastTwoSteps) {
    Context ctx({.seed = 1, .virtualDt = 0.01});
    GetPhysics(ctx);
    // Makes a falling sphere. The two differ only in x and in the interpolation flag, so their
    // simulated heights must agree throughout.
    auto make = [&](float x, bool interpolate) {
        GameObject* g = ctx.CreateGameObject("Ball");
        g->transform().SetPosition({x, 10, 0});
        g->AddComponent<SphereCollider>(0.5f);
        auto* rb = g->AddComponent<Rigidbody>();
        rb->SetInterpolate(interpolate);
        return rb;
    };
    Rigidbody* smooth = make(0, true);
    Rigidbody* plain = make(3, false);
    ctx.RunFrames(20);
    int between = 0;
    // Both start at the same value, so prevStep is not a real earlier step until the loop has seen
    // one. The blend is therefore checked only from the third frame on.
    float prevStep = smooth->position().y, lastStep = prevStep;
    for (int frame = 0; frame < 10; ++frame) {
        const int64_t steps = GetPhysics(ctx).stepCount();
        ctx.RunFrames(1);
        EXPECT_EQ(plain->transform().position().y, plain->position().y);
        const float shown = smooth->transform().position().y;
        // The step count tells whether this frame ran a fixed step. If so, the pair of heights
        // moves on by one and there is no blend to check.
        if (GetPhysics(ctx).stepCount() != steps) {
            prevStep = lastStep;
            lastStep = smooth->position().y;
            continue;
        }
        // No step this frame: halfway between the last two steps' poses.
        if (frame > 1) {
            EXPECT_NEAR(shown, (prevStep + lastStep) / 2, 1e-4f);
        }
        // The ball is falling, so a blend with the step before lies above the newest one.
        EXPECT_GT(shown, smooth->position().y);
        ++between;
        EXPECT_NEAR(smooth->position().y, plain->position().y, 1e-5f);  // the simulation is unchanged
    }
    // Ten frames of 0.01 s hold five steps of 0.02 s, which leaves five frames in between.
    EXPECT_EQ(between, 5);
    // Game code moving it wins over the blend.
    smooth->transform().SetPosition({0, 50, 0});
    ctx.RunFrames(2);
    EXPECT_GT(smooth->transform().position().y, 49);
}

}  // namespace
}  // namespace tt_test

namespace tt_test {
namespace {

TEST_F(PhysicsTest, CentreOfMassDecidesWhereForcesTurnTheBody) {
    world.SetGravity(Vector3::zero());
    auto* rb = BodyBox({0, 0, 0}, {1, 2, 1})->GetComponent<Rigidbody>();
    // Inside the box, which reaches from -1 to 1 in y, but near its bottom, so the origin lies 0.8
    // above it.
    rb->SetCenterOfMass({0, -0.8f, 0});
    EXPECT_NEAR(rb->worldCenterOfMass().y, -0.8f, 1e-4f);
    rb->AddForceAtPosition({10, 0, 0}, rb->worldCenterOfMass(), ForceMode::Impulse);
    Run(1);
    EXPECT_LT(rb->angularVelocity().magnitude(), 1e-3f);  // through the centre: no turn
    EXPECT_NEAR(rb->velocity().x, 10, 1e-3f);
    // The origin is now 0.8 above the centre of mass, and that lever arm lets the same push turn
    // the body.
    rb->AddForceAtPosition({10, 0, 0}, rb->transform().position(), ForceMode::Impulse);
    Run(1);
    EXPECT_GT(rb->angularVelocity().magnitude(), 1);  // above it: turns
    // The Transform still names the object's origin, not the centre of mass.
    EXPECT_NEAR(rb->position().x, rb->transform().position().x, 1e-5f);
}

TEST_F(PhysicsTest, RestingBodiesSleepAndWakeUp) {
    Ground();
    auto* rb = BodyBox({0, 0.5f, 0})->GetComponent<Rigidbody>();
    auto* awake = BodyBox({3, 0.5f, 0})->GetComponent<Rigidbody>();
    // With a threshold of 0 a resting body does not count as still enough to sleep, which makes it
    // the counterpart to the default one.
    awake->SetSleepThreshold(0);
    Run(200);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_FALSE(awake->IsSleeping());
    rb->WakeUp();
    // Waking shows at once, without a step.
    EXPECT_FALSE(rb->IsSleeping());
    rb->AddForce({0, 500, 0}, ForceMode::Impulse);
    Run(5);
    EXPECT_GT(rb->transform().position().y, 1);
    // An explicit Sleep works even on a body whose threshold keeps it from falling asleep by
    // itself.
    awake->Sleep();
    EXPECT_TRUE(awake->IsSleeping());
}

}  // namespace
}  // namespace tt_test

namespace tt_test {
namespace {

TEST_F(PhysicsTest, SetPositionPlacesTheBodyForQueriesAtOnce) {
    auto* rb = BodyBox({0, 0, 20}, {1, 1, 1}, 1, "Crate")->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    Run(1);
    // The ray is only 10 long and the crate stood at 20, so a hit is possible only if the query
    // sees the new place before any frame. Its near face is at 3 - 0.5 = 2.5.
    rb->SetPosition({0, 0, 3});
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, Vector3::forward(), hit, 10));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
    EXPECT_NEAR(rb->position().z, 3, 1e-5f);
}

TEST_F(PhysicsTest, ContinuousCollisionStopsFastSmallBodiesAtThinWalls) {
    world.SetGravity(Vector3::zero());
    StaticBox({0, 0, 10}, {4, 4, 0.1f}, "Wall");
    // The pellets fly 2 apart, both within the wall's width of 4, so each meets the wall and not
    // the other.
    auto shoot = [&](float x, bool continuous) {
        GameObject* g = ctx.CreateGameObject("Pellet");
        g->transform().SetPosition({x, 0, 0});
        g->AddComponent<SphereCollider>(0.05f);
        auto* rb = g->AddComponent<Rigidbody>();
        rb->SetContinuousCollision(continuous);
        // The wall fills z from 9.95 to 10.05 and the pellet is 0.1 across. Steps of 3 m take it
        // from 9 to 12, so no step ends in contact and only a swept test can find the wall.
        rb->SetVelocity({0, 0, 150});  // 3 m per step
        return g;
    };
    GameObject* plain = shoot(-1, false);
    GameObject* swept = shoot(1, true);
    Run(10);
    EXPECT_GT(plain->transform().position().z, 11);
    EXPECT_LT(swept->transform().position().z, 10);
}

}  // namespace
}  // namespace tt_test

namespace tt_test {
namespace {

TEST_F(PhysicsTest, CopiesAndScenesJoinAndLeaveTheWorld) {
    Ground();
    GameObject* box = BodyBox({0, 3, 0});
    GameObject* copy = ctx.Instantiate(*box, {4, 3, 0}, Quaternion::identity());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetComponent<Rigidbody>(), nullptr);
    // The copy's body is in the world as soon as Instantiate returns, before any step.
    EXPECT_EQ(world.bodyCount(), 2u);
    Run(100);
    EXPECT_NEAR(copy->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(copy->transform().position().x, 4, 0.03f);

    // The builder creates nothing, so an object or body still counted after the load would be left
    // over from the old scene.
    ctx.RegisterScene("Empty", [](Context&) {});
    ctx.LoadScene("Empty");
    Run(1);
    EXPECT_EQ(world.objectCount(), 0u);
    EXPECT_EQ(world.bodyCount(), 0u);
    EXPECT_FALSE(world.Raycast({0, 5, 0}, Vector3::down(), 10));
}

}  // namespace
}  // namespace tt_test
