// The vehicle looks: every look dresses a kind of the physics data with its wheels where that
// kind's wheels are, the builder makes a body and display wheels, and those wheels follow the car.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderers.h"
#include "game/content/VehicleLooks.h"
#include "game/content/WearableLookData.h"
#include "game/content/WearableLooks.h"

using namespace game;

namespace {

// Root for both loaders: LoadCarTuning and RegisterWearableLooks take it as it is, while
// LoadLooksDir is pointed at its looks subfolder.
const std::string kData = std::string(TT_SOURCE_DIR) + "/data";

TEST(VehicleLookData, EveryLookSitsOnItsKindsPhysicsWheels) {
    const LookLibrary lib = LoadLooksDir(kData + "/looks");
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(lib.errors.empty()) << lib.errors.front();
    std::map<std::string, int> perKind;
    for (const LookDef& look : lib.looks) {
        // Looks without a vehicleKind share the folder and have no physics wheels to compare with.
        if (look.vehicleKind.empty()) continue;
        SCOPED_TRACE(look.id);
        ++perKind[look.vehicleKind];
        engine::CarTuning t;
        std::vector<std::string> errors;
        ASSERT_TRUE(engine::LoadCarTuning(kData, look.vehicleKind, t, errors));
        // Fatal on purpose: the loop below indexes look.wheels by the tuning's wheel count, so a
        // shorter list would be read past its end.
        ASSERT_EQ(look.wheels.size(), t.wheels.size());
        for (size_t i = 0; i < t.wheels.size(); ++i) {
            const engine::CarWheelTuning& w = t.wheels[i];
            EXPECT_FLOAT_EQ(look.wheels[i].at.x, w.position.x) << i;
            EXPECT_FLOAT_EQ(look.wheels[i].at.z, w.position.z) << i;
            // The tuning gives the top of the suspension, the look the wheel centre at rest
            // length. A mount at y 0.5 with a rest length of 0.3 would need a look wheel at y 0.2.
            // The subtraction can round, hence a tolerance here where the other fields are
            // compared as plain floats.
            EXPECT_NEAR(look.wheels[i].at.y, w.position.y - t.suspensionRestLength, 1e-4f) << i;
            EXPECT_FLOAT_EQ(look.wheels[i].radius, w.radius) << i;
            EXPECT_FLOAT_EQ(look.wheels[i].width, w.width) << i;
        }
        EXPECT_NE(lib.FindLook(look.wheelLook), nullptr) << look.wheelLook;
        EXPECT_GE(look.parts.size(), 6u) << "readable at a glance needs more than a box";
    }
    // Indexing the map creates a zero for a kind that no look names, so a missing kind fails as 0
    // instead of throwing.
    for (const char* kind : {"sedan", "pickup", "sports", "police"}) EXPECT_GE(perKind[kind], 2) << kind;
    EXPECT_GE(perKind["motorbike"], 2);
}

TEST(VehicleLookData, AVehicleLookNeedsBothItsKindAndWheels) {
    // The first case has a kind but no wheels, the second wheels but no kind.
    const char* cases[] = {
        R"({"id": "V", "vehicleKind": "sedan", "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": [1, 0, 0]}]})",
        R"({"id": "V", "wheels": [{"at": [0, 0, 1]}], "parts": [{"shape": "box", "at": [0, 0, 0], "scale": [1, 1, 1], "color": [1, 0, 0]}]})",
        R"({"id": "V", "vehicleKind": "sedan", "wheels": [{"at": [0, 0, 1], "spokes": 5}]})",
        R"({"id": "V", "vehicleKind": "sedan", "wheels": [{"radius": 0.3}]})",
    };
    for (const char* c : cases) {
        // A fresh library for each case, so an error left by one cannot satisfy the check of the
        // next.
        LookLibrary lib;
        ParseLooksJson(std::string(R"({"looks": [)") + c + "]}", "v.json", lib);
        EXPECT_EQ(lib.FindLook("V"), nullptr) << c;
        EXPECT_FALSE(lib.errors.empty()) << c;
    }
}

class VehicleLooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log().SetStderr(false);
        scope = std::make_unique<engine::Context::Scope>(ctx);
        // Capture starts before the looks are registered and stays on, because the unknown look
        // test searches the captured log at its end.
        ctx.log().StartCapture();
        RegisterWearableLooks(ctx, kData);
        ground = ctx.CreateGameObject("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>(engine::Vector3{400, 1, 400});
    }
    engine::Context ctx{{.seed = 1, .virtualDt = 0.02f}};
    // Declared after ctx, so it is destroyed first and the scope never outlives its context.
    std::unique_ptr<engine::Context::Scope> scope;
    engine::GameObject* ground = nullptr;
};

