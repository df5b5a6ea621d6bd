// The free-flying debug camera under scripted input: the letters fly, the arrows and drags turn.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "apps/tumbletown/FreeCamera.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "game/character/CharacterMotor.h"
#include "game/controls/GameInputController.h"
#include "game/controls/JoystickController.h"

namespace {

struct Flight {
    engine::Vector3 moved;   // in the camera's starting frame: x right, y up, z ahead
    float yawTurned = 0;     // degrees, positive to the right
    float pitchTurned = 0;   // degrees, positive looking down
};

Flight Fly(const std::string& script, int frames = 60) {
    engine::Context ctx(engine::Context::Options{.seed = 1, .virtualDt = 1.0 / 60});
    ctx.log().SetStderr(false);
    std::string why;
    auto backend = engine::ScriptedInput::Parse(script, &why);
    EXPECT_TRUE(backend) << why;
    engine::InputSystem input(ctx, std::move(backend));
    engine::GameObject* cam = ctx.CreateGameObject("Main Camera");
    cam->transform().SetPosition({10, 5, 0});
    cam->transform().SetRotation(engine::Quaternion::Euler(0, 90, 0));  // looking along +X
    cam->AddComponent<tumbletown::FreeCamera>();
    ctx.RunFrames(frames);
    engine::Vector3 d = cam->transform().position() - engine::Vector3{10, 5, 0};
    engine::Vector3 e = cam->transform().eulerAngles();
    auto wrap = [](float a) { return a > 180 ? a - 360 : a; };
    return {{-d.z, d.y, d.x}, wrap(e.y) - 90, wrap(e.x)};
}

TEST(FreeCameraTest, LettersFlyAlongTheView) {
    struct Case {
        const char* key;
        engine::Vector3 direction;
    } cases[] = {{"W", {0, 0, 1}}, {"S", {0, 0, -1}}, {"D", {1, 0, 0}}, {"A", {-1, 0, 0}}, {"E", {0, 1, 0}}, {"Q", {0, -1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Flight f = Fly(std::string(R"([{"t": 0.1, "key": ")") + c.key + R"(", "down": true}, {"t": 0.6, "key": ")" + c.key +
                       R"(", "down": false}])");
        // Half a second at 12 m/s.
        EXPECT_NEAR(engine::Vector3::Dot(f.moved, c.direction), 6.0f, 0.5f) << f.moved;
        EXPECT_NEAR((f.moved - c.direction * engine::Vector3::Dot(f.moved, c.direction)).magnitude(), 0, 0.05f);
        EXPECT_NEAR(f.yawTurned, 0, 0.01f) << "the letters do not turn";
    }
}

TEST(FreeCameraTest, ArrowsAndDragsTurnWithoutMoving) {
    Flight right = Fly(R"([{"t": 0.1, "key": "RightArrow", "down": true}, {"t": 0.6, "key": "RightArrow", "down": false}])");
    EXPECT_NEAR(right.yawTurned, 45, 3);
    EXPECT_NEAR(right.moved.magnitude(), 0, 1e-3f);
    Flight down = Fly(R"([{"t": 0.1, "key": "DownArrow", "down": true}, {"t": 0.3, "key": "DownArrow", "down": false}])");
    EXPECT_NEAR(down.pitchTurned, 18, 3) << "down looks down";
    // A finger (or the left mouse button) dragged 100 px to the right turns 20 degrees.
    Flight drag = Fly(R"([{"t": 0.1, "touch": {"id": 0, "phase": "began", "x": 100, "y": 100}},
                           {"t": 0.2, "touch": {"id": 0, "phase": "moved", "x": 200, "y": 100}},
                           {"t": 0.3, "touch": {"id": 0, "phase": "ended", "x": 200, "y": 100}}])");
    EXPECT_NEAR(drag.yawTurned, 20, 1);
    // Looking straight up or down stops short of flipping over.
    Flight up = Fly(R"([{"t": 0.0, "key": "UpArrow", "down": true}])", 180);
    EXPECT_NEAR(up.pitchTurned, -89, 0.5f);
}

// W flies the camera, not the character; once the camera is gone the keys walk again.
TEST(FreeCameraTest, WhileItFliesTheKeysDoNotWalkTheCharacter) {
    engine::Context ctx(engine::Context::Options{.seed = 1, .virtualDt = 1.0 / 60});
    engine::Context::Scope scope(ctx);
    ctx.log().SetStderr(false);
    std::string why;
    auto backend = engine::ScriptedInput::Parse(R"([{"t": 0.1, "key": "W", "down": true}])", &why);
    ASSERT_TRUE(backend) << why;
    engine::InputSystem input(ctx, std::move(backend));
    engine::GameObject* controls = ctx.CreateGameObject("GameInputController");
    auto* joy = controls->AddComponent<game::JoystickController>();
    auto* gic = controls->AddComponent<game::GameInputController>();
    gic->myJoystick = joy;
    engine::GameObject* holder = ctx.CreateGameObject("Player");
    holder->SetActive(false);  // only its moveNormalDir matters here
    gic->localCharacter = holder->AddComponent<game::CharacterMotor>();
    engine::GameObject* cam = ctx.CreateGameObject("Main Camera");
    auto* fly = cam->AddComponent<tumbletown::FreeCamera>();

    ctx.RunFrames(40);
    EXPECT_GT(cam->transform().position().magnitude(), 1.0f);
    EXPECT_EQ(gic->localCharacter->moveNormalDir.magnitude(), 0.0f);
    ctx.Destroy(fly);
    ctx.RunFrames(30);
    EXPECT_FALSE(game::DesktopInputTaken(ctx));
    EXPECT_GT(gic->localCharacter->moveNormalDir.y, 0.5f);
}

}  // namespace
