/*
 * Turns linear progress into eased progress with closed-form curves. EaseValue settles both ends
 * before its switch, so the formulas, Bounce included, only see t strictly between 0 and 1.
 * EaseName is a separate lookup, and nothing here keeps state between calls.
 */
#include "engine/tween/Ease.h"

#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;

float Bounce(float t) {
    // n1 equals d1 squared, so the first parabola reaches 1 at t = 1/d1; the later offsets make
    // the others meet at 1 too, e.g. 0.25 + 0.75.
    constexpr float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1.0f / d1) return n1 * t * t;
    if (t < 2.0f / d1) { t -= 1.5f / d1; return n1 * t * t + 0.75f; }
    if (t < 2.5f / d1) { t -= 2.25f / d1; return n1 * t * t + 0.9375f; }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}
}  // namespace

float EaseValue(Ease ease, float t) {
    if (!(t > 0.0f)) return 0.0f;  // also NaN
    // The formulas alone would miss the exact end: OutElastic gives about 1.0005 at t = 1.
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2.0f - t);
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) * 0.5f;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: { const float u = 1.0f - t; return 1.0f - u * u * u; }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4.0f * t * t * t;
            const float u = 2.0f - 2.0f * t;
            return 1.0f - u * u * u * 0.5f;
        }
        case Ease::InSine: return 1.0f - std::cos(t * kPi * 0.5f);
        case Ease::OutSine: return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) * 0.5f;
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;
            const float u = t - 1.0f;
            // u is negative, so the square term lifts the result past 1: t = 0.5 gives about
            // 1.088.
            return 1.0f + c3 * u * u * u + c1 * u * u;
        }
        case Ease::OutElastic: {
            constexpr float c4 = 2.0f * kPi / 3.0f;
            // The swing shrinks as 2^(-10t) and repeats every 0.3 of t.
            return std::pow(2.0f, -10.0f * t) * std::sin((10.0f * t - 0.75f) * c4) + 1.0f;
        }
        case Ease::OutBounce: return Bounce(t);
    }
    // Reached only by a value outside the enumerators, which then eases linearly.
    return t;
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view EaseName(Ease ease) {
    switch (ease) {
        case Ease::Linear: return "Linear";
        case Ease::InQuad: return "InQuad";
        case Ease::OutQuad: return "OutQuad";
        case Ease::InOutQuad: return "InOutQuad";
        case Ease::InCubic: return "InCubic";
        case Ease::OutCubic: return "OutCubic";
        case Ease::InOutCubic: return "InOutCubic";
        case Ease::InSine: return "InSine";
        case Ease::OutSine: return "OutSine";
        case Ease::InOutSine: return "InOutSine";
        case Ease::OutBack: return "OutBack";
        case Ease::OutElastic: return "OutElastic";
        case Ease::OutBounce: return "OutBounce";
    }
    return "?";
}

}  // namespace engine
