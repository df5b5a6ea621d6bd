/*
 * Implements the three-float value type and the geometry on it: products, projection, angles,
 * spherical interpolation and orthonormal axes. Functions that rely on the free operators are
 * declared in the struct and defined after those operators. Angle and SignedAngle return degrees,
 * while RotateTowards and the detail helpers work in radians. SlerpUnclamped and RotateTowards
 * split their inputs into length and unit direction, turn the direction through TurnTowards and
 * scale it again, with a straight-line fallback when either length is under 1e-5. No state is kept
 * here between calls; the velocity of SmoothDamp belongs to the caller.
 */
#pragma once
// 3D vector of floats. World axes: X right, Y up, Z forward (left-handed).
#include <fmt/core.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/core/Mathf.h"
#include "engine/core/Vector2.h"

namespace engine {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}
    // z = 0. Explicit so a 2D screen point never silently becomes a world position.
    constexpr explicit Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }

    // Index 0..2; anything else is a caller bug and throws.
    float& operator[](int i) {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            default: throw std::out_of_range("Vector3 index");
        }
    }
    float operator[](int i) const {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            default: throw std::out_of_range("Vector3 index");
        }
    }

    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero for vectors too short to give a direction.
    Vector3 normalized() const {
        float m = magnitude();
        // A NaN length fails the comparison too, so the result is then zero and not NaN.
        if (m > 1e-5f) return {x / m, y / m, z / m};
        return zero();
    }
    void Normalize() { *this = normalized(); }
    constexpr Vector2 xy() const { return {x, y}; }

    constexpr Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vector3& operator*=(Vector3 o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
    constexpr Vector3& operator/=(Vector3 o) { x /= o.x; y /= o.y; z /= o.z; return *this; }
    constexpr Vector3& operator*=(float d) { x *= d; y *= d; z *= d; return *this; }
    constexpr Vector3& operator/=(float d) { x /= d; y /= d; z /= d; return *this; }

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The usual formula; in our left-handed axes Cross(right, up) == forward.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        // Argument order matters: Cross(right, up) has z = 1 * 1 - 0 * 0 = 1, which is forward,
        // while Cross(up, right) is back. Parallel inputs give zero, a case the helpers below have
        // to handle.
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.magnitude(); }
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    // With t = 1.5 between x = 0 and x = 10 this stops at 10, where LerpUnclamped goes on to 15.
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static constexpr Vector3 Min(Vector3 a, Vector3 b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static constexpr Vector3 Max(Vector3 a, Vector3 b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static Vector3 ClampMagnitude(Vector3 v, float maxLength);
    // Zero when onNormal is zero.
    static Vector3 Project(Vector3 v, Vector3 onNormal);
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
    static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal);
    // Unsigned angle in degrees, 0..180; 0 when either vector is (nearly) zero.
    static float Angle(Vector3 from, Vector3 to);
    // Angle with the sign of the rotation about axis (positive = clockwise looking along axis).
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
    // The caller owns currentVelocity and must pass the same variable back each frame, one per
    // smoothed value. With deltaTime 0 the damping factor is 1 and the step 0, so position and
    // velocity stay as they were, apart from rounding.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                              float maxSpeed, float deltaTime);
    // Turns the direction by angle and interpolates the length; t clamped to [0, 1].
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t);
    // Turns current towards target by at most maxRadiansDelta and changes its length by at most
    // maxMagnitudeDelta. A negative maxRadiansDelta turns away, stopping at the opposite direction.
    static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta);
    // Normalizes normal and makes tangent a unit vector perpendicular to it (and binormal to both).
    static void OrthoNormalize(Vector3& normal, Vector3& tangent);
    static void OrthoNormalize(Vector3& normal, Vector3& tangent, Vector3& binormal);

    std::string ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f})", x, y, z); }
};

