/*
 * Builds a vehicle's look as child objects and moves its wheels to match the driving. Build turns
 * a look definition into a body and wheel mounts and stores each wheel's rest position. LateUpdate
 * then takes the motion from a remote copy's stream or from the local car model and hands it to
 * PoseWheel. Look wheels and physics wheels are paired by index, so both lists must keep the same
 * order.
 */
#include "game/content/VehicleLooks.h"

#include <fmt/core.h>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/CarModel.h"
#include "game/content/WearableLookData.h"
#include "game/content/WearableLooks.h"
#include "game/vehicles/CarController.h"

namespace game {

namespace {
constexpr const char* kPrefix = "VehicleModel_";
}

std::string VehicleModelTemplate(const std::string& lookId) { return kPrefix + lookId; }

std::vector<std::string> VehicleLooksOfKind(engine::Context& ctx, const std::string& kind) {
    std::vector<std::string> out;
    const LookLibrary& lib = LoadedLooks(ctx);
    const std::string prefix = kPrefix;
    // Searching back from position 0 can match only at the start, so this is a prefix test:
    // "VehicleModel_sedan_blue" of kind "sedan" is listed as "sedan_blue".
    for (const LookDef& def : lib.looks)
        if (def.vehicleKind == kind && def.id.rfind(prefix, 0) == 0) out.push_back(def.id.substr(prefix.size()));
    return out;
}

engine::Transform* VehicleLooks::wheel(int i) const {
    return (i >= 0 && i < wheelCount()) ? wheels_[static_cast<size_t>(i)].transform.get() : nullptr;
}

void VehicleLooks::Clear() {
    if (engine::GameObject* b = body_.get()) context().Destroy(b);
    for (Wheel& w : wheels_)
        if (engine::Transform* t = w.transform.get()) context().Destroy(&t->gameObject());
    body_ = nullptr;
    wheels_.clear();
    lookId_.clear();
    kind_.clear();
}

bool VehicleLooks::Build(const std::string& lookId) {
    // The old look goes before the new id is checked, so a failed call leaves no look and an empty
    // lookId.
    Clear();
    engine::Context& ctx = context();
    const LookDef* def = FindLookDef(ctx, VehicleModelTemplate(lookId));
    if (!def || def->vehicleKind.empty()) {
        ctx.log().Error("vehicle looks: no vehicle look \"{}\"", lookId);
        return false;
    }
    engine::GameObject* body = ctx.Instantiate(def->id);
    if (!body) return false;
    body->SetName("body");
    body->transform().SetParent(&transform(), false);
    // Position and rotation are reset under the vehicle; the template's own scale is kept.
    body->transform().SetLocalPosition({});
    body->transform().SetLocalEulerAngles({});
    body_ = body;
    for (size_t i = 0; i < def->wheels.size(); ++i) {
        const LookDef::Wheel& w = def->wheels[i];
        // The mount carries position and rotation and the tyre below it the scale, so posing never
        // alters the size. Without a wheel look the mounts are still made, which keeps the indices
        // valid.
        engine::GameObject* mount = ctx.CreateGameObject(fmt::format("wheel{}", i), &transform());
        mount->transform().SetLocalPosition(w.at);
        // The wheel look is a unit wheel (1 across, 1 wide along x), scaled to this wheel.
        if (engine::GameObject* tyre = def->wheelLook.empty() ? nullptr : ctx.Instantiate(def->wheelLook)) {
            tyre->transform().SetParent(&mount->transform(), false);
            tyre->transform().SetLocalPosition({});
            // Radius 0.4 and width 0.25 give a scale of (0.25, 0.8, 0.8).
            tyre->transform().SetLocalScale({w.width, 2 * w.radius, 2 * w.radius});
        }
        wheels_.push_back({&mount->transform(), w.at});
    }
    lookId_ = lookId;
    kind_ = def->vehicleKind;
    return true;
}

void VehicleLooks::PoseWheel(int i, float spin, float steer, float lift) {
    engine::Transform* t = wheel(i);
    if (!t) return;
    t->SetLocalPosition(wheels_[static_cast<size_t>(i)].rest + engine::Vector3{0, lift, 0});
    // The roll about x applies first and the steering then turns the rolled wheel about the
    // vehicle's y; swapped, the steering axis would tumble with the roll.
    t->SetLocalRotation(engine::Quaternion::Euler(0, steer, 0) * engine::Quaternion::Euler(spin, 0, 0));
}

void VehicleLooks::LateUpdate() {
    // A copy another member drives: the wheels turn from its stream, the model here is off.
    if (const CarCloneAssist* clone = GetComponent<CarCloneAssist>(); clone && clone->active()) {
        const engine::CarModel* model = GetComponent<engine::CarModel>();
        for (int i = 0; i < wheelCount(); ++i) {
            // The model is asked only which wheels are front ones. A wheel it does not cover rolls
            // but does not steer.
            const bool front = model && i < model->wheelCount() && model->tuning().wheels[static_cast<size_t>(i)].front;
            PoseWheel(i, clone->wheelSpin, front ? clone->wheelSteer : 0);
        }
        return;
    }
    engine::CarModel* car = GetComponent<engine::CarModel>();
    // A sleeping car's wheels keep their last pose.
    if (!car || car->asleep()) return;
    const int n = std::min(wheelCount(), car->wheelCount());
    for (int i = 0; i < n; ++i) {
        const engine::Vector3 local = transform().InverseTransformPoint(car->wheelCentre(i));
        // Only the height difference is used: rest y 0.35 and current y 0.30 give a lift of -0.05.
        PoseWheel(i, car->wheelSpin(i), car->wheelSteer(i), local.y - wheels_[static_cast<size_t>(i)].rest.y);
    }
}

void VehicleLooks::OnDestroy() { wheels_.clear(); }

}  // namespace game
