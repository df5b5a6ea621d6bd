/*
 * Eases a camera along behind a car. SetTarget takes over the car's settings and, through
 * Initialize, does a first follow step; each physics step then blends the car's axes into a
 * separate look object and places the camera relative to it. In first person the physics step is
 * skipped and LateUpdate copies the pivot's pose instead.
 */
#include "game/cameras/CarCamera.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"

namespace game {

void CarCamera::Enable() {
    SetEnabled(true);
    transform().SetParent(nullptr, true);
    if (engine::Camera* c = cam.get()) {
        c->nearClipPlane = kNearClip;
        c->fieldOfView = kFieldOfView;
    }
}

void CarCamera::Disable() {
    fpsTargetPivot = nullptr;
    SetEnabled(false);
}

void CarCamera::SetTarget(engine::Transform* target) {
    // The pivot belongs to the previous car, so a new target starts in the outside view.
    fpsTargetPivot = nullptr;
    target_ = target;
    car_ = target ? target->gameObject().GetComponent<CarController>() : nullptr;
    if (CarController* car = car_.get()) camParams = car->camFollowSettings;
    Initialize();
}

void CarCamera::Initialize() {
    // Made once and reused for later targets; OnDestroy removes it.
    if (!lookObj) lookObj = &context().CreateGameObject("Camera Looker")->transform();
    engine::Transform* t = target_.get();
    if (!t) return;
    forwardLook = t->forward();
    upLook = t->up();
    lookDir = {0, 0, 1};
    targetBody = t->gameObject().GetComponent<engine::Rigidbody>();
    Follow();  // in place at once, not swinging in from where the camera was
}

void CarCamera::EnterFPSMode() {
    CarController* car = car_.get();
    if (!inFirstPerson() && car && car->cameraFPSPivot) fpsTargetPivot = car->cameraFPSPivot;
    else fpsTargetPivot = nullptr;
}

// With a diastance of 6, a speedDistanceK of 0.5 and a speed of 40, the result is 6 * 1.2 = 7.2.
// Reversing counts like driving forward.
float CarCamera::DistanceAt(float speed) const {
    return camParams.diastance * (1 + camParams.speedDistanceK * std::fabs(speed) / 100);
}

void CarCamera::FixedUpdate() {
    if (!inFirstPerson()) Follow();
}

void CarCamera::Follow() {
    engine::Transform* t = target_.get();
    engine::Transform* look = lookObj.get();
    if (!t || !look || !t->gameObject().activeInHierarchy()) return;
    engine::Vector3 wantedForward = t->forward(), wantedUp = t->up();
    if (stayFlat) {
        wantedForward = engine::Vector3{wantedForward.x, 0, wantedForward.z};
        // A car pointing straight up or down has almost no flat forward, so the last eased one is
        // kept rather than normalizing a near-zero vector.
        if (wantedForward.sqrMagnitude() < 1e-6f) wantedForward = forwardLook;
        wantedForward = wantedForward.normalized();
        wantedUp = engine::Vector3::up();
    }
    const engine::Vector3 in{xInputAxis, 0, yInputAxis};
    const engine::Vector3 wantedLook = (xInputAxis == 0 && yInputAxis == 0) ? engine::Vector3{0, 0, 1} : in.normalized();
    lookDir = engine::Vector3::Slerp(lookDir, wantedLook, kLookBlend);
    if (engine::Rigidbody* rb = targetBody.get()) smoothYRot += (rb->angularVelocity().y - smoothYRot) * kYawBlend;
    // The share is fixed per step and not scaled by time, so the easing speed depends on the
    // physics rate. After 20 steps about 0.36 of a gap is left (0.95 to the power 20).
    forwardLook = forwardLook + (wantedForward - forwardLook) * kFollowBlend;
    upLook = upLook + (wantedUp - upLook) * kFollowBlend;
    look->SetPositionAndRotation(t->position(), engine::Quaternion::LookRotation(forwardLook, upLook));
    const float d = DistanceAt(car_ ? car_->CurrentSpeed() : 0);
    // The camera sits opposite to where it looks: lookDir (0, 0, 1) puts it at (0, height, -d),
    // and (1, 0, 0) at (-d, height, 0).
    const engine::Vector3 local{-lookDir.x * d, camParams.height - lookDir.y * d, -lookDir.z * d};
    transform().SetPositionAndRotation(look->TransformPoint(local),
                                       engine::Quaternion::LookRotation(look->TransformDirection(lookDir), look->up()));
    // The fixed angle replaces the pitch; yaw and roll stay as computed.
    if (stayFlat) {
        engine::Vector3 e = transform().localEulerAngles();
        transform().SetLocalEulerAngles({camParams.angle, e.y, e.z});
    }
}

void CarCamera::LateUpdate() {
    if (engine::Transform* p = fpsTargetPivot.get()) transform().SetPositionAndRotation(p->position(), p->rotation());
}

void CarCamera::OnDestroy() {
    if (engine::Transform* look = lookObj.get()) context().Destroy(&look->gameObject());
}

}  // namespace game
