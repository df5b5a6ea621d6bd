// The driving panel: the keyboard off touch devices, the four buttons on them, the idle hand
// brake, a passenger who cannot drive, and the stop at the end of a match.
#include <gtest/gtest.h>

#include "game/controls/CarInputController.h"
#include "game/controls/GameInputController.h"
#include "game/match/GameController.h"
#include "game/vehicles/CarController.h"
#include "tests/ui/UIFixture.h"

using namespace uitest;
using game::CarController;
using game::CarInputController;

namespace {

// Simulated keys and direct calls to the panel's button handlers go in, and the four driving
// values come out on the car. SetUp links a new panel to a new car and enters car mode as the
// driver, so a test body can press straight away. The panel writes to the car during a frame, so
// each test steps before it calls ExpectInputs.
class CarPanelTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        car = ctx_.CreateGameObject("Car")->AddComponent<CarController>();
        panel = ctx_.CreateGameObject("Panel")->AddComponent<CarInputController>();
        panel->carController = car;
        panel->EnterCarMode(false);
    }
    // Same order as the rows below: {1, 0, 1, 0} is full throttle, no brake, steering right, hand
    // brake off.
    struct Inputs {
        float accel, brake, steer, ebrake;
    };
    void ExpectInputs(Inputs want, const char* what) {
        EXPECT_FLOAT_EQ(car->accel, want.accel) << what;
        EXPECT_FLOAT_EQ(car->brake, want.brake) << what;
        EXPECT_FLOAT_EQ(car->steer, want.steer) << what;
        EXPECT_FLOAT_EQ(car->ebrake, want.ebrake) << what;
    }
    CarController* car = nullptr;
    CarInputController* panel = nullptr;
};

// Expected on the hand brake while neither accelerator, brake nor Space is held. Steering alone
// does not lift it: A keeps kIdle, W drops it to 0.
constexpr float kIdle = CarInputController::kIdleHandBrake;

TEST_F(CarPanelTest, TheKeyboardDrivesOffTouchDevices) {
    struct Case {
        const char* what;
        std::vector<KeyCode> held;
        Inputs want;
    };
    const Case cases[] = {
        {"nothing held", {}, {0, 0, 0, kIdle}},
        {"W", {KeyCode::W}, {1, 0, 0, 0}},
        {"S", {KeyCode::S}, {0, 1, 0, 0}},
        {"A", {KeyCode::A}, {0, 0, -1, kIdle}},
        {"W and D", {KeyCode::W, KeyCode::D}, {1, 0, 1, 0}},
        {"Space", {KeyCode::Space}, {0, 0, 0, 1}},
        {"W and Space", {KeyCode::W, KeyCode::Space}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        for (KeyCode k : c.held) Key(k, true);
        Step(2);
        ExpectInputs(c.want, c.what);
        // Released and stepped again so that the next row starts with nothing held.
        for (KeyCode k : c.held) Key(k, false);
        Step(2);
    }
}

TEST_F(CarPanelTest, TheFourButtonsDriveOnTouchDevicesAndAPassengerDrivesNothing) {
    game::SetForceTouch(ctx_, true);
    panel->OnAccelDown();
    panel->OnRightDown();
    Step();
    ExpectInputs({1, 0, 1, 0}, "accelerate and right");
    panel->OnAccelUp();
    panel->OnRightUp();
    panel->OnBrakeDown();
    panel->OnLeftDown();
    Step();
    ExpectInputs({0, 1, -1, 0}, "brake and left");
    panel->OnBrakeUp();
    panel->OnLeftUp();
    Step();
    ExpectInputs({0, 0, 0, kIdle}, "released");

    // True enters as a passenger. All four buttons were released above, so a non-zero accel could
    // come only from the press below.
    panel->EnterCarMode(true);
    EXPECT_TRUE(panel->leaveCarBtnShown);
    EXPECT_FALSE(panel->otherControlsShown);
    panel->OnAccelDown();
    Step();
    EXPECT_FLOAT_EQ(car->accel, 0) << "a passenger's panel has no driving buttons";
}

TEST_F(CarPanelTest, AtTheEndOfAMatchTheCarStopsWhateverIsStillHeld) {
    Key(KeyCode::W, true);
    Key(KeyCode::A, true);
    Step(2);
    ExpectInputs({1, 0, -1, 0}, "driving");
    // W and A stay down on purpose. The hand brake must read 1, as with Space, and not kIdle.
    game::GameController::MatchFinidhed().Raise();
    Step(2);
    ExpectInputs({0, 0, 0, 1}, "stopped on its hand brake");
}

}  // namespace
