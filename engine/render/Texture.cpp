/*
 * Builds textures from a file or from simple formulas. The pattern makers clamp their sizes first,
 * fill an Image pixel by pixel and move it into a new shared Texture, which keeps the class's
 * default filter, wrap and mipmap settings.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

std::shared_ptr<Texture> Texture::Load(const std::string& path, std::string* error) {
    Image img;
    // On failure the caller gets null, and the error pointer is passed on for the reason.
    if (!Image::Load(path, img, error)) return nullptr;
    auto t = std::make_shared<Texture>(std::move(img));
    t->name = path;
    return t;
}

std::shared_ptr<Texture> Texture::Solid(Color c) { return std::make_shared<Texture>(Image(1, 1, Color32(c))); }

std::shared_ptr<Texture> Texture::Checker(int size, int cells, Color a, Color b) {
    size = std::clamp(size, 1, 4096);
    // Clamped after size, as it depends on it: at least one cell and none narrower than a pixel.
    cells = std::clamp(cells, 1, size);
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Multiplying before dividing spreads leftover pixels over the cells: size 10 with 3
            // cells gives widths 4, 3 and 3. An even cell count is needed for colours to alternate
            // across a repeat.
            bool odd = ((x * cells / size) + (y * cells / size)) % 2 != 0;
            img.Set(x, y, Color32(odd ? b : a));
        }
    return std::make_shared<Texture>(std::move(img));
}

// Colour depends on x alone, so the bands run vertically, with the same integer split as Checker.
std::shared_ptr<Texture> Texture::Stripes(int size, int stripes, Color a, Color b) {
    size = std::clamp(size, 1, 4096);
    stripes = std::clamp(stripes, 1, size);
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) img.Set(x, y, Color32(((x * stripes / size) % 2) ? b : a));
    return std::make_shared<Texture>(std::move(img));
}

std::shared_ptr<Texture> Texture::Noise(int size, Color a, Color b, uint32_t seed) {
    size = std::clamp(size, 2, 2048);
    // Value noise on an 8x8 lattice plus a finer 32x32 one, tiling.
    auto hash = [seed](int x, int y) {
        uint32_t h = seed * 374761393u + static_cast<uint32_t>(x) * 668265263u + static_cast<uint32_t>(y) * 2147483647u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    auto layer = [&](float u, float v, int cells) {
        float x = u * cells, y = v * cells;
        int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        float fx = x - x0, fy = y - y0;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        // Wrapped lattice indices make opposite edges match; adding cells before the second
        // remainder handles negative ones.
        auto at = [&](int i, int j) { return hash(((i % cells) + cells) % cells, ((j % cells) + cells) % cells); };
        float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
        float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
        return top + (bottom - top) * fy;
    };
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            // The weights add up to 1, so n stays a valid blend factor from a to b.
            float n = 0.65f * layer(u, v, 8) + 0.35f * layer(u, v, 32);
            img.Set(x, y, Color32(Color::Lerp(a, b, n)));
        }
    return std::make_shared<Texture>(std::move(img));
}

}  // namespace engine
