#pragma once
// The UI through the real renderer on an offscreen GL context (skipped where none can be made).
// TT_UI_TEST_SHOTS=dir keeps each test's picture.
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/platform/GLContext.h"
#include "engine/render/RenderSystem.h"
#include "tests/ui/UIFixture.h"

namespace uitest {

class UIScreenshotTest : public UITest {
protected:
    // The picture's size in pixels; the UI follows it.
    void OpenScreen(int width, int height) {
        std::string why;
        gl_ = engine::CreateOffscreenGLContext(&why);
        if (!gl_) {
            GTEST_SKIP() << "no GL context can be created here: " << why;
        }
        auto backend = engine::CreateGLBackend({}, &why);
        ASSERT_NE(backend, nullptr) << why;
        render_ = std::make_unique<engine::RenderSystem>(ctx_, std::move(backend), gl_.get());
        render_->SetScreenSize(width, height);
        UISystem::Of(ctx_).SetScreenSizeOverride({});  // follow the render screen
    }
    void TearDown() override {
        if (render_) {
            EXPECT_EQ(render_->backend().TakeErrorCount(), 0);
        }
        render_.reset();
        gl_.reset();
        UITest::TearDown();
    }
    engine::Image Shot() {
        Step();
        engine::Image img;
        EXPECT_TRUE(render_->ReadScreen(img));
        if (const char* dir = std::getenv("TT_UI_TEST_SHOTS")) {
            std::string why;
            img.WritePng(std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png", &why);
        }
        return img;
    }
    // The pixel x across and y up from the bottom.
    static engine::Color32 At(const engine::Image& img, int x, int yFromBottom) {
        const uint8_t* p = &img.pixels[(static_cast<size_t>(img.height - 1 - yFromBottom) * img.width + x) * 4];
        return engine::Color32(p[0], p[1], p[2], p[3]);
    }
    static engine::Color32 At(const engine::Image& img, engine::Vector2 p) {
        return At(img, static_cast<int>(p.x), static_cast<int>(p.y));
    }

    std::unique_ptr<engine::GLContext> gl_;
    std::unique_ptr<engine::RenderSystem> render_;
};

}  // namespace uitest
