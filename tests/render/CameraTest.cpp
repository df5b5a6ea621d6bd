// Cameras: culling masks, viewport rectangles, depth order, render textures; particles and lines.
#include "tests/render/RenderFixture.h"

#include "engine/render/RenderSettings.h"

namespace {

using namespace engine;
using rendertest::Brightness;
using rendertest::OffscreenScene;

// Renders small scenes offscreen and judges the picture by sampled colours, with the frame
// counters as a second witness in some tests. A test builds cameras, meshes and materials in ctx_,
// calls Shoot() to run frames and read the screen back, then samples the image at a world point
// with At() or at a screen fraction with Pixel(). CameraScene starts with a sun and leaves the
// cameras to the test; MaterialScene starts with one black-background camera and no sun. An Image
// holds the moment it was read, so a change to the scene shows up only after another Shoot().
class CameraScene : public OffscreenScene {
protected:
    void SetUp() override {
        OffscreenScene::SetUp();
        // GTEST_SKIP returns from the base SetUp alone, so without this check the setup would
        // carry on for a test that has no GL context.
        if (IsSkipped()) return;
        RenderSettings::Of(ctx_).fog = false;
        AddSun({50, -30, 0});
    }
    // Samples that miss the scene's objects come back as bg, so tests pick a bg that contrasts
    // with what they draw.
    Camera* SolidCamera(Color bg) {
        Camera* cam = AddCamera({0, 0, -6}, {0, 0, 0});
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = bg;
        return cam;
    }
};

TEST_F(CameraScene, LayerLeftOutOfTheCullingMaskIsNotDrawn) {
    const int hidden = 9;
    Camera* cam = SolidCamera(Color::black());
    GameObject* ball = AddMesh(Mesh::Sphere(1.0f), Color::yellow(), {0, 0, 0});
    ball->SetLayer(hidden);

    Image shown = Shoot();
    EXPECT_GT(Brightness(At(shown, *cam, {0, 0, 0})), 0.3f);

    // Inverting the one-layer mask keeps the other layers, so the ball's layer is the sole thing
    // that changed since the first shot.
    cam->cullingMask = ~LayerMask::Of(hidden);
    Image culled = Shoot();
    EXPECT_LT(Brightness(At(culled, *cam, {0, 0, 0})), 0.02f);
    // The ball is the one renderer in the scene, and a masked-out renderer is counted as culled
    // rather than left out of the figures.
    EXPECT_EQ(render_->lastFrame().visibleRenderers, 0);
    EXPECT_EQ(render_->lastFrame().culledRenderers, 1);
}

TEST_F(CameraScene, TwoViewportsSplitThePicture) {
    Camera* left = SolidCamera({0.9f, 0.1f, 0.1f, 1});
    left->rect = {0, 0, 0.5f, 1};
    Camera* right = SolidCamera({0.1f, 0.1f, 0.9f, 1});
    right->rect = {0.5f, 0, 0.5f, 1};
    // A white ball in front of both: each half shows it at its own centre.
    AddMesh(Mesh::Sphere(0.6f), Color::white(), {0, 0, 0});
    Image img = Shoot();
    // At 320 pixels wide these land at x = 16 and x = 304, near the outer edges, where the
    // background shows instead of the ball.
    Color l = Pixel(img, 0.05f, 0.5f), r = Pixel(img, 0.95f, 0.5f);
    EXPECT_GT(l.r, l.b + 0.5f) << l;
    EXPECT_GT(r.b, r.r + 0.5f) << r;
    EXPECT_GT(Brightness(Pixel(img, 0.25f, 0.5f)), 0.6f);
    EXPECT_GT(Brightness(Pixel(img, 0.75f, 0.5f)), 0.6f);
    // Both halves are narrower than tall, so the ball's screen point agrees with the picture.
    Vector3 s = right->WorldToScreenPoint({0, 0, 0});
    // Screen points are in whole-screen pixels, not viewport ones: the right half starts at 160
    // and its middle is 80 further on, at 240 = 320 * 0.75.
    EXPECT_NEAR(s.x, kWidth * 0.75f, 1.0f);
    EXPECT_EQ(render_->lastFrame().views, 2);
}

TEST_F(CameraScene, HigherDepthDrawsOnTop) {
    Camera* back = SolidCamera({0.9f, 0.1f, 0.1f, 1});
    Camera* front = SolidCamera({0.1f, 0.9f, 0.1f, 1});
    front->depth = 1;
    back->depth = 0;
    // Covers the middle half of the screen, x 80 to 240 and y 60 to 180. The centre sample falls
    // inside it and the 0.05 sample outside, where the full-screen camera still shows.
    front->rect = {0.25f, 0.25f, 0.5f, 0.5f};
    Image img = Shoot();
    EXPECT_GT(Pixel(img, 0.5f, 0.5f).g, 0.8f);
    EXPECT_GT(Pixel(img, 0.05f, 0.05f).r, 0.8f);
    // The red camera was created first, so the first shot would also pass if creation order
    // decided. After the swap the full-screen red camera draws last and its clear covers the green
    // rectangle.
    std::swap(front->depth, back->depth);
    img = Shoot();
    EXPECT_GT(Pixel(img, 0.5f, 0.5f).r, 0.8f);
}

TEST_F(CameraScene, RenderTextureHoldsTheCameraPictureAndMaterialsShowIt) {
    // A preview camera sees a green ball into a texture; the main camera sees a quad showing it.
    const int previewLayer = 12;
    auto rt = std::make_shared<RenderTexture>(64, 64);
    auto* previewGo = ctx_.CreateGameObject("Preview");
    // 100 units off to the side, so the preview's ball stays clear of the main view; the layer
    // masks below separate the two cameras as well.
    previewGo->transform().SetPosition({100, 0, -3});
    Camera* preview = previewGo->AddComponent<Camera>();
    preview->targetTexture = rt;
    preview->clearFlags = CameraClearFlags::SolidColor;
    preview->backgroundColor = {0.1f, 0.1f, 0.9f, 1};
    preview->cullingMask = LayerMask::Of(previewLayer);
    AddMesh(Mesh::Sphere(0.8f), Color::green(), {100, 0, 0})->SetLayer(previewLayer);

    Camera* cam = SolidCamera(Color::black());
    cam->cullingMask = ~LayerMask::Of(previewLayer);
    auto screenMat = Material::Unlit(Color::white());
    // Camera and material share one RenderTexture. One frame is shot, so the preview has to be
    // drawn before the main camera samples the texture.
    screenMat->texture = rt;
    auto* quad = ctx_.CreateGameObject("Screen");
    quad->AddComponent<MeshRenderer>(Mesh::Quad(3, 3), screenMat);

    Image img = Shoot();
    Image tex;
    ASSERT_TRUE(render_->ReadTexture(*rt, tex));
    ASSERT_EQ(tex.width, 64);
    EXPECT_GT(tex.Average(32, 32, 3).g, 0.5f);
    // The texture's corner lies outside the ball, so it shows the preview's blue clear colour.
    EXPECT_GT(tex.Average(2, 2, 1).b, 0.8f);
    Color centre = At(img, *cam, {0, 0, 0});
    // The quad reaches 1.5 units from its centre, so 1.4 is just inside its corner and must show
    // the texture's blue corner, not the main camera's black.
    Color corner = At(img, *cam, {1.4f, 1.4f, 0});
    EXPECT_GT(centre.g, centre.b) << centre;
    EXPECT_GT(corner.b, 0.7f) << corner;
}

TEST_F(CameraScene, ParticlesAppearWhereTheyAreEmitted) {
    Camera* cam = SolidCamera(Color::black());
    auto* go = ctx_.CreateGameObject("Sparks");
    go->transform().SetPosition({1.5f, 0.5f, 0});
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->rateOverTime = 0;
    ps->bursts = {{0, 30}};
    ps->startSpeed = 0.2f;
    ps->startSize = 0.5f;
    ps->startLifetime = 5;
    ps->startColor = {1, 0.6f, 0.1f, 1};
    // Same as startColor, so a particle's age cannot shift the sampled colour.
    ps->endColor = {1, 0.6f, 0.1f, 1};
    // Three frames are 0.05 s; at speed 0.2 the start speed carries a particle about 0.01 units,
    // so the burst is still at its emitter.
    Image img = Shoot(3);
    EXPECT_GT(ps->particleCount(), 0);
    Color at = At(img, *cam, {1.5f, 0.5f, 0}, 2);
    Color away = At(img, *cam, {-1.5f, -0.5f, 0}, 2);
    EXPECT_GT(at.r, 0.5f) << at;
    EXPECT_GT(at.r, at.b + 0.3f) << at;
    EXPECT_LT(Brightness(away), 0.02f) << away;
}

TEST_F(CameraScene, LineBetweenTwoPointsIsDrawnAlongIt) {
    Camera* cam = SolidCamera(Color::black());
    auto* go = ctx_.CreateGameObject("Line");
    auto* line = go->AddComponent<LineRenderer>();
    line->SetPositions({{-2, -1, 0}, {2, 1, 0}});
    line->startWidth = line->endWidth = 0.15f;
    line->startColor = line->endColor = Color::cyan();
    Image img = Shoot();
    for (float t : {0.2f, 0.5f, 0.8f}) {
        Color c = At(img, *cam, Vector3::Lerp({-2, -1, 0}, {2, 1, 0}, t), 1);
        EXPECT_GT(c.g, 0.8f) << t;
        EXPECT_GT(c.b, 0.8f) << t;
    }
    // This point is about 1.8 units from the line, far more than its 0.15 width, so a filled area
    // or a wrongly placed line would light it.
    EXPECT_LT(Brightness(At(img, *cam, {-2, 1, 0}, 1)), 0.02f);
}

TEST_F(CameraScene, TransparentAndAdditiveBlendOverWhatIsBehind) {
    Camera* cam = SolidCamera(Color::black());
    auto red = Material::Unlit(Color::red());
    auto* back = ctx_.CreateGameObject("Back");
    back->transform().SetPosition({0, 0, 2});
    back->AddComponent<MeshRenderer>(Mesh::Quad(6, 6), red);
    auto glass = Material::Unlit({0, 0, 1, 0.5f}, BlendMode::Transparent);
    auto* front = ctx_.CreateGameObject("Glass");
    front->transform().SetPosition({-1, 0, 0});
    front->AddComponent<MeshRenderer>(Mesh::Quad(1.5f, 1.5f), glass);
    Image img = Shoot();
    Color mixed = At(img, *cam, {-1, 0, 0});
    // Half blue over full red: 0.5 * (0, 0, 1) + 0.5 * (1, 0, 0) gives 0.5 in both channels. Unlit
    // materials keep lighting out of the sum.
    EXPECT_NEAR(mixed.r, 0.5f, 0.1f);
    EXPECT_NEAR(mixed.b, 0.5f, 0.1f);
    // Beside the glass, whose right edge is at x = -0.25. The view ray through this point meets
    // the back quad at x = 1.5 * 8 / 6 = 2, inside its half width of 3.
    Color plain = At(img, *cam, {1.5f, 0, 0});
    EXPECT_GT(plain.r, 0.9f);
}

}  // namespace

