/*
 * Keeps a body's settings in the component and passes them to a Bullet rigid body that exists
 * while the component is registered with a physics world. OnEnable registers it and OnDisable
 * removes it after saving its velocities. Setters either change the live body directly or mark its
 * entry for a rebuild, and Access::Bullet carries out a pending rebuild before handing the body
 * out. Getters prefer the live body and fall back to stored values or the Transform without one.
 * Forces, torques and explosions all end in ApplyImpulseLike.
 */
#include <cmath>

#include "engine/physics/Internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::Entry;
using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {
}  // namespace

// Null while the component is not registered. A dirty entry is built first, so callers never work
// on a body with outdated settings; fetch the pointer anew rather than keeping it across a
// settings change.
btRigidBody* physics_detail::Access::Bullet(const Rigidbody& rb) {
    Entry* e = rb.entry_;
    if (!e || !rb.world_) return nullptr;
    if (e->dirty) Access::impl(*rb.world_).Build(e);
    return e->rigid();
}

// Copies settings only. The world, entry and velocities are left out, so the copy does not share
// the source's Bullet body and registers its own in OnEnable.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o), mass_(o.mass_), drag_(o.drag_), angularDrag_(o.angularDrag_), useGravity_(o.useGravity_),
      kinematic_(o.kinematic_), interpolate_(o.interpolate_), continuous_(o.continuous_), constraints_(o.constraints_), sleepThreshold_(o.sleepThreshold_),
      centerOfMass_(o.centerOfMass_) {}

void Rigidbody::OnEnable() {
    if (world_) return;
    Access::impl(GetPhysics(context())).AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (!world_) return;
    // Keep the motion for when it comes back.
    if (btRigidBody* b = entry_ ? entry_->rigid() : nullptr) {
        // Must be read before RemoveBody. The body is taken from the entry directly, so a pending
        // rebuild is not run just before removal.
        velocity_ = FromBt(b->getLinearVelocity());
        angularVelocity_ = FromBt(b->getAngularVelocity());
    }
    Access::impl(*world_).RemoveBody(*this);
}

void Rigidbody::OnDestroy() { OnDisable(); }

void Rigidbody::SettingsChanged() {
    if (world_ && entry_) Access::impl(*world_).MarkDirty(entry_);
}

void Rigidbody::SetMass(float mass) {
    // NaN, infinity and anything up to 1e-4 become 1e-4, so the mass stays positive and AddTorque
    // can divide by it.
    mass_ = std::isfinite(mass) && mass > 1e-4f ? mass : 1e-4f;
    SettingsChanged();
}

void Rigidbody::SetDrag(float drag) {
    drag_ = std::isfinite(drag) && drag > 0 ? drag : 0;
    // Bullet's damping is the share of velocity lost per second, while drag is an exponential
    // rate. Drag 1 gives 1 - exp(-1), about 0.632, leaving about 37% of the speed after one
    // second. Both values go together because setDamping sets the pair.
    if (btRigidBody* b = Access::Bullet(*this))
        b->setDamping(Mathf::Clamp01(1.0f - std::exp(-drag_)), Mathf::Clamp01(1.0f - std::exp(-angularDrag_)));
}

void Rigidbody::SetAngularDrag(float drag) {
    angularDrag_ = std::isfinite(drag) && drag > 0 ? drag : 0;
    // Storing the angular value first lets SetDrag send both; the linear drag passes through
    // unchanged.
    SetDrag(drag_);
}

void Rigidbody::SetUseGravity(bool use) {
    if (use == useGravity_) return;
    useGravity_ = use;
    SettingsChanged();
}

void Rigidbody::SetKinematic(bool kinematic) {
    if (kinematic == kinematic_) return;
    // The pose comes from the Transform, which always holds the last simulated pose.
    if (btRigidBody* b = Access::Bullet(*this); b && kinematic) {
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
    }
    // Changed only after Access::Bullet above, so a rebuild pending at that point still uses the
    // old mode.
    kinematic_ = kinematic;
    velocity_ = {};
    angularVelocity_ = {};
    SettingsChanged();
}

