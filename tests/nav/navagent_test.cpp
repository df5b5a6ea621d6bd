// Agents walking the active mesh on a virtual clock: arrival, braking, stopping, warping,
// leaving the mesh, keeping apart, and the mesh's life across scenes.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "tests/nav/NavScenes.h"

using namespace engine;
using namespace navtest;

namespace {

// Walks NavMeshAgents over small built worlds on a clock that advances a sixtieth of a second per
// step. A typical test builds a mesh into the context's NavWorld, spawns an agent, steps once so
// that it takes its place, then sets a destination and steps on while checking position, velocity
// and remaining distance. The agents of a context share its one active mesh, so replacing or
// clearing it also changes the paths they hold.
constexpr double kDt = 1.0 / 60;

// Distance in the ground plane. Height is left out because the mesh surface may lie a few
// centimetres off the geometry, which the tests check separately with a tolerance.
float Flat(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

class NavAgentTest : public ::testing::Test {
protected:
    NavAgentTest() : ctx({.seed = 1, .virtualDt = kDt}) { ctx.log().SetStderr(false); }

    // Builds a mesh and makes it the active one, replacing any mesh before it. The ASSERT macro
    // requires the void return.
    void UseMesh(const NavGeometry& g) {
        NavMeshBuildResult r = NavWorld::Of(ctx).Build(ctx, g);
        ASSERT_TRUE(r) << r.error;
    }

    NavMeshAgent* Spawn(Vector3 at, const char* name = "Agent") {
        GameObject* go = ctx.CreateGameObject(name);
        go->transform().SetPosition(at);
        return go->AddComponent<NavMeshAgent>();
    }

    Context ctx;
};

}  // namespace

TEST_F(NavAgentTest, ReachesItsDestinationAtItsSpeed) {
    UseMesh(FlatSquare());
    NavMeshAgent* agent = Spawn({-8, 0, 0});
    agent->SetSpeed(4);
    agent->SetAcceleration(40);
    agent->SetStoppingDistance(0.5f);
    ctx.Step();
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    // The path is ready when SetDestination returns, with no step in between, so its length and
    // status can be read at once.
    EXPECT_FALSE(agent->pathPending());
    EXPECT_TRUE(agent->hasPath());
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::Complete);
    EXPECT_NEAR(agent->remainingDistance(), 16, 0.05f);
    EXPECT_NEAR(agent->destination().x, 8, 1e-3);

    Transform& t = agent->transform();
    float lastRemaining = agent->remainingDistance();
    Vector3 last = t.position();
    int frames = 0;
    float fastest = 0;
    // The loop ends at the stopping distance, not at the goal. The frame limit makes an agent that
    // never arrives fail the checks below instead of hanging the test.
    while (agent->remainingDistance() > agent->stoppingDistance() + 1e-3f && frames < 2000) {
        ctx.Step();
        ++frames;
        const float moved = Flat(t.position(), last);
        fastest = std::max(fastest, moved / static_cast<float>(kDt));
        // The way is straight, so the distance left must not grow from one frame to the next.
        EXPECT_LE(agent->remainingDistance(), lastRemaining + 1e-4f) << "frame " << frames;
        EXPECT_NEAR(t.position().y, 0, 0.06f);
        lastRemaining = agent->remainingDistance();
        last = t.position();
    }
    const double seconds = frames * kDt;
    // 15.5 m at 4 m/s, plus a little for speeding up and braking.
    EXPECT_GE(seconds, 15.5 / 4);
    // Reaching 4 m/s at 40 m/s^2 takes 0.1 s and loses about 0.05 s against full speed, and
    // braking costs about as much, so half a second leaves ample room.
    EXPECT_LE(seconds, 15.5 / 4 + 0.5);
    EXPECT_LE(fastest, 4.0f + 1e-3f);
    EXPECT_NEAR(Flat(t.position(), {8, 0, 0}), 0.5f, 0.05f);

