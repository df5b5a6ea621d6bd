/*
 * Flies the helicopter by writing speed and heading straight into its rigid body, and decides when
 * that body is simulated at all. The setters only store the pilot's input; each physics step
 * FlightStep turns it into tilt, turn and velocity. Getting in, getting out and the sleep timer
 * switch between flying and parked, with EnablePhysics setting the body's kinematic state. The
 * stream hook sends pose, tilt and lift from one copy and feeds them to the smoothing and the
 * shown tilt on the others.
 */
#include "game/vehicles/HelicopterController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "game/vehicles/AircraftStream.h"

namespace game {

namespace {
constexpr const char* kSleepTimer = "DisablePhysics";
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Clamping alone would let a NaN through, so anything not finite counts as a centred stick; 3
// becomes 1.
float Input(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
}  // namespace

HelicopterController::HelicopterController() { vehicleType = VehicleType::Heli; }

void HelicopterController::Awake() {
    Vehicle::Awake();
    rb = GetComponent<engine::Rigidbody>();
    if (engine::Rigidbody* body = rb.get()) {
        // It flies by setting its speed and turns only about its own up; nothing tips it over.
        body->SetUseGravity(false);
        body->SetConstraints(engine::FreezeRotationX | engine::FreezeRotationZ);
    }
    if (engine::NetworkView* v = view()) {
        bool observed = false;
        for (const auto& ref : v->observed) observed = observed || ref.get() == this;
        if (!observed) v->Observe(this);
    }
}

void HelicopterController::Start() {
    Vehicle::Start();
    // Gives the first Update a real starting point, so it does not measure a false leap as speed.
    lastShownPos_ = transform().position();
    EnablePhysics(false);
    if (IsMine()) ArmSleep(kStartSleep);
}

void HelicopterController::SetDelta(engine::Vector2 d) { delta = {Input(d.x), Input(d.y)}; }
void HelicopterController::SetLiftForce(float force) { liftForce = Input(force); }

engine::Transform* HelicopterController::CamTarget() { return heliBody ? heliBody.get() : &transform(); }

// A kinematic body is moved by placement, so its speed comes from the frame-to-frame distance that
// Update measures.
float HelicopterController::SpeedNow() const {
    if (physicsOn_ && rb) return rb->velocity().magnitude();
    return shownSpeed_;
}

// Cancelling first keeps a single timer pending: the latest call sets the delay.
void HelicopterController::ArmSleep(float seconds) {
    CancelInvoke(kSleepTimer);
    Invoke(kSleepTimer, seconds, [this] { DisablePhysics(); });
}

// physicsOn_ records what was asked for, even when heldForEditing keeps the body kinematic; that
// is why FixedUpdate checks both.
void HelicopterController::EnablePhysics(bool enable) {
    physicsOn_ = enable;
    if (engine::Rigidbody* body = rb.get()) {
        body->SetKinematic(!enable || heldForEditing);
        // A wreck falls; a working helicopter holds its height by itself.
        body->SetUseGravity(enable && !Alive() && crashing());
    }
    if (enable && IsMine()) ArmSleep(kDrivenSleep);
}

void HelicopterController::SetTilt(float degrees) {
    a = degrees;
    if (engine::Transform* body = heliBody.get()) {
        const engine::Vector3 e = body->localEulerAngles();
        body->SetLocalEulerAngles({a, e.y, e.z});
    }
}

void HelicopterController::FixedUpdate() {
    engine::Rigidbody* body = rb.get();
    if (!body || body->isKinematic() || !physicsOn_) return;
    FlightStep(context().time().fixedDeltaTime);
}

void HelicopterController::FlightStep(float dt) {
    engine::Rigidbody* body = rb.get();
    if (!body || body->isKinematic() || !(dt > 0)) return;
    if (!Alive()) return;  // a wreck no longer flies
    // The body leans into forward flight only; backing up keeps it level.
    const float target = delta.y > 0 ? kMaxTilt * delta.y : 0.0f;
    // Eases by a share of the remaining angle. At full stick with a 0.02 s step the share is 0.08,
    // so from level the tilt goes to 2.32 and then about 4.45 degrees. The clamp stops a step
    // longer than 0.25 s from overshooting.
    SetTilt(a + (target - a) * Clamp01(kTiltRate * dt));
    const engine::Quaternion turned =
        body->rotation() * engine::Quaternion::AngleAxis(delta.x * dt * kTurnRate, engine::Vector3::up());
    body->SetRotation(turned);
    body->SetAngularVelocity({});
    // The whole velocity is replaced along the new heading, so letting go stops the craft at the
    // next step, and zero lift holds its height. Half forward stick gives 6 units a second.
    engine::Vector3 v = (turned * engine::Vector3::forward()) * (delta.y * kForwardSpeed);
    v.y = liftForce * kClimbSpeed;
    body->SetVelocity(v);
}

void HelicopterController::Update() {
    const float dt = context().time().deltaTime;
    const engine::Vector3 p = transform().position();
    if (dt > 0) shownSpeed_ = (p - lastShownPos_).magnitude() / dt;
    lastShownPos_ = p;
}

void HelicopterController::OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) {
    CharacterMotor* c = nullptr;
    if (!AcceptSitter(playerViewId, info, c)) return;
    isBusyByPlayer = true;
    driverActor_ = info.sender;
    if (IsMine()) CancelInvoke(kSleepTimer);
    // A pilot boarding during the wait cancels the previous pilot's pending shutdown.
    if (leave_) {
        StopSequence(leave_);
        leave_ = {};
    }
    // Only the pilot's member flies it; a view that has gone leaves the physics as it is.
    if (c) EnablePhysics(c->isMine());
}

void HelicopterController::OnPlayerLeaveMeRPC(const engine::RpcInfo& info) {
    if (info.sender != driverActor_) {
        context().log().Warn("vehicle {}: \"OnPlayerLeaveMeRPC\" from actor {} who did not fly it dropped",
                             VehicleViewId(), info.sender);
        return;
    }
    isBusyByPlayer = false;
    // A button held while the panel went away never sends its release: nobody flies it now.
    delta = {};
    liftForce = 0;
    if (leave_) StopSequence(leave_);
    leave_ = StartSequence(LeaveSequence());
}

// Seat and ownership are read after the wait, since both may have changed meanwhile. An empty
// craft is parked by its owner; an occupied one has its physics switched off on copies that do not
// own it.
engine::Sequence HelicopterController::LeaveSequence() {
    co_await engine::Seconds{kLeaveSleep};
    leave_ = {};
    const bool mine = IsMine();
    if (!isBusyByPlayer && mine) {
        EnablePhysics(false);
        // Parked level, whatever it was doing.
        const engine::Vector3 e = transform().eulerAngles();
        transform().SetEulerAngles({0, e.y, 0});
        SetTilt(0);
    } else if (isBusyByPlayer && !mine) {
        EnablePhysics(false);
    }
}

// EnablePhysics sets gravity only when it is called, so a craft hit in mid-flight needs it
// switched on here.
void HelicopterController::OnExplode() {
    // The wreck drops where the owner flies it.
    if (engine::Rigidbody* body = rb.get(); body && physicsOn_ && IsMine()) body->SetUseGravity(true);
}

void HelicopterController::OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo&) {
    if (stream.isWriting()) {
        WriteAircraftState(stream, {transform().position(), transform().rotation(), a, liftForce});
        return;
    }
    AircraftState s;
    if (!ReadAircraftState(stream, s)) return;  // a broken or hostile packet
    if (IPoseStreamReceiver* smooth = smoothing()) smooth->AddStreamPack(s.pos, s.rot);
    streamedLift_ = s.input;
    // A copy running its own physics keeps the tilt FlightStep computes.
    if (!physicsOn_) SetTilt(std::clamp(s.shown, 0.0f, kMaxTilt));
}

}  // namespace game
