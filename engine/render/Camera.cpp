/*
 * Turns a camera's settings and transform into matrices, and converts points between world,
 * viewport and screen space. The target's pixel size feeds the clipped viewport, the viewport
 * gives the aspect ratio, and the aspect ratio shapes the projection. Nothing is cached here, so a
 * resize shows up at the next call. World to screen goes by way of viewport space; screen to world
 * goes back along a ray that starts on the near plane.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderWorld.h"

namespace engine {

int Camera::targetWidth() const { return targetTexture ? targetTexture->width() : Screen::Of(context()).width; }
int Camera::targetHeight() const { return targetTexture ? targetTexture->height() : Screen::Of(context()).height; }

Rect Camera::pixelRect() const {
    float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
    // Edges are clamped one by one, not the size: on an 800 pixel wide target, xMin -0.25 and xMax
    // 0.5 give 0 to 400.
    float x0 = std::clamp(rect.xMin(), 0.0f, 1.0f) * w, x1 = std::clamp(rect.xMax(), 0.0f, 1.0f) * w;
    float y0 = std::clamp(rect.yMin(), 0.0f, 1.0f) * h, y1 = std::clamp(rect.yMax(), 0.0f, 1.0f) * h;
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

float Camera::aspect() const {
    Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    Matrix4x4 camToWorld = Matrix4x4::TRS(transform().position(), transform().rotation(), Vector3::one());
    // The transform's scale is left out so that it can't distort the view. Negating z turns the
    // camera's forward (+Z) into the -Z that GL looks along.
    return Matrix4x4::Scale({1, 1, -1}) * camToWorld.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    float a = aspect();
    if (orthographic) {
        float h = orthographicSize, w = h * a;
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector4 clip = viewProjectionMatrix() * Vector4{world.x, world.y, world.z, 1};
    float w = clip.w != 0 ? clip.w : 1e-6f;
    float depthAlong = Vector3::Dot(world - transform().position(), transform().forward());
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, depthAlong};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Ray Camera::ViewportPointToRay(Vector2 vp) const {
    Matrix4x4 inv = viewProjectionMatrix().inverse();
    float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
    Vector3 nearP = inv.MultiplyPoint({nx, ny, -1}), farP = inv.MultiplyPoint({nx, ny, 1});
    Vector3 dir = (farP - nearP).normalized();
    if (dir.sqrMagnitude() == 0) dir = transform().forward();
    return {nearP, dir};
}

Ray Camera::ScreenPointToRay(Vector2 s) const {
    Rect r = pixelRect();
    Vector2 vp{r.width > 0 ? (s.x - r.x) / r.width : 0.5f, r.height > 0 ? (s.y - r.y) / r.height : 0.5f};
    return ViewportPointToRay(vp);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    Ray ray = ScreenPointToRay({s.x, s.y});
    // z is the distance along the camera's forward, as WorldToScreenPoint gives it.
    float along = Vector3::Dot(ray.direction, transform().forward());
    float startAlong = Vector3::Dot(ray.origin - transform().position(), transform().forward());
    // The ray starts on the near plane, so that depth is taken off first: with near 0.3, z 10 and
    // a centre ray, t is 9.7. A ray across forward never reaches the depth, so its origin is
    // returned.
    float t = along > 1e-6f ? (s.z - startAlong) / along : 0.0f;
    return ray.GetPoint(t);
}

Camera* Camera::main(Context& context) {
    for (RenderComponent* c : RenderWorld::Of(context).Of(Kind::Camera))
        if (c->CompareTag("MainCamera")) return static_cast<Camera*>(c);
    return nullptr;
}

}  // namespace engine
