// The projectile looks through the real renderer (skipped where no GL context can be made):
// bullets read as bright glowing slugs, the missile as a white body with a red nose, and a hit
// leaves sparks and a dark hole. TT_WEAPON_TEST_SHOTS=dir keeps the pictures.
#include <cstdlib>

#include "engine/platform/GLContext.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using namespace weapontest;
using engine::Vector3;

namespace {

// Draws projectiles through the GL backend into an offscreen 320 x 240 screen and judges them by
// the colour around chosen world points. SetUp builds the renderer, a fixed camera and a light,
// then the pools. A test parks or fires projectiles, Picture steps once and reads the screen back,
// and At finds the pixel for a world point through that same camera.
class LooksTest : public WeaponWorld {
protected:
    static constexpr int kW = 320, kH = 240;
    void SetUp() override {
        std::string why;
        gl_ = engine::CreateOffscreenGLContext(&why);
        if (!gl_) GTEST_SKIP() << "no GL context can be created here: " << why;
        auto backend = engine::CreateGLBackend({}, &why);
        ASSERT_NE(backend, nullptr) << why;
        render_ = std::make_unique<engine::RenderSystem>(ctx, std::move(backend), gl_.get());
        render_->SetScreenSize(kW, kH);
        engine::GameObject* cam = ctx.CreateGameObject("Camera");
        cam->transform().SetPosition({0, 0, -2.2f});
        cam->transform().LookAt({0, 0, 0});
        camera = cam->AddComponent<engine::Camera>();
        engine::GameObject* sun = ctx.CreateGameObject("Sun");
        sun->transform().SetEulerAngles({50, 30, 0});
        sun->AddComponent<engine::Light>();
        StartPools();
    }
    void TearDown() override {
        // googletest runs TearDown after a skipped SetUp too, so render_ can still be null here.
        if (render_) {
            EXPECT_EQ(render_->backend().TakeErrorCount(), 0);
        }
        // The render system was given a plain pointer to the context, so it goes first, while gl_
        // still exists.
        render_.reset();
        gl_.reset();
    }
    engine::Image Picture(const char* name) {
        ctx.Step();
        engine::Image img;
        EXPECT_TRUE(render_->ReadScreen(img));
        if (const char* dir = std::getenv("TT_WEAPON_TEST_SHOTS")) img.WritePng(std::string(dir) + "/" + name + ".png");
        return img;
    }
    engine::Color At(const engine::Image& img, Vector3 world, int r = 1) const {
        const Vector3 s = camera->WorldToScreenPoint(world);
        // Screen y counts up from the bottom and image rows count down from the top: in a 240-row
        // picture y = 200 is row 39.
        return img.Average(static_cast<int>(s.x), img.height - 1 - static_cast<int>(s.y), r);
    }
    // Parked in view, pointing right: nothing moves while the picture is taken.
    template <class T> T* Show(BulletType type, Vector3 at) {
        T* b = pools->CreateBullet<T>(type, at, engine::Quaternion::LookRotation({1, 0, 0}), 1, false);
        // Picture steps the world before it reads the screen, so a moving projectile would have
        // left the point that At samples.
        if (b) b->speed = 0;
        return b;
    }

    engine::Camera* camera = nullptr;
    std::unique_ptr<engine::GLContext> gl_;
    std::unique_ptr<engine::RenderSystem> render_;
};

TEST_F(LooksTest, BulletsGlowInTheirColoursAndTheMissileHasARedNose) {
    ASSERT_NE(Show<BaseBulletScript>(BulletType::SmallBullet, {-0.4f, 0.5f, 0}), nullptr);
    ASSERT_NE(Show<BaseBulletScript>(BulletType::SciFi01, {0.4f, 0.5f, 0}), nullptr);
    game::Missile* m = Show<game::Missile>(BulletType::Missile1, {0, -0.3f, 0});
    ASSERT_NE(m, nullptr);
    const engine::Image img = Picture("looks");
    const engine::Color small = At(img, {-0.4f, 0.5f, 0});
    EXPECT_GT(small.r, 0.85f);
    EXPECT_GT(small.g, 0.75f);
    EXPECT_LT(small.b, 0.6f) << "yellow";
    const engine::Color scifi = At(img, {0.4f, 0.5f, 0});
    EXPECT_GT(scifi.b, 0.85f);
    EXPECT_LT(scifi.r, 0.5f) << "cyan";
    // The missile sits at x = 0 and points along +x, so the nose is on the positive side.
    const engine::Color nose = At(img, {0.33f, -0.3f, 0});
    EXPECT_GT(nose.r, 0.8f);
    EXPECT_LT(nose.g, 0.5f) << "red nose";
    const engine::Color body = At(img, {-0.05f, -0.3f, 0});
    EXPECT_GT(body.grayscale(), 0.6f) << "white body";
    // Brightness alone would accept a pale tint; nearly equal red and blue rule that out.
    EXPECT_LT(std::abs(body.r - body.b), 0.15f);
}

TEST_F(LooksTest, AHitLeavesADarkHoleAndBrightSparks) {
    engine::GameObject* wall = Box("Wall", {0, 0, 1}, {4, 4, 0.2f});
    wall->AddComponent<engine::MeshRenderer>(engine::Mesh::Box({4, 4, 0.2f}), engine::Material::Create({0.7f, 0.7f, 0.7f}));
    Fire(BulletType::SmallBullet, {0.3f, 0, -1}, {0, 0, 1});
    Fire(BulletType::SmallBullet, {-0.3f, 0, -1}, {0, 0, 1});
    Frames(40);  // the sparks are gone, the holes stay for 2 s
    const engine::Image holes = Picture("holes");
    // The wall's near face is at z = 0.9: its centre at 1 less half the 0.2 thickness.
    EXPECT_LT(At(holes, {0.3f, 0, 0.9f}).grayscale(), 0.25f);
    EXPECT_GT(At(holes, {0, 0, 0.9f}).grayscale(), 0.45f) << "the wall between them";
    Fire(BulletType::SmallBullet, {0, 0.5f, -1}, {0, 0, 1});
    ctx.Step();
    const engine::Image sparks = Picture("sparks");
    // The holes picture shows this spot before the third shot, so it serves as the baseline; the
    // point lies 0.05 in front of the wall, where sparks fly.
    EXPECT_GT(At(sparks, {0, 0.5f, 0.85f}, 4).grayscale(), At(holes, {0, 0.5f, 0.85f}, 4).grayscale() + 0.05f);
}

}  // namespace
