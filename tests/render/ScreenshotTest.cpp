// Screenshot tests: real GL (llvmpipe offscreen), loose colour checks.
#include "tests/render/RenderFixture.h"

#include "engine/render/RenderSettings.h"

#include <cmath>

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

// A texture laid in world space repeats by metres, whatever the piece's scale: a big floor of a
// two-cell checker shows many cells, where its mesh UVs stretch the two cells over it all.
TEST_F(Screenshot, WorldSpaceTexturesRepeatByMetresOnScaledPieces) {
    RenderSettings::Of(ctx_).fog = false;
    AddSun({60, 0, 0});
    Camera* cam = AddCamera({0, 12, -2}, {0, 0, 6});
    cam->clearFlags = CameraClearFlags::SolidColor;
    auto mat = Material::Create(Color::white());
    mat->texture = Texture::Checker(16, 2, Color::white(), Color::black());
    mat->texture->mipmaps = false;
    mat->texture->filter = TextureFilter::Nearest;
    GameObject* floor = ctx_.CreateGameObject("Floor");
    floor->transform().SetLocalScale({40, 0.1f, 40});
    floor->AddComponent<MeshRenderer>(Mesh::Box(), mat)->castShadows = false;
    auto changes = [](const Image& img) {
        int n = 0;
        const int y = img.height / 2;
        for (int x = 1; x < img.width; ++x)
            n += (Color(img.At(x, y)).grayscale() > 0.3f) != (Color(img.At(x - 1, y)).grayscale() > 0.3f);
        return n;
    };
    const int stretched = changes(Shoot());
    mat->worldTile = 4;  // one repeat (two cells) every 4 m
    const int tiled = changes(Shoot());
    EXPECT_LE(stretched, 2);
    EXPECT_GE(tiled, 6);
}

// Clouds cover the blue of the upper sky with their own colour; stars dot a dark one; a clear
// sky stays one smooth gradient.
TEST_F(Screenshot, CloudsAndStarsShowInTheSky) {
    auto& rs = RenderSettings::Of(ctx_);
    rs.skyTop = rs.skyHorizon = {0.1f, 0.3f, 0.9f, 1};
    AddCamera({0, 1, 0}, {0, 8, 10});  // looking up into the sky
    auto spread = [](const Image& img, Color towards) {
        // The share of the picture that is nearer `towards` than the sky's blue.
        int near = 0, all = 0;
        for (int y = 0; y < img.height; y += 3)
            for (int x = 0; x < img.width; x += 3, ++all) {
                const Color c(img.At(x, y));
                const float toSky = std::fabs(c.r - 0.1f) + std::fabs(c.g - 0.3f) + std::fabs(c.b - 0.9f);
                const float toIt = std::fabs(c.r - towards.r) + std::fabs(c.g - towards.g) + std::fabs(c.b - towards.b);
                near += toIt < toSky;
            }
        return static_cast<float>(near) / all;
    };
    const Color white = Color::white();
    rs.cloudCover = 0;
    const float clear = spread(Shoot(), white);
    rs.cloudCover = 0.7f;
    rs.cloudColor = white;
    const float cloudy = spread(Shoot(), white);
    EXPECT_LT(clear, 0.02f);
    EXPECT_GT(cloudy, 0.2f) << "clouds over the sky";
    EXPECT_LT(cloudy, 0.95f) << "with gaps between them";

    rs.cloudCover = 0;
    rs.skyTop = rs.skyHorizon = {0.02f, 0.02f, 0.08f, 1};
    rs.stars = 1;
    const Image night = Shoot();
    int bright = 0;
    for (int y = 0; y < night.height; ++y)
        for (int x = 0; x < night.width; ++x) bright += Color(night.At(x, y)).grayscale() > 0.4f;
    EXPECT_GT(bright, 5) << "stars";
    EXPECT_LT(bright, night.width * night.height / 20) << "a dark sky between them";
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
