#include "engine/physics/FlightModel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {

float Input(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

}  // namespace

void FlightModel::Awake() { rb_ = GetComponent<Rigidbody>(); }

void FlightModel::SetEnginePower(float power) {
    if (std::isfinite(power)) power_ = std::clamp(power, 0.0f, 1.0f);
}

float FlightModel::bankAngle() const {
    const Transform& t = const_cast<FlightModel*>(this)->transform();
    return std::atan2(-t.right().y, t.up().y) * Mathf::Rad2Deg();
}

float FlightModel::pitchAngle() const {
    const Transform& t = const_cast<FlightModel*>(this)->transform();
    return std::asin(std::clamp(t.forward().y, -1.0f, 1.0f)) * Mathf::Rad2Deg();
}

float FlightModel::LiftAt(const FlightTuning& t, float forwardSpeed, float attackDegrees, float gravity) {
    if (!(forwardSpeed > t.zeroLiftSpeed) || !(t.liftOffSpeed > 0)) return 0;
    // Level flight at the lift-off speed carries exactly the weight; faster carries more.
    const float ratio = forwardSpeed / t.liftOffSpeed;
    const float fade = t.stallSpeed > t.zeroLiftSpeed
                           ? Mathf::Clamp01((forwardSpeed - t.zeroLiftSpeed) / (t.stallSpeed - t.zeroLiftSpeed))
                           : 1.0f;
    const float attack = std::clamp(1 + t.liftPerDegree * attackDegrees, 0.0f, t.maxLiftFactor);
    return gravity * ratio * ratio * fade * attack;
}

void FlightModel::Move(float roll, float pitch, float yaw, float throttle, bool airBrakes) {
    Move(roll, pitch, yaw, throttle, airBrakes, context().time().fixedDeltaTime);
}

void FlightModel::Move(float roll, float pitch, float yaw, float throttle, bool airBrakes, float dt) {
    if (!rb_) rb_ = GetComponent<Rigidbody>();
    Rigidbody* rb = rb_.get();
    if (!rb || !(dt > 0) || !std::isfinite(dt)) return;
    roll = Input(roll);
    pitch = Input(pitch);
    yaw = Input(yaw);
    throttle = Input(throttle);
    const FlightTuning& t = tuning;
    power_ = std::clamp(power_ + throttle * t.throttleChangeSpeed * dt, 0.0f, 1.0f);
    if (rb->isKinematic()) {
        forwardSpeed_ = 0;
        lift_ = 0;
        return;
    }

    Transform& tr = transform();
    const Vector3 fwd = tr.forward(), up = tr.up(), right = tr.right();
    Vector3 v = rb->velocity();
    const float speed = v.magnitude();
    forwardSpeed_ = std::max(0.0f, Vector3::Dot(v, fwd));
    const float gravity = std::fabs(GetPhysics(context()).gravity().y);

    // The wheels: a short ray down that meets something other than the plane.
    // The ray starts a unit above the plane's origin (the bottom of its wheels). A wheel that
    // skips for a step, or a ray that slips past an edge, still counts as on the ground.
    bool touching = false;
    for (const RaycastHit& h : GetPhysics(context()).RaycastAll(tr.position() + up, -up, 1 + t.groundCheck,
                                                                 kDefaultRaycastLayers, QueryTriggerInteraction::Ignore))
        if (h.rigidbody != rb) {
            touching = true;
            break;
        }
    sinceGround_ = touching ? 0.0f : sinceGround_ + dt;
    grounded_ = sinceGround_ < kGroundGrace;

    // The path swings round to the nose, faster the more the wings bite.
    if (speed > 0.5f && forwardSpeed_ > 0) {
        const float bite = Mathf::Clamp01(forwardSpeed_ / std::max(t.liftOffSpeed, 1.0f));
        v = Vector3::Slerp(v, fwd * speed, Mathf::Clamp01(t.aeroEffect * bite * dt));
    }

    // Angle of attack: how far the nose sits above the path, in the plane's own up.
    float attack = 0;
    if (forwardSpeed_ > 0.5f) attack = std::atan2(-Vector3::Dot(v, up), forwardSpeed_) * Mathf::Rad2Deg();
    lift_ = LiftAt(t, forwardSpeed_, attack, gravity);
    Vector3 liftDir = speed > 0.5f ? Vector3::Cross(v.normalized(), right) : up;
    if (liftDir.sqrMagnitude() < 1e-6f) liftDir = up;
    liftDir = liftDir.normalized();

    const float thrust = power_ * t.maxThrust;
    const float dragAccel = t.dragK * speed * speed * (airBrakes ? t.airBrakeDrag : 1.0f);
    Vector3 accel = fwd * thrust + liftDir * lift_;
    if (speed > 1e-3f) accel = accel - v.normalized() * dragAccel;
    // On the wheels with the engine near idle the brakes hold the roll.
    if (grounded_ && power_ < 0.1f && speed > 0.05f) {
        const Vector3 along = Vector3::ProjectOnPlane(v, Vector3::up());
        const float brake = std::min(t.groundBrake, along.magnitude() / dt);
        if (along.sqrMagnitude() > 1e-6f) accel = accel - along.normalized() * brake;
    }
    rb->SetVelocity(v + accel * dt);

    // Control rates grow with the air over the surfaces; centred sticks level the plane.
    const float control = Mathf::Clamp01(forwardSpeed_ / std::max(t.liftOffSpeed, 1.0f));
    const float bank = bankAngle(), pitchNow = pitchAngle();
    // The stick asks for a bank (centred: level); the roll rate closes the gap, never faster
    // than the ailerons allow. About the nose, positive lifts the right wing.
    const float wantedBank = grounded_ ? bank : roll * t.maxBank;
    float rollRate = std::clamp((bank - wantedBank) * t.bankResponse, -t.rollRate, t.rollRate) * control;
    float pitchRate = pitch * t.pitchRate * control;  // about the right wing: positive dips the nose
    if (std::fabs(pitch) < 0.05f && !grounded_) pitchRate = pitchNow * t.autoPitchLevel * control;
    float yawRate = yaw * t.yawRate * control;
    const float bankedYaw = grounded_ ? 0.0f : std::sin(bank * Mathf::Deg2Rad()) * t.bankedTurnRate * control;
    const Vector3 wanted =
        (right * pitchRate + fwd * rollRate + up * yawRate + Vector3::up() * bankedYaw) * Mathf::Deg2Rad();
    const Vector3 w = rb->angularVelocity();
    rb->SetAngularVelocity(w + (wanted - w) * Mathf::Clamp01(t.controlResponse * dt));
}

}  // namespace engine
