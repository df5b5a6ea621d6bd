#pragma once
// What the render system hands a backend each frame: per camera, a view with its batches already
// culled, sorted and grouped for instancing. The GL backend draws them; the null backend only
// counts, so headless runs report the same draw calls and triangles.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Matrix4x4.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"
#include "engine/render/UIDrawList.h"

namespace engine {

enum class CameraClearFlags;

// Instances of one mesh with one material: one draw call.
struct DrawBatch {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    bool receiveShadows = true;
    std::vector<Matrix4x4> models;
};

// Geometry built on the CPU this frame (particles, lines), already in world space.
struct DynamicDraw {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    BlendMode blend = BlendMode::Transparent;
    bool roundSprite = false;  // particles: soft round dots instead of square quads
};

struct Lighting {
    Vector3 direction{0, -1, 0};  // the way the light travels
    Color color = Color::white();
    float intensity = 0;          // 0: no light in the scene, ambient only
    float shadowStrength = 0;
    RenderSettings settings;
};

struct ViewPacket {
    Matrix4x4 view, projection, viewProjection;
    Vector3 eye, forward;
    int x = 0, y = 0, width = 0, height = 0;  // viewport in pixels, origin bottom-left
    const RenderTexture* target = nullptr;   // null: the screen
    CameraClearFlags clear{};
    Color background;
    Lighting lighting;
    bool shadows = false;
    Matrix4x4 lightViewProjection;
    std::vector<DrawBatch> shadowCasters;
    std::vector<DrawBatch> opaque;        // front to back
    std::vector<DrawBatch> transparent;   // back to front
    std::vector<DynamicDraw> dynamic;     // after everything else
};

struct FrameStats {
    int drawCalls = 0;
    int triangles = 0;
    int views = 0;
    int visibleRenderers = 0;
    int culledRenderers = 0;
    int shadowDrawCalls = 0;  // part of drawCalls
    int uiDrawCalls = 0;      // part of drawCalls: the screen overlay
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual std::string name() const = 0;
    virtual void BeginFrame(int screenWidth, int screenHeight) = 0;
    virtual void DrawView(const ViewPacket& view) = 0;
    // The screen-space UI, after every view of the frame (backends without pictures ignore it).
    virtual void DrawUI(const UIDrawList&) {}
    // Shows the frame (copies the picture to the window's framebuffer when there is one).
    virtual void EndFrame() = 0;
    // The last finished frame, top row first. False when the backend keeps no pictures.
    virtual bool ReadScreen(Image&) { return false; }
    virtual bool ReadTexture(const RenderTexture&, Image&) { return false; }
    // GL errors seen since the last call (0 for backends without any). Tests hold this at 0.
    virtual int TakeErrorCount() { return 0; }
    // Meshes and textures currently held on the GPU.
    virtual size_t residentResources() const { return 0; }
};

// Shadow map resolution: cheap enough for weak phones, and the front end snaps to its texels.
inline constexpr int kShadowMapSize = 1024;

// Counts only. For --headless runs and tests that want frame figures without GL.
std::unique_ptr<RenderBackend> CreateNullBackend();

struct GLBackendOptions {
    bool presentToDefaultFramebuffer = false;  // a window: blit the frame there in EndFrame
    // Multisampling of the screen picture (0 = off). Cheap on phone GPUs, which resolve on
    // chip; costly on software rasterisers, so tests leave it off.
    int msaaSamples = 0;
};
// Needs a current OpenGL 3.3 core context. Null with the reason when shaders do not build.
std::unique_ptr<RenderBackend> CreateGLBackend(const GLBackendOptions& options, std::string* error = nullptr);

}  // namespace engine
