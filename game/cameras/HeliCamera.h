#pragma once
// The camera of a helicopter the local player flies. It rides on the helicopter's body (its
// pose is kept in the body's frame, so it tilts and turns with it) and eases each physics step
// toward a point behind and above the body, looking down at the helicopter's `angle`. The main
// camera is never made a child of the helicopter, so nothing that destroys the helicopter can
// take the camera with it. The camera button switches to the first-person point when the
// helicopter has one.
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "game/cameras/PlayerCameras.h"
#include "game/vehicles/HelicopterController.h"

namespace engine { class Transform; }

namespace game {

class HeliCamera : public BaseCamera {
public:
    static constexpr float kJumpBack = 9;      // where SeTarget puts it at once
    static constexpr float kJumpUp = 4.05f;
    static constexpr float kNearClip = 0.3f;
    static constexpr float kFieldOfView = 60;

    engine::Ref<engine::Transform> Target;  // the helicopter's body
    float PositionFolowForce = 5;
    float RotationFolowForce = 5;  // kept for the template; the rotation rides on the body
    HeliCamSets curCamSets;

    void Enable() override;
    void Disable() override;
    void SetTarget(engine::Transform* target) override { SeTarget(target); }
    void SeTarget(engine::Transform* target);
    void EnterFPSMode();
    bool inFirstPerson() const { return fpsTargetPivot.get() != nullptr; }
    bool riding() const { return riding_ && Target.get() != nullptr; }
    // One follow step of `dt` seconds (the physics step does this while enabled).
    void Follow(float dt);

protected:
    void FixedUpdate() override;
    void LateUpdate() override;

private:
    void Ride();       // takes the pose kept in the body's frame
    void KeepPose();   // keeps the current pose in the body's frame
    engine::Ref<engine::Transform> fpsTargetPivot;
    engine::Ref<HelicopterController> heli_;
    engine::Vector3 localPos_;
    engine::Quaternion localRot_ = engine::Quaternion::identity();
    bool riding_ = false;
};

}  // namespace game