    // It stays there.
    const Vector3 rest = t.position();
    ctx.RunFrames(30);
    EXPECT_NEAR(agent->velocity().magnitude(), 0, 1e-4f);
    EXPECT_LT(Flat(t.position(), rest), 1e-4f);
    // Arrival does not drop the path, so hasPath alone cannot tell a walking agent from one that
    // has arrived.
    EXPECT_TRUE(agent->hasPath());
}

TEST_F(NavAgentTest, WalksAroundAWallAndFacesWhereItGoes) {
    UseMesh(WallWithGap());
    NavMeshAgent* agent = Spawn({-5, 0, 0});
    agent->SetSpeed(6);
    agent->SetAngularSpeed(720);
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination({5, 0, 0}));
    const float planned = agent->remainingDistance();
    // Brushing the wall's corners at x = -0.5 and 0.5 would take 6.73 + 1 + 6.73 = 14.5 m, so a
    // longer plan shows that it keeps clear of them.
    EXPECT_GT(planned, 15.5f);  // round the wall's end at z = 5 plus a radius
    float walked = 0;
    Vector3 last = agent->transform().position();
    for (int i = 0; i < 60 * 8 && agent->remainingDistance() > 0.01f; ++i) {
        ctx.Step();
        const Vector3 p = agent->transform().position();
        walked += Flat(p, last);
        last = p;
        // Never through the wall (x in [-0.5, 0.5] below z = 5).
        if (p.z < 5) {
            // The wall's face is at 0.5, so the agent's centre has to stay at least 0.4 away from
            // it.
            EXPECT_GT(std::fabs(p.x), 0.9f) << "at " << p.x << ", " << p.z;
        }
        // Half a second in, 720 degrees per second has allowed a full turn. A dot product of 0.95
        // means facing within about 18 degrees of the walking direction.
        if (i == 30) {
            const Vector3 f = agent->transform().forward();
            const Vector3 v = agent->velocity().normalized();
            EXPECT_GT(Vector3::Dot(f, v), 0.95f);
        }
    }
    EXPECT_LT(Flat(agent->transform().position(), {5, 0, 0}), 0.05f);
    // The walked length must match the plan, which rules out both cut corners and detours.
    EXPECT_NEAR(walked, planned, 0.2f);
}

TEST_F(NavAgentTest, FollowsPathsLongerThanOneCorridorWithoutStalling) {
    // A hundred zig-zags: far more polygons than one planned stretch holds.
    const NavGeometry g = Serpentine(100);
    UseMesh(g);
    // The strip is 100 * 3.2 + 10 = 330 m long, so this is 165 - 2 = 163: two metres inside either
    // end.
    const float end = 0.5f * (100 * 3.2f + 10) - 2;
    NavMeshPath whole;
    ASSERT_TRUE(NavWorld::Of(ctx).mesh()->FindPath({-end, 0, 0}, {end, 0, 0}, whole));
    const float length = whole.Length();
    EXPECT_GT(length, 1500);

    NavMeshAgent* agent = Spawn({-end, 0, 0});
    agent->SetSpeed(40);
    agent->SetAcceleration(400);
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination({end, 0, 0}));
    // The agent has planned only a first stretch, though the mesh query above found the whole way.
    // The status turns to Complete once planning along the way reaches the goal.
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::Partial);
    int frames = 0;
    // Watches the distance to the goal itself, because the agent's path covers only part of the
    // way at first.
    while (Flat(agent->transform().position(), {end, 0, 0}) > 0.01f && frames < 60 * 120) {
        ctx.Step();
        ++frames;
    }
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::Complete);
    EXPECT_LT(Flat(agent->transform().position(), {end, 0, 0}), 0.01f);
    // One second over the time at full speed: a halt at each new stretch would soon use that up.
    EXPECT_LT(frames * kDt, length / 40 + 1.0);
}

