#pragma once
// The camera of a plane the local player flies: a follow rig. Enable() builds a "camRig" point
// at the plane facing its flat heading, a "camPivot" under it behind and above, puts the main
// camera on the pivot, and hands the following to a copy of this component on the rig (given the
// plane as its target); this one switches itself off. Every physics step the copy moves the rig
// toward the plane and turns it toward the plane's heading and roll, turning less while the
// plane spins fast about its up axis. Only one rig ever exists: entering again or getting out
// takes the old one down, and a rig whose plane has gone lets the camera go and removes itself,
// so neither a destroyed plane nor an old rig can take the main camera with it.
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"
#include "game/cameras/PlayerCameras.h"

namespace engine { class Rigidbody; class Transform; }

namespace game {

class PlaneCamera : public BaseCamera {
public:
    static constexpr engine::Vector3 kPivotOffset{0, 6.69f, -14.5f};
    static constexpr float kNearClip = 0.3f;
    static constexpr float kFieldOfView = 60;

    float m_MoveSpeed = 3;
    float m_TurnSpeed = 1;
    float m_RollSpeed = 0.2f;
    bool m_FollowVelocity = false;
    bool m_FollowTilt = true;
    float m_SpinTurnLimit = 90;
    float m_TargetVelocityLowerLimit = 4;
    float m_SmoothTurnTime = 0.2f;
    float m_LastFlatAngle = 0;
    float m_CurrentTurnAmount = 0;
    float m_TurnSpeedVelocityChange = 0;
    engine::Vector3 m_RollUp{0, 1, 0};
    engine::Ref<engine::Transform> m_Target;
    bool m_AutoTargetPlayer = true;

    void Enable() override;
    void Disable() override;
    void SetTarget(engine::Transform* target) override { SeTarget(target); }
    void SeTarget(engine::Transform* target) { m_Target = target; }
    // One follow step of `dt` seconds (the rig copy does this every physics step).
    void FollowTarget(float dt);

    engine::Transform* camRig() const { return camRig_.get(); }
    engine::Transform* camPivot() const { return camPivot_.get(); }
    // The copy on the rig that follows, or null.
    PlaneCamera* follower() const { return follower_.get(); }
    bool isRigCopy() const { return rigCopy_; }

protected:
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void TakeDownRig();
    void CopySettings(const PlaneCamera& from);
    engine::Ref<engine::Transform> camRig_, camPivot_;
    engine::Ref<PlaneCamera> follower_;
    engine::Ref<engine::Transform> camera_;  // on the rig copy: the main camera it carries
    engine::Ref<engine::Rigidbody> targetBody_;
    bool rigCopy_ = false;
};

}  // namespace game