TEST_F(VehicleLooksTest, BuildsABodyAndADisplayWheelPerMountForEveryLook) {
    for (const char* kind : {"sedan", "pickup", "sports", "police", "motorbike"}) {
        const std::vector<std::string> looks = VehicleLooksOfKind(ctx, kind);
        EXPECT_GE(looks.size(), 2u) << kind;
        for (const std::string& id : looks) {
            engine::GameObject* go = ctx.CreateGameObject(id);
            auto* v = go->AddComponent<VehicleLooks>();
            ASSERT_TRUE(v->Build(id)) << id;
            EXPECT_EQ(v->kind(), kind);
            ASSERT_NE(v->body(), nullptr);
            EXPECT_NE(v->body()->GetComponent<engine::MeshRenderer>(), nullptr) << id;
            EXPECT_EQ(v->wheelCount(), std::string(kind) == "motorbike" ? 2 : 4) << id;
            for (int i = 0; i < v->wheelCount(); ++i)
                EXPECT_NE(v->wheel(i)->GetComponentInChildren<engine::MeshRenderer>(), nullptr) << id << " wheel " << i;
            // Building again replaces the look rather than stacking a second one.
            ASSERT_TRUE(v->Build(id));
            ctx.RunFrames(1);
            // One body plus the wheels: 5 children for a four-wheeled kind, 3 for the motorbike. A
            // second look stacked on a sedan would give 10.
            EXPECT_EQ(go->transform().childCount(), 1 + v->wheelCount()) << id;
            ctx.Destroy(go);
        }
    }
    // An id with no look makes Build return false, leaves no wheels and logs the id.
    engine::GameObject* go = ctx.CreateGameObject("Nothing");
    auto* v = go->AddComponent<VehicleLooks>();
    EXPECT_FALSE(v->Build("hovercraft"));
    EXPECT_EQ(v->wheelCount(), 0);
    EXPECT_TRUE(ctx.log().CapturedContains("no vehicle look \"hovercraft\""));
}

TEST_F(VehicleLooksTest, DisplayWheelsRollSteerAndRideWithTheCar) {
    engine::CarTuning t;
    std::vector<std::string> errors;
    ASSERT_TRUE(engine::LoadCarTuning(kData, "sedan", t, errors));
    engine::GameObject* go = ctx.CreateGameObject("Car");
    go->transform().SetPosition({0, 1.2f, 0});
    // Built from the same sedan tuning that the look's wheels are matched to, so wheel i means the
    // same wheel on both sides.
    engine::CarModel* car = engine::CarModel::Build(*go, t);
    auto* looks = go->AddComponent<VehicleLooks>();
    ASSERT_TRUE(looks->Build("sedan_blue"));
    // 60 frames of 0.02 s give the car 1.2 s to drop from its start height and settle on its
    // springs.
    ctx.RunFrames(60);
    // On its springs: each display wheel's centre is at the physics wheel's centre.
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(engine::Vector3::Distance(looks->wheel(i)->position(), car->wheelCentre(i)), 0.02f) << i;
    car->SetInputs(1, 1, 0, 0);
    ctx.RunFrames(30);
    // The axle turns with the steering, whatever the wheel has rolled.
    const engine::Vector3 axle = looks->wheel(0)->localRotation() * engine::Vector3::right();
    // Without real steering the axle comparison below would also pass for a wheel that never
    // turns.
    EXPECT_GT(car->wheelSteer(0), 10);
    // Rolling spins the wheel about its own right axis and leaves that axis where it was, so only
    // steering can move it.
    EXPECT_LT(engine::Vector3::Distance(axle, engine::Quaternion::Euler(0, car->wheelSteer(0), 0) * engine::Vector3::right()), 0.01f)
        << "front wheels steer";
    EXPECT_LT(engine::Vector3::Distance(looks->wheel(2)->localRotation() * engine::Vector3::right(), engine::Vector3::right()), 0.01f)
        << "rear wheels do not";
    // The axle checks cannot see roll, so the whole rotation is compared across 3 frames, 0.06 s.
    // A rear wheel does not steer, which leaves rolling as the cause of the change.
    const engine::Quaternion before = looks->wheel(2)->localRotation();
    ctx.RunFrames(3);
    EXPECT_GT(engine::Quaternion::Angle(before, looks->wheel(2)->localRotation()), 5) << "rolling";
}

}  // namespace
