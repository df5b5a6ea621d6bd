/*
 * Moves the horse once a frame through its character mover and sounds its hooves. The setters
 * store the rider's input, and Step measures the last movement, turns, moves the horse on its
 * owner and picks the gait. Because the gait comes from measured movement and not from input,
 * copies placed by replication animate by the same rule. A crash sets dying_, which ends turning
 * and moving while the measuring goes on. The hoof sounds hang on animation events, so they follow
 * the clip being played.
 */
#include "game/vehicles/HorseController.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"

namespace game {

HorseController::HorseController() { vehicleType = VehicleType::Horse; }

void HorseController::Awake() {
    // Only the mover and the animation are looked up: the damage receiver and any gun come with
    // the template.
    characterController = GetComponent<engine::CharacterController>();
    animator = GetComponentInChildren<engine::Animator>(true);
}

void HorseController::Start() {
    SetMoveK(0);
    Vehicle::Start();
    prevPos = startPosition = transform().position();
}

// A value that is not finite is ignored and the last good one stays in force.
void HorseController::SetAccel(float v) {
    if (std::isfinite(v)) accel = std::clamp(v, -1.0f, 1.0f);
}

void HorseController::SetSteer(float v) {
    if (std::isfinite(v)) steer = std::clamp(v, -1.0f, 1.0f);
}

// Only sets the state; the next Step does the lifting. Setting airborne_ at once also refuses a
// second press before that Step.
void HorseController::Jump() {
    engine::CharacterController* cc = characterController.get();
    if (!cc || airborne_ || dying_ || !IsMine() || !cc->isGrounded()) return;
    airborne_ = true;
    verticalSpeed_ = kJumpSpeed;
}

float HorseController::moveK() const {
    const engine::Animator* a = animator.get();
    return a && a->HasParameter(kMoveK) ? a->GetFloat(kMoveK) : 0.0f;
}

void HorseController::SetMoveK(float v) {
    if (engine::Animator* a = animator.get(); a && a->HasParameter(kMoveK)) a->SetFloat(kMoveK, v);
}

void HorseController::Update() { Step(); }

void HorseController::Step() {
    engine::Transform& t = transform();
    const engine::Vector3 now = t.position();
    // Squared distance per frame, not a speed: moving 0.2 units gives 2.8, and the standing
    // threshold of 0.03 is reached at about 0.02 units. It depends on the frame length.
    currentSpeed = (now - prevPos).sqrMagnitude() * kSpeedK;
    prevPos = now;
    if (!dying_) {
        // Backing up turns the other way, as a rider reining back would.
        const float turn = maxRotationSpeed * (accel >= 0 ? steer : -steer);
        if (turn != 0) t.Rotate(engine::Vector3{0, 1, 0}, turn);
        // Only the owner moves it: elsewhere the replication places it, and the mover's gravity
        // would pull a copy's jump back down.
        engine::CharacterController* cc = characterController.get();
        // Taken after the turn, so the gallop follows this frame's heading; accel 0.5 gives 5.5
        // units a second.
        const engine::Vector3 run = t.forward() * (accel * maxSpeed);
        if (cc && IsMine()) {
            if (airborne_) {
                const float dt = context().time().deltaTime;
                verticalSpeed_ += engine::GetPhysics(context()).gravity().y * dt;
                cc->Move((run + engine::Vector3{0, verticalSpeed_, 0}) * dt);
                // The mover may still report ground just after take-off, so landing counts only
                // once the horse is no longer rising.
                if (cc->isGrounded() && verticalSpeed_ <= 0) airborne_ = false;
            } else {
                // SimpleMove takes a speed and applies gravity itself, whereas Move above takes a
                // distance, hence its dt.
                cc->SimpleMove(run);
            }
        }
    }
    SetMoveK(currentSpeed < kMovingThreshold ? 0.0f : 1.0f);
}

void HorseController::OnPlayerSitMeRPC(int playerViewId, const engine::RpcInfo& info) {
    CharacterMotor* c = nullptr;
    if (!AcceptSitter(playerViewId, info, c)) return;
    isBusyByPlayer = true;
    driverActor_ = info.sender;
}

void HorseController::OnPlayerLeaveMeRPC(const engine::RpcInfo& info) {
    if (info.sender != driverActor_) {
        context().log().Warn("vehicle {}: \"OnPlayerLeaveMeRPC\" from actor {} who did not ride it dropped",
                             VehicleViewId(), info.sender);
        return;
    }
    accel = steer = 0;  // it stops at once
    isBusyByPlayer = false;
    StartSequence(StandStill());
}

// The Step after dismounting can still measure the last gallop and write 1, so the standing value
// is set a frame later.
engine::Sequence HorseController::StandStill() {
    co_await engine::NextFrame{};
    SetMoveK(0);
}

engine::Sequence HorseController::CrashSequence() {
    Crashed.Raise(this);
    PutOutOwnCharacters();
    dying_ = true;
    accel = steer = 0;
    if (engine::Animator* a = animator.get()) a->CrossFade(kDieState, kDieFade);
    co_await engine::Seconds{kCrashDestroyDelay};
    // Ownership is checked after the delay, so whichever copy owns the horse by then removes it,
    // through the network service if there is one.
    if (!IsMine()) co_return;
    DetachSeated();
    if (engine::NetworkService* net = engine::GetNetwork(context())) net->Destroy(&gameObject());
    else context().Destroy(&gameObject());
}

// ---------------------------------------------------------------- hooves

void HorseSounds::Start() {
    engine::Animator* a = GetComponentInChildren<engine::Animator>(true);
    if (!a) return;
    animator_ = a;
    auto* emitter = gameObject().AddComponent<engine::AudioSource>();
    emitter->spatialBlend = 1;
    emitter->minDistance = 3;
    emitter->maxDistance = kHearDistance;
    engine::Ref<engine::AudioSource> out = emitter;
    // The handler holds a reference to the source and checks it, so a beat still counts when the
    // source has gone. Beat 1 plays at 0.9, beat 2 at 0.65.
    hoof_ = a->AddEventHandler(kHoofEvent, [this, out](const engine::AnimationEventInfo&) {
        ++beats_;
        // Alternate hooves strike a little softer, so the four beats read as a gallop.
        if (engine::AudioSource* s = out.get()) s->PlayOneShot(kHoofClip, beats_ % 2 ? 0.9f : 0.65f);
    });
}

// The handler captures this component, so it must be taken off an animator that may outlive it.
void HorseSounds::OnDestroy() {
    if (engine::Animator* a = animator_.get()) a->RemoveEventHandler(hoof_);
}

}  // namespace game
