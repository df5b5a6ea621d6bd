// Ray-cast vehicles: a btRaycastVehicle acting on the chassis body, rebuilt whenever that body
// is (a shape or kinematic change), and taken out of the world while the chassis is kinematic.
#include <cmath>

#include "engine/physics/Internal.h"

namespace engine {

using physics_detail::Access;
using physics_detail::Entry;
using physics_detail::FromBt;
using physics_detail::ToBt;
using physics_detail::VehicleState;

// Walks the hits RayAll gives for the segment and returns the first that belongs neither to the
// chassis nor to a layer outside groundLayers. Bullet reads a non-null return as ground under the
// wheel, and null as a wheel in the air.
void* physics_detail::Raycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
    const LayerMask mask = state_.component->groundLayers;
    for (auto& h : impl_.RayAll(from, to, false)) {
        if (h.entry == state_.chassisEntry) continue;
        // An entry that follows the chassis body counts as part of the vehicle, so a wheel can't
        // find its footing on it.
        if (h.entry->follow && h.entry->follow == state_.chassisEntry->body) continue;
        if (!mask.Contains(h.collider->gameObject().layer())) continue;
        result.m_hitPointInWorld = h.point;
        // A zero-length normal can't be normalized without dividing by zero, so such a hit is
        // treated as level ground.
        result.m_hitNormalInWorld = h.normal.length2() > 0 ? h.normal.normalized() : btVector3(0, 1, 0);
        result.m_distFraction = h.fraction;
        return h.entry->object.get();
    }
    return nullptr;
}

// state_ stays null in the copy, which gets its own registration when it is enabled.
RaycastVehicle::RaycastVehicle(const RaycastVehicle& other)
    : Component(other), groundLayers(other.groundLayers), wheels_(other.wheels_), inputs_(other.inputs_) {}

RaycastVehicle::~RaycastVehicle() {
    // The physics world owns the state, which may outlive this component; with the back pointer
    // cleared, both update passes skip it.
    if (state_) state_->component = nullptr;
}

// wheels_ and inputs_ grow together so that one index serves both. The changed count makes the
// next UpdateVehiclesBefore rebuild the Bullet vehicle.
int RaycastVehicle::AddWheel(const WheelSettings& settings) {
    wheels_.push_back(settings);
    inputs_.push_back({});
    return static_cast<int>(wheels_.size()) - 1;
}

// The force stays in effect step after step until it is set again. A NaN or infinite value is
// dropped and the earlier one kept.
void RaycastVehicle::SetEngineForce(int w, float force) {
    if (w >= 0 && w < wheelCount() && std::isfinite(force)) inputs_[static_cast<size_t>(w)].engine = force;
}

void RaycastVehicle::SetBrake(int w, float brake) {
    // Only the magnitude counts: -50 brakes like 50.
    if (w >= 0 && w < wheelCount() && std::isfinite(brake)) inputs_[static_cast<size_t>(w)].brake = std::fabs(brake);
}

void RaycastVehicle::SetSteering(int w, float degrees) {
    if (w >= 0 && w < wheelCount() && std::isfinite(degrees)) inputs_[static_cast<size_t>(w)].steering = degrees;
}

void RaycastVehicle::SetFrictionSlip(int w, float slip) {
    if (w >= 0 && w < wheelCount() && std::isfinite(slip)) inputs_[static_cast<size_t>(w)].friction = slip;
}

float RaycastVehicle::steering(int w) const {
    return (w >= 0 && w < wheelCount()) ? inputs_[static_cast<size_t>(w)].steering : 0.0f;
}

float RaycastVehicle::forwardSpeed() const {
    Rigidbody* rb = GetComponent<Rigidbody>();
    if (!rb) return 0;
    // The dot product keeps just the part of the velocity along the nose, so sideways sliding adds
    // nothing.
    return Vector3::Dot(rb->velocity(), rb->rotation() * Vector3::forward());
}

WheelState RaycastVehicle::wheelState(int w) const {
    WheelState out;
    // Checked against the built Bullet vehicle, not wheelCount(): a wheel just added reports the
    // default state (not grounded, skid 1) until the next rebuild.
    if (!state_ || !state_->vehicle || w < 0 || w >= state_->vehicle->getNumWheels()) return out;
    const btWheelInfo& info = state_->vehicle->getWheelInfo(w);
    out.grounded = info.m_raycastInfo.m_isInContact;
    out.contactPoint = FromBt(info.m_raycastInfo.m_contactPointWS);
    out.contactNormal = FromBt(info.m_raycastInfo.m_contactNormalWS);
    out.suspensionLength = info.m_raycastInfo.m_suspensionLength;
    out.skid = info.m_skidInfo;
    out.rotation = info.m_rotation * Mathf::Rad2Deg();
    out.position = FromBt(info.m_worldTransform.getOrigin());
    out.rotationWorld = FromBt(info.m_worldTransform.getRotation());
    return out;
}

void RaycastVehicle::OnEnable() {
    if (state_) return;
    auto& impl = Access::impl(GetPhysics(context()));
    auto st = std::make_unique<VehicleState>();
    st->component = this;
    st->raycaster = std::make_unique<physics_detail::Raycaster>(impl, *st);
    // The world's list takes ownership and state_ only borrows. The state lives on the heap, so
    // the pointer and the raycaster's reference survive growth of the list.
    state_ = st.get();
    impl.vehicles.push_back(std::move(st));
}

