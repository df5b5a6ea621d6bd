/*
 * Flies a plane on the pilot's member and shows the streamed pose and engine power on the other
 * copies. Stick and throttle are stored by the setters, and each fixed step feeds them to the
 * flight model before capping the body's speed. Sit and leave calls reach every copy and switch
 * the body between simulated and kinematic, while a named timer and the leave sequence put an
 * abandoned plane back to sleep. The stream carries pose and power from the writer to the readers.
 */
#include "game/vehicles/PlaneController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/FlightModel.h"
#include "engine/physics/Rigidbody.h"
#include "game/vehicles/AircraftStream.h"

namespace game {

namespace {
constexpr const char* kSleepTimer = "DisablePhysics";
// NaN and infinity become 0, because std::clamp would pass a NaN through; 3 becomes 1.
float Input(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
}  // namespace

PlaneController::PlaneController() { vehicleType = VehicleType::Plane; }

void PlaneController::Awake() {
    Vehicle::Awake();
    rb = GetComponent<engine::Rigidbody>();
    aeroplaneMotor = GetComponent<engine::FlightModel>();
    if (engine::NetworkView* v = view()) {
        bool observed = false;
        for (const auto& ref : v->observed) observed = observed || ref.get() == this;
        if (!observed) v->Observe(this);
    }
}

void PlaneController::Start() {
    Vehicle::Start();
    // Gives the first Update a real position to measure from.
    lastShownPos_ = transform().position();
    EnablePhysics(false);
    if (IsMine()) ArmSleep(kStartSleep);
    else if (engine::FlightModel* m = aeroplaneMotor.get()) m->SetEnabled(false);
}

void PlaneController::SetDelta(engine::Vector2 d) { delta = {Input(d.x), Input(d.y)}; }
void PlaneController::SetAccel(float force) { liftForce = Input(force); }

void PlaneController::Move(float roll, float pitch, float, float throttle, bool airBrakes) {
    if (engine::FlightModel* m = aeroplaneMotor.get()) m->Move(roll, pitch, 0, throttle, airBrakes);
}

float PlaneController::shownPower() const {
    // physicsOn_ covers the pilot's member before it owns the view: its own model is already
    // running, so the streamed value would be stale.
    if (IsMine() || physicsOn_)
        if (const engine::FlightModel* m = aeroplaneMotor.get()) return m->enginePower();
    return streamedPower_;
}

float PlaneController::SpeedNow() const {
    if (physicsOn_ && rb) return rb->velocity().magnitude();
    return shownSpeed_;
}

void PlaneController::ArmSleep(float seconds) {
    // Cancelling first restarts the wait, so an earlier timer cannot fire ahead of the new one.
    CancelInvoke(kSleepTimer);
    Invoke(kSleepTimer, seconds, [this] { DisablePhysics(); });
}

void PlaneController::EnablePhysics(bool enable) {
    physicsOn_ = enable;
    if (engine::Rigidbody* body = rb.get()) {
        const bool kinematic = !enable || heldForEditing;
        body->SetKinematic(kinematic);
        body->SetUseGravity(!kinematic);
    }
    // The timer ends in DisablePhysics, which does nothing while somebody sits here, so an
    // occupied plane stays awake.
    if (enable && IsMine()) ArmSleep(kDrivenSleep);
}

void PlaneController::FixedUpdate() { FlightStep(context().time().fixedDeltaTime); }

void PlaneController::FlightStep(float dt) {
    engine::FlightModel* m = aeroplaneMotor.get();
    if (!m || !(dt > 0)) return;
    // Every copy steps the model: a kinematic body takes no forces, and a member that gets the
    // plane later flies it through these same calls whether the component is on or not.
    m->Move(delta.x, delta.y, 0, liftForce, false, dt);
    engine::Rigidbody* body = rb.get();
    if (!body || body->isKinematic()) return;
    const engine::Vector3 v = body->velocity();
    // Keeps the direction and cuts only the length: at maxSpeed 45, (0, 0, 60) becomes (0, 0, 45).
    if (v.sqrMagnitude() > maxSpeed * maxSpeed) body->SetVelocity(v.normalized() * maxSpeed);
}

void PlaneController::Update() {
    const float dt = context().time().deltaTime;
    const engine::Vector3 p = transform().position();
    // A move of 0.5 in 0.02 s reads as 25; a frame with no time keeps the last speed instead of
    // dividing by zero.
    if (dt > 0) shownSpeed_ = (p - lastShownPos_).magnitude() / dt;
    lastShownPos_ = p;
}

void PlaneController::OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) {
    CharacterMotor* c = nullptr;
    if (!AcceptSitter(playerViewId, info, c)) return;
    isBusyByPlayer = true;
    driverActor_ = info.sender;
    if (IsMine()) CancelInvoke(kSleepTimer);
    // A countdown left by the previous pilot would otherwise run on under the new one and could
    // switch the physics off.
    if (leave_) {
        StopSequence(leave_);
        leave_ = {};
    }
    if (c) {
        // Only the pilot's member simulates; an owner who is not the pilot goes kinematic here.
        // With an unknown character the body is left as it was.
        EnablePhysics(c->isMine());
        // The pilot's member carries on from the power the plane was shown with (the body keeps
        // the speed its smoothing moved it at).
        if (c->isMine() && !IsMine())
            if (engine::FlightModel* m = aeroplaneMotor.get()) m->SetEnginePower(streamedPower_);
    }
}

void PlaneController::OnPlayerLeaveMeRPC(const engine::RpcInfo& info) {
    if (info.sender != driverActor_) {
        context().log().Warn("vehicle {}: \"OnPlayerLeaveMeRPC\" from actor {} who did not fly it dropped",
                             VehicleViewId(), info.sender);
        return;
    }
    isBusyByPlayer = false;
    liftForce = kLeaveThrottle;
    delta = {};
    if (leave_) StopSequence(leave_);
    leave_ = StartSequence(LeaveSequence());
}

engine::Sequence PlaneController::LeaveSequence() {
    co_await engine::Seconds{kLeaveSleep};
    leave_ = {};
    const bool mine = IsMine();
    if ((isBusyByPlayer && !mine) || (!isBusyByPlayer && mine)) EnablePhysics(false);
}

void PlaneController::OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo&) {
    if (stream.isWriting()) {
        WriteAircraftState(stream, {transform().position(), transform().rotation(), shownPower(), liftForce});
        return;
    }
    AircraftState s;
    if (!ReadAircraftState(stream, s)) return;  // a broken or hostile packet
    if (IPoseStreamReceiver* smooth = smoothing()) smooth->AddStreamPack(s.pos, s.rot);
    streamedPower_ = std::clamp(s.shown, 0.0f, 1.0f);
}

}  // namespace game
