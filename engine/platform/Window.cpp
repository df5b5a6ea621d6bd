#include "engine/platform/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace engine {

namespace {
// SDL's video driver (Mesa, loaded with dlopen) keeps a few small allocations that
// LeakSanitizer cannot even name once the driver is unloaded. In sanitizer builds nothing
// allocated while a window lives is counted as a leak (headless runs and tests are checked in
// full).
struct DriverAllocations {
#if defined(__SANITIZE_ADDRESS__)
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
#endif
};
}  // namespace

struct Window::Impl {
    std::unique_ptr<DriverAllocations> driver;  // first in, last out
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
};

bool HasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Window> {
        if (error) *error = why + ": " + SDL_GetError();
        return nullptr;
    };
    auto driver = std::make_unique<DriverAllocations>();
    // Touches stay touches and the mouse stays the mouse; the input system does its own mapping.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video init failed");
    // With no reachable display SDL falls through to its offscreen driver: a window nobody sees
    // and that gets no input. That one (or dummy) only when SDL_VIDEODRIVER names a driver.
    const char* video = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (video && (!asked || !*asked) && (std::strcmp(video, "offscreen") == 0 || std::strcmp(video, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        if (error) {
            const char* display = std::getenv("DISPLAY");
            *error = std::string("no display could be reached (DISPLAY=") + (display ? display : "") +
                     "); only SDL's invisible " + video + " video driver started";
        }
        return nullptr;
    }

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<Impl>();
    w->impl_->driver = std::move(driver);
    w->fullscreen_ = options.fullscreen;
    w->impl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        std::max(1, options.width), std::max(1, options.height), flags);
    if (!w->impl_->window) return fail("SDL_CreateWindow failed");
    w->impl_->gl = SDL_GL_CreateContext(w->impl_->window);
    if (!w->impl_->gl) return fail("no OpenGL 3.3 core context for the window");
    SDL_GL_MakeCurrent(w->impl_->window, w->impl_->gl);
    // Adaptive vsync where the driver has it, plain vsync otherwise.
    if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!options.vsync) SDL_GL_SetSwapInterval(0);
    SDL_StartTextInput();
    return w;
}

Window::~Window() {
    if (!impl_) return;
    if (impl_->gl) SDL_GL_DeleteContext(impl_->gl);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The last SDL user out frees SDL's own state too (hints, the event queue).
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

bool Window::MakeCurrent() { return SDL_GL_MakeCurrent(impl_->window, impl_->gl) == 0; }
void Window::Present() { SDL_GL_SwapWindow(impl_->window); }

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}
int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}
int Window::width() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return w;
}
int Window::height() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return h;
}

std::string Window::description() const {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string("SDL window (") + SDL_GetCurrentVideoDriver() + "), " + (renderer ? renderer : "?");
}

void Window::SetFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }

namespace {
// A phone may freeze or kill the app after these without another word.
bool MaySuspend(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            return true;
        case SDL_WINDOWEVENT:
            return e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                   e.window.event == SDL_WINDOWEVENT_CLOSE;
        default:
            return false;
    }
}
}  // namespace

bool Window::PumpEvents() {
    SDL_Event e;
    bool suspend = false;
    while (SDL_PollEvent(&e)) {
        suspend = suspend || MaySuspend(e);
        if (e.type == SDL_QUIT) closeRequested_ = true;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            bool altEnter = e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT);
            if (e.key.keysym.sym == SDLK_F11 || altEnter) ToggleFullscreen();
        }
        // Copy: a sink may remove itself while we hand out the event.
        auto sinks = sinks_;
        for (auto* s : sinks) s->OnPlatformEvent(&e);
    }
    if (suspend) onSuspend.Raise();
    return !closeRequested_;
}

void Window::AddSink(IPlatformEventSink* sink) {
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}
void Window::RemoveSink(IPlatformEventSink* sink) {
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

}  // namespace engine
