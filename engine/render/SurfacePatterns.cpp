/*
 * Computes each surface picture texel by texel. MakeSurfaceTexture settles the size, then hands
 * Shade both the 0..1 position and the integer texel; Shade picks a formula by pattern, draws its
 * randomness from Noise and returns a brightness that is clamped and stored as grey. Nothing is
 * kept between calls, so pattern, size and seed fix the result. The name and tile lookups search
 * kPatterns, so a new pattern needs an enum value, a row there and a case in Shade.
 */
#include "engine/render/SurfacePatterns.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Texture.h"

namespace engine {

namespace {

constexpr float kTau = 6.2831853f;

struct PatternInfo {
    SurfacePattern pattern;
    std::string_view name;
    float tile;  // metres per repeat
};

// Rows are found by comparing fields, so their order is free. A pattern without a row gets an
// empty name and a tile of 4.
constexpr PatternInfo kPatterns[] = {
    {SurfacePattern::Asphalt, "asphalt", 6}, {SurfacePattern::Grass, "grass", 8},
    {SurfacePattern::Sand, "sand", 8},       {SurfacePattern::Wood, "wood", 3},
    {SurfacePattern::Tiles, "tiles", 4},     {SurfacePattern::Metal, "metal", 4},
    {SurfacePattern::Water, "water", 10},    {SurfacePattern::Concrete, "concrete", 6},
    {SurfacePattern::Stone, "stone", 4},     {SurfacePattern::Dirt, "dirt", 8},
    {SurfacePattern::Brick, "brick", 3},     {SurfacePattern::Roof, "roof", 3},
    {SurfacePattern::Fabric, "fabric", 2},
};

// Everything below is periodic on [0, 1) in both directions, so the pictures tile.
struct Noise {
    uint32_t seed;

    // Unsigned arithmetic wraps, so overflow is harmless here. The low 16 bits become 0..1 with
    // both ends possible. Coordinates are not wrapped, so lattice callers do that first.
    float Hash(int x, int y) const {
        uint32_t h = seed * 374761393u + static_cast<uint32_t>(x) * 668265263u + static_cast<uint32_t>(y) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    }
    // C++ keeps the sign in %, so a plain remainder would leave -1 negative; here Wrap(-1, 4)
    // gives -1 + 4 = 3.
    static int Wrap(int i, int n) { return ((i % n) + n) % n; }