TEST_F(NavAgentTest, ClimbsARampStandingOnItsSurface) {
    RampWorld w = Ramp(25);
    UseMesh(w.geometry);
    NavMeshAgent* agent = Spawn(w.bottom);
    agent->SetSpeed(5);
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination(w.top));
    const float tan25 = std::tan(25 * Mathf::Deg2Rad());
    // The ramp meets the platform at z = 6 and runs 2 / tan 25 = 4.29 m, so it starts at z = 1.71.
    // Before that the ground is at 0, and from z = 6 on it is at 2.
    const float rampStart = 6 - 2 / tan25;
    for (int i = 0; i < 60 * 10 && agent->remainingDistance() > 0.01f; ++i) {
        ctx.Step();
        const Vector3 p = agent->transform().position();
        float ground = 0;
        if (p.z >= 6) ground = 2;
        else if (p.z > rampStart) ground = (p.z - rampStart) * tan25;
        // Detail-mesh sampling follows the slope loosely near its ends.
        EXPECT_NEAR(p.y, ground, 0.3f) << "z " << p.z;
    }
    EXPECT_NEAR(agent->transform().position().y, 2, 0.06f);
    EXPECT_LT(Flat(agent->transform().position(), w.top), 0.05f);
}

TEST_F(NavAgentTest, AnAgentOffTheMeshReportsItAndStays) {
    UseMesh(FlatSquare());
    // Capture starts before the agent exists, so its first complaint is caught as well.
    ctx.log().StartCapture();
    NavMeshAgent* agent = Spawn({50, 0, 50}, "Lost");
    agent->transform().SetRotation(Quaternion::Euler(0, 30, 0));
    ctx.Step();
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
    EXPECT_FALSE(agent->hasPath());
    ctx.RunFrames(60);
    EXPECT_EQ(agent->transform().position(), (Vector3{50, 0, 50}));
    EXPECT_EQ(agent->velocity(), Vector3{});
    EXPECT_FALSE(agent->Warp({60, 0, 60}));
    EXPECT_TRUE(ctx.log().CapturedContains("\"Lost\" is not on a navmesh"));
    EXPECT_TRUE(ctx.log().CapturedContains("SetDestination refused"));

    // Put back onto the mesh by hand, it takes part again.
    agent->transform().SetPosition({1, 0, 1});
    // No step comes between the move and this question, so the agent must notice its new place
    // when asked.
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(agent->SetDestination({4, 0, 1}));
    ctx.RunFrames(120);
    EXPECT_LT(Flat(agent->transform().position(), {4, 0, 1}), 0.05f);
}

TEST_F(NavAgentTest, WithoutAnyMeshAgentsStayPut) {
    NavMeshAgent* agent = Spawn({1, 0, 1});
    ctx.Step();
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination({3, 0, 3}));
    EXPECT_FALSE(agent->Warp({2, 0, 2}));
    ctx.RunFrames(10);
    EXPECT_EQ(agent->transform().position(), (Vector3{1, 0, 1}));
    // Without a path the remaining distance is 0, the same as on arrival, so hasPath has to be
    // asked as well to tell the two apart.
    EXPECT_EQ(agent->remainingDistance(), 0);
}

TEST_F(NavAgentTest, StoppedAgentsBrakeKeepTheirPathAndWalkOnWhenResumed) {
    UseMesh(FlatSquare());
    NavMeshAgent* agent = Spawn({-8, 0, 0});
    agent->SetSpeed(4);
    agent->SetAcceleration(8);
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    ctx.RunFrames(60);
    agent->SetIsStopped(true);
    // 4 m/s at 8 m/s^2 takes half a second to stop.
    ctx.RunFrames(40);
    const Vector3 held = agent->transform().position();
    EXPECT_NEAR(agent->velocity().magnitude(), 0, 1e-4f);
    ctx.RunFrames(60);
    EXPECT_LT(Flat(agent->transform().position(), held), 1e-4f);
    EXPECT_TRUE(agent->hasPath());
    // In the first second the agent covers 1 m speeding up and 2 m at full speed, then 1 m
    // braking, so about 12 of the 16 m are left.
    EXPECT_GT(agent->remainingDistance(), 5);
    agent->SetIsStopped(false);
    ctx.RunFrames(60 * 5);
    EXPECT_LT(Flat(agent->transform().position(), {8, 0, 0}), 0.05f);
}

