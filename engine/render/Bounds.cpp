#include "engine/render/Bounds.h"

namespace engine {

Frustum Frustum::FromMatrix(const Matrix4x4& m) {
    // Rows of the clip matrix combined: left, right, bottom, top, near, far (GL clip space).
    Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    auto add = [](Vector4 a, Vector4 b) { return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; };
    auto sub = [](Vector4 a, Vector4 b) { return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; };
    Frustum f;
    f.planes[0] = add(r3, r0);
    f.planes[1] = sub(r3, r0);
    f.planes[2] = add(r3, r1);
    f.planes[3] = sub(r3, r1);
    f.planes[4] = add(r3, r2);
    f.planes[5] = sub(r3, r2);
    return f;
}

bool Frustum::Intersects(const Bounds& b) const {
    for (const Vector4& p : planes) {
        // Distance of the box's most positive corner along the plane normal.
        float r = b.extents.x * std::fabs(p.x) + b.extents.y * std::fabs(p.y) + b.extents.z * std::fabs(p.z);
        float d = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
        if (d + r < 0) return false;
    }
    return true;
}

bool Frustum::Contains(Vector3 q) const {
    for (const Vector4& p : planes)
        if (p.x * q.x + p.y * q.y + p.z * q.z + p.w < 0) return false;
    return true;
}

}  // namespace engine