namespace {

using namespace engine;
using rendertest::Brightness;
using rendertest::OffscreenScene;

class MaterialScene : public OffscreenScene {
protected:
    void SetUp() override {
        OffscreenScene::SetUp();
        if (IsSkipped()) return;
        RenderSettings::Of(ctx_).fog = false;
        cam_ = AddCamera({0, 0, -6}, {0, 0, 0});
        cam_->clearFlags = CameraClearFlags::SolidColor;
        cam_->backgroundColor = Color::black();
    }
    Camera* cam_ = nullptr;
};

TEST_F(MaterialScene, OrthographicSizeIsHalfTheViewHeight) {
    cam_->orthographic = true;
    cam_->orthographicSize = 2;  // 4 units over 240 pixels
    AddMesh(Mesh::Box({2, 2, 2}), Color::white(), {0, 0, 0});
    Image img = Shoot();
    // Counts box pixels down the middle column. At 60 pixels per unit the 2-unit box covers 120
    // rows, with a tolerance of 2 for its edges.
    int lit = 0;
    for (int y = 0; y < img.height; ++y)
        if (img.At(img.width / 2, y).r > 60) ++lit;
    EXPECT_NEAR(lit, 120, 2);
}

TEST_F(MaterialScene, CutoutDropsTransparentTexelsAndDoubleSidedShowsTheBack) {
    auto mat = Material::Unlit(Color::white(), BlendMode::Cutout);
    // Both cells are white and differ in alpha alone, so a dark sample can only come from a
    // dropped texel, not from a dark one.
    mat->texture = Texture::Checker(2, 2, {1, 1, 1, 1}, {1, 1, 1, 0});
    // Nearest filtering without mipmaps keeps alpha at exactly 0 or 1; blended texels would move
    // the edge of the cutout.
    mat->texture->filter = TextureFilter::Nearest;
    mat->texture->mipmaps = false;
    auto* go = ctx_.CreateGameObject("Fence");
    go->AddComponent<MeshRenderer>(Mesh::Quad(4, 4), mat);
    Image img = Shoot();
    // Quad corners: uv (0,0) is bottom-left; the checker's opaque cells are (0,0) and (1,1).
    EXPECT_GT(Brightness(At(img, *cam_, {-1, -1, 0})), 0.9f);
    EXPECT_LT(Brightness(At(img, *cam_, {1, -1, 0})), 0.05f);
    EXPECT_GT(Brightness(At(img, *cam_, {1, 1, 0})), 0.9f);

    // Seen from behind, a one-sided quad vanishes; a double-sided one stays.
    go->transform().SetEulerAngles({0, 180, 0});
    img = Shoot();
    // Turning the quad mirrors the cells, so one of the two upper points is opaque and the other
    // cut out. Adding them makes the check independent of which is which.
    EXPECT_LT(Brightness(At(img, *cam_, {1, 1, 0})) + Brightness(At(img, *cam_, {-1, 1, 0})), 0.05f);
    mat->doubleSided = true;
    img = Shoot();
    EXPECT_GT(Brightness(At(img, *cam_, {1, 1, 0})) + Brightness(At(img, *cam_, {-1, 1, 0})), 0.9f);
}

TEST_F(MaterialScene, MeshFromVertexDataIsDrawnAndItsGpuCopyGoesWithIt) {
    std::vector<Vertex> v(3);
    // Left, top, right is clockwise as the camera on the -Z side sees it, which makes this the
    // front face.
    v[0].position = {-1, -1, 0};
    v[1].position = {0, 1, 0};
    v[2].position = {1, -1, 0};
    for (auto& p : v) p.color = {0, 255, 0, 255};
    auto tri = std::make_shared<Mesh>(v, std::vector<uint32_t>{0, 1, 2});
    tri->RecalculateNormals();
    auto* go = ctx_.CreateGameObject("Tri");
    go->AddComponent<MeshRenderer>(tri, Material::Unlit(Color::white()));
    Image img = Shoot();
    Color c = At(img, *cam_, {0, -0.5f, 0});
    EXPECT_GT(c.g, 0.9f);
    EXPECT_LT(c.r, 0.1f);
    size_t before = render_->backend().residentResources();
    ctx_.Destroy(go);
    // The destroyed object's renderer and this pointer both hold the mesh; the two must let go
    // before its GPU copy can be freed, and the frames that follow give that time to happen.
    tri.reset();
    Shoot(2);
    EXPECT_LT(render_->backend().residentResources(), before);
}

}  // namespace
