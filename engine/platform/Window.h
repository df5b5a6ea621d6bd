#pragma once
// The desktop window: SDL2, resizable, high-DPI aware, with a fullscreen toggle (F11 or
// Alt+Enter) and its own OpenGL 3.3 core context. Events are pumped once per frame; the input
// system and anyone else who wants raw platform events registers as a sink.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/platform/GLContext.h"

namespace engine {

struct WindowOptions {
    std::string title = "Tumbletown";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool fullscreen = false;
    bool highDpi = true;
    bool vsync = true;
};

// Receives every platform event the window pumps. The pointer is an SDL_Event; only code that
// includes SDL itself (the input backend) looks inside.
class IPlatformEventSink {
public:
    virtual ~IPlatformEventSink() = default;
    virtual void OnPlatformEvent(const void* sdlEvent) = 0;
};

class Window final : public GLContext {
public:
    // Null with the reason in *error when no window or GL context can be made (no display...).
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error = nullptr);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool MakeCurrent() override;
    void Present() override;
    bool hasDefaultFramebuffer() const override { return true; }
    int drawableWidth() const override;
    int drawableHeight() const override;
    std::string description() const override;

    // Window size in screen units (differs from the drawable size on high-DPI screens).
    int width() const;
    int height() const;
    bool fullscreen() const { return fullscreen_; }
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    void SetTitle(const std::string& title);

    // Reads all pending events: handles quit, resize and the fullscreen keys, then hands each to
    // the sinks. Returns false once the window was asked to close.
    bool PumpEvents();
    // Raised once by a PumpEvents that saw a sign the game may be stopped or frozen soon: the
    // window lost focus or was minimised, the app goes to the background or is terminated, or a
    // quit was asked for. Raised after the sinks had the events.
    Event<> onSuspend;
    bool closeRequested() const { return closeRequested_; }
    void AddSink(IPlatformEventSink* sink);
    void RemoveSink(IPlatformEventSink* sink);

private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool fullscreen_ = false;
    bool closeRequested_ = false;
    std::vector<IPlatformEventSink*> sinks_;
};

// True when a window could plausibly open here (DISPLAY or WAYLAND_DISPLAY set, or SDL told to
// use a driver explicitly).
bool HasDisplay();

}  // namespace engine
