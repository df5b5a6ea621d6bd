/*
 * Drives a four-wheeled raycast vehicle over flat ground and checks rest, acceleration, braking,
 * steering, wheel visuals and a kinematic chassis. The fixture builds the car just above the
 * ground and lets it settle, so each test starts from rest on the springs. Tests then set steering
 * or body state and call Drive, which writes the controls to the wheels and runs frames.
 */
#include "tests/physics/PhysicsFixture.h"

namespace tt_test {
namespace {

class VehicleTest : public PhysicsTest {
protected:
    void SetUp() override {
        Ground(0, 400);
        car = ctx.CreateGameObject("Car");
        car->transform().SetPosition({0, 1.0f, 0});
        car->AddComponent<BoxCollider>(Vector3{1.8f, 0.6f, 4.0f});
        body = car->AddComponent<Rigidbody>();
        body->SetMass(800);
        vehicle = car->AddComponent<RaycastVehicle>();
        // Wheels are added left side first and front before rear, so index 0 is a front wheel at x
        // = -0.8. Tests rely on these indices or on the front flag.
        for (float x : {-0.8f, 0.8f})
            for (float z : {1.4f, -1.4f}) {
                WheelSettings w;
                // From the chassis at y = 1.0 the wheel bottom hangs at 1.0 - 0.2 - 0.4 - 0.35 =
                // 0.05, so the car drops only slightly before the springs take it.
                w.position = {x, -0.2f, z};
                w.radius = 0.35f;
                w.suspensionRestLength = 0.4f;
                w.front = z > 0;
                vehicle->AddWheel(w);
            }
        Run(60);  // settle on the springs
    }
    // Engine force goes to the rear wheels, the brake to all of them. Nothing resets the values
    // afterwards, so they still apply in a later plain Run.
    void Drive(float engine, float brake, int frames) {
        for (int i = 0; i < vehicle->wheelCount(); ++i) {
            vehicle->SetEngineForce(i, vehicle->wheel(i).front ? 0 : engine);
            vehicle->SetBrake(i, brake);
        }
        Run(frames);
    }
    GameObject* car = nullptr;
    Rigidbody* body = nullptr;
    RaycastVehicle* vehicle = nullptr;
};

TEST_F(VehicleTest, RestsOnItsWheels) {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(vehicle->wheelState(i).grounded) << i;
    // Chassis bottom above the ground: suspension holds it up.
    EXPECT_GT(car->transform().position().y - 0.3f, 0.2f);
    EXPECT_NEAR(vehicle->forwardSpeed(), 0, 0.05f);
}

TEST_F(VehicleTest, AcceleratesOnFlatGroundAndStopsWithTheBrake) {
    const float z0 = car->transform().position().z;
    Drive(2000, 0, 150);
    EXPECT_GT(vehicle->forwardSpeed(), 4);
    EXPECT_GT(car->transform().position().z, z0 + 5);
    EXPECT_NEAR(car->transform().position().x, 0, 0.2f);  // straight ahead
    Drive(0, 60, 150);
    EXPECT_LT(std::fabs(vehicle->forwardSpeed()), 0.1f);
    const float zStop = car->transform().position().z;
    // The brake from the last Drive is still set, so these frames check that the car holds its
    // place.
    Run(30);
    EXPECT_NEAR(car->transform().position().z, zStop, 0.05f);
}

TEST_F(VehicleTest, SteeringRightTurnsRight) {
    for (int i = 0; i < 4; ++i)
        if (vehicle->wheel(i).front) vehicle->SetSteering(i, 20);
    Drive(2000, 0, 150);
    EXPECT_GT(car->transform().position().x, 1);
    EXPECT_GT(car->transform().eulerAngles().y, 10);
    // The upper bound matters: a small left turn given as an angle near 350 would pass the lower
    // bound alone.
    EXPECT_LT(car->transform().eulerAngles().y, 180);
}

TEST_F(VehicleTest, WheelVisualsArePosedOnTheGround) {
    GameObject* rim = ctx.CreateGameObject("Rim", &car->transform());
    // Copying wheel 0 keeps its radius and front flag, so Drive gives this extra wheel no engine
    // force and it turns only because the car moves.
    WheelSettings w = vehicle->wheel(0);
    w.position = {0, -0.2f, 0};
    w.visual = &rim->transform();
    const int index = vehicle->AddWheel(w);
    Drive(1500, 0, 60);
    const WheelState state = vehicle->wheelState(index);
    EXPECT_TRUE(state.grounded);
    EXPECT_NEAR(rim->transform().position().y, w.radius, 0.05f);
    EXPECT_NEAR(rim->transform().position().z, state.position.z, 1e-4f);
    EXPECT_GT(std::fabs(state.rotation), 1);  // it rolled
    EXPECT_NEAR(state.contactNormal.y, 1, 1e-3f);
}

TEST_F(VehicleTest, KinematicChassisIsLeftAloneAndResumes) {
    body->SetKinematic(true);
    Drive(2000, 0, 30);
    // The force was set for all 30 frames, yet a kinematic chassis must not move; the second Drive
    // shows that the same controls work again once it is dynamic.
    EXPECT_NEAR(car->transform().position().z, 0, 1e-4f);
    body->SetKinematic(false);
    Drive(2000, 0, 60);
    EXPECT_GT(car->transform().position().z, 0.5f);
}

}  // namespace
}  // namespace tt_test