// No NaN or infinite component: the check for positions and directions from peers and callers.
inline bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator*(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Vector3 operator/(Vector3 a, Vector3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
constexpr Vector3 operator*(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
constexpr Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
// Approximate: equal when closer than 1e-5.
constexpr bool operator==(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < 1e-10f; }
// The negation of the tolerant ==, so a NaN component makes a vector unequal even to itself. The
// tolerance is not transitive: a can equal b and b equal c while a and c differ.
constexpr bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const Vector3& v) { return os << v.ToString(); }

// A named way to use the explicit constructor; z becomes 0.
constexpr Vector3 ToVector3(Vector2 v) { return Vector3(v); }
// Drops z, so converting back with ToVector3 does not restore it.
constexpr Vector2 ToVector2(Vector3 v) { return {v.x, v.y}; }

inline Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float sqr = d.sqrMagnitude();
    // Returning target itself once it is within reach lets callers test for arrival, and the zero
    // test avoids dividing by a zero distance. A negative step skips the snap and moves away from
    // target.
    if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta)) return target;
    float dist = std::sqrt(sqr);
    return current + d / dist * maxDistanceDelta;
}

inline Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    float sqr = v.sqrMagnitude();
    // sqr is greater than a square here, hence positive, so the division is never by zero.
    if (sqr > maxLength * maxLength) return v / std::sqrt(sqr) * maxLength;
    return v;
}

inline Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2,
    // 0, 0) gives 6 / 4 = 1.5, and 1.5 times the normal is (3, 0, 0).
    float sqr = Dot(onNormal, onNormal);
    if (sqr < Mathf::Epsilon()) return zero();
    return onNormal * (Dot(v, onNormal) / sqr);
}

// Removes the part of v along the normal: (3, 4, 0) with normal (2, 0, 0) leaves (0, 4, 0). For a
// zero normal Project returns zero, so v comes back unchanged.
inline Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

inline Vector3 Vector3::Reflect(Vector3 inDirection, Vector3 inNormal) {
    // Unlike Project, this does not divide by the normal's length, so the normal must be a unit
    // vector. (1, -1, 0) against up gives 2 * up + (1, -1, 0) = (1, 1, 0).
    return -2.0f * Dot(inNormal, inDirection) * inNormal + inDirection;
}

inline float Vector3::Angle(Vector3 from, Vector3 to) {
    // Used just for the near-zero test. The atan2 below needs no division, because both its
    // arguments contain the same product of lengths.
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < 1e-15f) return 0.0f;
    // atan2 keeps small angles accurate where acos of a dot product would not.
    return std::atan2(Cross(from, to).magnitude(), Dot(from, to)) * Mathf::Rad2Deg();
}

inline float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    // The length of axis is irrelevant, since only the sign of the dot product is taken. From
    // right to up is +90 about forward and -90 about back.
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

inline Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                                   float maxSpeed, float deltaTime) {
    // Keeps the division below finite for a zero or negative smoothTime.
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates e^-x, so the motion decays smoothly and stays bounded even for a long frame,
    // where x is large.
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    Vector3 originalTo = target;
    // Caps the speed by capping the distance the spring sees, at most maxSpeed * smoothTime. The
    // line after shifts the target to fit, which is why the true one was saved first.
    change = ClampMagnitude(change, maxSpeed * smoothTime);
    target = current - change;
    Vector3 temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    Vector3 output = target + (change + temp) * exp;
    // Stop at the target instead of overshooting it.
    if (Dot(originalTo - current, output - originalTo) > 0.0f) {
        output = originalTo;
        // Position and velocity are reset together; leftover speed would push the next call beyond
        // the target.
        currentVelocity = zero();
    }
    return output;
}

