/*
 * Turns command-line flags into a running engine with one of three outputs: a window, an offscreen
 * GL surface or the null renderer. The constructor ties the flags to members, so parsing must come
 * before Open(), which settles the mode and builds context, surface, renderer and input in that
 * order. Run() then steps the context and reads the picture back. At most one of window_ and
 * offscreen_ is set, and later code tells the modes apart by testing them.
 */
#include "engine/render/demo/DemoHarness.h"

#include <iostream>

#include "engine/input/InputSystem.h"
#include "engine/platform/GLContext.h"
#include "engine/platform/Window.h"

namespace engine {

DemoHarness::DemoHarness(std::string name, std::string title, int fixedFrames)
    : name_(std::move(name)), title_(std::move(title)), app_(title_), fixedFrames_(fixedFrames) {
    // Parsing writes straight into these members, so the harness must not move before then; an
    // absent flag leaves the header's default.
    app_.add_flag("--headless", headless_, "No window and no pictures (the null renderer)");
    app_.add_option("--width", width_, "Picture width in pixels")->check(CLI::Range(64, 8192));
    app_.add_option("--height", height_, "Picture height in pixels")->check(CLI::Range(64, 8192));
    app_.add_option("--screenshot", screenshot_, "Render offscreen and write a PNG after --frames frames");
    app_.add_option("--frames", frames_, "Frames to run, then exit")->check(CLI::Range(1, 1000000));
    app_.add_option("--input-script", inputScript_, "Replay a JSON input timeline");
    app_.add_option("--msaa", msaa_, "Multisampling: 0 (off), 2, 4 or 8")->check(CLI::IsMember({0, 2, 4, 8}));
}

// Members go in reverse order: input, renderer and surfaces first, the scene last.
DemoHarness::~DemoHarness() = default;

void DemoHarness::Say(const std::string& message) const { std::cerr << name_ << ": " << message << "\n"; }

std::string DemoHarness::surfaceDescription() const {
    if (window_) return window_->description();
    if (offscreen_) return offscreen_->description();
    return {};
}

int DemoHarness::Open() {
    // A screenshot path wins over --headless, because the offscreen case is tested first below.
    const bool offscreen = !screenshot_.empty();
    if (!headless_ && !offscreen && !HasDisplay()) {
        Say("no display found; running headless");
        headless_ = true;
    }
    // -1 means no count was given, and the range check on --frames keeps users from passing it.
    // With fixedFrames_ at 30, --headless runs 30 frames and --headless --frames 5 runs 5.
    if ((headless_ || offscreen) && frames_ < 0) frames_ = fixedFrames_;
    // Screenshots and headless runs step a fixed 60 Hz clock so they come out the same each time.
    context_ = std::make_unique<Context>(Context::Options{.seed = 1, .virtualDt = (headless_ || offscreen) ? 1.0 / 60 : 0.0});

    std::unique_ptr<RenderBackend> backend;
    std::string why;
    if (offscreen) {
        offscreen_ = CreateOffscreenGLContext(&why);
        if (!offscreen_) {
            Say("no offscreen GL context: " + why);
            return 2;
        }
        backend = CreateGLBackend({.msaaSamples = msaa_}, &why);
    } else if (!headless_) {
        window_ = Window::Create({.title = title_, .width = width_, .height = height_}, &why);
        if (!window_) {
            Say("no window: " + why);
            return 2;
        }
        backend = CreateGLBackend({.presentToDefaultFramebuffer = true, .msaaSamples = msaa_}, &why);
    } else {
        backend = CreateNullBackend();
    }
    if (!backend) {
        Say("renderer failed: " + why);
        return 2;
    }
    GLContext* surface = window_ ? static_cast<GLContext*>(window_.get()) : offscreen_.get();
    render_ = std::make_unique<RenderSystem>(*context_, std::move(backend), surface);
    render_->SetScreenSize(width_, height_);

    // A script takes the place of the window's input; with neither, the input system gets a null
    // backend.
    std::unique_ptr<InputBackend> inputBackend;
    if (!inputScript_.empty()) {
        inputBackend = ScriptedInput::Load(inputScript_, &why);
        if (!inputBackend) {
            Say(why);
            return 2;
        }
    } else if (window_) {
        inputBackend = CreateSdlInput(*window_);
    }
    input_ = std::make_unique<InputSystem>(*context_, std::move(inputBackend));
    return 0;
}

int DemoHarness::Run() {
    ran_ = 0;
    if (window_) {
        // Events are pumped before the count is checked, so a two-frame run pumps three times.
        while (window_->PumpEvents() && (frames_ < 0 || ran_ < frames_)) {
            context_->Step();
            ++ran_;
        }
    } else {
        context_->RunFrames(frames_);
        ran_ = frames_;
    }
    if (!screenshot_.empty()) {
        Image shot;
        std::string why;
        // If the read fails, WritePng is skipped and why stays empty, which picks the "no picture"
        // text.
        if (!render_->ReadScreen(shot) || !shot.WritePng(screenshot_, &why)) {
            Say("screenshot failed: " + (why.empty() ? std::string("no picture") : why));
            return 3;
        }
    }
    return 0;
}

}  // namespace engine