TEST_F(NavAgentTest, WarpMovesOntoTheMeshAndDropsThePath) {
    UseMesh(FlatSquare());
    NavMeshAgent* agent = Spawn({-8, 0, 0});
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    // The point lies 1 m above the ground; the agent is set down on the surface below it, as the
    // height check shows.
    EXPECT_TRUE(agent->Warp({3, 1.0f, 4}));
    EXPECT_NEAR(agent->transform().position().x, 3, 1e-3);
    EXPECT_NEAR(agent->transform().position().y, 0, 0.06f);
    EXPECT_FALSE(agent->hasPath());
    ctx.RunFrames(10);
    EXPECT_NEAR(agent->transform().position().z, 4, 1e-3);
    // Too far from the mesh: refused, and the agent stays where it was.
    EXPECT_FALSE(agent->Warp({3, 0, 40}));
    // The ground ends at z = 10, so z = 40 is 30 m beyond it. A refused warp must also leave the
    // agent on the mesh.
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_NEAR(agent->transform().position().z, 4, 1e-3);
}

TEST_F(NavAgentTest, ResetPathStopsTheWalk) {
    UseMesh(FlatSquare());
    NavMeshAgent* agent = Spawn({-8, 0, 0});
    // Strong enough to stop within a frame, so the five frames after the reset are plenty before
    // the resting place is taken.
    agent->SetAcceleration(1000);
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    ctx.RunFrames(30);
    agent->ResetPath();
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), 0);
    ctx.RunFrames(5);
    const Vector3 rest = agent->transform().position();
    ctx.RunFrames(30);
    EXPECT_LT(Flat(agent->transform().position(), rest), 1e-4f);
}

TEST_F(NavAgentTest, UnreachableDestinationsGiveAPartialPathToTheNearestPoint) {
    RampWorld w = Ramp(65);  // too steep: the platform is an island
    UseMesh(w.geometry);
    NavMeshAgent* agent = Spawn(w.bottom);
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination(w.top));
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::Partial);
    // The reported destination is the reachable point chosen instead, down on the ground, not the
    // platform top at height 2 that was asked for.
    EXPECT_LT(agent->destination().y, 0.5f);
    ctx.RunFrames(60 * 10);
    EXPECT_LT(agent->remainingDistance(), 0.01f);
    EXPECT_LT(agent->transform().position().y, 0.5f);
    EXPECT_FALSE(agent->SetDestination({200, 0, 200}));  // nowhere near the mesh
    // A refused destination also drops the path the agent had, so it does not go on towards the
    // old one.
    EXPECT_FALSE(agent->hasPath());
}

TEST_F(NavAgentTest, UpdatePositionOffLeavesTheTransformAlone) {
    UseMesh(FlatSquare());
    NavMeshAgent* agent = Spawn({-8, 0, 0});
    agent->SetUpdatePosition(false);
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    ctx.RunFrames(60);
    EXPECT_EQ(agent->transform().position(), (Vector3{-8, 0, 0}));
    // The walk still goes on inside the agent: nextPosition advances, and a caller can move the
    // object by it.
    EXPECT_GT(agent->nextPosition().x, -6);
}

