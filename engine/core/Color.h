/*
 * Defines two small value types: Color for calculation and Color32 for compact storage. Arithmetic
 * exists only for Color and does not clamp, so results may leave 0..1 until a conversion to
 * Color32 limits them. Conversions are explicit in both directions, which keeps the loss of
 * precision visible where it happens. Streams and fmt can print both types.
 */
#pragma once
// Linear RGBA colour in floats (usually 0..1; HDR values may exceed 1) and its 8-bit form.
#include <fmt/core.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "engine/core/Mathf.h"
#include "engine/core/Vector4.h"

namespace engine {

// Declared ahead because a Color constructor takes it; that constructor is defined near the end,
// where Color32 is complete.
struct Color32;

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // Gives transparent black, the same as clear(), while the constructor below makes a colour
    // opaque when alpha is left out.
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    // Each channel / 255.
    explicit Color(Color32 c);

    static constexpr Color red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    // Not the plain (1, 1, 0): green equals 235/255 and blue 4/255.
    static constexpr Color yellow() { return {1.0f, 0.921568632f, 0.0156862754f, 1.0f}; }
    static constexpr Color cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    static constexpr Color grey() { return gray(); }
    static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    // Perceived brightness (Rec. 601 weights).
    constexpr float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    // Alpha is left out, and the result can exceed 1 for HDR colours; RGBToHSV uses it as the
    // value v.
    constexpr float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }

    // A t outside 0..1 extrapolates, alpha included: from 0.2 to 0.6 at t = 1.5 gives 0.8, where
    // Lerp stops at 0.6.
    static constexpr Color LerpUnclamped(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    static constexpr Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }

    // h, s, v in 0..1 (h wraps); alpha 1. Without hdr the result is clamped to 0..1.
    static Color HSVToRGB(float h, float s, float v, bool hdr = true);
    // h in [0, 1), s and v in 0..1 (v may exceed 1 for HDR input).
    static void RGBToHSV(Color rgb, float& h, float& s, float& v);

    constexpr Vector4 ToVector4() const { return {r, g, b, a}; }
    std::string ToString() const;
};

struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Each channel clamped to 0..1, times 255, rounded (NaN gives 0).
    explicit Color32(Color c);

    std::string ToString() const;
};

// The operators work on all four channels, so adding two opaque colours gives an alpha of 2.
constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
// Alpha is scaled as well: half of an opaque colour has alpha 0.5. To dim only the colour, restore
// alpha afterwards.
constexpr Color operator*(Color x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
constexpr Color operator*(float d, Color x) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
constexpr Color operator/(Color x, float d) { return {x.r / d, x.g / d, x.b / d, x.a / d}; }
constexpr Color& operator+=(Color& x, Color y) { return x = x + y; }
constexpr Color& operator-=(Color& x, Color y) { return x = x - y; }
constexpr Color& operator*=(Color& x, Color y) { return x = x * y; }
constexpr Color& operator*=(Color& x, float d) { return x = x * d; }
constexpr Color& operator/=(Color& x, float d) { return x = x / d; }
// Approximate, like Vector4.
constexpr bool operator==(Color x, Color y) { return x.ToVector4() == y.ToVector4(); }
// Defined through ==, so both share the same tolerance and cannot disagree.
constexpr bool operator!=(Color x, Color y) { return !(x == y); }
// Bytes are compared exactly, unlike the float form.
constexpr bool operator==(Color32 x, Color32 y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
constexpr bool operator!=(Color32 x, Color32 y) { return !(x == y); }
inline std::ostream& operator<<(std::ostream& os, const Color& c) { return os << c.ToString(); }
inline std::ostream& operator<<(std::ostream& os, const Color32& c) { return os << c.ToString(); }

// 255 becomes exactly 1, and converting back to Color32 returns the same byte. It is inline
// because a header included in several sources would otherwise define it more than once.
inline Color::Color(Color32 c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

}  // namespace engine

// These stand outside engine because a template must be specialised from its own namespace or an
// enclosing one. The ToString methods format only numbers, so they do not call back into these
// formatters.
template <>
struct fmt::formatter<engine::Color> : engine::detail::ToStringFormatter {};
template <>
struct fmt::formatter<engine::Color32> : engine::detail::ToStringFormatter {};
