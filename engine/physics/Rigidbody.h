#pragma once
// A body simulated by the physics world. Its shape is the solid colliders on its object and on
// children without a body of their own. Dynamic bodies write their pose to the Transform after
// each step; kinematic bodies follow their Transform (or MovePosition/MoveRotation).
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {

class PhysicsWorld;
namespace physics_detail { struct Entry; struct Access; }

class Rigidbody final : public Component {
public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& other);

    float mass() const { return mass_; }
    void SetMass(float mass);  // clamped to >= 1e-4
    // Linear damping per second (0 = none), as in v *= 1 - drag * dt for small steps.
    float drag() const { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    bool isKinematic() const { return kinematic_; }
    // Safe at any time: the pose is kept, velocities are cleared when becoming kinematic.
    void SetKinematic(bool kinematic);
    // Speed (m/s, and rad/s for turning) under which a resting body may fall asleep; 0 keeps it awake.
    float sleepThreshold() const { return sleepThreshold_; }
    void SetSleepThreshold(float speed);
    bool interpolate() const { return interpolate_; }
    // Between fixed steps the Transform shows the pose blended from the last two steps (for
    // drawing; it lags the simulation by up to one step). position()/rotation() stay exact.
    void SetInterpolate(bool interpolate) { interpolate_ = interpolate; }
    uint32_t constraints() const { return constraints_; }
    void SetConstraints(uint32_t constraints);

    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    Vector3 angularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(Vector3 w);
    // Local centre of mass; automatic (the colliders' volume centre) until set.
    Vector3 centerOfMass() const;
    void SetCenterOfMass(Vector3 local);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;
    // Velocity of a world point carried by the body.
    Vector3 GetPointVelocity(Vector3 worldPoint) const;

    // World pose of the body (the last simulated pose).
    Vector3 position() const;
    Quaternion rotation() const;
    // Places the body (and its Transform) at once: queries see it there before the next step.
    void SetPosition(Vector3 position);
    void SetRotation(Quaternion rotation);

    // Swept collision for fast, small bodies (thrown objects) so they do not pass through
    // thin walls between two steps.
    bool continuousCollision() const { return continuous_; }
    void SetContinuousCollision(bool on);

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
    // Pushes away from the blast: full force at the centre falling linearly to 0 at radius
    // (radius 0: full force everywhere). upwardsModifier moves the apparent blast point down
    // by that much, so bodies are lifted as well as pushed.
    void AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    // Kinematic bodies move there during the next step (pushing dynamic bodies on the way);
    // dynamic bodies are placed there at the next step.
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend struct physics_detail::Access;
    void SettingsChanged();
    void ApplyImpulseLike(Vector3 linear, bool torque, ForceMode mode, std::optional<Vector3> at);

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool kinematic_ = false;
    bool interpolate_ = false;
    bool continuous_ = false;
    uint32_t constraints_ = ConstraintsNone;
    float sleepThreshold_ = 0.8f;
    std::optional<Vector3> centerOfMass_;
    // Held until the Bullet body exists.
    Vector3 velocity_{};
    Vector3 angularVelocity_{};
    std::optional<Vector3> movePosition_;
    std::optional<Quaternion> moveRotation_;

    PhysicsWorld* world_ = nullptr;
    physics_detail::Entry* entry_ = nullptr;
    mutable uint64_t listenerKey_ = 0;
    mutable uint8_t listeners_ = 0;
};

}  // namespace engine