void RaycastVehicle::OnDisable() {
    if (!state_) return;
    if (PhysicsWorld* w = FindPhysics(context())) {
        auto& impl = Access::impl(*w);
        // The action must leave the world before the erase destroys the vehicle, because Bullet
        // keeps a raw pointer to it.
        impl.RemoveVehicleAction(*state_);
        std::erase_if(impl.vehicles, [&](const std::unique_ptr<VehicleState>& v) { return v.get() == state_; });
    }
    state_ = nullptr;
}

void RaycastVehicle::OnDestroy() { OnDisable(); }

void PhysicsWorld::Impl::RemoveVehicleAction(VehicleState& v) {
    if (v.inWorld && v.vehicle) world.removeAction(v.vehicle.get());
    v.inWorld = false;
}

// Brings each Bullet vehicle in line with its component in three stages: rebuild if the body or
// wheel count changed, add or remove the action, then copy the inputs to the wheels.
void PhysicsWorld::Impl::UpdateVehiclesBefore() {
    for (auto& up : vehicles) {
        VehicleState& v = *up;
        RaycastVehicle* comp = v.component;
        if (!comp) continue;
        Rigidbody* rb = comp->GetComponent<Rigidbody>();
        btRigidBody* body = rb ? Access::Bullet(*rb) : nullptr;
        Entry* entry = rb ? Access::entry(*rb) : nullptr;
        auto& wheels = Access::wheels(*comp);
        if (body != v.chassis || wheels.size() != v.builtWheels) {
            RemoveVehicleAction(v);
            v.vehicle.reset();
            v.chassis = body;
            v.chassisEntry = entry;
            v.builtWheels = 0;
            if (body) {
                v.vehicle = std::make_unique<btRaycastVehicle>(v.tuning, body, v.raycaster.get());
                // Axis indices for right, up and forward: x, y and z of the chassis. The wheel's
                // down direction and axle below are given in the same frame.
                v.vehicle->setCoordinateSystem(0, 1, 2);
                for (const WheelSettings& w : wheels) {
                    btRaycastVehicle::btVehicleTuning tuning;
                    tuning.m_suspensionStiffness = w.stiffness;
                    tuning.m_suspensionCompression = w.compressionDamping;
                    tuning.m_suspensionDamping = w.relaxationDamping;
                    // Bullet takes the travel in centimetres: 0.3 m becomes 30.
                    tuning.m_maxSuspensionTravelCm = w.maxSuspensionTravel * 100.0f;
                    tuning.m_frictionSlip = w.frictionSlip;
                    tuning.m_maxSuspensionForce = w.maxSuspensionForce;
                    // Connection points are relative to the body's frame, which sits at its centre of mass.
                    btWheelInfo& info = v.vehicle->addWheel(ToBt(w.position - entry->com), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                                            w.suspensionRestLength, w.radius, tuning, w.front);
                    info.m_rollInfluence = w.rollInfluence;
                    info.m_wheelsDampingCompression = w.compressionDamping;
                    info.m_wheelsDampingRelaxation = w.relaxationDamping;
                }
                v.builtWheels = wheels.size();
            }
        }
        // A vehicle exists only when a body was found, so past this check rb and body are not
        // null.
        if (!v.vehicle) continue;
        const bool active = comp->isActiveAndEnabled() && !rb->isKinematic() && v.builtWheels > 0;
        // Just the action is removed; the built vehicle stays and can rejoin later without a
        // rebuild.
        if (!active) { RemoveVehicleAction(v); continue; }
        if (!v.inWorld) {
            world.addAction(v.vehicle.get());
            v.inWorld = true;
        }
        bool driving = false;
        auto& inputs = Access::inputs(*comp);
        for (int i = 0; i < v.vehicle->getNumWheels(); ++i) {
            const auto& in = inputs[static_cast<size_t>(i)];
            v.vehicle->applyEngineForce(in.engine, i);
            v.vehicle->setBrake(in.brake, i);
            v.vehicle->setSteeringValue(in.steering * Mathf::Deg2Rad(), i);
            // A negative friction input selects the wheel's own value: -1 gives the default 10.5,
            // while 0 is used as it is and means no grip.
            v.vehicle->getWheelInfo(i).m_frictionSlip = in.friction >= 0 ? in.friction : wheels[static_cast<size_t>(i)].frictionSlip;
            driving = driving || in.engine != 0 || in.steering != 0;
        }
        // A sleeping body would not respond to the wheels. Braking alone doesn't wake it, so a
        // parked car with its brake on can still fall asleep.
        if (driving) body->activate(true);
    }
}

void PhysicsWorld::Impl::UpdateVehiclesAfter() {
    for (auto& up : vehicles) {
        VehicleState& v = *up;
        if (!v.vehicle || !v.inWorld || !v.component) continue;
        auto& wheels = Access::wheels(*v.component);
        for (int i = 0; i < v.vehicle->getNumWheels(); ++i) {
            // Posing the wheel clears its contact flag; the step's answer is the one we report.
            btWheelInfo& info = v.vehicle->getWheelInfo(i);
            const bool contact = info.m_raycastInfo.m_isInContact;
            // With true, Bullet poses the wheel from the chassis' motion state when it has one,
            // not from the raw body transform.
            v.vehicle->updateWheelTransform(i, true);
            info.m_raycastInfo.m_isInContact = contact;
            Transform* visual = wheels[static_cast<size_t>(i)].visual.get();
            if (!visual) continue;
            const btTransform& w = v.vehicle->getWheelInfo(i).m_worldTransform;
            visual->SetPositionAndRotation(FromBt(w.getOrigin()), FromBt(w.getRotation()));
        }
    }
}

}  // namespace engine
