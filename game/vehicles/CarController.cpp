/*
 * Runs a car on the member that owns it and shows it on the others. On the owner, the inputs kept
 * by SetInputs reach the model in FixedUpdate, and the pose, steering and speed go out through
 * WriteCarState. A copy reads them back, hands the pose to its smoothing and the rest to
 * CarCloneAssist, which rolls the wheels. EnablePhysics switches between the running model and the
 * parked box; starting, sitting in, leaving and losing ownership go through it.
 */
#include "game/vehicles/CarController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CarModel.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/services/GeneralUtils.h"

namespace game {

namespace {
constexpr const char* kSleepTimer = "DisablePhysics";
}  // namespace

// ---------------------------------------------------------------- the stream

int16_t PackCarAxis(float v) { return GeneralUtils::ShortIt(v * 100); }
// The digits below a hundredth are lost in packing: 12.349 travels as 1234 and comes back as
// 12.34.
float UnpackCarAxis(int16_t v) { return static_cast<float>(v) * 0.01f; }

void WriteCarState(engine::NetworkStream& stream, const CarStreamState& s) {
    stream.SendNext(PackCarAxis(s.pos.x));
    stream.SendNext(PackCarAxis(s.pos.y));
    stream.SendNext(PackCarAxis(s.pos.z));
    stream.SendNext(s.rot);
    stream.SendNext(s.steer);
    stream.SendNext(s.speed);
}

bool ReadCarState(engine::NetworkStream& stream, CarStreamState& out) {
    CarStreamState s;
    s.pos.x = UnpackCarAxis(stream.ReceiveNext<int16_t>());
    s.pos.y = UnpackCarAxis(stream.ReceiveNext<int16_t>());
    s.pos.z = UnpackCarAxis(stream.ReceiveNext<int16_t>());
    engine::Quaternion q = stream.ReceiveNext<engine::Quaternion>();
    s.steer = stream.ReceiveNext<float>();
    s.speed = stream.ReceiveNext<float>();
    if (stream.failed()) return false;
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The position needs no test, as every 16-bit value unpacks to a finite number; a bad part of
    // the rotation shows up in len.
    if (!std::isfinite(len) || len < 1e-6f || !std::isfinite(s.steer) || !std::isfinite(s.speed)) return false;
    s.rot = {q.x / len, q.y / len, q.z / len, q.w / len};
    s.steer = std::clamp(s.steer, -1.0f, 1.0f);
    out = s;
    return true;
}

// ---------------------------------------------------------------- the car

CarController::CarController() { vehicleType = VehicleType::Car; }

float CarController::CurrentSpeed() const { return vp ? vp->speed() : 0; }
float CarController::CurrentSpeedSqr() const { return vp ? vp->speedSqr() : 0; }

void CarController::Awake() {
    Vehicle::Awake();
    vp = GetComponent<engine::CarModel>();
    carCloneAssist = GetComponent<CarCloneAssist>();
    // The copies roll their wheels by distance over radius, so they need the model's radius; the
    // first wheel stands for all of them.
    if (carCloneAssist && vp && !vp->tuning().wheels.empty()) carCloneAssist->wheelRadius = vp->tuning().wheels[0].radius;
    BuildSleepingCollider();
    if (engine::NetworkView* v = view()) {
        // The view may already list this car; the check keeps it from being added twice.
        bool observed = false;
        for (const auto& ref : v->observed) observed = observed || ref.get() == this;
        if (!observed) v->Observe(this);
    }
}

void CarController::BuildSleepingCollider() {
    if (!vp) return;
    const engine::CarTuning& t = vp->tuning();
    float radius = 0.34f, centreY = -t.hullSize.y * 0.5f;
    for (const engine::CarWheelTuning& w : t.wheels)
        if (w.front) {
            radius = w.radius;
            centreY = w.position.y - t.suspensionRestLength;
            break;
        }
    auto* box = gameObject().AddComponent<engine::BoxCollider>(
        engine::Vector3{0.34f * t.hullSize.x, 2 * radius, 0.6f * t.hullSize.z});
    box->SetCenter({0, centreY, 0});
    box->SetEnabled(false);
    underCollider = box;
}

void CarController::Start() {
    Vehicle::Start();
    startPosition = transform().position();
    EnablePhysics(IsMine());
    // Has to follow EnablePhysics, which has just armed the longer kDrivenSleep; this call
    // replaces it with 2 seconds.
    if (IsMine()) ArmSleep(kStartSleep);
}

// The pending timer is cancelled first, so only the latest call decides when the car goes to
// sleep.
void CarController::ArmSleep(float seconds) {
    CancelInvoke(kSleepTimer);
    Invoke(kSleepTimer, seconds, [this] { DisablePhysics(); });
}

void CarController::EnablePhysics(bool enable) {
    physicsOn_ = enable;
    if (engine::CarModel* m = vp.get()) {
        m->parts.motor = m->parts.gearbox = m->parts.steering = enable;
        m->parts.assist = m->parts.flipControl = m->parts.screech = enable;
        m->parts.brakes = true;  // a parked car holds on its hand brake
        // The present steering is passed back in, so the front wheels stay turned as they were
        // left.
        if (!enable) m->SetInputs(0, m->steer(), 0, 1);
    }
    if (CarCloneAssist* c = carCloneAssist.get()) c->OnPhysicsToggle(enable);
    if (auto* rb = GetComponent<engine::Rigidbody>()) {
        // Held for editing, or a copy the owner's stream places: the body follows, it is not pushed.
        const bool kinematic = heldForEditing || (!enable && !IsMine());
        rb->SetKinematic(kinematic);
        rb->SetUseGravity(!kinematic);
    }
    // The box and the running model take turns: with both on, the box would touch the ground at
    // the wheels' level.
    if (engine::BoxCollider* box = underCollider.get()) box->SetEnabled(!enable);
    if (enable && IsMine()) ArmSleep(kDrivenSleep);
}

void CarController::OnOwnerTransfer(bool hasBecomeClone) {
    if (hasBecomeClone) {
        EnablePhysics(false);
        return;
    }
    // The new driver's member carries on at the speed its copy was shown with.
    auto* rb = GetComponent<engine::Rigidbody>();
    // Gaining the car does not switch physics on here; this only adjusts a body whose physics
    // already runs, as after the driver's sit call.
    if (physicsOn_ && rb && carCloneAssist) rb->SetVelocity(transform().forward() * carCloneAssist->SignedSpeed());
    if (physicsOn_ && rb) {
        rb->SetKinematic(heldForEditing);
        rb->SetUseGravity(!heldForEditing);
    }
}

// Finds a change of owner by comparing IsMine with the answer kept in isClone, so OnOwnerTransfer
// runs on the change and not every frame.
void CarController::Update() {
    const bool mine = IsMine();
    if (isClone && mine) OnOwnerTransfer(false);
    else if (!isClone && !mine) OnOwnerTransfer(true);
    isClone = !mine;
}

// Only stores the values for the next FixedUpdate. A non-finite one is skipped and the earlier
// input stays in force, while the others still apply.
void CarController::SetInputs(float accelIn, float brakeIn, float steerIn, float ebrakeIn) {
    auto ok = [](float v) { return std::isfinite(v); };
    if (ok(accelIn)) accel = std::clamp(accelIn, 0.0f, 1.0f);
    if (ok(brakeIn)) brake = std::clamp(brakeIn, 0.0f, 1.0f);
    if (ok(steerIn)) steer = std::clamp(steerIn, -1.0f, 1.0f);
    if (ok(ebrakeIn)) ebrake = std::clamp(ebrakeIn, 0.0f, 1.0f);
}

void CarController::FixedUpdate() {
    engine::CarModel* m = vp.get();
    if (!m || !IsMine() || !physicsOn_) return;
    // The model takes the steering before the brake, the other way round from this class's own
    // SetInputs.
    if (_hp > 0 && isBusyByPlayer) m->SetInputs(accel, steer, brake, ebrake);
    else m->SetInputs(0, m->steer(), 0, kIdleHandBrake);
}

void CarController::OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) {
    CharacterMotor* c = nullptr;
    if (!AcceptSitter(playerViewId, info, c)) return;
    isBusyByPlayer = true;
    const CharacterSeat* seat = c ? c->Seat() : nullptr;
    const bool passenger = seat && seat->sitAsPassenger();
    // With no character or seat found the sitter counts as the driver. The sender is kept because
    // only that actor's leave call is accepted later.
    if (!passenger) driverActor_ = info.sender;
    if (IsMine()) CancelInvoke(kSleepTimer);
    // Somebody got in during the wait after the last driver left, so that wait's switch-off is
    // dropped.
    if (leave_) {
        StopSequence(leave_);
        leave_ = {};
    }
    // Only the driver's member drives: a passenger's physics would fight the owner's stream.
    if (c && c->isMine() && !passenger) EnablePhysics(true);
}

