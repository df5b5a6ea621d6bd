// The SDL window path, on SDL's offscreen video driver so it runs without a display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

// The window itself keeps the video driver's leftovers out of the leak count.

#include "engine/core/Engine.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"

namespace {

using namespace engine;

// Tries to open a small GL window with vsync off. A failure comes back as a null pointer with the
// reason in `why`, which lets each test skip on machines without SDL video or GL instead of
// failing.
std::unique_ptr<Window> OffscreenWindow(int w, int h, std::string& why) {
    // Has to run before Create, because SDL reads the variable when its video part starts. The
    // last argument 0 leaves a driver that is already set in the environment in force.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return Window::Create({.title = "test", .width = w, .height = h, .vsync = false}, &why);
}

TEST(SdlWindow, RendersIntoTheWindowAndTakesItsSize) {
    std::string why;
    auto window = OffscreenWindow(200, 120, why);
    if (!window) GTEST_SKIP() << "no SDL window with GL here: " << why;
    EXPECT_EQ(window->drawableWidth(), 200);
    EXPECT_EQ(window->drawableHeight(), 120);
    Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    auto backend = CreateGLBackend({.presentToDefaultFramebuffer = true}, &why);
    ASSERT_NE(backend, nullptr) << why;
    // The window is passed as a plain pointer, so it must outlive the render system. Locals are
    // destroyed in reverse order, which takes `render` down before `ctx` and `window`.
    RenderSystem render(ctx, std::move(backend), window.get());
    auto* cam = ctx.CreateGameObject("Cam")->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0.9f, 0.5f, 0.1f, 1};
    EXPECT_TRUE(window->PumpEvents());
    // One step draws the frame that ReadScreen then fetches; reading before it would find no
    // picture from this camera.
    ctx.Step();
    Image img;
    ASSERT_TRUE(render.ReadScreen(img));
    EXPECT_EQ(img.width, 200);  // the screen follows the window's drawable size
    // (100, 60) is the middle of the 200 x 120 frame, and 0.02 allows about five of the 255 steps
    // of an 8-bit channel.
    EXPECT_NEAR(img.Average(100, 60, 2).r, 0.9f, 0.02f);
    EXPECT_EQ(cam->pixelRect().width, 200);
}

TEST(SdlWindow, QuitEventAsksToClose) {
    std::string why;
    auto window = OffscreenWindow(64, 64, why);
    if (!window) GTEST_SKIP() << "no SDL window with GL here: " << why;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->PumpEvents());
    EXPECT_TRUE(window->closeRequested());
}

// The game saves its progress on these: a phone may freeze or kill it right after.
TEST(SdlWindow, SuspendIsRaisedWhenTheGameMayBeStopped) {
    std::string why;
    auto window = OffscreenWindow(64, 64, why);
    if (!window) GTEST_SKIP() << "no SDL window with GL here: " << why;
    int raised = 0;
    window->onSuspend.Subscribe([&] { ++raised; });
    auto windowEvent = [](SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(id);
        return e;
    };
    auto plain = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        return e;
    };
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        // Counts raises per pump, not per event: losing focus and entering the background together
        // must still give 1.
        int raises;
    };
    const Case cases[] = {
        {"focus lost", {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)}, 1},
        {"minimised", {windowEvent(SDL_WINDOWEVENT_MINIMIZED)}, 1},
        {"going to the background", {plain(SDL_APP_WILLENTERBACKGROUND)}, 1},
        {"terminating", {plain(SDL_APP_TERMINATING)}, 1},
        {"several in one pump", {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), plain(SDL_APP_DIDENTERBACKGROUND)}, 1},
        {"focus gained, a key", {windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), plain(SDL_KEYUP)}, 0},
        {"quit", {plain(SDL_QUIT)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->PumpEvents();  // whatever the driver queued itself
        // Zeroed only after the first pump, so that focus events the driver queued by itself are
        // not counted for this case.
        raised = 0;
        // Copies each event because the table is const and SDL_PushEvent takes a pointer to a
        // mutable event.
        for (SDL_Event e : c.events) SDL_PushEvent(&e);
        window->PumpEvents();
        EXPECT_EQ(raised, c.raises);
    }
}

// Covers both ways in, the key and the direct call. They must act on the same state: F11 turns
// fullscreen on, and ToggleFullscreen then turns it off again.
TEST(SdlWindow, F11TogglesFullscreen) {
    std::string why;
    auto window = OffscreenWindow(64, 64, why);
    if (!window) GTEST_SKIP() << "no SDL window with GL here: " << why;
    ASSERT_FALSE(window->fullscreen());
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F11;
    SDL_PushEvent(&key);
    window->PumpEvents();
    EXPECT_TRUE(window->fullscreen());
    window->ToggleFullscreen();
    EXPECT_FALSE(window->fullscreen());
}

}  // namespace
