// render_demo: the renderer on its own. A window by default; --screenshot renders offscreen (no
// display needed), --headless draws nothing but still counts what would be drawn.
#include <iostream>
#include <string>

#include "engine/render/demo/DemoHarness.h"
#include "engine/render/demo/DemoScene.h"

int main(int argc, char** argv) {
    engine::DemoHarness demo("render_demo", "Tumbletown renderer demo", 30);
    bool frameStats = false;
    // Must be registered before the parse, or the flag would be rejected as unknown.
    demo.cli().add_flag("--frame-stats", frameStats, "Add draw_calls and triangles of the last frame to the summary line");
    // The macro returns from main on a bad flag or --help, so Open() runs only with accepted
    // values.
    CLI11_PARSE(demo.cli(), argc, argv);
    if (int code = demo.Open()) return code;

    engine::BuildDemoScene(demo.context());
    if (const std::string surface = demo.surfaceDescription(); !surface.empty()) demo.Say(surface);
    if (int code = demo.Run()) return code;

    // The summary is one JSON object on stdout, while Say() writes to stderr, so a script can read
    // stdout alone.
    std::string summary = "{\"frames\":" + std::to_string(demo.framesRan()) + ",\"renderer\":\"" +
                          demo.render().backend().name() + "\"";
    if (!demo.screenshotPath().empty()) {
        std::string escaped;
        for (char c : demo.screenshotPath()) {
            if (c == '"' || c == '\\') escaped += '\\';
            // Control characters are dropped, as JSON strings may not hold them raw. The cast
            // matters where char is signed: UTF-8 bytes from 0x80 up would be negative and get
            // lost.
            if (static_cast<unsigned char>(c) >= 0x20) escaped += c;
        }
        summary += ",\"screenshot\":\"" + escaped + "\"";
    }
    if (frameStats) {
        const auto& s = demo.render().lastFrame();
        summary += ",\"draw_calls\":" + std::to_string(s.drawCalls) + ",\"triangles\":" + std::to_string(s.triangles);
    }
    std::cout << summary << "}" << std::endl;
    return 0;
}