void Rigidbody::SetSleepThreshold(float speed) {
    sleepThreshold_ = std::isfinite(speed) && speed > 0 ? speed : 0;
    if (btRigidBody* b = Access::Bullet(*this)) {
        // The angular limit is 1.25 times the linear one: 0.2 gives 0.25.
        b->setSleepingThresholds(sleepThreshold_, sleepThreshold_ * 1.25f);
        // No speed is below zero, so a threshold of 0 keeps the body from falling asleep, but one
        // already asleep has to be woken here.
        if (sleepThreshold_ == 0) b->activate(true);
    }
}

void Rigidbody::SetConstraints(uint32_t constraints) {
    constraints_ = constraints;
    SettingsChanged();
}

Vector3 Rigidbody::velocity() const {
    if (btRigidBody* b = Access::Bullet(*this)) return FromBt(b->getLinearVelocity());
    return velocity_;
}

void Rigidbody::SetVelocity(Vector3 v) {
    if (!Finite(v)) return;
    // Stored even when no body takes it, since velocity() returns this value while the component
    // is unregistered.
    velocity_ = v;
    if (btRigidBody* b = Access::Bullet(*this); b && !kinematic_) {
        b->setLinearVelocity(ToBt(v));
        // Bullet does not move a sleeping body, so a new velocity would have no effect without
        // waking it.
        b->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    if (btRigidBody* b = Access::Bullet(*this)) return FromBt(b->getAngularVelocity());
    return angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!Finite(w)) return;
    angularVelocity_ = w;
    if (btRigidBody* b = Access::Bullet(*this); b && !kinematic_) {
        b->setAngularVelocity(ToBt(w));
        b->activate(true);
    }
}

Vector3 Rigidbody::centerOfMass() const {
    if (centerOfMass_) return *centerOfMass_;
    // The call matters for its side effect: it finishes a pending rebuild, so entry_->com is
    // current when read.
    if (Access::Bullet(*this)) return entry_->com;
    return {};
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
    if (!Finite(local)) return;
    centerOfMass_ = local;
    SettingsChanged();
}

void Rigidbody::ResetCenterOfMass() {
    centerOfMass_.reset();
    SettingsChanged();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    if (btRigidBody* b = Access::Bullet(*this)) return FromBt(b->getCenterOfMassPosition());
    return transform().TransformPoint(centerOfMass());
}

Vector3 Rigidbody::GetPointVelocity(Vector3 p) const {
    // Bullet expects the offset from the centre of mass in world axes and adds the spin's share.
    // With no linear velocity, a spin of (0,2,0) and an offset of (3,0,0) give (0,0,-6).
    if (btRigidBody* b = Access::Bullet(*this)) return FromBt(b->getVelocityInLocalPoint(ToBt(p) - b->getCenterOfMassPosition()));
    return velocity_;
}

Vector3 Rigidbody::position() const {
    if (btRigidBody* b = Access::Bullet(*this)) {
        const btTransform& w = b->getWorldTransform();
        // Bullet's origin is the centre of mass, so the rotated local offset is taken off to get
        // the Transform's position. Without rotation, an origin of (5,3,0) and a com of (0,1,0)
        // give (5,2,0).
        return FromBt(w.getOrigin()) - FromBt(w.getRotation()) * entry_->com;
    }
    return transform().position();
}

Quaternion Rigidbody::rotation() const {
    if (btRigidBody* b = Access::Bullet(*this)) return FromBt(b->getWorldTransform().getRotation());
    return transform().rotation();
}

void Rigidbody::SetPosition(Vector3 p) {
    if (!Finite(p)) return;
    transform().SetPosition(p);
    // Place receives no pose, only the entry, so the Transform has to be written first.
    if (world_ && entry_) Access::impl(*world_).Place(entry_);
}

void Rigidbody::SetRotation(Quaternion q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return;
    transform().SetRotation(q.normalized());
    if (world_ && entry_) Access::impl(*world_).Place(entry_);
}

void Rigidbody::SetContinuousCollision(bool on) {
    if (on == continuous_) return;
    continuous_ = on;
    SettingsChanged();
}

