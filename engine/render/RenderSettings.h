#pragma once
// The look of the world around the objects: sky gradient, ambient light, fog. One per Context.
#include "engine/core/Color.h"
#include "engine/core/Vector2.h"

namespace engine {

class Context;

struct RenderSettings {
    Color skyTop{0.32f, 0.62f, 0.98f, 1};
    Color skyHorizon{0.78f, 0.90f, 1.0f, 1};
    Color skyBottom{0.62f, 0.70f, 0.78f, 1};
    float sunSize = 0.035f;       // 0 hides the sun disc
    // Clouds over the upper sky: 0 clear, 1 overcast; their offset drifts them (in sky units).
    float cloudCover = 0;
    Color cloudColor = Color::white();
    Vector2 cloudOffset{0, 0};
    float stars = 0;              // 0..1: a night or space sky's stars
    Color ambientSky{0.56f, 0.62f, 0.74f, 1};
    Color ambientGround{0.42f, 0.40f, 0.38f, 1};
    bool fog = true;
    Color fogColor{0.78f, 0.90f, 1.0f, 1};
    float fogStart = 40;
    float fogEnd = 220;

    static RenderSettings& Of(Context& context);
};

// Size of the screen (or offscreen picture) in pixels; cameras without a target use it.
struct Screen {
    int width = 1280;
    int height = 720;
    static Screen& Of(Context& context);
};

}  // namespace engine