    // Smooth value noise with `cells` lattice cells across.
    float Value(float u, float v, int cells) const {
        const float x = u * cells, y = v * cells;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        float fx = x - x0, fy = y - y0;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        // Wrapping the corners joins the last cell to the first: with 4 cells and u = 0.9, x is
        // 3.6 and its right-hand corner 4 reads lattice point 0.
        auto at = [&](int i, int j) { return Hash(Wrap(i, cells), Wrap(j, cells)); };
        const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
        const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
        return top + (bottom - top) * fy;
    }
    float Fbm(float u, float v, int cells, int octaves) const {
        float sum = 0, amp = 0.5f, norm = 0;
        for (int o = 0; o < octaves; ++o) {
            // Doubling the cell count keeps it whole, so every octave still repeats at 1. At least
            // one octave is needed, or norm stays 0 and the division fails.
            sum += amp * Value(u, v, cells << o);
            norm += amp;
            amp *= 0.5f;
        }
        return sum / norm;
    }
    // Distance to the nearest and second-nearest jittered cell point (in cell units).
    void Cells(float u, float v, int cells, float& f1, float& f2, float* id = nullptr) const {
        const float x = u * cells, y = v * cells;
        const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
        // 9 is farther than any point in the 3x3 neighbourhood can be, so both values get
        // replaced.
        f1 = f2 = 9;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                // The hash uses the wrapped cell, while the position below uses the unwrapped one.
                // That way a neighbour across the edge has the same jitter as its twin and still
                // lies at the right distance.
                const int gx = Wrap(cx + i, cells), gy = Wrap(cy + j, cells);
                // Jitter keeps each point between 0.15 and 0.85 of its cell.
                const float px = cx + i + 0.15f + 0.7f * Hash(gx, gy + 977);
                const float py = cy + j + 0.15f + 0.7f * Hash(gx + 531, gy);
                const float d = std::hypot(x - px, y - py);
                if (d < f1) {
                    // The old nearest point becomes the second nearest, so this must run before f1
                    // is overwritten.
                    f2 = f1;
                    f1 = d;
                    if (id) *id = Hash(gx + 17, gy + 31);
                } else if (d < f2) {
                    f2 = d;
                }
            }
    }
};

// e0 and e1 must differ, since their difference is the divisor.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Brightness of one texel (1 = the material's colour). Kept mostly within 0.7..1 so palettes hold.
float Shade(SurfacePattern p, const Noise& n, float u, float v, int size, int px, int py) {
    switch (p) {
        case SurfacePattern::Asphalt: {
            const float grain = n.Hash(px, py);
            const float patches = n.Fbm(u, v, 4, 3);
            float s = 0.84f + 0.1f * patches + 0.08f * (grain - 0.5f);
            if (grain > 0.985f) s += 0.12f;       // light aggregate
            if (grain < 0.012f) s -= 0.15f;       // dark pits
            return s;
        }
        case SurfacePattern::Grass: {
            const float patches = n.Fbm(u, v, 4, 3);
            // Short blades: streaks a few texels tall, each column its own tone.
            const float blade = n.Hash(px, py / 3 + static_cast<int>(n.Hash(px, 7) * 5));
            return 0.78f + 0.16f * patches + 0.1f * (blade - 0.5f);
        }
        case SurfacePattern::Sand: {
            const float warp = n.Fbm(u, v, 4, 2);
            // Six whole waves across v make the top and bottom edges meet; the noise bends them by
            // up to one and a half waves.
            const float ripple = 0.5f + 0.5f * std::sin(kTau * (6 * v + 1.5f * warp));
            return 0.86f + 0.06f * ripple + 0.06f * (n.Hash(px, py) - 0.5f) + 0.04f * warp;
        }
        case SurfacePattern::Wood: {
            // Four planks across v, each its own tone, grain along u, dark joints, butt ends staggered.
            const int planks = 4;
            const float pv = v * planks;
            const int plank = static_cast<int>(std::floor(pv));
            const float across = pv - plank;
            const float tone = n.Hash(plank, 3);
            const float grain = 0.5f + 0.5f * std::sin(kTau * (24 * across + 3 * n.Fbm(u, v, 2, 2)) + tone * 9);
            float s = 0.78f + 0.12f * tone + 0.08f * grain;
            if (across < 0.04f || across > 0.96f) s = 0.55f;
            // Hash can return exactly 1, which fmod turns into 0, keeping the butt end inside [0,
            // 1).
            const float endAt = std::fmod(n.Hash(plank, 11) + 1.0f, 1.0f);
            // The width is given in texels, so the line stays about three texels wide at any size.
            if (std::fabs(u - endAt) < 1.5f / size) s = 0.58f;
            return s;
        }
        case SurfacePattern::Tiles: {
            const int cells = 4;
            const float fx = u * cells - std::floor(u * cells), fy = v * cells - std::floor(v * cells);
            const int ix = static_cast<int>(u * cells), iy = static_cast<int>(v * cells);
            // Distance to the nearest tile edge, in tiles. At size 128 a tile is 32 texels, so the
            // 0.035 limit darkens texels 0, 1 and 31.
            const float grout = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
            if (grout < 0.035f) return 0.62f;
            const float tone = n.Hash(ix + 40, iy + 40);
            // A soft bevel: tile edges a little darker than their middle.
            return 0.86f + 0.08f * tone + 0.06f * Smooth(0.03f, 0.12f, grout) - 0.04f;
        }
        case SurfacePattern::Metal: {
            // Dividing px by 8 stretches each random value into a streak 8 texels long and one
            // high.
            const float brushed = n.Value(u, v, 16) * 0.3f + n.Hash(px / 8, py) * 0.7f;
            float s = 0.84f + 0.1f * brushed;
            // Panels with seams and rivets in their corners.
            const float fx = u * 2 - std::floor(u * 2), fy = v * 2 - std::floor(v * 2);
            const float seam = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy));
            if (seam < 0.012f) s = 0.6f;
            // Folding with min mirrors one corner onto all four. The rivet sits 0.05 in from both
            // edges with radius 0.02 (squared: 0.0004), so it clears the seam.
            const float rx = std::min(fx, 1 - fx) - 0.05f, ry = std::min(fy, 1 - fy) - 0.05f;
            if (rx * rx + ry * ry < 0.0004f) s = 1.0f;
            return s;
        }
        case SurfacePattern::Water: {
            // Crossing wave fronts, their crests bright and their troughs a little deeper.
            const float w = n.Fbm(u, v, 4, 2);
            // The factors of u and v must be whole numbers, or the waves would break at the
            // picture's edge.
            float h = std::sin(kTau * (3 * u + 2 * v + 0.8f * w)) + std::sin(kTau * (-2 * u + 4 * v + 1.2f * w)) +
                      0.6f * std::sin(kTau * (7 * u - 1 * v + 2 * w));
            // 2.6 is the sum of the three amplitudes, which brings h to -1..1. A full crest then
            // gives 1.04, and the caller clamps it.
            h = h / 2.6f;
            return 0.82f + 0.1f * h + 0.12f * Smooth(0.55f, 0.9f, h);
        }
        case SurfacePattern::Concrete: {
            const float mottled = n.Fbm(u, v, 4, 4);
            float s = 0.82f + 0.14f * mottled + 0.05f * (n.Hash(px, py) - 0.5f);
            const float fx = u * 2 - std::floor(u * 2), fy = v * 2 - std::floor(v * 2);
            if (std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy)) < 0.006f) s -= 0.14f;  // slab joints
            return s;
        }
        case SurfacePattern::Stone: {
            float f1, f2, id = 0;
            n.Cells(u, v, 5, f1, f2, &id);
            // Zero where two cell points are equally near, which is the border between stones, so
            // small values draw the joints.
            const float edge = f2 - f1;
            if (edge < 0.08f) return 0.58f;
            return 0.78f + 0.14f * id + 0.06f * Smooth(0.08f, 0.4f, edge) + 0.04f * (n.Hash(px, py) - 0.5f);
        }
        case SurfacePattern::Dirt: {
            const float blotch = n.Fbm(u, v, 4, 4);
            float f1, f2;
            n.Cells(u, v, 12, f1, f2);
            float s = 0.76f + 0.2f * blotch;
            // f1 is small only close to a cell point, which makes round spots.
            if (f1 < 0.12f) s += 0.08f;  // pebbles
            return s + 0.05f * (n.Hash(px, py) - 0.5f);
        }
        case SurfacePattern::Brick: {
            const int rows = 8;
            const float pv = v * rows;
            const int row = static_cast<int>(std::floor(pv));
            // Odd rows shift by half a brick. The row count must stay even so that the shift also
            // alternates from the last row to the first of the next repeat.
            const float pu = u * 4 + (row % 2 ? 0.5f : 0.0f);
            const float fx = pu - std::floor(pu), fy = pv - row;
            if (fy < 0.1f || fx < 0.04f) return 0.72f;
            const int brick = static_cast<int>(std::floor(pu));
            return 0.8f + 0.14f * n.Hash(brick + 100 * row, row) + 0.04f * (n.Hash(px, py) - 0.5f);
        }
        case SurfacePattern::Roof: {
            // Overlapping rows: each row darkens towards its lower edge, where the next one sits on it.
            const int rows = 6;
            const float pv = v * rows;
            const int row = static_cast<int>(std::floor(pv));
            const float fy = pv - row;
            const float pu = u * 8 + (row % 2 ? 0.5f : 0.0f);
            const float fx = pu - std::floor(pu);
            float s = 0.94f - 0.22f * fy;
            if (fx < 0.05f) s -= 0.12f;
            return s + 0.06f * n.Hash(static_cast<int>(std::floor(pu)), row);
        }
        case SurfacePattern::Fabric: {
            // Checkerboard of 2x2 texel blocks. It repeats every 4 texels, which divides every
            // size MakeSurfaceTexture picks.
            const bool warp = (px / 2 + py / 2) % 2 == 0;
            // u * size is px, so the wave spans 4 texels: px 0 to 3 give about 0.5, 1, 0.5 and 0.
            const float thread = warp ? 0.5f + 0.5f * std::sin(kTau * u * size / 4.0f) : 0.5f + 0.5f * std::sin(kTau * v * size / 4.0f);
            return 0.84f + 0.08f * thread + 0.06f * n.Fbm(u, v, 4, 2);
        }
    }
    // Reached for a value with no case above: plain white, which leaves a tint unchanged.
    return 1;
}

}  // namespace

