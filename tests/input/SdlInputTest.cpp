// The SDL backend fed with synthetic SDL events through a window on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

// The window itself keeps the video driver's leftovers out of the leak count.

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/Window.h"

namespace {

using namespace engine;

// Feeds hand-made SDL events through the real SDL queue and checks how they arrive in Input: keys
// by scancode, text, mouse and fingers in window coordinates with y pointing up, and the loss of
// focus. A test fills an SDL_Event, queues it with Push and calls Frame, which pumps the window's
// events before it steps the Context, so the event is seen in that same frame. SetUp needs a
// window and skips the test where none can be made.
class SdlEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 leaves a driver already chosen in the environment in place. It must
        // be set before the window is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string why;
        window_ = Window::Create({.title = "input", .width = 200, .height = 100, .vsync = false}, &why);
        if (!window_) GTEST_SKIP() << "no SDL window here: " << why;
        system_ = std::make_unique<InputSystem>(ctx_, CreateSdlInput(*window_));
    }
    void TearDown() override {
        // The input system was created on the window, so it goes before the window does. Both
        // resets do nothing when SetUp skipped the test.
        system_.reset();
        window_.reset();
    }
    const Input& Frame() {
        window_->PumpEvents();
        ctx_.Step();
        return Input::Of(ctx_);
    }
    // SDL copies the event into its queue, so a test can go on changing and pushing the same
    // struct.
    static void Push(SDL_Event e) { SDL_PushEvent(&e); }

    Context ctx_{{.seed = 1, .virtualDt = 1.0 / 60}};
    std::unique_ptr<Window> window_;
    std::unique_ptr<InputSystem> system_;
};

TEST_F(SdlEvents, KeysByScancodeAndTextArrive) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // The key symbol stays zero: the scancode, the physical place of the key, is enough to find W
    // whatever the keyboard layout.
    key.key.keysym.scancode = SDL_SCANCODE_W;
    Push(key);
    SDL_Event text{};
    // A key press alone gives no text. SDL reports typed characters in an event of their own, so
    // the test pushes both.
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "w", sizeof text.text.text);
    Push(text);
    const Input& in = Frame();
    EXPECT_TRUE(in.GetKeyDown(KeyCode::W));
    EXPECT_EQ(in.inputString(), "w");
    key.type = SDL_KEYUP;
    Push(key);
    Frame();
    EXPECT_TRUE(in.GetKeyUp(KeyCode::W));

    // A phone's back key reaches the game as a key of its own.
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    Push(key);
    EXPECT_TRUE(Frame().GetKeyDown(KeyCode::Back));
    key.type = SDL_KEYUP;
    Push(key);
    EXPECT_TRUE(Frame().GetKeyUp(KeyCode::Back));
}

TEST_F(SdlEvents, MouseYIsFlippedAndTheLeftButtonIsFingerZero) {
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_LEFT;
    b.button.x = 20;
    b.button.y = 10;  // 10 from the top of a 100-high window
    Push(b);
    const Input& in = Frame();
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    // SDL counts y from the top and Input from the bottom: 100 - 10 = 90. The x of 20 is
    // unchanged.
    EXPECT_EQ(in.mousePosition(), (Vector3{20, 90, 0}));
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).fingerId, 0);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
}

TEST_F(SdlEvents, FingersUseNormalisedPositionsAndFocusLossCancelsThem) {
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.touchId = 1;
    f.tfinger.fingerId = 77;
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.25f;
    Push(f);
    const Input& in = Frame();
    ASSERT_EQ(in.touchCount(), 1);
    const Touch* t = in.FindTouch(0);
    ASSERT_NE(t, nullptr);
    // SDL gives finger positions as fractions of the window, again from the top: x = 0.5 * 200 =
    // 100, y = 100 - 0.25 * 100 = 75.
    EXPECT_EQ(t->position, (Vector2{100, 75}));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(focus);
    Frame();
    // SDL's finger id 77 was mapped to finger 0, and that id still holds in the frame that cancels
    // the touch.
    ASSERT_NE(in.FindTouch(0), nullptr);
    EXPECT_EQ(in.FindTouch(0)->phase, TouchPhase::Canceled);
}

}  // namespace
