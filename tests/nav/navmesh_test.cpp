// Building meshes from geometry and querying them: paths, sampling, rays, the on-mesh test.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/nav/NavMesh.h"
#include "tests/nav/NavScenes.h"

using namespace engine;
using namespace navtest;

namespace {

// Returns null when the build fails. A gtest ASSERT can't be used in a function that returns a
// value, so this only records the failure. Each caller must therefore ASSERT_TRUE(mesh) before it
// dereferences the pointer.
std::shared_ptr<NavMesh> BuildOrFail(const NavGeometry& g, const NavMeshBuildSettings& s = {}) {
    NavMeshBuildResult r = NavMeshBuilder::Build(g, s);
    EXPECT_TRUE(r) << r.error;
    return r.mesh;
}

}  // namespace

// On open ground the path must reduce to its two ends: any extra corner means string pulling left
// a needless bend.
TEST(NavMeshBuild, FlatSquareGivesAMeshAndAStraightPath) {
    auto mesh = BuildOrFail(FlatSquare());
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->polygonCount(), 0);
    // One-sided bounds: the mesh must reach at least 9.5 from the centre, so erosion at the rim
    // may take only a little.
    EXPECT_LE(mesh->boundsMin().x, -9.5f);
    EXPECT_GE(mesh->boundsMax().z, 9.5f);

    NavMeshPath path;
    ASSERT_TRUE(mesh->FindPath({-8, 0, -8}, {8, 0, 8}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
    ASSERT_EQ(path.corners.size(), 2u);
    EXPECT_NEAR(path.corners.front().x, -8, 1e-3);
    EXPECT_NEAR(path.corners.back().z, 8, 1e-3);
    // 16 units along x and 16 along z make a diagonal of about 22.63.
    EXPECT_NEAR(path.Length(), std::sqrt(2.0f) * 16, 0.05f);
    for (const Vector3& c : path.corners) EXPECT_NEAR(c.y, 0, 0.06f);  // within half a cell height
}

TEST(NavMeshBuild, LogsItsBuildTime) {
    Log log;
    log.SetStderr(false);
    log.StartCapture();
    NavMeshBuildResult r = NavMeshBuilder::Build(FlatSquare(), {}, &log);
    // An ASSERT, not an EXPECT, because r.mesh is dereferenced below.
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(log.CapturedContains("navmesh: built"));
    EXPECT_TRUE(log.CapturedContains(" ms"));
    EXPECT_GE(r.milliseconds, 0);
    // Exact equality: the result and the mesh must carry one and the same measurement, not two
    // separate timings.
    EXPECT_EQ(r.mesh->buildMilliseconds(), r.milliseconds);
}

TEST(NavMeshBuild, AWallMakesThePathGoAround) {
    auto mesh = BuildOrFail(WallWithGap());
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    ASSERT_TRUE(mesh->FindPath({-5, 0, 0}, {5, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
    ASSERT_GT(path.corners.size(), 2u);
    // Through the gap beyond z = 5, kept a radius off the wall's end.
    float farthest = -100;
    // Only the largest z matters; the starting value of -100 lies below any corner on this ground.
    for (const Vector3& c : path.corners) farthest = std::max(farthest, c.z);
    EXPECT_GT(farthest, 5.3f);
    // The shortest detour is two legs, (-5, 0) to (0, 5.5) and back down to (5, 0). Each is about
    // 7.43 long, so the path must exceed about 14.77, where the blocked straight line is 10.
    EXPECT_GT(path.Length(), 2 * std::hypot(5.0f, 5.5f) - 0.1f);

    NavMeshHit hit;
    // Raycast returns true when something blocks the ray. The ray starts at negative x, so it must
    // stop short of the wall on that side, with the normal pointing back along -x.
    EXPECT_TRUE(mesh->Raycast({-5, 0, 0}, {5, 0, 0}, hit));
    EXPECT_TRUE(hit.hit);
    EXPECT_LT(hit.position.x, -0.8f);
    EXPECT_GT(hit.position.x, -1.3f);
    EXPECT_NEAR(hit.normal.x, -1, 0.05f);
    // Along the wall, nothing is in the way.
    EXPECT_FALSE(mesh->Raycast({-5, 0, -8}, {-5, 0, 8}, hit));
    // An unblocked ray returns false but still fills in the position, with the ray's end.
    EXPECT_NEAR(hit.position.z, 8, 1e-3);
}

// Obstacles of each helper shape, standing between two points on the ground.
struct ObstacleCase {
    const char* name;
    // A plain function pointer, so the lambdas given here can't capture anything.
    void (*add)(NavGeometry&);
};

class NavObstacle : public ::testing::TestWithParam<ObstacleCase> {};

TEST_P(NavObstacle, PathGoesAroundIt) {
    NavGeometry g = FlatSquare(30);
    // The shape has to be added before the build, since the mesh is made from the geometry as it
    // stands then.
    GetParam().add(g);
    auto mesh = BuildOrFail(g);
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    ASSERT_TRUE(mesh->FindPath({-8, 0, 0.3f}, {8, 0, 0.3f}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
    EXPECT_GT(path.corners.size(), 2u);
    // The straight line from x = -8 to x = 8 is 16 long, so 16.5 proves a real detour.
    EXPECT_GT(path.Length(), 16.5f);
    NavMeshHit hit;
    EXPECT_TRUE(mesh->Raycast({-8, 0, 0.3f}, {8, 0, 0.3f}, hit));
    EXPECT_FALSE(mesh->IsOnNavMesh({0, 0, 0}));  // under the obstacle
}

// The last argument turns each case's name into the test's suffix. gtest needs these to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, NavObstacle, ::testing::Values(
    ObstacleCase{"RotatedBox", [](NavGeometry& g) { g.AddBox({0, 1, 0}, Quaternion::Euler(0, 45, 0), {3, 2, 3}); }},
    ObstacleCase{"TiltedBox", [](NavGeometry& g) { g.AddBox({0, 1, 0}, Quaternion::Euler(20, 30, 10), {3, 3, 3}); }},
    ObstacleCase{"Cylinder", [](NavGeometry& g) { g.AddCylinder({0, 1.5f, 0}, Quaternion::identity(), 2, 3); }},
    ObstacleCase{"LyingCylinder", [](NavGeometry& g) { g.AddCylinder({0, 1, 0}, Quaternion::Euler(90, 0, 0), 1, 6); }},
    ObstacleCase{"Sphere", [](NavGeometry& g) { g.AddSphere({0, 1.8f, 0}, 2); }}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(NavMeshBuild, TheInsideOfASolidIsNotFloor) {
    // A tall box: its inside has head room over the ground, but only its top is walkable.
    NavGeometry g = FlatSquare();
    // Centred at y = 1.5 and 3 tall, the box stands on the ground and its top is at y = 3. Its
    // sides are at x and z = ±3, so the point at x = 6 checked below is open ground.
    g.AddBox({0, 1.5f, 0}, Quaternion::identity(), {6, 3, 6});
    auto mesh = BuildOrFail(g);
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->IsOnNavMesh({0, 0, 0}));
    EXPECT_TRUE(mesh->IsOnNavMesh({0, 3, 0}));
    EXPECT_TRUE(mesh->IsOnNavMesh({6, 0, 0}));
    NavMeshHit hit;
    // From y = 0.5 the top is 2.5 away, within the radius of 2.8, while the ground outside is at
    // least 3 away. Floor wrongly left inside the box would be only 0.5 away and would win.
    ASSERT_TRUE(mesh->SamplePosition({0, 0.5f, 0}, 2.8f, hit));
    EXPECT_NEAR(hit.position.y, 3, 0.25f);  // the top, not the ground inside
}

struct RampCase {
    float degrees;
    bool walkable;
};

class NavRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(NavRamp, WalkableOnlyWithinMaxSlope) {
    RampWorld w = Ramp(GetParam().degrees);
    NavMeshBuildSettings s;
    s.agentMaxSlope = 45;
    auto mesh = BuildOrFail(w.geometry, s);
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    // FindPath also returns true for a partial path, so the status is what tells the two outcomes
    // apart.
    ASSERT_TRUE(mesh->FindPath(w.bottom, w.top, path));
    if (GetParam().walkable) {
        EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
        EXPECT_NEAR(path.corners.back().y, w.top.y, 0.25f);
    } else {
        EXPECT_EQ(path.status, NavMeshPathStatus::Partial);
        EXPECT_LT(path.corners.back().y, 0.5f);  // stuck at the foot of the slope
    }
}

// The angles lie on both sides of the 45 degree limit but not on it. Test names keep only the
// whole degrees, so two angles such as 15.2 and 15.7 would clash.
INSTANTIATE_TEST_SUITE_P(Slopes, NavRamp, ::testing::Values(RampCase{15, true}, RampCase{30, true}, RampCase{40, true},
                                                            RampCase{52, false}, RampCase{65, false}),
                         [](const auto& tc) { return std::to_string(static_cast<int>(tc.param.degrees)) + "deg"; });

TEST(NavMeshBuild, StepsUpToMaxClimbOnly) {
    // A 0.3 m kerb is climbed; a 0.8 m ledge is not.
    NavGeometry g = FlatSquare(30);
    // Each box is centred at half its height, so it rests on the ground and its top is at 0.3 here
    // and 0.8 for the next one. With a climb of 0.4 only the first can be stepped onto.
    g.AddBox({-5, 0.15f, 8}, Quaternion::identity(), {6, 0.3f, 8});
    g.AddBox({5, 0.4f, 8}, Quaternion::identity(), {6, 0.8f, 8});
    NavMeshBuildSettings s;
    s.agentMaxClimb = 0.4f;
    auto mesh = BuildOrFail(g, s);
    ASSERT_TRUE(mesh);
    NavMeshPath path;
    ASSERT_TRUE(mesh->FindPath({-5, 0, -5}, {-5, 0.3f, 8}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
    // The ledge's top is itself a valid end point, so the call succeeds, but the path stops short
    // of it.
    ASSERT_TRUE(mesh->FindPath({5, 0, -5}, {5, 0.8f, 8}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Partial);
}

TEST(NavMeshQuery, SamplePositionSnapsToTheNearestMeshPoint) {
    auto mesh = BuildOrFail(FlatSquare());
    ASSERT_TRUE(mesh);
    NavMeshHit hit;
    ASSERT_TRUE(mesh->SamplePosition({3, 2, -4}, 3, hit));
    EXPECT_NEAR(hit.position.x, 3, 1e-3);
    EXPECT_NEAR(hit.position.y, 0, 0.06f);
    EXPECT_NEAR(hit.position.z, -4, 1e-3);
    EXPECT_NEAR(hit.distance, 2, 0.06f);
    // The floor is 2 below the point: a radius of 3 reaches it, 1.5 does not. The failed call must
    // also clear the hit flag left by the earlier success.
    EXPECT_FALSE(mesh->SamplePosition({3, 2, -4}, 1.5f, hit));
    EXPECT_FALSE(hit.hit);

    // Off the side: the nearest point is on the eroded edge.
    ASSERT_TRUE(mesh->SamplePosition({12, 0, 1}, 4, hit));
    EXPECT_NEAR(hit.position.x, 9.5f, 0.3f);
    EXPECT_NEAR(hit.position.z, 1, 1e-3);
    EXPECT_NEAR(hit.distance, 12 - hit.position.x, 0.25f);
    EXPECT_FALSE(mesh->SamplePosition({14, 0, 1}, 4, hit));  // 4.5 away: beyond the sphere
}

TEST(NavMeshQuery, IsOnNavMesh) {
    auto mesh = BuildOrFail(FlatSquare());
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->IsOnNavMesh({0, 0, 0}));
    // The test allows some height difference: 0.3 above the floor still counts, 3 does not.
    EXPECT_TRUE(mesh->IsOnNavMesh({0, 0.3f, 0}));
    EXPECT_FALSE(mesh->IsOnNavMesh({0, 3, 0}));
    EXPECT_FALSE(mesh->IsOnNavMesh({15, 0, 0}));
    EXPECT_FALSE(mesh->IsOnNavMesh({9.9f, 0, 0}));  // inside the eroded rim
}

TEST(NavMeshQuery, OffMeshEndsAndBadNumbersFailCleanly) {
    auto mesh = BuildOrFail(FlatSquare());
    ASSERT_TRUE(mesh);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    NavMeshPath path;
    // A failed search must leave the path marked invalid and without corners, so a caller can't
    // follow stale ones.
    EXPECT_FALSE(mesh->FindPath({40, 0, 40}, {0, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::Invalid);
    EXPECT_TRUE(path.corners.empty());
    // The end is above the square but 40 units up, so matching x and z alone is not enough.
    EXPECT_FALSE(mesh->FindPath({0, 0, 0}, {0, 40, 0}, path));
    EXPECT_FALSE(mesh->FindPath({nan, 0, 0}, {0, 0, 0}, path));
    NavMeshHit hit;
    EXPECT_FALSE(mesh->SamplePosition({nan, 0, 0}, 5, hit));
    EXPECT_FALSE(mesh->SamplePosition({0, 0, 0}, -1, hit));
    EXPECT_FALSE(mesh->SamplePosition({0, 0, 0}, nan, hit));
    EXPECT_FALSE(mesh->IsOnNavMesh({nan, 0, 0}));
    // A ray with no mesh under its start counts as blocked at once: it returns true and the
    // position stays at the start.
    EXPECT_TRUE(mesh->Raycast({40, 0, 40}, {0, 0, 0}, hit));  // starts off the mesh
    EXPECT_NEAR(hit.position.x, 40, 1e-3);
}

TEST(NavMeshBuild, WindingDecidesWhatFacesUp) {
    // (0,0,0) (0,0,1) (1,0,0) faces up; the reverse order faces down and is not floor.
    auto quad = [](NavGeometry& g, bool up) {
        const Vector3 a{-5, 0, -5}, b{-5, 0, 5}, c{5, 0, 5}, d{5, 0, -5};
        if (up) {
            // (b - a) x (c - a) is (0, 0, 10) x (10, 0, 10) = (0, 100, 0), which points up.
            // Swapping the last two corners below flips the sign.
            g.AddTriangle(a, b, c);
            g.AddTriangle(a, c, d);
        } else {
            g.AddTriangle(a, c, b);
            g.AddTriangle(a, d, c);
        }
    };
    NavGeometry up, down;
    quad(up, true);
    quad(down, false);
    EXPECT_TRUE(NavMeshBuilder::Build(up));
    NavMeshBuildResult r = NavMeshBuilder::Build(down);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("nothing walkable"), std::string::npos) << r.error;
}

TEST(NavMeshBuild, RefusesBadInputWithAReason) {
    struct Case {
        const char* name;
        NavMeshBuildSettings settings;
        // Text that must occur somewhere in the error, so that the reason names the setting at
        // fault.
        const char* expect;
    };
    // Starts from the default settings and changes one field, so a refusal can only come from that
    // field.
    auto with = [](auto change) {
        NavMeshBuildSettings s;
        change(s);
        return s;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"radius", with([](auto& s) { s.agentRadius = -1; }), "radius"},
        {"height", with([](auto& s) { s.agentHeight = 0; }), "height"},
        {"slope", with([](auto& s) { s.agentMaxSlope = 90; }), "slope"},
        {"cell", with([&](auto& s) { s.cellSize = nan; }), "cell size"},
        {"tiny cells", with([](auto& s) { s.cellSize = 0.001f; }), "too large"},
    };
    for (const Case& c : cases) {
        NavMeshBuildResult r = NavMeshBuilder::Build(FlatSquare(), c.settings);
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find(c.expect), std::string::npos) << c.name << ": " << r.error;
    }
    NavMeshBuildResult empty = NavMeshBuilder::Build(NavGeometry{});
    EXPECT_FALSE(empty);
    EXPECT_FALSE(empty.error.empty());
}

TEST(NavGeometryInput, BadTrianglesAreRejectedWhole) {
    NavGeometry g;
    std::string error;
    // Three vertices allow indices 0 to 2, so 3 is just past the end. The calls after it try an
    // index count that isn't a multiple of three, an infinite coordinate and a negative index.
    EXPECT_FALSE(g.AddTriangles({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 3}, &error));
    EXPECT_NE(error.find("out of range"), std::string::npos);
    EXPECT_FALSE(g.AddTriangles({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1}, &error));
    EXPECT_FALSE(g.AddTriangles({{0, 0, 0}, {0, std::numeric_limits<float>::infinity(), 1}, {1, 0, 0}}, {0, 1, 2}, &error));
    EXPECT_FALSE(g.AddTriangles({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, -1, 2}, &error));
    // Not even the valid vertices of a refused call may stay behind, or later indices would be
    // shifted.
    EXPECT_TRUE(g.empty());
    EXPECT_TRUE(g.AddTriangles({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2}, &error));
    EXPECT_EQ(g.triangleCount(), 1u);
}

TEST(NavGeometryInput, ShapeFacesPointOutward) {
    // Every face of every helper shape points away from the shape's centre, and tops face up.
    struct Shape {
        const char* name;
        void (*add)(NavGeometry&);
        // A point inside the shape, from which outward is judged. For the wedge it differs from
        // the position passed to AddWedge.
        Vector3 centre;
    };
    const Shape shapes[] = {
        {"box", [](NavGeometry& g) { g.AddBox({1, 2, 3}, Quaternion::Euler(10, 70, -20), {2, 1, 3}); }, {1, 2, 3}},
        {"wedge", [](NavGeometry& g) { g.AddWedge({0, 0, 0}, Quaternion::identity(), {2, 1, 4}); }, {0, -0.15f, 0.6f}},
        {"cylinder", [](NavGeometry& g) { g.AddCylinder({0, 1, 0}, Quaternion::identity(), 1, 2, 10); }, {0, 1, 0}},
        {"sphere", [](NavGeometry& g) { g.AddSphere({0, 0, 0}, 1, 8); }, {0, 0, 0}},
    };
    for (const Shape& s : shapes) {
        NavGeometry g;
        s.add(g);
        ASSERT_EQ(g.solids().size(), 1u) << s.name;
        const auto& v = g.vertices();
        const auto& idx = g.indices();
        bool anyUp = false;
        for (size_t t = 0; t < idx.size(); t += 3) {
            Vector3 a = v[idx[t]], b = v[idx[t + 1]], c = v[idx[t + 2]];
            Vector3 n = Vector3::Cross(b - a, c - a);
            // The normal must point the same way as the line from the centre to the middle of the
            // face. A triangle with no area has a zero normal and fails too.
            EXPECT_GT(Vector3::Dot(n, (a + b + c) / 3.0f - s.centre), 0) << s.name << " face " << t / 3;
            // The normal is scaled to unit length first, so 0.7 means within about 45 degrees of
            // straight up, whatever the size of the face.
            anyUp = anyUp || n.normalized().y > 0.7f;
        }
        EXPECT_TRUE(anyUp) << s.name;
    }
}
