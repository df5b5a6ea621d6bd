#pragma once
// Axis-aligned box, used for culling and shadow fitting.
#include <cmath>

#include "engine/core/Matrix4x4.h"
#include "engine/core/Vector3.h"

namespace engine {

struct Bounds {
    Vector3 center{};
    Vector3 extents{};  // half size

    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    static Bounds FromMinMax(Vector3 lo, Vector3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    // The box around this box after the transform (loose, but exact for axis-aligned moves).
    Bounds Transformed(const Matrix4x4& m) const {
        Vector3 c = m.MultiplyPoint3x4(center);
        Vector3 e{};
        for (int row = 0; row < 3; ++row) {
            e[row] = std::fabs(m(row, 0)) * extents.x + std::fabs(m(row, 1)) * extents.y + std::fabs(m(row, 2)) * extents.z;
        }
        return {c, e};
    }
    void Encapsulate(const Bounds& o) {
        Vector3 lo = Vector3::Min(min(), o.min()), hi = Vector3::Max(max(), o.max());
        *this = FromMinMax(lo, hi);
    }
};

// Six planes (a, b, c, d with ax + by + cz + d >= 0 inside) of a view-projection matrix.
struct Frustum {
    Vector4 planes[6];
    static Frustum FromMatrix(const Matrix4x4& viewProj);
    bool Intersects(const Bounds& b) const;
    bool Contains(Vector3 p) const;
};

}  // namespace engine
