// Every map drawn offscreen from each of its respawn views, the way a new player first sees it:
// the view is never one colour wall to wall (a wall at arm's length, or a camera inside a piece),
// and it stays inside the weak phone's budget on the real GL backend too.
//
// With TT_MAP_SHOTS=DIR the first view of each map is kept as DIR/<map>.png and every view's
// figures go to DIR/frame-stats.txt; tools/contact-sheet lays the pictures out as one sheet.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "engine/render/Image.h"
#include "engine/render/Renderers.h"
#include "game/content/MapData.h"
#include "game/content/MapLooks.h"
#include "game/content/MapScene.h"
#include "game/core/GameTypes.h"
#include "tests/render/RenderFixture.h"

namespace {

const std::string kMapsDir = std::string(TT_SOURCE_DIR) + "/data/maps";

// The share of the picture taken by its most common colour (coarsely binned, so toon shading and
// noise textures of one surface still count as one colour).
float LargestColourShare(const engine::Image& img) {
    std::map<int, int> bins;
    for (int y = 0; y < img.height; y += 2)
        for (int x = 0; x < img.width; x += 2) {
            const engine::Color32 c = img.At(x, y);
            ++bins[(c.r / 24) * 4096 + (c.g / 24) * 64 + c.b / 24];
        }
    int best = 0, total = 0;
    for (const auto& [bin, n] : bins) {
        best = std::max(best, n);
        total += n;
    }
    return total ? static_cast<float>(best) / total : 1.0f;
}

class MapShots : public rendertest::OffscreenScene {};

TEST_F(MapShots, EveryRespawnViewShowsTheMapWithinTheBudget) {
    ctx_.log().SetStderr(false);
    render_->SetScreenSize(480, 270);
    game::EnableMapLooks(ctx_);
    ASSERT_EQ(game::RegisterMapScenes(ctx_, kMapsDir), game::kMapIDCount);
    const char* keep = std::getenv("TT_MAP_SHOTS");
    std::ofstream stats;
    if (keep) stats.open(std::string(keep) + "/frame-stats.txt");
    for (std::string_view view : game::kMapIDNames) {
        const std::string name(view);
        SCOPED_TRACE(name);
        std::string error;
        const auto map = game::LoadMapFile(kMapsDir + "/" + name + ".json", error);
        ASSERT_TRUE(map) << error;
        ctx_.LoadScene(name);
        ctx_.Step();
        ASSERT_EQ(ctx_.activeSceneName(), name);
        engine::Camera* cam = engine::Camera::main(ctx_);
        ASSERT_NE(cam, nullptr);
        for (size_t i = 0; i < map->respawnPoints.size(); ++i) {
            SCOPED_TRACE("respawn point " + std::to_string(i));
            const game::CameraPose pose = game::StartCameraPose(*map, i);
            cam->transform().SetPosition(pose.position);
            cam->transform().SetRotation(pose.rotation);
            const engine::Image img = Shoot(1);
            const engine::FrameStats& f = render_->lastFrame();
            if (keep && i == 0) img.WritePng(std::string(keep) + "/" + name + ".png");
            if (stats.is_open())
                stats << name << " " << i << " draw_calls " << f.drawCalls << " triangles " << f.triangles << "\n";
            EXPECT_LT(LargestColourShare(img), 0.8f) << "one colour fills the view";
            EXPECT_LE(f.drawCalls, 100);
            EXPECT_LE(f.triangles, 100000);
        }
    }
}

}  // namespace
