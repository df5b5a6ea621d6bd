#pragma once
// A small town square to look at the renderer with: grass and roads, houses, trees (instanced),
// a ramp, a pond and a lava pit, a character with a world-space health bar, sparks, a rope line,
// and a shop-window preview drawn by a second camera into a render texture.
namespace engine {

class Context;
class Camera;

struct DemoSceneInfo {
    Camera* camera = nullptr;  // the main camera (with a free-fly controller)
};

DemoSceneInfo BuildDemoScene(Context& context);

}  // namespace engine
