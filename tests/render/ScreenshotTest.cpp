// Screenshot tests: real GL (llvmpipe offscreen), loose colour checks.
#include "tests/render/RenderFixture.h"

#include "engine/render/RenderSettings.h"

namespace {

using namespace engine;
using rendertest::Brightness;
using rendertest::OffscreenScene;

class Screenshot : public OffscreenScene {};

TEST_F(Screenshot, ClearColourFillsTheFrame) {
    Camera* cam = AddCamera({0, 1, -5}, {0, 0, 0});
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = {0.1f, 0.8f, 0.2f, 1};
    Image img = Shoot();
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    for (auto [fx, fy] : {std::pair{0.05f, 0.05f}, {0.5f, 0.5f}, {0.95f, 0.9f}}) {
        Color c = Pixel(img, fx, fy);
        EXPECT_NEAR(c.r, 0.1f, 0.02f);
        EXPECT_NEAR(c.g, 0.8f, 0.02f);
        EXPECT_NEAR(c.b, 0.2f, 0.02f);
    }
}

}  // namespace
