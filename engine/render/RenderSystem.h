#pragma once
// The front end of rendering for one Context: on every onRender it collects the enabled cameras,
// renderers, particles, lines and the light from the Context's RenderWorld, culls them per camera
// (layer mask and frustum), groups repeated meshes into instanced batches, sorts, and hands the
// views to its backend. It also keeps the frame figures.
//
//   auto gl = engine::CreateOffscreenGLContext(&why);          // or engine::Window::Create(...)
//   engine::RenderSystem render(ctx, engine::CreateGLBackend({}), gl.get());
//   render.SetScreenSize(1280, 720);
//   ctx.RunFrames(30);
//   engine::Image shot; render.ReadScreen(shot); shot.WritePng("out.png");
#include <memory>

#include "engine/core/Event.h"
#include "engine/render/RenderBackend.h"

namespace engine {

class Context;
class Camera;
class GLContext;

class RenderSystem {
public:
    // Subscribes to context.onRender; glContext (optional) is presented after each frame and,
    // when it is a window, its drawable size becomes the screen size.
    RenderSystem(Context& context, std::unique_ptr<RenderBackend> backend, GLContext* glContext = nullptr);
    ~RenderSystem();
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    void SetScreenSize(int width, int height);
    // Renders now (onRender calls this once a frame).
    void RenderFrame();
    const FrameStats& lastFrame() const { return stats_; }
    bool ReadScreen(Image& out) { return backend_->ReadScreen(out); }
    bool ReadTexture(const RenderTexture& t, Image& out) { return backend_->ReadTexture(t, out); }
    RenderBackend& backend() { return *backend_; }

    // Builds one camera's view (exposed for tests and tools that count what a camera sees).
    ViewPacket BuildView(const Camera& camera, FrameStats& stats) const;

private:
    Context& context_;
    std::unique_ptr<RenderBackend> backend_;
    GLContext* gl_;
    EventToken token_;
    FrameStats stats_;
};

}  // namespace engine
