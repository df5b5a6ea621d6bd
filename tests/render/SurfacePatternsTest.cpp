// Surface patterns made in code: each tiles without a seam, keeps the material's colour (a
// grey-scale picture close to white), shows some pattern, and comes out the same every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/SurfacePatterns.h"
#include "engine/render/Texture.h"

namespace {

using namespace engine;

constexpr SurfacePattern kAll[] = {
    SurfacePattern::Asphalt, SurfacePattern::Grass,    SurfacePattern::Sand,  SurfacePattern::Wood,
    SurfacePattern::Tiles,   SurfacePattern::Metal,    SurfacePattern::Water, SurfacePattern::Concrete,
    SurfacePattern::Stone,   SurfacePattern::Dirt,     SurfacePattern::Brick, SurfacePattern::Roof,
    SurfacePattern::Fabric,
};

float Grey(const Image& img, int x, int y) { return img.At(x, y).r / 255.0f; }

// Mean step between neighbouring columns (or rows) i and i + 1, wrapping at the edge when i is last.
float Step(const Image& img, int i, bool columns) {
    const int n = img.width;
    float sum = 0;
    for (int k = 0; k < n; ++k) {
        const int a = i, b = (i + 1) % n;
        sum += std::fabs(columns ? Grey(img, a, k) - Grey(img, b, k) : Grey(img, k, a) - Grey(img, k, b));
    }
    return sum / n;
}

TEST(SurfacePatterns, EachTilesKeepsTheColourAndShowsAPattern) {
    for (SurfacePattern p : kAll) {
        const std::string name(SurfacePatternName(p));
        SCOPED_TRACE(name);
        auto tex = MakeSurfaceTexture(p, 128, 3);
        ASSERT_NE(tex, nullptr);
        const Image& img = tex->image();
        ASSERT_EQ(img.width, 128);
        ASSERT_EQ(img.height, 128);
        EXPECT_TRUE(tex->mipmaps);
        EXPECT_EQ(tex->wrap, TextureWrap::Repeat);
        float sum = 0, sq = 0, inner = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const Color32 c = img.At(x, y);
                EXPECT_TRUE(c.r == c.g && c.g == c.b && c.a == 255) << "grey-scale, so the material tints it";
                sum += c.r / 255.0f;
                sq += (c.r / 255.0f) * (c.r / 255.0f);
            }
        const float n = static_cast<float>(img.width * img.height);
        const float mean = sum / n, spread = std::sqrt(std::max(0.0f, sq / n - mean * mean));
        EXPECT_GT(mean, 0.7f) << "dark patterns would drown the map's palette";
        EXPECT_GT(spread, 0.02f) << "no pattern to see";
        // The wrap from the last column (row) to the first is no harsher than steps inside (joint
        // lines of planks, panels and tiles make the sharpest inner ones).
        for (bool columns : {true, false}) {
            float sharpest = 0;
            inner = 0;
            for (int i = 0; i < img.width - 1; ++i) {
                const float step = Step(img, i, columns);
                inner += step;
                sharpest = std::max(sharpest, step);
            }
            const float seam = Step(img, img.width - 1, columns);
            EXPECT_LE(seam, std::max(3 * inner / (img.width - 1), sharpest) + 0.02f)
                << (columns ? "left-right" : "top-bottom") << " seam";
        }
        EXPECT_EQ(MakeSurfaceTexture(p, 128, 3)->image().pixels, img.pixels) << "the same every time";
        EXPECT_EQ(SurfacePatternFromName(name), p);
        EXPECT_GT(SurfacePatternTile(p), 0);
    }
}

TEST(SurfacePatterns, NamesAndSizesOutsideTheListAreHandled) {
    EXPECT_FALSE(SurfacePatternFromName("marble").has_value());
    EXPECT_FALSE(SurfacePatternFromName("").has_value());
    EXPECT_EQ(MakeSurfaceTexture(SurfacePattern::Tiles, 100)->width(), 128) << "rounded up to a power of two";
    EXPECT_EQ(MakeSurfaceTexture(SurfacePattern::Tiles, 5)->width(), 16);
    EXPECT_EQ(MakeSurfaceTexture(SurfacePattern::Tiles, 100000)->width(), 512);
    EXPECT_NE(MakeSurfaceTexture(SurfacePattern::Stone, 64, 1)->image().pixels,
              MakeSurfaceTexture(SurfacePattern::Stone, 64, 2)->image().pixels)
        << "seeds give different stones";
}

}  // namespace