void CarController::OnPlayerLeaveMeRPC(const engine::RpcInfo& info) {
    // A passenger getting out from another member ends here too, and the car stays busy.
    if (info.sender != driverActor_) {
        context().log().Warn("vehicle {}: \"OnPlayerLeaveMeRPC\" from actor {} who did not drive it dropped",
                             VehicleViewId(), info.sender);
        return;
    }
    isBusyByPlayer = false;
    ebrake = 1;
    if (vp) vp->SetHandBrake(1);
    if (leave_) StopSequence(leave_);
    leave_ = StartSequence(LeaveSequence());
}

engine::Sequence CarController::LeaveSequence() {
    co_await engine::Seconds{kLeaveSleep};
    // Cleared first, so a later sit or leave call does not try to stop a sequence that has already
    // run out.
    leave_ = {};
    const bool mine = IsMine();
    // Things may have changed during the wait. The owner parks a car still empty, and a copy parks
    // one that somebody now drives from elsewhere; the owner's occupied car runs on.
    if ((!isBusyByPlayer && mine) || (isBusyByPlayer && !mine)) EnablePhysics(false);
}

void CarController::OnSerializeNetworkView(engine::NetworkStream& stream, const engine::StreamInfo&) {
    if (stream.isWriting()) {
        CarStreamState s;
        s.pos = transform().position();
        s.rot = transform().rotation();
        if (engine::CarModel* m = vp.get()) {
            s.steer = m->steer();
            s.speed = m->speedSqr();
            // The sign shares the one float with the squared speed: braking at 5 units a second
            // without throttle sends -25.
            if (m->throttle() == 0 && m->brake() != 0) s.speed = -s.speed;
        }
        WriteCarState(stream, s);
        return;
    }
    CarStreamState s;
    if (!ReadCarState(stream, s)) return;  // a broken or hostile packet
    pos = s.pos;
    rot = s.rot;
    // The transform is not set here; the smoothing places the body, and pos and rot only keep the
    // last pose received.
    if (IPoseStreamReceiver* smooth = smoothing()) smooth->AddStreamPack(pos, rot);
    if (CarCloneAssist* c = carCloneAssist.get()) {
        c->steer = s.steer;
        c->speed = s.speed;
    }
}

