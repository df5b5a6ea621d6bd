// Web pictures: failures are logged and answered with nothing; pictures come back full size.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include "game/services/LoadSprite.h"
#include "tests/game/GameTestUtil.h"

namespace {

// Builds a picture in memory with every channel byte at 200. The encoder hands its output to the
// callback, which may come in pieces, so the callback appends to the string passed as context. The
// last argument is the length of a row in bytes: a 3 by 2 picture has 24 bytes in rows of 12.
std::string TinyPng(int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w * h * 4), 200);
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 4, px.data(), w * 4);
    return out;
}

class LoadSpriteTest : public ::testing::Test, protected game_test::GameContext {
protected:
    void SetUp() override {
        owner = ctx().CreateGameObject("Banner")->AddComponent<Owner>();
        ctx().log().StartCapture();
    }
    // Answers each request after one frame with the next canned response.
    void Serve(game::WebResponse r) {
        // The response is captured by value because the fetch runs after Serve has returned.
        game::SetWebFetch(ctx(), [this, r](const std::string&, std::function<void(game::WebResponse)> done) {
            owner->Invoke("answer", 0.0f, [done, r] { done(r); });
        });
    }
    struct Owner : engine::Component {};
    Owner* owner = nullptr;
};

TEST_F(LoadSpriteTest, APictureComesBackFullSize) {
    Serve({true, "", TinyPng(3, 2)});
    std::optional<game::Sprite> got;
    bool called = false;
    game::LoadSprite(*owner, "http://banners.example/a.png", [&](std::optional<game::Sprite> s) {
        called = true;
        got = std::move(s);
    });
    // The answer comes through Invoke and not inside the LoadSprite call, so frames must run
    // before anything is checked.
    ctx().RunFrames(3);
    ASSERT_TRUE(called);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->width, 3);
    EXPECT_EQ(got->height, 2);
    EXPECT_EQ(got->rgba.size(), 3u * 2u * 4u);
    EXPECT_EQ(got->pivot, engine::Vector2(0, 0));
    EXPECT_EQ(got->pixelsPerUnit, 100);
}

TEST_F(LoadSpriteTest, FailuresAreLoggedAndAnsweredWithNothing) {
    struct Case {
        bool serve;
        game::WebResponse response;
        const char* log;
    };
    // The log texts are matched as parts of the log, which is why the second can stop before its
    // closing bracket. A null text means that only the empty answer is checked.
    const Case cases[] = {
        {true, {false, "HTTP 404", ""}, "error request [http://x/p.png, HTTP 404]"},
        {false, {}, "error request [http://x/p.png, no web access"},
        {true, {true, "", "not a picture"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response.error);
        if (c.serve) Serve(c.response);
        else game::SetWebFetch(ctx(), nullptr);
        int calls = 0;
        bool empty = false;
        game::LoadSprite(*owner, "http://x/p.png", [&](std::optional<game::Sprite> s) {
            ++calls;
            empty = !s.has_value();
        });
        ctx().RunFrames(3);
        // Counting the calls catches a callback that is never run as well as one that is run
        // twice.
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(empty);
        if (c.log) {
            EXPECT_TRUE(ctx().log().CapturedContains(c.log));
        }
    }
}

}  // namespace
