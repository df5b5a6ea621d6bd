#pragma once
// A wheeled vehicle on a ray-cast suspension. Sits on the object of a Rigidbody (the chassis,
// an ordinary dynamic body) and acts on it every physics step. Engine force, brake and steering
// are per wheel; motors, gears and driver assists are built on top by game code.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace engine {

class Rigidbody;
class Transform;
namespace physics_detail { struct VehicleState; struct Access; }

struct WheelSettings {
    Vector3 position;              // suspension top, in the chassis' local space
    float radius = 0.4f;
    float suspensionRestLength = 0.3f;
    float maxSuspensionTravel = 0.3f;  // metres either way of rest
    float stiffness = 20.0f;           // spring, per unit of chassis mass
    float compressionDamping = 4.4f;   // per unit of chassis mass, like the spring
    float relaxationDamping = 2.3f;
    float frictionSlip = 10.5f;
    float rollInfluence = 0.1f;        // 0: roll forces act at the chassis' centre of mass
    float maxSuspensionForce = 6000.0f;
    bool front = false;
    Ref<Transform> visual;             // posed after every step when set
};

struct WheelState {
    bool grounded = false;
    Vector3 contactPoint;
    Vector3 contactNormal;
    float suspensionLength = 0;
    float skid = 1;       // 1 = full grip, lower while sliding
    float rotation = 0;   // spin, degrees
    Vector3 position;     // wheel centre, world
    Quaternion rotationWorld;
};

class RaycastVehicle final : public Component {
public:
    RaycastVehicle() = default;
    ~RaycastVehicle() override;
    RaycastVehicle(const RaycastVehicle& other);

    // Wheels are added before the vehicle first joins the world or at any time after.
    int AddWheel(const WheelSettings& settings);
    int wheelCount() const { return static_cast<int>(wheels_.size()); }
    const WheelSettings& wheel(int index) const { return wheels_.at(static_cast<size_t>(index)); }

    // Out-of-range wheel indices are ignored.
    void SetEngineForce(int wheel, float force);
    void SetBrake(int wheel, float brake);
    void SetSteering(int wheel, float degrees);  // positive turns right
    float steering(int wheel) const;
    // Grip for the next steps (a hand brake lowers the rear's); negative: the wheel's own.
    void SetFrictionSlip(int wheel, float slip);

    // Along the chassis' forward axis; negative when reversing.
    float forwardSpeed() const;
    float speedKmh() const { return forwardSpeed() * 3.6f; }
    WheelState wheelState(int wheel) const;

    // What the suspension rays hit (the chassis' own colliders never).
    LayerMask groundLayers{LayerMask::Everything()};

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend struct physics_detail::Access;
    struct WheelInput { float engine = 0, brake = 0, steering = 0, friction = -1; };
    std::vector<WheelSettings> wheels_;
    std::vector<WheelInput> inputs_;
    physics_detail::VehicleState* state_ = nullptr;  // while registered
};

}  // namespace engine
