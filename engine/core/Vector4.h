/*
 * Implements a four-float value type whose lengths, products, comparison and interpolation treat w
 * as an ordinary fourth component. The meaning of w as point or direction comes from what the
 * caller stores in it; no perspective divide takes place here, and the conversions to three floats
 * simply drop it. Functions inside the struct spell out their components because the free
 * operators are declared after it. Printing uses the formatter base defined in Vector2.h.
 */
#pragma once
// 4D vector of floats (homogeneous points, matrix rows and columns, shader parameters).
#include <fmt/core.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/core/Mathf.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine {

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Leaves w at 0, which makes the three values a direction; a point needs the constructor with
    // four values and w = 1.
    constexpr Vector4(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
    // A point is Vector4(p, 1), a direction Vector4(d, 0).
    constexpr explicit Vector4(Vector3 v, float w_ = 0.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}

    static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    // Index 0..3; anything else is a caller bug and throws.
    float& operator[](int i) {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
            default: throw std::out_of_range("Vector4 index");
        }
    }
    float operator[](int i) const {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
            default: throw std::out_of_range("Vector4 index");
        }
    }

    // w counts as well: the point (3, 4, 0, 1) gives 26, not 25. Take xyz() first to measure in
    // space.
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero for vectors too short to give a direction.
    Vector4 normalized() const {
        float m = magnitude();
        // Scales w along with the rest, so normalizing a point with w = 1 generally leaves a
        // different w. A NaN length fails the test and gives zero.
        if (m > 1e-5f) return {x / m, y / m, z / m, w / m};
        return zero();
    }
    void Normalize() { *this = normalized(); }
    // Does not divide by w: (2, 4, 6, 2) gives (2, 4, 6), so a caller that wants the projected
    // point has to divide first.
    constexpr Vector3 xyz() const { return {x, y, z}; }

    constexpr Vector4& operator+=(Vector4 o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    constexpr Vector4& operator-=(Vector4 o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    constexpr Vector4& operator*=(Vector4 o) { x *= o.x; y *= o.y; z *= o.z; w *= o.w; return *this; }
    constexpr Vector4& operator/=(Vector4 o) { x /= o.x; y /= o.y; z /= o.z; w /= o.w; return *this; }
    constexpr Vector4& operator*=(float d) { x *= d; y *= d; z *= d; w *= d; return *this; }
    constexpr Vector4& operator/=(float d) { x /= d; y /= d; z /= d; w /= d; return *this; }

    static constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float Distance(Vector4 a, Vector4 b) {
        return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}.magnitude();
    }
    static constexpr Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    }
    // Blending two points keeps w at 1; blending a point with a direction gives a w between 0 and
    // 1.
    static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Vector4 MoveTowards(Vector4 current, Vector4 target, float maxDistanceDelta) {
        Vector4 d{target.x - current.x, target.y - current.y, target.z - current.z, target.w - current.w};
        float sqr = d.sqrMagnitude();
        // Snaps to target when it lies within the step, so repeated calls arrive exactly, and
        // returns before a zero distance can reach the division. Negative steps pass through and
        // move away.
        if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta)) return target;
        // The share of the distance to cover: with a distance of 10 and a step of 2.5 it is 0.25,
        // applied alike to the four components.
        float s = maxDistanceDelta / std::sqrt(sqr);
        return {current.x + d.x * s, current.y + d.y * s, current.z + d.z * s, current.w + d.w * s};
    }
    static constexpr Vector4 Scale(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
    static constexpr Vector4 Min(Vector4 a, Vector4 b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
    }
    static constexpr Vector4 Max(Vector4 a, Vector4 b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
    }
    // Zero when onNormal is zero.
    static constexpr Vector4 Project(Vector4 v, Vector4 onNormal) {
        float sqr = Dot(onNormal, onNormal);
        // Protects the division below when the vector to project onto has almost no length.
        if (sqr < Mathf::Epsilon()) return zero();
        // Dividing by the squared length lets onNormal have any usable length, not just 1.
        float s = Dot(v, onNormal) / sqr;
        return {onNormal.x * s, onNormal.y * s, onNormal.z * s, onNormal.w * s};
    }

    std::string ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f}, {:.2f})", x, y, z, w); }
};

constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
// Multiplies component by component; the scalar product is Dot.
constexpr Vector4 operator*(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
constexpr Vector4 operator/(Vector4 a, Vector4 b) { return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w}; }
constexpr Vector4 operator-(Vector4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
constexpr Vector4 operator*(Vector4 a, float d) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
constexpr Vector4 operator*(float d, Vector4 a) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
constexpr Vector4 operator/(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
// Approximate: equal when closer than 1e-5.
constexpr bool operator==(Vector4 a, Vector4 b) { return (a - b).sqrMagnitude() < 1e-10f; }
// Follows the tolerance of ==, with w included, so points that differ just in w are unequal. NaN
// components make this true.
constexpr bool operator!=(Vector4 a, Vector4 b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const Vector4& v) { return os << v.ToString(); }

// The default w makes a direction, so positions must pass 1 explicitly.
constexpr Vector4 ToVector4(Vector3 v, float w = 0.0f) { return Vector4(v, w); }
// Overloads the conversion from Vector2; here w is discarded without a divide.
constexpr Vector3 ToVector3(Vector4 v) { return {v.x, v.y, v.z}; }

}  // namespace engine

// Must be outside namespace engine, since fmt's template can be specialized only from an enclosing
// namespace.
template <>
struct fmt::formatter<engine::Vector4> : engine::detail::ToStringFormatter {};
