#pragma once
// The UI demonstration: every widget on one screen, in English and Russian, over a small 3D
// scene (a spinning preview in a render texture, as the shop shows its items).
namespace engine {
class Context;
}

namespace engine::ui {

// Registers the scene "UIDemo" with the context (load it with ctx.LoadScene("UIDemo")).
void RegisterUIDemoScene(Context& ctx);
// Builds the demo into the current scene.
void BuildUIDemo(Context& ctx);

}  // namespace engine::ui
