#include "engine/core/Engine.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(ContextSmoke, CreatesAndSteps) {
    Context ctx({.virtualDt = 1.0 / 60});
    GameObject* go = ctx.CreateGameObject("a");
    ASSERT_NE(go, nullptr);
    ctx.RunFrames(3);
    EXPECT_EQ(ctx.time().frameCount, 3);
}
