/*
 * Carries the main camera behind a flown plane by running one class in two roles, told apart by
 * rigCopy_. The component on the camera builds a two-level rig in Enable(), hangs its own
 * transform on it and switches off; the copy on the rig root then moves the rig in FixedUpdate().
 * The target has to be set before Enable(), because the copy is handed its target and body only
 * there. Teardown can start from either side, and both detach the camera before the rig object is
 * destroyed.
 */
#include "game/cameras/PlaneCamera.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"

namespace game {

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

// Takes the tuning values and the running smoothing state, but neither the rig references nor
// rigCopy_; Enable() then overrides the fields that must start fresh on the copy.
void PlaneCamera::CopySettings(const PlaneCamera& from) {
    m_MoveSpeed = from.m_MoveSpeed;
    m_TurnSpeed = from.m_TurnSpeed;
    m_RollSpeed = from.m_RollSpeed;
    m_FollowVelocity = from.m_FollowVelocity;
    m_FollowTilt = from.m_FollowTilt;
    m_SpinTurnLimit = from.m_SpinTurnLimit;
    m_TargetVelocityLowerLimit = from.m_TargetVelocityLowerLimit;
    m_SmoothTurnTime = from.m_SmoothTurnTime;
    m_LastFlatAngle = from.m_LastFlatAngle;
    m_CurrentTurnAmount = from.m_CurrentTurnAmount;
    m_TurnSpeedVelocityChange = from.m_TurnSpeedVelocityChange;
    m_RollUp = from.m_RollUp;
    m_Target = from.m_Target;
    m_AutoTargetPlayer = from.m_AutoTargetPlayer;
}

void PlaneCamera::Enable() {
    if (rigCopy_) return;
    TakeDownRig();  // an earlier entry's rig goes first
    engine::Transform* target = m_Target.get();
    // Without a target the old rig is already down, and the component's enabled state stays as it
    // was.
    if (!target) return;
    engine::Context& ctx = context();
    transform().SetParent(nullptr, true);
    if (engine::Camera* c = cam.get()) {
        c->nearClipPlane = kNearClip;
        c->fieldOfView = kFieldOfView;
    }
    Vector3 flat{target->forward().x, 0, target->forward().z};
    // A plane pointing straight up or down has almost no flat heading to normalize, so world
    // forward stands in.
    if (flat.sqrMagnitude() < 1e-6f) flat = Vector3::forward();
    engine::GameObject* rig = ctx.CreateGameObject("camRig");
    rig->transform().SetPositionAndRotation(target->position(), Quaternion::LookRotation(flat.normalized()));
    engine::GameObject* pivot = ctx.CreateGameObject("camPivot", &rig->transform());
    pivot->transform().SetLocalPosition(kPivotOffset);
    pivot->transform().SetLocalRotation(Quaternion::identity());
    transform().SetParent(&pivot->transform(), false);
    transform().SetLocalPosition({});
    transform().SetLocalRotation(Quaternion::identity());
    transform().SetLocalScale({1, 1, 1});
    camRig_ = &rig->transform();
    camPivot_ = &pivot->transform();

    auto* copy = rig->AddComponent<PlaneCamera>();
    copy->CopySettings(*this);
    copy->rigCopy_ = true;
    copy->m_Target = target;
    copy->m_AutoTargetPlayer = false;
    copy->m_RollUp = Vector3::up();
    // Seeds the spin measurement with the starting heading. Facing +x gives atan2(1, 0), 90
    // degrees; measured from 0 over a 0.02 s step that would read as a spin of 4500 degrees a
    // second.
    copy->m_LastFlatAngle = std::atan2(flat.x, flat.z) * Mathf::Rad2Deg();
    copy->camera_ = &transform();
    copy->targetBody_ = target->gameObject().GetComponent<engine::Rigidbody>();
    follower_ = copy;
    SetEnabled(false);
}

void PlaneCamera::Disable() {
    if (rigCopy_) return;
    TakeDownRig();
    SetEnabled(false);
}

void PlaneCamera::TakeDownRig() {
    // The camera comes off the rig before the rig goes, so it never goes with it.
    if (engine::Transform* rig = camRig_.get()) {
        // Another camera may have moved this transform to a new parent since, and then it must
        // stay there.
        if (transform().IsChildOf(*rig)) transform().SetParent(nullptr, true);
        context().Destroy(&rig->gameObject());
    }
    camRig_ = nullptr;
    camPivot_ = nullptr;
    follower_ = nullptr;
}

void PlaneCamera::FixedUpdate() {
    if (rigCopy_) FollowTarget(context().time().fixedDeltaTime);
}

void PlaneCamera::LateUpdate() {
    if (!rigCopy_ || m_Target) return;
    // The plane went: let the camera go where it is, and take the rig down.
    if (engine::Transform* c = camera_.get(); c && c->IsChildOf(transform())) c->SetParent(nullptr, true);
    // Cleared so that the OnDestroy() that follows has no camera left to detach.
    camera_ = nullptr;
    context().Destroy(&gameObject());
}

void PlaneCamera::OnDestroy() {
    if (rigCopy_) {
        if (engine::Transform* c = camera_.get(); c && c->IsChildOf(transform())) c->SetParent(nullptr, true);
        return;
    }
    TakeDownRig();
}

void PlaneCamera::FollowTarget(float dt) {
    engine::Transform* target = m_Target.get();
    // Written as !(dt > 0) so that NaN is refused along with zero; dt is a divisor below.
    if (!(dt > 0) || !target) return;
    engine::Transform& rig = transform();
    Vector3 targetForward = target->forward();
    Vector3 targetUp = target->up();
    const engine::Rigidbody* body = targetBody_.get();
    if (m_FollowVelocity && body && body->velocity().magnitude() > m_TargetVelocityLowerLimit) {
        targetForward = body->velocity().normalized();
        targetUp = Vector3::up();
        m_CurrentTurnAmount = Mathf::SmoothDamp(m_CurrentTurnAmount, 1, m_TurnSpeedVelocityChange, m_SmoothTurnTime,
                                                Mathf::Infinity(), dt);
    } else {
        const float flatAngle = std::atan2(targetForward.x, targetForward.z) * Mathf::Rad2Deg();
        if (m_SpinTurnLimit > 0) {
            const float spin = std::fabs(Mathf::DeltaAngle(m_LastFlatAngle, flatAngle)) / dt;
            // With a limit of 90, a spin of 90 gives 0, 67.5 gives 1 and 78.75 gives 0.5. The next
            // line lets turning fade fast (0.1) and return slowly (1.0).
            const float wanted = Mathf::InverseLerp(m_SpinTurnLimit, m_SpinTurnLimit * 0.75f, spin);
            const float react = m_CurrentTurnAmount > wanted ? 0.1f : 1.0f;
            m_CurrentTurnAmount =
                Mathf::SmoothDamp(m_CurrentTurnAmount, wanted, m_TurnSpeedVelocityChange, react, Mathf::Infinity(), dt);
        } else {
            m_CurrentTurnAmount = 1;
        }
        m_LastFlatAngle = flatAngle;
    }
    rig.SetPosition(Vector3::Lerp(rig.position(), target->position(), Mathf::Clamp01(m_MoveSpeed * dt)));
    if (!m_FollowTilt) {
        targetForward.y = 0;
        // With tilt off, a vertical heading flattens to nothing, so the rig keeps facing where it
        // already does.
        if (targetForward.sqrMagnitude() < Mathf::Epsilon()) targetForward = rig.forward();
    }
    // Uses the up vector left by the previous step; m_RollUp moves on toward the target's up only
    // afterwards.
    const Quaternion rollRotation = Quaternion::LookRotation(targetForward, m_RollUp);
    m_RollUp = m_RollSpeed > 0 ? Vector3::Slerp(m_RollUp, targetUp, m_RollSpeed * dt) : Vector3::up();
    rig.SetRotation(Quaternion::Lerp(rig.rotation(), rollRotation, m_TurnSpeed * m_CurrentTurnAmount * dt));
}

}  // namespace game
