// The game window's on-foot controls, built as a match shows them and driven by scripted
// fingers and keys on the real buttons.
#include <gtest/gtest.h>

#include "game/character/CharacterMotor.h"
#include "game/character/GameInputController.h"
#include "game/character/JoystickController.h"
#include "game/character/PlayerCameras.h"
#include "game/ui/GameWindow.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;
using Image = engine::ui::Image;
using game::GameWindow;

class WindowTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        game::SetForceTouch(ctx_, true);
        window = ctx_.CreateGameObject("GameWindow")->AddComponent<GameWindow>();
        window->BuildControls();
        GameObject* holder = ctx_.CreateGameObject("Player");
        holder->SetActive(false);  // only its moveNormalDir matters here
        motor = holder->AddComponent<game::CharacterMotor>();
        window->gameInputController->localCharacter = motor;
        Step();
        Layout();
    }
    Vector2 Center(Component* c) { return Center(&c->gameObject()); }
    Vector2 Center(GameObject* g) {
        Layout();
        return RectOf(*g)->screenRect().center();
    }

    GameWindow* window = nullptr;
    game::CharacterMotor* motor = nullptr;
};

TEST_F(WindowTest, PausePanelOpensFromItsButtonAndTheBackKeyAndResumes) {
    EXPECT_FALSE(window->pausePanelShown());
    Tap(Center(window->pauseButton.get()));
    EXPECT_TRUE(window->pausePanelShown());
    Tap(Center(window->resumeButton.get()));
    EXPECT_FALSE(window->pausePanelShown());

    Key(KeyCode::Escape, true);
    Step();
    EXPECT_FALSE(window->pausePanelShown()) << "opens on the release";
    Key(KeyCode::Escape, false);
    Step();
    EXPECT_TRUE(window->pausePanelShown());

    int menus = 0;
    window->MainMenuRequested.Subscribe([&] { ++menus; });
    Tap(Center(window->mainMenuButton.get()));
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(window->pausePanelShown());
}

TEST_F(WindowTest, PausePanelTakesTheFingersOfTheControlsUnderIt) {
    window->OnPause();
    Step();
    Down(1, Center(window->joystickArea.get()));
    Step();
    EXPECT_FALSE(window->joystick->isActive());
    Up(1);
    Step();
}

TEST_F(WindowTest, StickLookAndShootOnTheRealPanel) {
    game::GameInputController* gic = window->gameInputController.get();
    std::vector<std::string> ops;
    gic->StartShoot.Subscribe([&](float) { ops.push_back("start"); });
    gic->StopShooting.Subscribe([&] { ops.push_back("stop"); });

    const Vector2 stick{200, 200};
    Down(1, stick);
    Step();
    ASSERT_TRUE(window->joystick->isActive());
    Down(2, {800, 450});  // look area
    Step();
    ASSERT_EQ(gic->lookFingerId(), 1);
    const float width = RectOf(window->joystick->joystickRect->gameObject())->size().x * window->gameWindowCanvas->scaleFactor();
    MoveTo(1, stick + Vector2{0, width});
    MoveTo(2, {820, 450});
    Step();
    EXPECT_NEAR(gic->mouseDelta.x, 20, 1e-3f);
    Step();
    EXPECT_NEAR(motor->moveNormalDir.y, 1, 1e-3f);
    Up(2);
    Step();

    const Vector2 shoot = Center(window->shootButton.get());  // before the press squashes it
    Down(3, shoot);
    Step();
    EXPECT_EQ(ops, (std::vector<std::string>{"start"}));
    MoveTo(3, shoot + Vector2{6, 0});  // the shoot finger also looks
    Step();
    EXPECT_NEAR(gic->mouseDelta.x, 6, 1e-3f);
    Up(3);
    Step();
    EXPECT_EQ(ops, (std::vector<std::string>{"start", "stop"}));
    EXPECT_NEAR(motor->moveNormalDir.y, 1, 1e-3f) << "the stick is still held";
    Up(1);
    Step();
    Step();
    EXPECT_EQ(motor->moveNormalDir.magnitude(), 0.0f);
}

TEST_F(WindowTest, StickAndLookFingersLandingInOneFrameKeepTheirRoles) {
    game::GameInputController* gic = window->gameInputController.get();
    const Vector2 stick{200, 200}, look{800, 450};
    for (bool stickFirst : {true, false}) {
        SCOPED_TRACE(stickFirst ? "stick listed first" : "look listed first");
        if (stickFirst) {
            Down(1, stick);
            Down(2, look);
        } else {
            Down(2, look);
            Down(1, stick);
        }
        Step();
        ASSERT_TRUE(window->joystick->isActive());
        MoveTo(1, stick + Vector2{80, 0});
        MoveTo(2, look + Vector2{0, 7});
        Step();
        EXPECT_NEAR(gic->mouseDelta.x, 0, 1e-3f);
        EXPECT_NEAR(gic->mouseDelta.y, 7, 1e-3f);
        Up(1);
        Up(2);
        Step();
        Step();
    }
}

TEST_F(WindowTest, BuildingTwiceKeepsOneSetOfControls) {
    window->BuildControls();
    Step();
    EXPECT_EQ(ctx_.FindObjectsOfType<game::GameInputController>().size(), 1u);
    EXPECT_EQ(ctx_.FindObjectsOfType<game::JoystickController>().size(), 1u);
}

TEST_F(WindowTest, MatchEndHidesTheControlsAndPlayAgainBringsThemBack) {
    window->OnMatchFinished();
    EXPECT_FALSE(window->MainUI->activeSelf());
    EXPECT_TRUE(window->matchFinishedShown);
    window->ShowMainControlsAfterMatch();
    EXPECT_TRUE(window->MainUI->activeSelf());
    EXPECT_TRUE(window->PlayerControlsPanel->activeInHierarchy());
}

TEST_F(WindowTest, AimMarkSitsAtTheCentreAndTakesTheCamerasColour) {
    game::PlayerAim& aim = game::PlayerAim::Of(ctx_);
    aim.aimMarkColor = game::PlayerAim::kTargetColor;
    Step();
    EXPECT_EQ(window->AimSprite->color, game::PlayerAim::kTargetColor);
    EXPECT_NEAR(aim.aimScreenPoint.x, 640, 0.5f);
    EXPECT_NEAR(aim.aimScreenPoint.y, 360, 0.5f);
    EXPECT_FALSE(window->AimSprite->raycastTarget) << "the mark must not block the look area";
}

}  // namespace
