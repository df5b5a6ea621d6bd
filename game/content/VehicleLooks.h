#pragma once
// What a car or motorbike looks like: a body of primitives and display wheels, from the looks of
// data/looks (vehicles.json): "VehicleModel_<look id>" carries the kind it dresses, its wheel look
// and where its wheels sit (the kind's physics wheels, at rest). The wheels are children of their
// own so they can roll and steer; with a CarModel on the same object they follow it every frame.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace engine {
class Context;
class GameObject;
class Transform;
}  // namespace engine

namespace game {

std::string VehicleModelTemplate(const std::string& lookId);
// The look ids of one kind ("sedan" -> "sedan_blue", ...), in the data's order.
std::vector<std::string> VehicleLooksOfKind(engine::Context& ctx, const std::string& kind);

class VehicleLooks : public engine::Component {
public:
    // Builds the look on this object: a "body" child and a "wheel<i>" child per wheel. An unknown
    // look builds nothing, logs, and returns false; a second call replaces the first look.
    bool Build(const std::string& lookId);
    const std::string& lookId() const { return lookId_; }
    const std::string& kind() const { return kind_; }
    engine::GameObject* body() const { return body_.get(); }
    int wheelCount() const { return static_cast<int>(wheels_.size()); }
    engine::Transform* wheel(int index) const;
    // Rolls a wheel by `spin` degrees about its axle, steers it `steer` degrees (positive right)
    // and moves its centre up by `lift` from rest, in the vehicle's space.
    void PoseWheel(int index, float spin, float steer, float lift = 0);

protected:
    void LateUpdate() override;
    void OnDestroy() override;

private:
    struct Wheel {
        engine::Ref<engine::Transform> transform;
        engine::Vector3 rest;
    };
    void Clear();
    std::string lookId_, kind_;
    engine::Ref<engine::GameObject> body_;
    std::vector<Wheel> wheels_;
};

}  // namespace game
