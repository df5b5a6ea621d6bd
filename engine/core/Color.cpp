/*
 * Converts float colours to bytes, to text, and to and from hue, saturation and value.
 */
#include "engine/core/Color.h"

#include <cmath>

namespace engine {

namespace {
std::uint8_t ToByte(float c) {
    // Converting NaN to an integer is undefined, so it is caught first.
    if (std::isnan(c)) return 0;
    // nearbyint follows the current rounding mode, by default halves to even: 0.5 gives 127.5,
    // then 128.
    return static_cast<std::uint8_t>(std::nearbyint(Mathf::Clamp01(c) * 255.0f));
}
}  // namespace

Color32::Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

std::string Color32::ToString() const { return fmt::format("RGBA({}, {}, {}, {})", r, g, b, a); }

std::string Color::ToString() const { return fmt::format("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", r, g, b, a); }

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
    Color out = white();
    if (s == 0.0f) {
        out.r = out.g = out.b = v;
    } else if (v == 0.0f) {
        out.r = out.g = out.b = 0.0f;
    } else {
        // Subtracting the floor wraps any hue into one turn: -0.25 becomes 0.75, then 4.5, which
        // is sector 4 with f = 0.5.
        float h6 = (h - std::floor(h)) * 6.0f;
        int sector = static_cast<int>(std::floor(h6));
        float f = h6 - static_cast<float>(sector);
        if (sector >= 6) {  // h just below 1 rounded up to a full turn
            sector = 0;
            f = 0.0f;
        }
        float p = v * (1.0f - s);
        float q = v * (1.0f - s * f);
        float t = v * (1.0f - s * (1.0f - f));
        // Each sector has one channel at v, one at p and one moving between them. For h = 0.25, s
        // = 1, v = 1, sector 1 gives (0.5, 1, 0).
        switch (sector) {
            case 0: out.r = v; out.g = t; out.b = p; break;
            case 1: out.r = q; out.g = v; out.b = p; break;
            case 2: out.r = p; out.g = v; out.b = t; break;
            case 3: out.r = p; out.g = q; out.b = v; break;
            case 4: out.r = t; out.g = p; out.b = v; break;
            default: out.r = v; out.g = p; out.b = q; break;
        }
    }
    if (!hdr) {
        out.r = Mathf::Clamp01(out.r);
        out.g = Mathf::Clamp01(out.g);
        out.b = Mathf::Clamp01(out.b);
    }
    return out;
}

void Color::RGBToHSV(Color rgb, float& h, float& s, float& v) {
    float max = rgb.maxColorComponent();
    float min = Mathf::Min(Mathf::Min(rgb.r, rgb.g), rgb.b);
    float delta = max - min;
    v = max;
    s = max > 0.0f ? delta / max : 0.0f;
    // Greys have no hue; returning 0 also avoids dividing by zero below.
    if (delta <= 0.0f) {
        h = 0.0f;
        return;
    }
    float hue;
    if (max == rgb.r) {
        hue = (rgb.g - rgb.b) / delta;
    } else if (max == rgb.g) {
        hue = 2.0f + (rgb.b - rgb.r) / delta;
    } else {
        hue = 4.0f + (rgb.r - rgb.g) / delta;
    }
    hue /= 6.0f;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.083, wrapped to 0.917.
    if (hue < 0.0f) hue += 1.0f;
    // A tiny negative hue plus 1 can round to exactly 1, which must become 0 to stay below 1.
    if (hue >= 1.0f) hue = 0.0f;
    h = hue;
}

}  // namespace engine
