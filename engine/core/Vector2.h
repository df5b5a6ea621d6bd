/*
 * Gives the engine its two-float value type: component-wise arithmetic, equality with a tolerance,
 * and the interpolation and angle helpers built on them. Values are passed and returned by copy;
 * the compound operators and Normalize change the object itself, and SmoothDamp writes its
 * velocity back through a reference. Printing with fmt goes through ToStringFormatter to ToString,
 * the same text the stream operator writes. SmoothDamp is defined after the struct because it uses
 * the free operators, which are declared there.
 */
#pragma once
// 2D vector of floats (screen and touch positions, UI sizes).
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/core/Mathf.h"

namespace engine {

namespace detail {
// fmt support for our value types: "{}" prints ToString().
struct ToStringFormatter {
    // Consumes nothing, so fmt accepts a plain "{}" and rejects a spec such as "{:.3f}".
    constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
    // Copied rather than fmt::format_to: clang 14 links that path against a vformat_to that
    // the shared libfmt, built by gcc, exports under another name.
    template <class T, class Ctx> auto format(const T& v, Ctx& ctx) const {
        const std::string text = v.ToString();
        return std::copy(text.begin(), text.end(), ctx.out());
    }
};
}  // namespace detail

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }
    static constexpr Vector2 up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 right() { return {1.0f, 0.0f}; }

    // Index 0..1; anything else is a caller bug and throws.
    float& operator[](int i) {
        switch (i) {
            case 0: return x;
            case 1: return y;
            default: throw std::out_of_range("Vector2 index");
        }
    }
    float operator[](int i) const {
        switch (i) {
            case 0: return x;
            case 1: return y;
            default: throw std::out_of_range("Vector2 index");
        }
    }

    // Skips the square root, which is enough for comparing lengths: (3, 4) gives 25 here and 5
    // from magnitude().
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero for vectors too short to give a direction.
    Vector2 normalized() const {
        float m = magnitude();
        // A NaN length also fails this test and ends up as zero.
        if (m > 1e-5f) return {x / m, y / m};
        return zero();
    }
    void Normalize() { *this = normalized(); }

    constexpr Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vector2& operator*=(Vector2 o) { x *= o.x; y *= o.y; return *this; }
    constexpr Vector2& operator/=(Vector2 o) { x /= o.x; y /= o.y; return *this; }
    constexpr Vector2& operator*=(float d) { x *= d; y *= d; return *this; }
    constexpr Vector2& operator/=(float d) { x /= d; y /= d; return *this; }

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    // Subtracts by component because operator- is not declared until after the struct.
    static float Distance(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}.magnitude(); }
    static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
        Vector2 d{target.x - current.x, target.y - current.y};
        float sqr = d.sqrMagnitude();
        // Landing exactly on target keeps repeated calls from stepping back and forth around it,
        // and the zero test protects the division below. A negative step never snaps and moves
        // away from target. From (0, 0) to (3, 4) with step 2, the distance is 5 and the result
        // (1.2, 1.6).
        if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta)) return target;
        float dist = std::sqrt(sqr);
        return {current.x + d.x / dist * maxDistanceDelta, current.y + d.y / dist * maxDistanceDelta};
    }
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    static constexpr Vector2 Min(Vector2 a, Vector2 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
    static constexpr Vector2 Max(Vector2 a, Vector2 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
    // Rotated 90 degrees counter-clockwise.
    static constexpr Vector2 Perpendicular(Vector2 v) { return {-v.y, v.x}; }
    // Expects a unit normal. (1, -1) against (0, 1) has a dot of -1, so f is 2 and the result is
    // (1, 1).
    static constexpr Vector2 Reflect(Vector2 inDirection, Vector2 inNormal) {
        float f = -2.0f * Dot(inNormal, inDirection);
        return {f * inNormal.x + inDirection.x, f * inNormal.y + inDirection.y};
    }
    static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
        float sqr = v.sqrMagnitude();
        // Comparing squares leaves the root for vectors that really need shortening: (6, 8) with a
        // limit of 5 becomes (3, 4).
        if (sqr > maxLength * maxLength) {
            float m = std::sqrt(sqr);
            return {v.x / m * maxLength, v.y / m * maxLength};
        }
        return v;
    }
    // Unsigned angle in degrees, 0..180; 0 when either vector is (nearly) zero.
    static float Angle(Vector2 from, Vector2 to) {
        float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
        if (denominator < 1e-15f) return 0.0f;
        // The cross and dot products both carry the factor |from||to|, which cancels inside atan2,
        // so neither input has to be normalized. (1, 0) to (0, 2) gives atan2(2, 0), or 90
        // degrees.
        float cross = from.x * to.y - from.y * to.x;
        return std::atan2(std::fabs(cross), Dot(from, to)) * Mathf::Rad2Deg();
    }
    // Positive when to is counter-clockwise from from.
    static float SignedAngle(Vector2 from, Vector2 to) {
        float sign = Mathf::Sign(from.x * to.y - from.y * to.x);
        return Angle(from, to) * sign;
    }
    // currentVelocity is input and output: the caller keeps one per smoothed value and passes it
    // back on the next call.
    static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime,
                              float maxSpeed, float deltaTime);

    std::string ToString() const { return fmt::format("({:.2f}, {:.2f})", x, y); }
};

constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
constexpr Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
constexpr Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
constexpr Vector2 operator*(float d, Vector2 a) { return {a.x * d, a.y * d}; }
constexpr Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
// Approximate: equal when closer than 1e-5.
constexpr bool operator==(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude() < 1e-10f; }
// Follows the tolerance of ==, so nearly equal vectors are not unequal. A NaN component makes this
// true even against the same vector.
constexpr bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }
inline std::ostream& operator<<(std::ostream& os, const Vector2& v) { return os << v.ToString(); }

inline Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime,
                                   float maxSpeed, float deltaTime) {
    // The floor keeps omega finite when smoothTime is zero or negative.
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // A cheap approximation of e^-x: for x = 1 it gives 1 / 2.715, about 0.368.
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector2 change = current - target;
    Vector2 originalTo = target;
    // Limiting the remaining distance is what limits the speed. The working target is then pulled
    // in to match, while originalTo keeps the real one for the overshoot test.
    change = ClampMagnitude(change, maxSpeed * smoothTime);
    target = current - change;
    Vector2 temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    Vector2 output = target + (change + temp) * exp;
    // Stop at the target instead of overshooting it.
    if (Dot(originalTo - current, output - originalTo) > 0.0f) {
        output = originalTo;
        // Without this the next call would start with speed that carries it past the target.
        currentVelocity = zero();
    }
    return output;
}

}  // namespace engine

// Stands outside namespace engine because a specialization must be declared in a namespace
// enclosing the template.
template <>
struct fmt::formatter<engine::Vector2> : engine::detail::ToStringFormatter {};
