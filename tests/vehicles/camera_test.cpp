// The camera behind a car: its place behind and above the car, further back with speed, and
// the first-person point the camera button switches to.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "game/cameras/CarCamera.h"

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

}  // namespace
