// The camera behind a car: its place behind and above the car, further back with speed, and
// the first-person point the camera button switches to.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include <cmath>

#include "engine/core/Mathf.h"
#include "game/cameras/CarCamera.h"
#include "game/cameras/HorseCamera.h"
#include "game/vehicles/HorseController.h"

using namespace game;
using engine::Vector3;

namespace {

class CarCameraTest : public ::testing::Test {
protected:
    CarCameraTest() : ctx({.virtualDt = 0.02}), scope(ctx) {
        ctx.log().SetStderr(false);
        engine::GameObject* carGo = ctx.CreateGameObject("Car");
        carGo->transform().SetPositionAndRotation({10, 0, 5}, engine::Quaternion::Euler(0, 90, 0));
        car = carGo->AddComponent<CarController>();
        engine::GameObject* camGo = ctx.CreateGameObject("Main Camera");
        camGo->AddComponent<engine::Camera>();
        cam = camGo->AddComponent<CarCamera>();
        ctx.StepBy(0.02);
    }
    engine::Context ctx;
    engine::Context::Scope scope;
    CarController* car = nullptr;
    CarCamera* cam = nullptr;
};

void ExpectNear(Vector3 got, Vector3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

TEST_F(CarCameraTest, SitsBehindAndAboveTheCarLookingAlongItAndBacksOffWithSpeed) {
    cam->Enable();
    cam->SetTarget(&car->transform());
    ctx.StepBy(0.02);
    const CarCamParams p;
    // The car faces +x: the camera is `diastance` behind it along -x, `height` up.
    ExpectNear(cam->transform().position(), {10 - p.diastance, p.height, 5}, "behind");
    ExpectNear(cam->transform().forward(), {1, 0, 0}, "looking along the car");
    EXPECT_FLOAT_EQ(cam->DistanceAt(0), p.diastance);
    EXPECT_FLOAT_EQ(cam->DistanceAt(100), 1.5f * p.diastance);
    EXPECT_FLOAT_EQ(cam->DistanceAt(-100), 1.5f * p.diastance) << "reversing backs off alike";
}

TEST_F(CarCameraTest, TheCameraButtonUsesTheFirstPersonPointOnlyWhenTheCarHasOne) {
    cam->Enable();
    cam->SetTarget(&car->transform());
    cam->EnterFPSMode();
    EXPECT_FALSE(cam->inFirstPerson()) << "no point: the view stays behind the car";

    engine::GameObject* eye = ctx.CreateGameObject("cameraFPSPivot", &car->transform());
    eye->transform().SetLocalPosition({0, 1, 0.2f});
    car->cameraFPSPivot = &eye->transform();
    cam->EnterFPSMode();
    ASSERT_TRUE(cam->inFirstPerson());
    ctx.StepBy(0.02);
    ExpectNear(cam->transform().position(), eye->transform().position(), "at the point");
    cam->EnterFPSMode();
    EXPECT_FALSE(cam->inFirstPerson()) << "the button toggles back";
}


// The camera behind a horse: its distance, its damped swing to the horse's heading and its
// eased height, step by step from the constants.
TEST(HorseCameraTest, SwingsBehindTheHorseByItsDampingAndEasesUpToItsHeight) {
    engine::Context ctx({.virtualDt = 0.02});
    engine::Context::Scope scope(ctx);
    ctx.log().SetStderr(false);
    engine::GameObject* horseGo = ctx.CreateGameObject("Horse");
    horseGo->transform().SetPositionAndRotation({0, 1, 0}, engine::Quaternion::Euler(0, 90, 0));
    auto* horse = horseGo->AddComponent<HorseController>();
    horse->camFollowSettings = {2.5f, 6, 10, 0.5f};
    engine::GameObject* camGo = ctx.CreateGameObject("Main Camera");
    camGo->AddComponent<engine::Camera>();
    auto* cam = camGo->AddComponent<HorseCamera>();
    ctx.StepBy(0.02);  // everything starts (no target yet: the camera stays put)
    EXPECT_FLOAT_EQ(cam->rotationDamping, 7) << "5.5 until it starts";
    EXPECT_FLOAT_EQ(cam->distance, cam->initNearDistance);
    EXPECT_FLOAT_EQ(cam->wantedDistance, 8);

    camGo->transform().SetPositionAndRotation({0, 0, 0}, engine::Quaternion::identity());
    cam->Enable();
    cam->SetTarget(&horseGo->transform());
    const float t = 0.02f;
    cam->Follow(t);
    const float k = 7 * t;  // rotation and height easing
    EXPECT_FLOAT_EQ(cam->distance, 6 + (8 - 6) * (2 * t)) << "diastance eased toward the wanted distance";
    const float yaw = 90 * k;  // from 0 toward the horse's 90, the shorter way
    const float rad = yaw * 0.017453292f;
    const Vector3 p = camGo->transform().position();
    EXPECT_NEAR(p.x, -std::sin(rad) * cam->distance, 1e-3f);
    EXPECT_NEAR(p.z, -std::cos(rad) * cam->distance, 1e-3f);
    EXPECT_NEAR(p.y, 0 + (1 + 2.5f - 0) * k, 1e-4f) << "height eased toward the horse's plus `height`";
    EXPECT_NEAR(camGo->transform().localEulerAngles().x, 10, 1e-3f) << "the fixed pitch";

    // The shorter way round: a horse turned to 350 swings the camera back through 0.
    horseGo->transform().SetRotation(engine::Quaternion::Euler(0, -10, 0));
    camGo->transform().SetRotation(engine::Quaternion::Euler(0, 20, 0));
    cam->Follow(t);
    EXPECT_NEAR(engine::Mathf::DeltaAngle(0, camGo->transform().eulerAngles().y), 20 - 30 * k, 0.05f);
    for (int i = 0; i < 200; ++i) cam->Follow(t);
    EXPECT_NEAR(engine::Mathf::DeltaAngle(camGo->transform().eulerAngles().y, -10), 0, 0.05f) << "settles behind";
    EXPECT_NEAR(camGo->transform().position().y, 3.5f, 1e-3f);
}

}  // namespace
