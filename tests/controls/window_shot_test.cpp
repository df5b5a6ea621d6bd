// The on-foot controls through the real renderer, as a player sees them over the scene (skipped
// where no GL context can be made). TT_UI_TEST_SHOTS=dir keeps the picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/platform/GLContext.h"
#include "engine/render/RenderSystem.h"
#include "game/character/GameInputController.h"
#include "game/character/JoystickController.h"
#include "game/ui/GameWindow.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;
using game::GameWindow;

class WindowShot : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        std::string why;
        gl_ = CreateOffscreenGLContext(&why);
        if (!gl_) {
            GTEST_SKIP() << "no GL context can be created here: " << why;
        }
        auto backend = CreateGLBackend({}, &why);
        ASSERT_NE(backend, nullptr) << why;
        render_ = std::make_unique<RenderSystem>(ctx_, std::move(backend), gl_.get());
        render_->SetScreenSize(640, 360);
        UISystem::Of(ctx_).SetScreenSizeOverride({});
        game::SetForceTouch(ctx_, true);
        window = ctx_.CreateGameObject("GameWindow")->AddComponent<GameWindow>();
        window->BuildControls();
        Step();
    }
    void TearDown() override {
        if (render_) {
            EXPECT_EQ(render_->backend().TakeErrorCount(), 0);
        }
        render_.reset();
        gl_.reset();
        UITest::TearDown();
    }
    engine::Image Shot() {
        Step();
        engine::Image img;
        EXPECT_TRUE(render_->ReadScreen(img));
        if (const char* dir = std::getenv("TT_UI_TEST_SHOTS")) {
            std::string why;
            img.WritePng(std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png", &why);
        }
        return img;
    }
    static Color32 At(const engine::Image& img, Vector2 p) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        const uint8_t* px = &img.pixels[(static_cast<size_t>(img.height - 1 - y) * img.width + x) * 4];
        return Color32(px[0], px[1], px[2], px[3]);
    }
    Vector2 Center(GameObject* g) {
        Layout();
        return RectOf(*g)->screenRect().center();
    }

    std::unique_ptr<GLContext> gl_;
    std::unique_ptr<RenderSystem> render_;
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