TEST_F(NavAgentTest, TwoAgentsSentToOnePointEndApart) {
    UseMesh(FlatSquare());
    NavMeshAgent* a = Spawn({-6, 0, -1}, "A");
    NavMeshAgent* b = Spawn({-6, 0, 1}, "B");
    ctx.Step();
    ASSERT_TRUE(a->SetDestination({5, 0, 0}));
    ASSERT_TRUE(b->SetDestination({5, 0, 0}));
    float closest = 100;
    for (int i = 0; i < 60 * 6; ++i) {
        ctx.Step();
        if (i > 5) closest = std::min(closest, Flat(a->transform().position(), b->transform().position()));
    }
    const float apart = Flat(a->transform().position(), b->transform().position());
    EXPECT_GT(apart, 0.9f * (a->radius() + b->radius()));
    // Looser than the check at rest, so the two may press closer for a while as they settle around
    // the point.
    EXPECT_GT(closest, 0.6f * (a->radius() + b->radius()));
    // Both got as close as the other allows.
    EXPECT_LT(Flat(a->transform().position(), {5, 0, 0}), 1.2f);
    EXPECT_LT(Flat(b->transform().position(), {5, 0, 0}), 1.2f);
}

TEST_F(NavAgentTest, AgentsStartingOnTopOfEachOtherSeparate) {
    UseMesh(FlatSquare());
    NavMeshAgent* a = Spawn({0, 0, 0}, "A");
    // Both centres coincide, so the line between them has no direction to push along; the agents
    // must still find a way apart.
    NavMeshAgent* b = Spawn({0, 0, 0}, "B");
    ctx.RunFrames(60);
    EXPECT_GT(Flat(a->transform().position(), b->transform().position()), 0.9f * (a->radius() + b->radius()));
}

TEST_F(NavAgentTest, ANewMeshReplacesTheOldAndAgentsMoveOntoIt) {
    UseMesh(FlatSquare());
    NavMeshAgent* agent = Spawn({-8, 0, 0});
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    const NavMesh* first = NavWorld::Of(ctx).mesh();
    ctx.RunFrames(30);
    UseMesh(WallWithGap());  // the same ground with a wall on the way
    EXPECT_NE(NavWorld::Of(ctx).mesh(), first);
    // The agent keeps its destination and has a path on the new mesh already, before any step.
    EXPECT_TRUE(agent->hasPath());
    EXPECT_GT(agent->remainingDistance(), 16);  // around the wall now
    ctx.RunFrames(60 * 10);
    EXPECT_LT(Flat(agent->transform().position(), {8, 0, 0}), 0.05f);

    // Clearing takes the path away along with the mesh, again without a step.
    NavWorld::Of(ctx).Clear();
    EXPECT_EQ(NavWorld::Of(ctx).mesh(), nullptr);
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->hasPath());
}

TEST_F(NavAgentTest, TheMeshBelongsToTheSceneThatBuiltIt) {
    ctx.RegisterScene("Arena", [](Context& c) {
        NavWorld::Of(c).Build(c, FlatSquare());
        c.CreateGameObject("Zombie")->AddComponent<NavMeshAgent>();
    });
    ctx.RegisterScene("Menu", [](Context&) {});
    // LoadScene only asks for the load; the switch happens in the next step, which is why a step
    // follows before anything is checked.
    ctx.LoadScene("Arena");
    ctx.Step();
    const NavMesh* arena = NavWorld::Of(ctx).mesh();
    ASSERT_NE(arena, nullptr);
    auto* zombie = ctx.FindObjectOfType<NavMeshAgent>();
    ASSERT_NE(zombie, nullptr);
    EXPECT_TRUE(zombie->isOnNavMesh());

    // Loading the same scene again builds a fresh mesh that survives the load.
    ctx.LoadScene("Arena");
    ctx.Step();
    ASSERT_NE(NavWorld::Of(ctx).mesh(), nullptr);
    EXPECT_NE(NavWorld::Of(ctx).mesh(), arena);
    ASSERT_NE(ctx.FindObjectOfType<NavMeshAgent>(), nullptr);
    EXPECT_TRUE(ctx.FindObjectOfType<NavMeshAgent>()->isOnNavMesh());

    // A scene without one leaves none, even a mesh the outgoing scene set in its last frame.
    ctx.LoadScene("Menu");
    // Built after the load was asked for but before it happens, so this mesh still belongs to the
    // scene on its way out and must go with it.
    NavWorld::Of(ctx).Build(ctx, FlatSquare());
    ctx.Step();
    EXPECT_EQ(NavWorld::Of(ctx).mesh(), nullptr);

    // Agents surviving the load drop off the mesh with it.
    ctx.LoadScene("Arena");
    ctx.Step();
    GameObject* keeper = ctx.CreateGameObject("Keeper");
    keeper->transform().SetPosition({3, 0, 3});
    // The object has to outlive its scene, so that the agent is still there when its mesh is gone.
    ctx.DontDestroyOnLoad(keeper);
    auto* kept = keeper->AddComponent<NavMeshAgent>();
    ctx.Step();
    EXPECT_TRUE(kept->isOnNavMesh());
    ASSERT_TRUE(kept->SetDestination({-3, 0, 3}));
    ctx.LoadScene("Menu");
    ctx.Step();
    EXPECT_FALSE(kept->isOnNavMesh());
    EXPECT_FALSE(kept->hasPath());
    const Vector3 left = keeper->transform().position();
    ctx.RunFrames(5);
    // With a destination set before the load, an agent still following its old path would have
    // moved by now.
    EXPECT_EQ(keeper->transform().position(), left);
}