std::optional<SurfacePattern> SurfacePatternFromName(std::string_view name) {
    for (const PatternInfo& p : kPatterns)
        if (p.name == name) return p.pattern;
    return std::nullopt;
}

std::string_view SurfacePatternName(SurfacePattern pattern) {
    for (const PatternInfo& p : kPatterns)
        if (p.pattern == pattern) return p.name;
    return {};
}

float SurfacePatternTile(SurfacePattern pattern) {
    for (const PatternInfo& p : kPatterns)
        if (p.pattern == pattern) return p.tile;
    return 4;
}

std::shared_ptr<Texture> MakeSurfaceTexture(SurfacePattern pattern, int size, uint32_t seed) {
    // Rounds up to a power of two within 16..512: 100 becomes 128, 600 becomes 512, and zero or a
    // negative size becomes 16.
    int pow2 = 16;
    while (pow2 < size && pow2 < 512) pow2 *= 2;
    size = pow2;
    const Noise n{seed};
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // u and v stop one texel short of 1, because that position is texel 0 of the next
            // repeat.
            const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
            // Some formulas go slightly above 1; without the clamp the byte below would wrap to
            // nearly black.
            const float s = std::clamp(Shade(pattern, n, u, v, size, x, y), 0.0f, 1.0f);
            const auto b = static_cast<uint8_t>(std::lround(s * 255));
            img.Set(x, y, {b, b, b, 255});
        }
    auto t = std::make_shared<Texture>(std::move(img));
    t->name = std::string(SurfacePatternName(pattern));
    t->mipmaps = true;
    t->wrap = TextureWrap::Repeat;
    return t;
}

}  // namespace engine
