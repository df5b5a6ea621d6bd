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

namespace {

using namespace engine;
using rendertest::Brightness;
using rendertest::OffscreenScene;

// A red cube on a grey plane; a low sun from the left throws its shadow to the right, where the
// camera (looking down from the front) sees it.
class CubeScene : public OffscreenScene {
protected:
    void SetUp() override {
        OffscreenScene::SetUp();
        if (IsSkipped()) return;
        auto& rs = RenderSettings::Of(ctx_);
        rs.fog = false;
        cam_ = AddCamera({0, 5, -8}, {0, 0.5f, 0});
        sun_ = AddSun({35, 90, 0});
        AddMesh(Mesh::Plane(30, 30, 4), Color::gray(), {0, 0, 0}, "Ground");
        cube_ = AddMesh(Mesh::Box(), Color::red(), {0, 0.5f, 0}, "Cube");
    }
    // A ground point inside the cube's shadow: where the shadow of a point 0.6 up the cube's
    // right face falls.
    Vector3 ShadowPoint() const {
        Vector3 d = sun_->transform().forward();
        Vector3 p = cube_->transform().position() + Vector3{0.5f, 0.1f, 0};
        return p + d * (-p.y / d.y);
    }
    Camera* cam_ = nullptr;
    Light* sun_ = nullptr;
    GameObject* cube_ = nullptr;
};

TEST_F(CubeScene, RedCubeLitGroundShadowAndSky) {
    Image img = Shoot();
    Color cube = At(img, *cam_, {0, 1.0f, 0}, 3);  // its top face
    EXPECT_GT(cube.r, cube.g + 0.25f) << cube;
    EXPECT_GT(cube.r, cube.b + 0.25f) << cube;

    Vector3 shadowAt = ShadowPoint();
    Color shadow = At(img, *cam_, shadowAt, 2);
    Color lit = At(img, *cam_, {-3.0f, 0, -2.0f}, 2);
    EXPECT_LT(Brightness(shadow) + 0.1f, Brightness(lit)) << "shadow " << shadow << " lit " << lit;
    // Shadows stay grey: only darker, not tinted red by the cube.
    EXPECT_NEAR(shadow.r, shadow.g, 0.08f);

    Color sky = Pixel(img, 0.5f, 0.02f);
    EXPECT_GT(sky.b, sky.r) << "sky " << sky;
    EXPECT_GT(std::abs(sky.b - lit.b) + std::abs(sky.r - lit.r), 0.1f) << "sky " << sky << " ground " << lit;
}

TEST_F(CubeScene, ShadowGoesWithTheLightOff) {
    sun_->shadows = false;
    Image img = Shoot();
    Color shadow = At(img, *cam_, ShadowPoint(), 2);
    Color lit = At(img, *cam_, {-3.0f, 0, -2.0f}, 2);
    EXPECT_NEAR(Brightness(shadow), Brightness(lit), 0.05f);
}

TEST_F(CubeScene, MaterialColourChangeTouchesOneRendererOnly) {
    auto* second = AddMesh(Mesh::Box(), Color::red(), {2.5f, 0.5f, 0}, "Second");
    // Share one material, then recolour the first object through its own copy.
    second->GetComponent<MeshRenderer>()->SetMaterial(cube_->GetComponent<MeshRenderer>()->sharedMaterial);
    cube_->GetComponent<MeshRenderer>()->material().color = Color::blue();
    Image img = Shoot();
    Color first = At(img, *cam_, {0, 1.0f, 0}, 2), other = At(img, *cam_, {2.5f, 1.0f, 0}, 2);
    EXPECT_GT(first.b, first.r + 0.2f) << first;
    EXPECT_GT(other.r, other.b + 0.2f) << other;
}

}  // namespace
