/*
 * Follows a horse from behind once per frame, easing yaw and height from the camera's own current
 * pose, so no separate state is kept for them. Follow does nothing without a target or while
 * typeOfCameraView is not 0.
 */
#include "game/cameras/HorseCamera.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/vehicles/HorseController.h"

namespace game {

void HorseCamera::Start() {
    rotationDamping = 7;
    distance = wantedDistance = initNearDistance;
}

void HorseCamera::Enable() {
    SetEnabled(true);
    transform().SetParent(nullptr, true);
}

void HorseCamera::Disable() { SetEnabled(false); }

void HorseCamera::SetTarget(engine::Transform* target) {
    target_ = target;
    const HorseController* horse = target ? target->gameObject().GetComponent<HorseController>() : nullptr;
    // A target without a HorseController keeps the settings used before.
    if (horse) camFollowSettings = horse->camFollowSettings;
}

void HorseCamera::LateUpdate() { Follow(context().time().fixedDeltaTime); }

void HorseCamera::Follow(float t) {
    engine::Transform* target = target_.get();
    if (!target || typeOfCameraView != 0) return;
    const CarCamParams& p = camFollowSettings;
    distance = p.diastance + (wantedDistance - p.diastance) * engine::Mathf::Clamp01(t * distanceDamping);
    engine::Transform& me = transform();
    // With the damping of 7 from Start and a step of 0.02, the yaw closes 0.14 of the gap.
    // LerpAngle takes the short way round, from 350 to 10 through 0.
    const float yaw = engine::Mathf::LerpAngle(me.eulerAngles().y, target->eulerAngles().y,
                                               engine::Mathf::Clamp01(rotationDamping * t));
    const engine::Vector3 at = target->position();
    engine::Vector3 pos = at - engine::Quaternion::Euler(0, yaw, 0) * engine::Vector3::forward() * distance;
    // Height is eased apart from the rest, which softens sudden rises and drops of the horse.
    pos.y = engine::Mathf::Lerp(me.position().y, at.y + p.height, engine::Mathf::Clamp01(kHeightDamping * t));
    me.SetPosition(pos);
    me.LookAt(at + engine::Vector3{0, p.height, 0});
    engine::Vector3 e = me.localEulerAngles();
    // LookAt is used for its heading; its pitch gives way to the fixed angle.
    e.x = p.angle;
    me.SetLocalEulerAngles(e);
}

}  // namespace game
