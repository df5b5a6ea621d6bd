// Every vehicle look drawn offscreen from a front three-quarter view: the body's colour shows
// where the car stands and the wheels below it are dark. With TT_VEHICLE_SHOTS=DIR the pictures
// are kept as DIR/cars-<look>.png for a person to judge.
#include <cstdlib>

#include "engine/physics/Physics.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "game/content/VehicleLooks.h"
#include "game/content/WearableLooks.h"
#include "tests/render/RenderFixture.h"

namespace {

const std::string kData = std::string(TT_SOURCE_DIR) + "/data";

class VehicleShots : public rendertest::OffscreenScene {};

TEST_F(VehicleShots, EveryLookReadsAsAVehicle) {
    ctx_.log().SetStderr(false);
    game::RegisterWearableLooks(ctx_, kData);
    AddSun({50, -30, 0});
    AddMesh(engine::Mesh::Box({40, 0.1f, 40}), {0.55f, 0.6f, 0.5f}, {0, -0.05f, 0}, "Ground");
    engine::Camera* cam = AddCamera({4.2f, 2.4f, 5.2f}, {0, 0.35f, 0});
    cam->backgroundColor = {0.6f, 0.8f, 1.0f, 1};
    const char* keep = std::getenv("TT_VEHICLE_SHOTS");
    int shots = 0;
    for (const char* kind : {"sedan", "pickup", "sports", "police", "motorbike"}) {
        for (const std::string& id : game::VehicleLooksOfKind(ctx_, kind)) {
            SCOPED_TRACE(id);
            engine::GameObject* car = ctx_.CreateGameObject(id);
            auto* looks = car->AddComponent<game::VehicleLooks>();
            ASSERT_TRUE(looks->Build(id));
            // Standing on the ground: the lowest wheel touches it.
            float lift = 0;
            for (int i = 0; i < looks->wheelCount(); ++i) {
                const engine::Transform* w = looks->wheel(i);
                lift = std::max(lift, -(w->localPosition().y - w->GetChild(0)->localScale().y * 0.5f));
            }
            car->transform().SetPosition({0, lift, 0});
            const engine::Image img = Shoot(2);
            if (keep) img.WritePng(std::string(keep) + "/cars-" + id + ".png");
            ++shots;
            const engine::Color sky = Pixel(img, 0.5f, 0.03f);
            const engine::Color body = At(img, *cam, {0, lift + 0.1f, 0.3f}, 3);
            EXPECT_GT(std::fabs(body.r - sky.r) + std::fabs(body.g - sky.g) + std::fabs(body.b - sky.b), 0.15f)
                << "the car covers its place";
            // The front wheel nearest the camera is dark rubber.
            const engine::Vector3 wheel = looks->wheel(1)->position();
            EXPECT_LT(rendertest::Brightness(At(img, *cam, wheel + engine::Vector3{looks->wheel(1)->GetChild(0)->localScale().x * 0.5f, -0.5f * looks->wheel(1)->GetChild(0)->localScale().y * 0.8f, 0}, 1)),
                      rendertest::Brightness(sky)) << "tyre";
            ctx_.Destroy(car);
        }
    }
    EXPECT_GE(shots, 11);
}

}  // namespace
