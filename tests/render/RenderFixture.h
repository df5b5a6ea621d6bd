#pragma once
// Offscreen scenes for screenshot tests: a Context, a GL context, a render system, and helpers
// to find where a world point lands in the picture. Checks compare colours loosely (which
// channel dominates, what is darker than what), never exact pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/platform/GLContext.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"

namespace rendertest {

class OffscreenScene : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        std::string why;
        gl_ = engine::CreateOffscreenGLContext(&why);
        if (!gl_) GTEST_SKIP() << "no GL context can be created here: " << why;
        auto backend = engine::CreateGLBackend({}, &why);
        ASSERT_NE(backend, nullptr) << why;
        render_ = std::make_unique<engine::RenderSystem>(ctx_, std::move(backend), gl_.get());
        render_->SetScreenSize(kWidth, kHeight);
        scope_ = std::make_unique<engine::Context::Scope>(ctx_);
    }
    void TearDown() override {
        // Every GL test also checks that the backend used GL without errors.
        if (render_) {
            EXPECT_EQ(render_->backend().TakeErrorCount(), 0);
        }
        scope_.reset();
        render_.reset();
    }

    engine::Camera* AddCamera(engine::Vector3 pos, engine::Vector3 lookAt, const char* name = "Camera") {
        auto* go = ctx_.CreateGameObject(name);
        go->transform().SetPosition(pos);
        go->transform().LookAt(lookAt);
        return go->AddComponent<engine::Camera>();
    }
    engine::GameObject* AddMesh(std::shared_ptr<engine::Mesh> mesh, engine::Color color, engine::Vector3 pos,
                                const char* name = "Mesh") {
        auto* go = ctx_.CreateGameObject(name);
        go->transform().SetPosition(pos);
        go->AddComponent<engine::MeshRenderer>(std::move(mesh), engine::Material::Create(color));
        return go;
    }
    engine::Light* AddSun(engine::Vector3 euler) {
        auto* go = ctx_.CreateGameObject("Sun");
        go->transform().SetEulerAngles(euler);
        auto* l = go->AddComponent<engine::Light>();
        l->color = engine::Color::white();
        return l;
    }

    engine::Image Shoot(int frames = 1) {
        ctx_.RunFrames(frames);
        engine::Image img;
        EXPECT_TRUE(render_->ReadScreen(img));
        if (const char* dir = std::getenv("TT_RENDER_TEST_SHOTS")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            img.WritePng(std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + ".png");
        }
        return img;
    }
    // Mean colour around where the world point shows (picture rows run from the top).
    static engine::Color At(const engine::Image& img, const engine::Camera& cam, engine::Vector3 world, int r = 2) {
        engine::Vector3 s = cam.WorldToScreenPoint(world);
        return img.Average(static_cast<int>(s.x), img.height - 1 - static_cast<int>(s.y), r);
    }
    static engine::Color Pixel(const engine::Image& img, float fx, float fy, int r = 2) {
        return img.Average(static_cast<int>(fx * img.width), static_cast<int>(fy * img.height), r);
    }

    engine::Context ctx_{{.seed = 1, .virtualDt = 1.0 / 60}};
    std::unique_ptr<engine::GLContext> gl_;
    std::unique_ptr<engine::RenderSystem> render_;
    std::unique_ptr<engine::Context::Scope> scope_;
};

inline float Brightness(engine::Color c) { return c.grayscale(); }

}  // namespace rendertest
