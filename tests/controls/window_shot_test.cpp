// The on-foot controls through the real renderer, as a player sees them over the scene (skipped
// where no GL context can be made). TT_UI_TEST_SHOTS=dir keeps the picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/controls/GameInputController.h"
#include "game/controls/JoystickController.h"
#include "game/ui/GameWindow.h"
#include "tests/ui/UIScreenshotFixture.h"

namespace {

using namespace uitest;
using game::GameWindow;

class WindowShot : public UIScreenshotTest {
protected:
    void SetUp() override {
        UITest::SetUp();
        OpenScreen(640, 360);
        if (IsSkipped() || HasFatalFailure()) return;
        game::SetForceTouch(ctx_, true);
        window = ctx_.CreateGameObject("GameWindow")->AddComponent<GameWindow>();
        window->BuildControls();
        Step();
    }
    Vector2 Center(GameObject* g) {
        Layout();
        return RectOf(*g)->screenRect().center();
    }

    GameWindow* window = nullptr;
};

TEST_F(WindowShot, HeldStickAndButtonsDrawOverTheScene) {
    const engine::Image idle = Shot();
    const Vector2 touch{100, 100};
    const Color32 before = At(idle, touch);
    Down(1, touch);
    Step();
    ASSERT_TRUE(window->joystick->isActive());
    MoveTo(1, touch + Vector2{30, 10});
    const engine::Image held = Shot();
    // The knob (white, mostly opaque) sits under the finger now.
    const Color32 knob = At(held, touch + Vector2{30, 10});
    EXPECT_GT(knob.r + knob.g + knob.b, before.r + before.g + before.b + 60);
    // The shoot button is the red one.
    const Color32 shoot = At(held, Center(&window->shootButton->gameObject()) + Vector2{0, -12});
    EXPECT_GT(shoot.r, shoot.b + 60);
    Up(1);
    Step();
}

}  // namespace
