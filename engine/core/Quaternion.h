#pragma once
// Unit quaternion rotations. Angles in degrees. A positive angle turns clockwise when looking
// along the axis (left-handed): Euler(0, 90, 0) * forward == right.
// Euler(x, y, z) applies z about forward, then x about right, then y about up (world axes).
#include <fmt/core.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/core/Mathf.h"
#include "engine/core/Vector3.h"

namespace engine {

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // Index 0..3 (x, y, z, w); anything else is a caller bug and throws.
    float& operator[](int i) {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
            default: throw std::out_of_range("Quaternion index");
        }
    }
    float operator[](int i) const {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
            default: throw std::out_of_range("Quaternion index");
        }
    }

    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 euler) { return Euler(euler.x, euler.y, euler.z); }
    // Each angle in [0, 360). At the poles (x = 90 or 270) z is 0 and the turn is folded into y.
    Vector3 eulerAngles() const;

    // A zero axis gives identity.
    static Quaternion AngleAxis(float angleDeg, Vector3 axis);
    // angle in [0, 360]; identity gives angle 0 and axis right.
    void ToAngleAxis(float& angleDeg, Vector3& axis) const;
    // The rotation whose forward (+Z) is forward and whose up is as close to up as possible.
    // A zero forward gives identity; forward parallel to up turns the shortest way from +Z.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    // The shortest rotation taking the direction of from to the direction of to.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);

    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
    // Turns from towards to by at most maxDegreesDelta (negative turns away).
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
    // Degrees 0..180; 0 for rotations equal under operator==.
    static float Angle(Quaternion a, Quaternion b);

    static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Undoes q (the conjugate over the squared length, so non-unit input is still inverted).
    static Quaternion Inverse(Quaternion q);
    // Unit length; identity when q is (nearly) zero.
    static Quaternion Normalize(Quaternion q);
    Quaternion normalized() const { return Normalize(*this); }
    void Normalize() { *this = Normalize(*this); }

    std::string ToString() const { return fmt::format("({:.5f}, {:.5f}, {:.5f}, {:.5f})", x, y, z, w); }
};

// No NaN or infinite component (a rotation from a peer, say).
inline bool Finite(Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Applies rhs first, then lhs.
constexpr Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v by q (q unit length).
constexpr Vector3 operator*(Quaternion q, Vector3 v) {
    // v + 2w(u x v) + 2u x (u x v), u = q.xyz
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = 2.0f * Vector3::Cross(u, v);
    return v + q.w * t + Vector3::Cross(u, t);
}

// Same rotation: q and -q are equal.
constexpr bool operator==(Quaternion a, Quaternion b) {
    float d = Quaternion::Dot(a, b);
    return (d < 0.0f ? -d : d) > 1.0f - 1e-6f;
}
constexpr bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const Quaternion& q) { return os << q.ToString(); }

namespace detail {
// The rotation whose columns are the orthonormal basis (right, up, forward).
Quaternion QuaternionFromBasis(Vector3 right, Vector3 up, Vector3 forward);
}  // namespace detail

}  // namespace engine

template <>
struct fmt::formatter<engine::Quaternion> : engine::detail::ToStringFormatter {};