// The same crowd in two contexts walks exactly alike.
TEST(NavAgentDeterminism, SameStartSameWalk) {
    // Each run has a context of its own with the same seed and step, so nothing carries over from
    // the first to the second.
    auto run = [] {
        Context ctx({.seed = 5, .virtualDt = kDt});
        ctx.log().SetStderr(false);
        EXPECT_TRUE(NavWorld::Of(ctx).Build(ctx, WallWithGap()));
        std::vector<NavMeshAgent*> agents;
        for (int i = 0; i < 8; ++i) {
            GameObject* go = ctx.CreateGameObject("Z");
            // Eight agents share three points at z = -4, -3 and -2, so separating them is part of
            // what has to repeat.
            go->transform().SetPosition({-6, 0, -4.0f + static_cast<float>(i % 3)});  // some start on top of others
            agents.push_back(go->AddComponent<NavMeshAgent>());
        }
        ctx.Step();
        for (NavMeshAgent* a : agents) a->SetDestination({6, 0, 0});
        ctx.RunFrames(60 * 6);
        std::vector<Vector3> out;
        for (NavMeshAgent* a : agents) out.push_back(a->transform().position());
        return out;
    };
    const std::vector<Vector3> first = run(), second = run();
    ASSERT_EQ(first.size(), second.size());
    // Compared exactly, without a tolerance: the smallest difference in order or rounding fails
    // the test.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "agent " << i;
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = i + 1; j < first.size(); ++j) EXPECT_GT(Flat(first[i], first[j]), 0.5f) << i << " and " << j;
}

TEST_F(NavAgentTest, DisabledAgentsDoNotMoveAndReplaceThemselvesWhenEnabled) {
    UseMesh(FlatSquare());
    NavMeshAgent* agent = Spawn({-8, 0, 0});
    ctx.Step();
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    agent->SetEnabled(false);
    // A disabled agent leaves the shared list at once, not at the next step.
    EXPECT_TRUE(NavWorld::Of(ctx).agents().empty());
    const Vector3 before = agent->transform().position();
    ctx.RunFrames(30);
    EXPECT_EQ(agent->transform().position(), before);
    // Moved while disabled: on enabling, the agent must start from the transform and not from the
    // place it remembers.
    agent->transform().SetPosition({2, 0, 2});
    agent->SetEnabled(true);
    ctx.Step();
    EXPECT_TRUE(agent->isOnNavMesh());
    // The earlier destination does not come back, so a caller has to set it again after enabling.
    EXPECT_FALSE(agent->hasPath());
    EXPECT_NEAR(agent->nextPosition().x, 2, 1e-3);
}
