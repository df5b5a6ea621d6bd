#pragma once
// The camera behind a car or motorbike the local player sits in: a look point follows the car,
// easing its forward and up toward the car's, and the camera sits behind it at the car's
// distance and height, further back the faster the car goes. The camera button switches to the
// car's first-person point when it has one.
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"
#include "game/cameras/PlayerCameras.h"
#include "game/vehicles/CarController.h"

namespace engine { class Rigidbody; class Transform; }

namespace game {

class CarCamera : public BaseCamera {
public:
    static constexpr float kNearClip = 0.3f;
    static constexpr float kFieldOfView = 60;
    static constexpr float kLookBlend = 0.1f;
    static constexpr float kFollowBlend = 0.05f;
    static constexpr float kYawBlend = 0.02f;

    CarCamParams camParams;
    float xInputAxis = 0, yInputAxis = 0;  // the look direction in the car's frame
    bool stayFlat = true;

    void Enable() override;
    void Disable() override;
    void SetTarget(engine::Transform* target) override;
    void EnterFPSMode();
    bool inFirstPerson() const { return fpsTargetPivot.get() != nullptr; }
    engine::Transform* target() const { return target_.get(); }
    // The distance behind the car at `speed` units per second.
    float DistanceAt(float speed) const;
    // One follow step (every physics step while enabled).
    void Follow();

protected:
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void Initialize();
    engine::Ref<engine::Transform> target_;
    engine::Ref<CarController> car_;
    engine::Ref<engine::Rigidbody> targetBody;
    engine::Ref<engine::Transform> lookObj;
    engine::Ref<engine::Transform> fpsTargetPivot;
    engine::Vector3 lookDir{0, 0, 1};
    float smoothYRot = 0;
    engine::Vector3 forwardLook{0, 0, 1}, upLook{0, 1, 0};
};

}  // namespace game