// Reduces the four modes to two Bullet calls by multiplying the mass-independent ones by the mass.
// A VelocityChange of 3 on mass 2 becomes an impulse of 6, which Bullet divides by 2 again. Does
// nothing for kinematic or unregistered bodies.
void Rigidbody::ApplyImpulseLike(Vector3 v, bool torque, ForceMode mode, std::optional<Vector3> at) {
    btRigidBody* b = Access::Bullet(*this);
    if (!b || kinematic_ || !Finite(v)) return;
    const float m = mass_;
    btVector3 rel(0, 0, 0);
    if (at) rel = ToBt(*at) - b->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Acceleration: v = v * m; [[fallthrough]];
        case ForceMode::Force:
            if (torque) b->applyTorque(ToBt(v));
            else if (at) b->applyForce(ToBt(v), rel);
            else b->applyCentralForce(ToBt(v));
            break;
        case ForceMode::VelocityChange: v = v * m; [[fallthrough]];
        case ForceMode::Impulse:
            if (torque) b->applyTorqueImpulse(ToBt(v));
            else if (at) b->applyImpulse(ToBt(v), rel);
            else b->applyCentralImpulse(ToBt(v));
            break;
    }
    b->activate(true);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) { ApplyImpulseLike(force, false, mode, std::nullopt); }
void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) { AddForce(rotation() * force, mode); }
void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    // A torque "velocity change" is an angular velocity change: scale by the inertia, not the mass.
    if (mode == ForceMode::VelocityChange || mode == ForceMode::Acceleration) {
        btRigidBody* b = Access::Bullet(*this);
        if (!b || kinematic_ || !Finite(torque)) return;
        btVector3 inv = b->getInvInertiaDiagLocal();
        btMatrix3x3 basis = b->getWorldTransform().getBasis();
        // The inverse inertia is stored per body axis, so the torque is turned into body axes,
        // scaled there and turned back.
        btVector3 local = basis.transpose() * ToBt(torque);
        // An inverse inertia of 0 means the axis cannot turn, so it gets no torque instead of a
        // division by zero.
        for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
        // Divides by the mass because ApplyImpulseLike multiplies by it. For a change of 3 with
        // inverse inertia 0.5 and mass 4: 3 / 0.5 = 6, 6 / 4 = 1.5, then 1.5 * 4 = 6, and Bullet's
        // 6 * 0.5 yields 3.
        Vector3 scaled = FromBt(basis * local) / mass_;
        ApplyImpulseLike(scaled, true, mode, std::nullopt);
        return;
    }
    ApplyImpulseLike(torque, true, mode, std::nullopt);
}
void Rigidbody::AddRelativeTorque(Vector3 torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }
void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
    if (!Finite(position)) return;
    ApplyImpulseLike(force, false, mode, position);
}

void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier, ForceMode mode) {
    if (!std::isfinite(force) || !Finite(position) || !std::isfinite(radius) || !std::isfinite(upwardsModifier)) return;
    Vector3 centre = worldCenterOfMass();
    float distance = Vector3::Distance(centre, position);
    float falloff = 1.0f;
    // A radius of zero or less means unlimited range at full force. Otherwise force fades
    // linearly: 100 at distance 4 of radius 10 gives 60.
    if (radius > 0) {
        if (distance >= radius) return;
        falloff = 1.0f - distance / radius;
    }
    // Lowering the source tilts the push upwards, while the falloff still uses the real position.
    // A centre at (3,0,0), a blast at the origin and a modifier of 4 give the direction (0.6, 0.8,
    // 0).
    Vector3 dir = centre - (position - Vector3::up() * upwardsModifier);
    dir = dir.sqrMagnitude() > 1e-12f ? dir.normalized() : Vector3::up();
    AddForce(dir * (force * falloff), mode);
}

void Rigidbody::MovePosition(Vector3 p) {
    // Only stores the target and moves nothing yet; a later call replaces it.
    if (Finite(p)) movePosition_ = p;
}

void Rigidbody::MoveRotation(Quaternion q) {
    if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) moveRotation_ = q.normalized();
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* b = Access::Bullet(*this);
    return b && !kinematic_ && !b->isActive();
}

void Rigidbody::Sleep() {
    if (btRigidBody* b = Access::Bullet(*this); b && !kinematic_) {
        // Cleared first so that the body does not resume its old motion when it wakes.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    if (btRigidBody* b = Access::Bullet(*this); b && !kinematic_) b->activate(true);
}

}  // namespace engine