namespace detail {
// A unit vector perpendicular to the unit vector n.
inline Vector3 AnyPerpendicular(Vector3 n) {
    // Crosses n with an axis it is not close to, so the product has a usable length. With |n.x|
    // under 0.9 that length is at least sqrt(1 - 0.81), about 0.44; otherwise n.y is small and up
    // serves instead.
    Vector3 p = Vector3::Cross(n, std::fabs(n.x) < 0.9f ? Vector3::right() : Vector3::up());
    return p.normalized();
}
// Turns the unit vector from by angle radians towards the unit vector to (Rodrigues in their plane).
inline Vector3 TurnTowards(Vector3 from, Vector3 to, float angle) {
    Vector3 axis = Vector3::Cross(from, to);
    float axisLen = axis.magnitude();
    // Parallel or opposite vectors define no plane, so an arbitrary perpendicular axis is taken. A
    // half turn between opposite directions therefore still passes through unit vectors and not
    // through zero.
    Vector3 k = axisLen > 1e-6f ? axis / axisLen : AnyPerpendicular(from);
    // k and from are perpendicular unit vectors, so side is a unit vector a quarter turn from
    // from, on the side of to. An angle of 0 gives from and pi / 2 gives side.
    Vector3 side = Vector3::Cross(k, from);
    return from * std::cos(angle) + side * std::sin(angle);
}
}  // namespace detail

inline Vector3 Vector3::SlerpUnclamped(Vector3 a, Vector3 b, float t) {
    float lenA = a.magnitude();
    float lenB = b.magnitude();
    // A vector this short has no reliable direction to turn, so the components are blended
    // instead.
    if (lenA < 1e-5f || lenB < 1e-5f) return LerpUnclamped(a, b, t);
    Vector3 dirA = a / lenA;
    Vector3 dirB = b / lenB;
    float angle = std::atan2(Cross(dirA, dirB).magnitude(), Dot(dirA, dirB));
    // Length is blended linearly and apart from the turn. From (1, 0, 0) to (0, 3, 0) at t = 0.5
    // the direction is 45 degrees and the length 2, about (1.41, 1.41, 0).
    float len = lenA + (lenB - lenA) * t;
    return detail::TurnTowards(dirA, dirB, angle * t) * len;
}

inline Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

inline Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta,
                                      float maxMagnitudeDelta) {
    float lenA = current.magnitude();
    float lenB = target.magnitude();
    // With no direction to turn, the angle limit is ignored and the magnitude limit governs the
    // whole move.
    if (lenA < 1e-5f || lenB < 1e-5f) return MoveTowards(current, target, maxMagnitudeDelta);
    Vector3 dirA = current / lenA;
    Vector3 dirB = target / lenB;
    float angle = std::atan2(Cross(dirA, dirB).magnitude(), Dot(dirA, dirB));
    // The lower bound is where the angle to target reaches pi. If the angle is 1 and
    // maxRadiansDelta is -5, the step becomes 1 - 3.14 = -2.14, which ends exactly opposite to
    // target.
    float step = Mathf::Clamp(maxRadiansDelta, angle - Mathf::PI(), angle);
    float len = Mathf::MoveTowards(lenA, lenB, maxMagnitudeDelta);
    // Taking dirB itself on arrival avoids rounding from the sine and cosine.
    Vector3 dir = step >= angle ? dirB : detail::TurnTowards(dirA, dirB, step);
    return dir * len;
}

inline void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent) {
    normal = normal.normalized();
    // normalized() yields zero for a too short input. The replacement has to come before the
    // tangent is projected, because projecting against a zero normal would change nothing.
    if (normal == zero()) normal = right();
    // The normal takes priority and the tangent gives way: with normal up, (3, 4, 0) loses its y
    // part and becomes (1, 0, 0).
    tangent = ProjectOnPlane(tangent, normal).normalized();
    // Reached when the tangent was zero or parallel to the normal.
    if (tangent == zero()) tangent = detail::AnyPerpendicular(normal);
}

inline void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent, Vector3& binormal) {
    OrthoNormalize(normal, tangent);
    // Removing both parts in turn works because the two axes are already perpendicular. The
    // binormal stays on the side it was given, so the three axes may have either handedness.
    binormal = ProjectOnPlane(ProjectOnPlane(binormal, normal), tangent).normalized();
    // The fallback for a binormal lying in the plane of the other two; it is a unit vector, as
    // normal and tangent are perpendicular units.
    if (binormal == zero()) binormal = Cross(normal, tangent);
}

}  // namespace engine

template <>
struct fmt::formatter<engine::Vector3> : engine::detail::ToStringFormatter {};