void CarController::OnCollisionEnter(const engine::Collision& collision) {
    if (collision.collider) Ram(*collision.collider);
}

void CarController::Ram(engine::Collider& other) {
    // Only the owner deals damage, otherwise every copy of the car would hurt the character again.
    // The limit of 4 is squared, so it means 2 units a second.
    if (!IsMine() || CurrentSpeedSqr() < kRamMinSpeedSqr) return;
    engine::GameObject& go = other.gameObject();
    if (go.tag() != kPlayerTag) return;
    const engine::NetworkView* nv = go.GetComponent<engine::NetworkView>();
    if (!nv || nv->isMine() || rammed_.count(nv->viewID())) return;
    // Ids are never taken out, so a character is hurt by this car once at most, however often they
    // meet.
    rammed_.insert(nv->viewID());
    // Once per character: the body passes through it from now on.
    for (engine::BoxCollider* own : GetComponents<engine::BoxCollider>())
        engine::GetPhysics(context()).IgnoreCollision(*own, other);
    if (auto* receiver = go.GetComponent<IDamageReciver>()) receiver->Damage(kRamDamage, VehicleViewId());
}

// ---------------------------------------------------------------- the propeller car

void PlaneCarController::Start() {
    CarController::Start();
    if (RotateObjest* r = rotor.get()) r->Stop();
}

void PlaneCarController::OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) {
    CarController::OnPlayerSitMeRPC(playerViewId, info);
    // After the car's own reaction; a call the car dropped leaves it as it was.
    if (RotateObjest* r = rotor.get(); r && isBusyByPlayer) r->StartRotating();
}

void PlaneCarController::OnPlayerLeaveMeRPC(const engine::RpcInfo& info) {
    CarController::OnPlayerLeaveMeRPC(info);
    // A leave call the car dropped keeps isBusyByPlayer set, so the propeller goes on turning for
    // the driver still inside.
    if (RotateObjest* r = rotor.get(); r && !isBusyByPlayer) r->Stop();
}

// ---------------------------------------------------------------- remote copies

float CarCloneAssist::SignedSpeed() const {
    // The root is taken of the size alone, as a negative value would give NaN; the sign returns
    // below, so -25 becomes -5.
    const float s = std::sqrt(std::fabs(speed));
    return speed < 0 ? -s : s;
}

void CarCloneAssist::Update() {
    if (!active_) return;
    const float dt = context().time().deltaTime;
    wheelSteer = steer * kSteerDegrees;
    // Rolled by the distance the streamed speed covers, so it matches the body's movement.
    const float radius = wheelRadius > 0.01f ? wheelRadius : 0.34f;
    // Distance over radius is an angle in radians, turned into degrees. A streamed 100 is 10 units
    // a second; over 0.02 s with radius 0.34 that is 0.2 / 0.34, about 34 degrees.
    wheelSpin = std::fmod(wheelSpin + SignedSpeed() * dt / radius * 57.29578f, 360.0f);
}

}  // namespace game
