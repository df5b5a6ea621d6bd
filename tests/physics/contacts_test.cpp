/*
 * Checks which objects hear about contacts and triggers, how often, and with what data. Each test
 * builds a small scene, attaches `Recorder` components that count enter, stay and exit calls and
 * keep the first collision, runs fixed steps, and compares the counts. Later tests change the
 * scene while a contact is live, by disabling, destroying, adding listeners or turning a solid
 * into a trigger, to pin down what is still reported. Step counts matter: contacts are reported as
 * steps run, and destroyed objects go only at the end of the frame. Debug lines and collider
 * bounds are covered as well.
 */
#include "tests/physics/PhysicsFixture.h"

namespace tt_test {
namespace {

TEST_F(PhysicsTest, CollisionEnterAndExitFireOnceEachWithImpulse) {
    GameObject* ground = Ground();
    GameObject* box = BodyBox({0, 2, 0}, {1, 1, 1}, 3);
    auto* onBox = box->AddComponent<Recorder>();
    auto* onGround = ground->AddComponent<Recorder>();
    Run(100);
    EXPECT_EQ(onBox->enter, 1);
    EXPECT_EQ(onGround->enter, 1);
    EXPECT_GT(onBox->stay, 10);
    EXPECT_EQ(onBox->exit, 0);
    // Each side sees the collision from its own point of view: `collider`, `gameObject` and
    // `rigidbody` describe the other party. The ground has no body, hence the null, and on the
    // ground's side the impulse points down.
    const Collision& c = onBox->firstEnter;
    EXPECT_EQ(c.collider, ground->GetComponent<Collider>());
    EXPECT_EQ(c.gameObject, ground);
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_GT(c.impulse.y, 0);                          // the ground pushed the box up
    EXPECT_NEAR(c.contacts[0].normal.y, 1, 1e-3f);      // towards the box
    EXPECT_NEAR(c.contacts[0].point.y, 0, 0.05f);
    EXPECT_EQ(c.contacts[0].thisCollider, box->GetComponent<Collider>());
    EXPECT_LT(c.relativeVelocity.y, -4);                // it came down at about sqrt(2 g 1.5)
    EXPECT_LT(onGround->firstEnter.impulse.y, 0);
    EXPECT_EQ(onGround->firstEnter.rigidbody, box->GetComponent<Rigidbody>());

    // Without gravity the box flies off and cannot land again, so exactly one exit is expected and
    // the enter count stays at 1.
    world.SetGravity(Vector3::zero());
    box->GetComponent<Rigidbody>()->SetVelocity({0, 5, 0});
    Run(20);
    EXPECT_EQ(onBox->exit, 1);
    EXPECT_EQ(onGround->exit, 1);
    EXPECT_EQ(onBox->enter, 1);
}

TEST_F(PhysicsTest, ContactsReachTheBodyObjectOfAChildCollider) {
    Ground();
    GameObject* root = ctx.CreateGameObject("Car");
    root->transform().SetPosition({0, 2, 0});
    root->AddComponent<Rigidbody>();
    auto* onRoot = root->AddComponent<Recorder>();
    GameObject* hull = ctx.CreateGameObject("Hull", &root->transform());
    // The collider sits on the child and the rigidbody on the root. Both objects must hear the
    // contact, and the root is still told that the hull was the part that touched.
    hull->AddComponent<BoxCollider>(Vector3{2, 0.5f, 3});
    auto* onHull = hull->AddComponent<Recorder>();
    Run(80);
    EXPECT_EQ(onRoot->enter, 1);
    EXPECT_EQ(onHull->enter, 1);
    EXPECT_EQ(onRoot->firstEnter.contacts.at(0).thisCollider, hull->GetComponent<Collider>());
}

TEST_F(PhysicsTest, TriggersReportBodiesKinematicBodiesAndNotStatics) {
    GameObject* zone = Trigger({0, 0, 0}, {2, 2, 2});
    auto* onZone = zone->AddComponent<Recorder>();
    StaticBox({0, 0, 0}, {0.5f, 0.5f, 0.5f}, "StaticInside");  // static vs static: never reported
    GameObject* mover = BodyBox({-5, 0, 0}, {0.5f, 0.5f, 0.5f}, 1, "Kinematic");
    mover->GetComponent<Rigidbody>()->SetKinematic(true);
    auto* onMover = mover->AddComponent<Recorder>();
    for (int i = 1; i <= 100; ++i) {
        // Moves 0.1 m a step from -5 to 5. The zone reaches 1 m either way and the box 0.25 m, so
        // they overlap between -1.25 and 1.25, about 25 steps: one enter, many stays, one exit.
        mover->GetComponent<Rigidbody>()->MovePosition({-5 + 0.1f * static_cast<float>(i), 0, 0});
        Run(1);
    }
    EXPECT_EQ(onZone->triggerEnter, 1);
    EXPECT_EQ(onZone->triggerExit, 1);
    EXPECT_EQ(onMover->triggerEnter, 1);
    EXPECT_EQ(onMover->triggerExit, 1);
    EXPECT_GT(onMover->triggerStay, 5);
    EXPECT_EQ(onZone->enter + onMover->enter, 0);  // triggers are no collisions
}

TEST_F(PhysicsTest, DisablingAColliderInContactSendsExitToThePartnerOnly) {
    GameObject* zone = Trigger({0, 0, 0}, {4, 4, 4});
    auto* onZone = zone->AddComponent<Recorder>();
    GameObject* ball = BodySphere({0, 0, 0});
    // Without gravity the ball stays in the middle of the zone, so any exit comes from the
    // disabling and not from falling out.
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    auto* onBall = ball->AddComponent<Recorder>();
    Run(3);
    ASSERT_EQ(onZone->triggerEnter, 1);
    ball->GetComponent<Collider>()->SetEnabled(false);
    Run(3);
    EXPECT_EQ(onZone->triggerExit, 1);
    EXPECT_EQ(onBall->triggerExit, 0);
    // Enabling it again counts as a new contact, so the zone hears a second enter.
    ball->GetComponent<Collider>()->SetEnabled(true);
    Run(2);
    EXPECT_EQ(onZone->triggerEnter, 2);
}

TEST_F(PhysicsTest, DestroyingObjectsInsideAContactCallbackIsSafe) {
    GameObject* ground = Ground();
    // Both callbacks may ask for the ground's destruction, so they hold it through a `Ref`, which
    // tests false once the object is gone.
    Ref<GameObject> groundRef = ground;
    GameObject* a = BodyBox({-2, 1, 0}, {1, 1, 1}, 1, "A");
    GameObject* b = BodyBox({2, 1, 0}, {1, 1, 1}, 1, "B");
    auto* ra = a->AddComponent<Recorder>();
    auto* rb = b->AddComponent<Recorder>();
    // Whoever hears first switches the other off and destroys the ground and itself.
    int heardA = 0, heardB = 0;  // A is gone after the frame: count outside it
    ra->onEnter = [&](const Collision&) { ++heardA; b->SetActive(false); ctx.Destroy(groundRef); ctx.Destroy(a); };
    rb->onEnter = [&](const Collision&) { ++heardB; a->SetActive(false); ctx.Destroy(groundRef); ctx.Destroy(b); };
    Run(60);
    // Both landed in the same step; A's pair comes first, and B, switched off, heard nothing.
    EXPECT_EQ(heardA, 1);
    EXPECT_EQ(heardB, 0);
    EXPECT_EQ(rb->enter, 0);
    EXPECT_FALSE(groundRef);
    // A and the ground are destroyed and B is inactive, and an inactive object does not count as
    // being in the world.
    EXPECT_EQ(world.objectCount(), 0u);
    // B was only switched off, so the plain pointer is still valid.
    b->SetActive(true);  // back, with nothing under it
    Run(30);
    EXPECT_LT(b->transform().position().y, 0);
}

TEST_F(PhysicsTest, ADestroyedPartnerGetsNoFurtherCallbacks) {
    GameObject* ground = Ground();
    auto* rg = ground->AddComponent<Recorder>();
    rg->onEnter = [&](const Collision& c) { ctx.Destroy(c.gameObject); };
    std::vector<Ref<Recorder>> boxes;
    // Spaced 2 m apart so that the boxes touch the ground but not each other. The refs show
    // afterwards whether each recorder went with its box.
    for (int i = 0; i < 5; ++i) boxes.emplace_back(BodyBox({2.0f * static_cast<float>(i), 1, 0})->AddComponent<Recorder>());
    Run(60);
    EXPECT_EQ(rg->enter, 5);
    for (auto& r : boxes) EXPECT_FALSE(r) << "destroyed at the end of the frame";
    EXPECT_EQ(world.objectCount(), 1u);
}

TEST_F(PhysicsTest, AListenerAddedMidContactHearsEnterFirst) {
    Ground();
    GameObject* box = BodyBox({0, 0.5f, 0});
    Run(10);
    // The box has been resting for ten steps by now. The new listener must still get an enter in
    // the first of its three steps, then two stays.
    auto* r = box->AddComponent<Recorder>();
    Run(3);
    EXPECT_EQ(r->enter, 1);
    EXPECT_EQ(r->stay, 2);
}

// A component with no contact callbacks, used to fill a slot in the object's component list.
class Plain : public Component {};

TEST_F(PhysicsTest, AListenerReplacingAnotherComponentIsFound) {
    Ground();
    GameObject* box = BodyBox({0, 0.5f, 0});
    auto* plain = box->AddComponent<Plain>();
    Run(5);
    ctx.Destroy(plain);
    // Lets the destruction take effect before the recorder is added. Otherwise the list would
    // grow, and the case of a changed list with an unchanged length would not be tested.
    Run(1);
    auto* r = box->AddComponent<Recorder>();  // same list length as before, new last entry
    Run(2);
    EXPECT_EQ(r->enter, 1);
}

TEST_F(PhysicsTest, TurningASolidIntoATriggerEndsTheCollision) {
    Ground();
    GameObject* box = BodyBox({0, 0.5f, 0});
    auto* r = box->AddComponent<Recorder>();
    Run(10);
    ASSERT_EQ(r->enter, 1);
    GameObject* ghost = StaticBox({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, "Ghost");
    // Made a trigger before the next step, so it never acts as a solid inside the box.
    ghost->GetComponent<Collider>()->SetTrigger(true);
    Run(2);
    ASSERT_EQ(r->triggerEnter, 1);
    ctx.Find("Ground")->GetComponent<Collider>()->SetTrigger(true);
    Run(10);
    EXPECT_EQ(r->exit, 1);
    EXPECT_EQ(r->triggerEnter, 2);  // the ground, now a trigger it sinks into
    // The ground no longer holds the box up, so it must sink from its resting height of 0.5.
    EXPECT_LT(box->transform().position().y, 0.45f);
}

TEST_F(PhysicsTest, ListenersOnDisabledComponentsStillHear) {
    Ground();
    GameObject* box = BodyBox({0, 1, 0});
    auto* r = box->AddComponent<Recorder>();
    // Disabling the component does not mute its contact callbacks, unlike disabling the collider
    // or switching off the object.
    r->SetEnabled(false);
    Run(40);
    EXPECT_EQ(r->enter, 1);
}

TEST_F(PhysicsTest, DebugLinesAreRecordedWhileEnabled) {
    Ground();
    BodyBox({0, 0.6f, 0});
    Run(5);
    EXPECT_TRUE(world.debugLines().empty());
    world.SetDebugDraw(true, true);
    Run(1);
    // One box outline has 12 edges, so more than 12 lines means that more than a single box was
    // drawn.
    EXPECT_GT(world.debugLines().size(), 12u);
    world.SetDebugDraw(false, false);
    // Switching off drops the recorded lines at once, without another step.
    EXPECT_TRUE(world.debugLines().empty());
}

}  // namespace
}  // namespace tt_test

namespace tt_test {
namespace {

TEST_F(PhysicsTest, ATriggerRidingOnABodyReportsToTheBodyObject) {
    GameObject* ground = Ground();
    auto* onGround = ground->AddComponent<Recorder>();
    GameObject* ball = BodySphere({0, 3, 0});
    auto* onBall = ball->AddComponent<Recorder>();
    GameObject* sensor = ctx.CreateGameObject("Sensor", &ball->transform());
    sensor->AddComponent<SphereCollider>(2.0f)->SetTrigger(true);
    EXPECT_EQ(sensor->GetComponent<Collider>()->attachedRigidbody(), ball->GetComponent<Rigidbody>());
    // Stopping at 28 falls between the two touches, so the sensor's trigger enter is seen while
    // the ball itself has not yet collided.
    Run(28);  // the sensor touches after 1 m of fall (23 steps), the ball after 2.5 m (36)
    EXPECT_EQ(onBall->triggerEnter, 1);
    EXPECT_EQ(onGround->triggerEnter, 1);
    EXPECT_EQ(onBall->enter, 0);
    Run(60);
    EXPECT_EQ(onBall->enter, 1);
    EXPECT_EQ(onBall->triggerEnter, 1);  // never against its own ball
    EXPECT_NEAR(sensor->transform().position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, ColliderBoundsAreWorldBoxes) {
    GameObject* box = StaticBox({1, 2, 3}, {2, 1, 4});
    // A quarter turn swaps the x and z extents, 2 by 4 becoming 4 by 2. No step is run before the
    // bounds are read, so they must follow the transform directly.
    box->transform().SetEulerAngles({0, 90, 0});
    PhysicsBounds b = box->GetComponent<Collider>()->bounds();
    EXPECT_NEAR(b.size().x, 4, 1e-3f);
    EXPECT_NEAR(b.size().z, 2, 1e-3f);
    EXPECT_NEAR(b.center().y, 2, 1e-3f);
    GameObject* ball = BodySphere({-4, 0, 0}, 0.75f);
    EXPECT_NEAR(ball->GetComponent<Collider>()->bounds().size().y, 1.5f, 1e-3f);
    ball->SetActive(false);
    // An inactive object has no extent, so its bounds are empty and do not keep the last box.
    EXPECT_EQ(ball->GetComponent<Collider>()->bounds().size(), Vector3::zero());
}

}  // namespace
}  // namespace tt_test
