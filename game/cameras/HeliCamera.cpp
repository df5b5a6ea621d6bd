/*
 * Holds the camera's pose as an offset in the helicopter body's frame. Ride turns the offset into
 * a world pose and KeepPose does the reverse, so any direct move of the camera must be followed by
 * KeepPose or the next Ride undoes it. Follow eases the offset each physics step, and LateUpdate
 * rides again so the camera keeps up with the body's latest pose.
 */
#include "game/cameras/HeliCamera.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace game {

void HeliCamera::Enable() {
    SetEnabled(true);
    transform().SetParent(nullptr, true);
    if (engine::Camera* c = cam.get()) {
        c->nearClipPlane = kNearClip;
        c->fieldOfView = kFieldOfView;
    }
    // With a target already set, riding goes on from the camera's present pose, without the jump
    // SeTarget makes.
    if (Target) {
        riding_ = true;
        KeepPose();
    }
}

void HeliCamera::Disable() {
    fpsTargetPivot = nullptr;
    riding_ = false;
    SetEnabled(false);
}

void HeliCamera::SeTarget(engine::Transform* target) {
    fpsTargetPivot = nullptr;
    Target = target;
    heli_ = target ? target->gameObject().GetComponentInParent<HelicopterController>() : nullptr;
    if (HelicopterController* h = heli_.get()) curCamSets = h->cameraSets;
    riding_ = target != nullptr;
    if (!target) return;
    const engine::Vector3 at = target->position() - target->forward() * kJumpBack + target->up() * kJumpUp;
    engine::Vector3 flat{target->forward().x, 0, target->forward().z};
    // A nose pointing straight up or down leaves no flat direction to look along, so world forward
    // is used.
    if (flat.sqrMagnitude() < 1e-6f) flat = engine::Vector3::forward();
    transform().SetPositionAndRotation(at, engine::Quaternion::LookRotation(flat.normalized()));
    KeepPose();
}

void HeliCamera::EnterFPSMode() {
    HelicopterController* h = heli_.get();
    if (!inFirstPerson() && h && h->cameraFPSPivot) fpsTargetPivot = h->cameraFPSPivot;
    else fpsTargetPivot = nullptr;
}

void HeliCamera::Ride() {
    engine::Transform* t = Target.get();
    if (!t || !riding_) return;
    transform().SetPositionAndRotation(t->TransformPoint(localPos_), t->rotation() * localRot_);
}

void HeliCamera::KeepPose() {
    engine::Transform* t = Target.get();
    if (!t) return;
    localPos_ = t->InverseTransformPoint(transform().position());
    localRot_ = engine::Quaternion::Inverse(t->rotation()) * transform().rotation();
}

void HeliCamera::FixedUpdate() {
    if (!inFirstPerson()) Follow(context().time().fixedDeltaTime);
}

void HeliCamera::Follow(float dt) {
    engine::Transform* t = Target.get();
    if (!t || !riding_) {
        // Riding does not resume by itself; Enable or SeTarget with a live target starts it again.
        riding_ = false;  // the helicopter went: the camera stays where it was
        return;
    }
    Ride();
    const engine::Vector3 wanted = t->position() - t->forward() * curCamSets.distance + t->up() * curCamSets.upHeight;
    const engine::Vector3 p = transform().position();
    // At a force of 5 and a step of 0.02 s the camera covers 0.1 of the gap. The clamp stops it
    // from overshooting when a step is longer than 0.2 s.
    transform().SetPosition(p + (wanted - p) * std::clamp(PositionFolowForce * dt, 0.0f, 1.0f));
    KeepPose();
    // The pitch is the body's frame's: the camera looks along the body, tipped down by `angle`.
    const engine::Vector3 e = localRot_.eulerAngles();
    // Only yaw and roll survive from the kept rotation. The Ride after this is what puts the new
    // pitch on the camera.
    localRot_ = engine::Quaternion::Euler(curCamSets.angle, e.y, e.z);
    Ride();
}

void HeliCamera::LateUpdate() {
    if (engine::Transform* p = fpsTargetPivot.get()) {
        transform().SetPositionAndRotation(p->position(), p->rotation());
        return;
    }
    if (!Target) riding_ = false;
    Ride();
}

}  // namespace game
