// ui_demo: the UI toolkit on its own. A window by default; --screenshot renders offscreen (no
// display needed) and writes a PNG after --frames frames.
#include <iostream>

#include "engine/render/demo/DemoHarness.h"
#include "engine/ui/Font.h"
#include "engine/ui/Widgets.h"
#include "engine/ui/demo/UIDemo.h"

int main(int argc, char** argv) {
    engine::DemoHarness demo("ui_demo", "Tumbletown UI demo", 10);
    bool touchKeyboard = false;
    demo.cli().add_flag("--touch-keyboard", touchKeyboard, "Input fields open the on-screen keyboard");
    CLI11_PARSE(demo.cli(), argc, argv);
    if (int code = demo.Open()) return code;

    engine::Context& ctx = demo.context();
    engine::ui::TouchScreenKeyboard::SetOnScreen(ctx, touchKeyboard);
    engine::ui::RegisterUIDemoScene(ctx);
    ctx.LoadScene("UIDemo");
    if (!engine::ui::FontLibrary::Of(ctx).regular()) demo.Say(engine::ui::FontLibrary::Of(ctx).lastError());
    if (int code = demo.Run()) return code;

    const auto& s = demo.render().lastFrame();
    std::cout << "{\"frames\":" << demo.framesRan() << ",\"renderer\":\"" << demo.render().backend().name()
              << "\",\"draw_calls\":" << s.drawCalls << ",\"ui_draw_calls\":" << s.uiDrawCalls
              << ",\"triangles\":" << s.triangles << "}" << std::endl;
    return 0;
}
