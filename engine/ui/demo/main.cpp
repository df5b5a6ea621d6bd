// ui_demo: the UI toolkit on its own. A window by default; --screenshot renders offscreen (no
// display needed) and writes a PNG after --frames frames.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "engine/core/Context.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/GLContext.h"
#include "engine/platform/Window.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Widgets.h"
#include "engine/ui/demo/UIDemo.h"

int main(int argc, char** argv) {
    CLI::App app{"Tumbletown UI demo"};
    int width = 1280, height = 720, frames = -1, msaa = 4;
    bool headless = false, touchKeyboard = false;
    std::string screenshot, inputScript;
    app.add_option("--width", width, "Picture width in pixels")->check(CLI::Range(64, 8192));
    app.add_option("--height", height, "Picture height in pixels")->check(CLI::Range(64, 8192));
    app.add_option("--screenshot", screenshot, "Render offscreen and write a PNG after --frames frames");
    app.add_option("--frames", frames, "Frames to run, then exit")->check(CLI::Range(1, 1000000));
    app.add_option("--input-script", inputScript, "Replay a JSON input timeline");
    app.add_option("--msaa", msaa, "Multisampling: 0 (off), 2, 4 or 8")->check(CLI::IsMember({0, 2, 4, 8}));
    app.add_flag("--headless", headless, "No window and no pictures (the null renderer)");
    app.add_flag("--touch-keyboard", touchKeyboard, "Input fields open the on-screen keyboard");
    CLI11_PARSE(app, argc, argv);

    const bool offscreen = !screenshot.empty();
    if (!headless && !offscreen && !engine::HasDisplay()) {
        std::cerr << "ui_demo: no display found; running headless\n";
        headless = true;
    }
    if ((headless || offscreen) && frames < 0) frames = 10;
    engine::Context ctx(engine::Context::Options{.seed = 1, .virtualDt = (headless || offscreen) ? 1.0 / 60 : 0.0});

    std::unique_ptr<engine::GLContext> gl;
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::RenderBackend> backend;
    std::string why;
    if (offscreen) {
        gl = engine::CreateOffscreenGLContext(&why);
        if (!gl) {
            std::cerr << "ui_demo: no offscreen GL context: " << why << "\n";
            return 2;
        }
        backend = engine::CreateGLBackend({.msaaSamples = msaa}, &why);
    } else if (!headless) {
        window = engine::Window::Create({.title = "Tumbletown UI demo", .width = width, .height = height}, &why);
        if (!window) {
            std::cerr << "ui_demo: no window: " << why << "\n";
            return 2;
        }
        backend = engine::CreateGLBackend({.presentToDefaultFramebuffer = true, .msaaSamples = msaa}, &why);
    } else {
        backend = engine::CreateNullBackend();
    }
    if (!backend) {
        std::cerr << "ui_demo: renderer failed: " << why << "\n";
        return 2;
    }
    engine::GLContext* surface = window ? static_cast<engine::GLContext*>(window.get()) : gl.get();
    engine::RenderSystem render(ctx, std::move(backend), surface);
    render.SetScreenSize(width, height);

    std::unique_ptr<engine::InputBackend> inputBackend;
    if (!inputScript.empty()) {
        inputBackend = engine::ScriptedInput::Load(inputScript, &why);
        if (!inputBackend) {
            std::cerr << "ui_demo: " << why << "\n";
            return 2;
        }
    } else if (window) {
        inputBackend = engine::CreateSdlInput(*window);
    }
    engine::InputSystem input(ctx, std::move(inputBackend));

    engine::ui::TouchScreenKeyboard::SetOnScreen(ctx, touchKeyboard);
    engine::ui::RegisterUIDemoScene(ctx);
    ctx.LoadScene("UIDemo");
    if (!engine::ui::FontLibrary::Of(ctx).regular())
        std::cerr << "ui_demo: " << engine::ui::FontLibrary::Of(ctx).lastError() << "\n";

    int64_t ran = 0;
    if (window) {
        while (window->PumpEvents() && (frames < 0 || ran < frames)) {
            ctx.Step();
            ++ran;
        }
    } else {
        ctx.RunFrames(frames);
        ran = frames;
    }
    if (offscreen) {
        engine::Image shot;
        if (!render.ReadScreen(shot) || !shot.WritePng(screenshot, &why)) {
            std::cerr << "ui_demo: screenshot failed: " << (why.empty() ? "no picture" : why) << "\n";
            return 3;
        }
    }
    const auto& s = render.lastFrame();
    std::cout << "{\"frames\":" << ran << ",\"renderer\":\"" << render.backend().name() << "\",\"draw_calls\":" << s.drawCalls
              << ",\"ui_draw_calls\":" << s.uiDrawCalls << ",\"triangles\":" << s.triangles << "}" << std::endl;
    return 0;
}
