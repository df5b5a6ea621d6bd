/*
 * Checks what ray, line, sphere-cast and overlap queries report for small scenes whose distances
 * follow from the sizes and positions of the shapes. One fixture puts a trigger in front of a
 * solid box on the same ray, so layer mask and trigger option decide which is hit; another lines
 * up balls for the sphere queries. Those tests query right after placing objects, with no frame
 * run in between. The last test does run a frame, then moves objects to show when a query sees the
 * new position.
 */
#include <algorithm>
#include <cmath>

#include "tests/physics/PhysicsFixture.h"

namespace tt_test {
namespace {

// A ray along +Z from z = -10 meets a trigger at z = -3 (layer 0) and a solid box at z = 0 (layer 8).
class QueryTest : public PhysicsTest {
protected:
    void SetUp() override {
        solid = StaticBox({0, 0, 0}, {2, 2, 2}, "Solid");
        solid->SetLayer(8);
        trigger = Trigger({0, 0, -3}, {2, 2, 1}, "Zone");
    }
    GameObject* solid = nullptr;
    GameObject* trigger = nullptr;
};

// One row of the table: mask and q go into the ray, worldHitsTriggers into the world's own
// setting. Rows with an explicit Collide or Ignore can set the world flag the other way, which
// proves that the option on the call wins and that the flag counts under UseGlobal.
struct MaskCase {
    const char* name;
    LayerMask mask;
    QueryTriggerInteraction q;
    bool worldHitsTriggers;
    const char* expected;  // "" for no hit
};

class MaskTest : public QueryTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, MaskAndTriggerOptionChooseTheHit) {
    const MaskCase& c = GetParam();
    world.queriesHitTriggers = c.worldHitsTriggers;
    RaycastHit hit;
    const bool got = world.Raycast({0, 0, -10}, Vector3::forward(), hit, 100, c.mask, c.q);
    if (std::string(c.expected).empty()) {
        EXPECT_FALSE(got);
        return;
    }
    // ASSERT rather than EXPECT, because the lines below dereference hit.collider, which means
    // nothing after a miss.
    ASSERT_TRUE(got);
    EXPECT_EQ(hit.collider->name(), c.expected);
    // Near faces seen from z = -10: the trigger is 1 deep around z = -3, so its face is at -3.5
    // and 6.5 away; the solid is 2 deep around 0, so its face is at -1 and 9 away.
    const float face = hit.collider->name() == std::string("Zone") ? 6.5f : 9.0f;
    EXPECT_NEAR(hit.distance, face, 1e-3f);
    EXPECT_NEAR(hit.point.z, -10 + face, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
    EXPECT_EQ(hit.transform, &hit.collider->transform());
    EXPECT_EQ(hit.rigidbody, nullptr);
}

// In NotLayer8 the two filters work together: the mask removes the solid and Ignore removes the
// trigger, so nothing is left to hit.
INSTANTIATE_TEST_SUITE_P(Rays, MaskTest, ::testing::Values(
    MaskCase{"AllCollide", LayerMask::Everything(), QueryTriggerInteraction::Collide, false, "Zone"},
    MaskCase{"AllIgnore", LayerMask::Everything(), QueryTriggerInteraction::Ignore, true, "Solid"},
    MaskCase{"GlobalOn", LayerMask::Everything(), QueryTriggerInteraction::UseGlobal, true, "Zone"},
    MaskCase{"GlobalOff", LayerMask::Everything(), QueryTriggerInteraction::UseGlobal, false, "Solid"},
    MaskCase{"OnlyLayer8", LayerMask::Of(8), QueryTriggerInteraction::Collide, true, "Solid"},
    MaskCase{"NotLayer8", ~LayerMask::Of(8), QueryTriggerInteraction::Ignore, true, ""},
    MaskCase{"DefaultSkipsIgnoreRaycast", kDefaultRaycastLayers & ~LayerMask::Of(8), QueryTriggerInteraction::Collide, true, "Zone"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(QueryTest, IgnoreRaycastLayerIsOutOfTheDefaultMask) {
    // Triggers are ignored in both rays, so the solid is the one possible hit and the mask alone
    // changes the answer.
    solid->SetLayer(2);
    RaycastHit hit;
    EXPECT_FALSE(world.Raycast({0, 0, -10}, Vector3::forward(), hit, 100, kDefaultRaycastLayers, QueryTriggerInteraction::Ignore));
    EXPECT_TRUE(world.Raycast({0, 0, -10}, Vector3::forward(), hit, 100, LayerMask::Everything(), QueryTriggerInteraction::Ignore));
}

TEST_F(QueryTest, RaycastAllIsNearestFirstAndLinecastStopsAtItsEnd) {
    auto hits = world.RaycastAll({0, 0, -10}, Vector3::forward(), 100, LayerMask::Everything(), QueryTriggerInteraction::Collide);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider->name(), "Zone");
    EXPECT_EQ(hits[1].collider->name(), "Solid");
    // The solid's face is at z = -1. A line ending at -0.9 goes 0.1 into the box and hits; one
    // ending at -1.1 stops 0.1 short. The ray of length 8.9 misses for the same reason, as the
    // face is 9 away.
    EXPECT_TRUE(world.Linecast({0, 0, -10}, {0, 0, -0.9f}, LayerMask::Everything(), QueryTriggerInteraction::Ignore));
    EXPECT_FALSE(world.Linecast({0, 0, -10}, {0, 0, -1.1f}, LayerMask::Everything(), QueryTriggerInteraction::Ignore));
    EXPECT_FALSE(world.Raycast({0, 0, -10}, Vector3::forward(), 8.9f, LayerMask::Everything(), QueryTriggerInteraction::Ignore));
}

TEST_F(QueryTest, RayFromInsideAColliderSkipsIt) {
    // From inside the solid box: only what lies beyond counts.
    StaticBox({0, 0, 6}, {2, 2, 2}, "Beyond");
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0.5f}, Vector3::forward(), hit));
    EXPECT_EQ(hit.collider->name(), "Beyond");
    // The far box spans z = 5 to 7, so its near face is 5 - 0.5 = 4.5 from the start.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    // Inside a sphere and a capsule mover (a character's ray from its own centre).
    GameObject* ball = ctx.CreateGameObject("Ball");
    ball->transform().SetPosition({10, 0, 0});
    ball->AddComponent<SphereCollider>(1.0f);
    EXPECT_FALSE(world.Raycast({10, 0, 0}, Vector3::up(), 50));
    GameObject* player = ctx.CreateGameObject("Player");
    player->transform().SetPosition({20, 0, 0});
    player->AddComponent<CharacterController>();
    EXPECT_FALSE(world.Raycast({20, 0.5f, 0}, Vector3::right(), 50));
    // The same mover hit from outside shows that the miss above came from the ray starting inside
    // it, not from the mover being invisible to rays.
    ASSERT_TRUE(world.Raycast({25, 0.5f, 0}, Vector3::left(), hit, 50));
    EXPECT_EQ(hit.collider->name(), "Player");
}

TEST_F(QueryTest, DegenerateQueriesHitNothing) {
    const float nan = std::nanf("");
    EXPECT_FALSE(world.Raycast({0, 0, -10}, Vector3::zero()));
    EXPECT_FALSE(world.Raycast({0, 0, -10}, {nan, 0, 1}));
    EXPECT_FALSE(world.Raycast({0, 0, -10}, Vector3::forward(), -1));
    // The valid extreme among the bad inputs: an unlimited distance must still hit, so a check
    // that rejects NaN must not reject infinity as well.
    EXPECT_TRUE(world.Raycast({0, 0, -10}, Vector3::forward(), std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(world.OverlapSphere({0, 0, 0}, -1).empty());
    // One zero extent is enough to make the box empty, even though its centre lies inside the
    // solid.
    EXPECT_TRUE(world.OverlapBox({0, 0, 0}, {0, 1, 1}).empty());
    EXPECT_FALSE(world.Linecast({1, 1, 1}, {1, 1, 1}));
}

// ---------------------------------------------------------------- sphere cast and overlaps

class ShapeQueryTest : public PhysicsTest {
protected:
    void SetUp() override {
        // Balls of radius 0.5 on the x axis at x = 0, 2, 4, 6 and one off the axis.
        for (int i = 0; i < 4; ++i) {
            GameObject* b = ctx.CreateGameObject("B" + std::to_string(i));
            b->transform().SetPosition({2.0f * static_cast<float>(i), 0, 0});
            b->AddComponent<SphereCollider>(0.5f);
        }
        GameObject* off = ctx.CreateGameObject("Off");
        off->transform().SetPosition({3, 1.2f, 0});
        off->AddComponent<SphereCollider>(0.5f);
        Trigger({2, 0, 3}, {1, 1, 1}, "T");
    }
    // Sorted by name, so the overlap tests compare which colliders were found and do not depend on
    // the order they came back in.
    static std::vector<std::string> Names(const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        for (Collider* c : cs) out.push_back(c->name());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ShapeQueryTest, OverlapSphereReturnsExactlyTheTouchedColliders) {
    using V = std::vector<std::string>;
    // Distances from (2, 0, 0) to the surfaces: B0 and B2 are 2 - 0.5 = 1.5 away, Off is sqrt(1 +
    // 1.44) - 0.5, about 1.06, and B1 contains the point. Radius 1.6 therefore reaches all four,
    // 1.4 loses B0 and B2, and 1.0 loses Off too.
    EXPECT_EQ(Names(world.OverlapSphere({2, 0, 0}, 1.6f)), (V{"B0", "B1", "B2", "Off"}));
    EXPECT_EQ(Names(world.OverlapSphere({2, 0, 0}, 1.4f)), (V{"B1", "Off"}));
    EXPECT_EQ(Names(world.OverlapSphere({2, 0, 0}, 1.0f)), (V{"B1"}));
    // From z = 1.5 both B1's surface and the trigger's face at z = 2.5 are 1.0 away, inside 1.2.
    // The next query differs only in ignoring triggers, and drops T.
    EXPECT_EQ(Names(world.OverlapSphere({2, 0, 1.5f}, 1.2f)), (V{"B1", "T"}));
    EXPECT_EQ(Names(world.OverlapSphere({2, 0, 1.5f}, 1.2f, LayerMask::Everything(), QueryTriggerInteraction::Ignore)), (V{"B1"}));
    EXPECT_TRUE(world.OverlapSphere({2, 0, 0}, 5, LayerMask::Of(4)).empty());
    // The box reaches at most 1.6 from x = 3, so B0, ending at x = 0.5, and B3, starting at 5.5,
    // stay outside. Off's lowest point is y = 0.7, above the box.
    EXPECT_EQ(Names(world.OverlapBox({3, 0, 0}, {1.6f, 0.2f, 0.2f})), (V{"B1", "B2"}));
    EXPECT_TRUE(world.CheckSphere({6, 0, 0}, 0.1f));
    EXPECT_FALSE(world.CheckSphere({6, 2, 0}, 0.1f));
}

TEST_F(ShapeQueryTest, SphereCastHitsWhatARayMissesAndSkipsWhereItStarts) {
    // Along y = 0.6 a ray passes between the balls; a sphere of radius 0.4 does not.
    EXPECT_FALSE(world.Raycast({-3, 0.6f, 0}, Vector3::right(), 20));
    RaycastHit hit;
    ASSERT_TRUE(world.SphereCast({-3, 0.6f, 0}, 0.4f, Vector3::right(), hit, 20));
    EXPECT_EQ(hit.collider->name(), "B0");
    // Contact comes when the centres are 0.5 + 0.4 = 0.9 apart. With 0.6 of that vertical, the
    // horizontal part is sqrt(0.81 - 0.36), about 0.67, so the sphere travels about 3 - 0.67 =
    // 2.33.
    EXPECT_GT(hit.distance, 2.0f);
    EXPECT_LT(hit.distance, 3.0f);
    EXPECT_GT(hit.normal.y, 0.1f);  // struck on its upper side

    auto all = world.SphereCastAll({-3, 0.6f, 0}, 0.4f, Vector3::right(), 20);
    std::vector<std::string> names;
    for (auto& h : all) names.push_back(h.collider->name());
    // Not sorted here, since the order is the point: nearest first. Off is also 0.6 from the path,
    // but above it, and its x of 3 puts it between B1 and B2.
    EXPECT_EQ(names, (std::vector<std::string>{"B0", "B1", "Off", "B2", "B3"}));
    // Starting inside B0: the rest only.
    ASSERT_TRUE(world.SphereCast({0, 0, 0}, 0.2f, Vector3::right(), hit, 20));
    EXPECT_EQ(hit.collider->name(), "B1");
}

}  // namespace
}  // namespace tt_test

namespace tt_test {
namespace {

TEST_F(PhysicsTest, QueriesSeeMovedStaticsAtOnceAndPlacedBodiesAfterSync) {
    GameObject* door = StaticBox({0, 0, 5}, {4, 4, 1}, "Door");
    GameObject* crate = BodyBox({0, 0, 20}, {1, 1, 1}, 1, "Crate");
    // Without gravity the crate stays on the ray's line during the frame that is run.
    crate->GetComponent<Rigidbody>()->SetUseGravity(false);
    Run(1);
    door->transform().SetPosition({0, 0, 50});  // opened: out of the way at once
    crate->transform().SetPosition({0, 0, 3});
    RaycastHit hit;
    // Both halves matter: the door no longer blocks the ray at z = 5, while the crate, already
    // placed at z = 3, is not found until SyncTransforms carries its new pose over.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, Vector3::forward(), hit, 10));
    world.SyncTransforms();
    ASSERT_TRUE(world.Raycast({0, 0, 0}, Vector3::forward(), hit, 10));
    EXPECT_EQ(hit.collider->name(), "Crate");
}

}  // namespace
}  // namespace tt_test
