// The demo town square: drawn without GL errors, and inside the weak-phone budget.
#include "tests/render/RenderFixture.h"

#include "engine/render/demo/DemoScene.h"

namespace {

using namespace engine;
using rendertest::OffscreenScene;

class DemoSceneShot : public OffscreenScene {};

TEST_F(DemoSceneShot, SkyAboveGroundBelowWithinTheBudget) {
    DemoSceneInfo info = BuildDemoScene(ctx_);
    ASSERT_NE(info.camera, nullptr);
    EXPECT_EQ(Camera::main(ctx_), info.camera);
    Image img = Shoot(5);
    Color sky = Pixel(img, 0.5f, 0.03f), ground = Pixel(img, 0.2f, 0.97f);
    EXPECT_GT(sky.b, sky.r + 0.1f) << sky;
    EXPECT_GT(std::abs(sky.b - ground.b) + std::abs(sky.g - ground.g), 0.15f) << sky << ground;
    const FrameStats& s = render_->lastFrame();
    EXPECT_LE(s.drawCalls, 100);
    EXPECT_LE(s.triangles, 100000);
    EXPECT_EQ(s.views, 2);  // the main camera and the shop-window preview
}

}  // namespace
