#pragma once
// 4x4 float matrix, column-major (m[col * 4 + row]) so data() uploads to GL as is.
// Points are column vectors: M * v, and (A * B) * v == A * (B * v).
//
// Cameras: LookAt gives the camera-to-world matrix (columns right, up, forward, eye) of a camera
// that looks along +Z in our left-handed world. Perspective and Ortho follow the GL clip
// conventions, in which the camera looks down -Z: the view matrix is therefore
//     Matrix4x4::Scale({1, 1, -1}) * cameraToWorld.inverse()
// and Perspective maps view-space z = -near to NDC -1 and z = -far to +1.
#include <fmt/core.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/core/Vector4.h"

namespace engine {

struct Matrix4x4 {
    float m[16] = {};  // zero by default

    // Element at (row, col), both 0..3; out of range throws.
    float& operator()(int row, int col) { return m[Index(row, col)]; }
    float operator()(int row, int col) const { return m[Index(row, col)]; }
    const float* data() const { return m; }
    float* data() { return m; }

    static constexpr Matrix4x4 zero() { return {}; }
    static constexpr Matrix4x4 identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }

    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(Vector3 pos, Quaternion rot, Vector3 scale);
    static Matrix4x4 Translate(Vector3 v);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 v);
    // Vertical field of view in degrees; GL clip space (see the note at the top).
    static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Camera-to-world matrix of a camera at eye looking at target (see the note at the top).
    static Matrix4x4 LookAt(Vector3 eye, Vector3 target, Vector3 up);

    // Zero matrix when singular.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;

    // Full transform with the perspective divide (skipped when w is 0).
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine transform: ignores the bottom row.
    Vector3 MultiplyPoint3x4(Vector3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Direction: no translation.
    Vector3 MultiplyVector(Vector3 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }

    Vector4 GetColumn(int col) const {
        int i = Index(0, col);
        return {m[i], m[i + 1], m[i + 2], m[i + 3]};
    }
    void SetColumn(int col, Vector4 v) {
        int i = Index(0, col);
        m[i] = v.x;
        m[i + 1] = v.y;
        m[i + 2] = v.z;
        m[i + 3] = v.w;
    }
    Vector4 GetRow(int row) const {
        int i = Index(row, 0);
        return {m[i], m[i + 4], m[i + 8], m[i + 12]};
    }
    void SetRow(int row, Vector4 v) {
        int i = Index(row, 0);
        m[i] = v.x;
        m[i + 4] = v.y;
        m[i + 8] = v.z;
        m[i + 12] = v.w;
    }

    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    // Rotation of a TRS matrix (scale removed; a mirrored matrix counts as negative x scale).
    Quaternion rotation() const;
    // Column lengths of the 3x3 part; x is negative when the matrix mirrors.
    Vector3 lossyScale() const;

    std::string ToString() const;

private:
    static int Index(int row, int col) {
        if (row < 0 || row > 3 || col < 0 || col > 3) throw std::out_of_range("Matrix4x4 index");
        return col * 4 + row;
    }
};

inline Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            r.m[c * 4 + row] = a.m[row] * b.m[c * 4] + a.m[4 + row] * b.m[c * 4 + 1] + a.m[8 + row] * b.m[c * 4 + 2] +
                               a.m[12 + row] * b.m[c * 4 + 3];
        }
    }
    return r;
}

inline Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
            a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
}

// Approximate, column by column like Vector4.
inline bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int c = 0; c < 4; ++c) {
        if (a.GetColumn(c) != b.GetColumn(c)) return false;
    }
    return true;
}
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const Matrix4x4& mat) { return os << mat.ToString(); }

}  // namespace engine

template <>
struct fmt::formatter<engine::Matrix4x4> : engine::detail::ToStringFormatter {};
