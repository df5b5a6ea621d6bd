#pragma once
// What the engine's demo programs share: the common flags, a window or an offscreen surface or
// the null renderer, scripted or SDL input, the run loop and the screenshot. A demo adds its own
// flags to `cli()`, calls Open() after parsing, builds its scene into `context()`, and returns
// Run()'s code.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Context.h"
#include "engine/render/RenderSystem.h"

namespace engine {

class GLContext;
class InputSystem;
class Window;

class DemoHarness {
public:
    // `name` starts messages ("ui_demo: no window: ..."); `title` names the window and the help.
    // Headless and offscreen runs default to `fixedFrames` frames.
    DemoHarness(std::string name, std::string title, int fixedFrames);
    ~DemoHarness();

    CLI::App& cli() { return app_; }

    // After parsing. 0 when everything is up; otherwise the exit code, with the reason on stderr.
    int Open();

    Context& context() { return *context_; }
    RenderSystem& render() { return *render_; }
    bool hasWindow() const { return window_ != nullptr; }
    // The window's or the offscreen surface's description; empty headless.
    std::string surfaceDescription() const;

    // Runs the frames (until the window closes when no count was given), writes the screenshot.
    // 0, or 3 when the picture could not be written.
    int Run();

    int64_t framesRan() const { return ran_; }
    const std::string& screenshotPath() const { return screenshot_; }
    void Say(const std::string& message) const;  // "<name>: message" on stderr

private:
    std::string name_, title_;
    CLI::App app_;
    bool headless_ = false;
    int width_ = 1280, height_ = 720, frames_ = -1, msaa_ = 4, fixedFrames_;
    std::string screenshot_, inputScript_;
    int64_t ran_ = 0;

    std::unique_ptr<Context> context_;
    std::unique_ptr<GLContext> offscreen_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<RenderSystem> render_;
    std::unique_ptr<InputSystem> input_;
};

}  // namespace engine
