#pragma once
// Easing curves: each maps progress 0..1 to 0..1 (OutBack and OutElastic overshoot in between).
#include <string_view>

namespace engine {

enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InSine, OutSine, InOutSine,
    OutBack,
    OutElastic,
    OutBounce,
};

// t is clamped to 0..1; every curve gives exactly 0 at 0 and 1 at 1.
float EaseValue(Ease ease, float t);
std::string_view EaseName(Ease ease);

}  // namespace engine
