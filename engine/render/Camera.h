#pragma once
// A camera: what to look at (culling mask by layer), where on the screen (viewport rectangle),
// in which order (depth), how to clear, and optionally into a render texture.
#include <memory>

#include "engine/core/Layers.h"
#include "engine/core/Matrix4x4.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector2.h"
#include "engine/core/Ray.h"
#include "engine/render/Renderers.h"
#include "engine/render/Texture.h"

namespace engine {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public RenderComponent {
public:
    Camera() : RenderComponent(Kind::Camera) {}
    Camera(const Camera&) = default;

    bool orthographic = false;
    float fieldOfView = 60;       // vertical, degrees
    float orthographicSize = 5;   // half the view height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    LayerMask cullingMask = LayerMask::Everything();
    float depth = 0;              // lower draws first
    Rect rect{0, 0, 1, 1};        // normalised viewport, origin bottom-left
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    std::shared_ptr<RenderTexture> targetTexture;
    bool allowShadows = true;

    // Pixel size of what this camera draws into (its target texture or the screen).
    int targetWidth() const;
    int targetHeight() const;
    // The viewport in pixels, clipped to the target; origin bottom-left.
    Rect pixelRect() const;
    float aspect() const;
    Matrix4x4 worldToCameraMatrix() const;  // GL view matrix (looks down -Z)
    Matrix4x4 projectionMatrix() const;
    Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    // Screen points are pixels from the bottom-left of the target, z = distance along forward.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Ray ScreenPointToRay(Vector2 screen) const;
    Ray ViewportPointToRay(Vector2 viewport) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main(Context& context);
};

}  // namespace engine
