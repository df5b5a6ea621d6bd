#pragma once
// The camera behind a horse the local player rides: after each frame it swings round to the
// horse's heading (damped, the shorter way), sits `distance` behind it, eases its height up to
// the horse's plus `height`, and looks at that point with the horse's fixed pitch.
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"
#include "game/cameras/PlayerCameras.h"
#include "game/vehicles/CarController.h"

namespace engine { class Transform; }

namespace game {

class HorseCamera : public BaseCamera {
public:
    static constexpr float kHeightDamping = 7;

    CarCamParams camFollowSettings;
    uint8_t typeOfCameraView = 0;  // only the follow view is used
    float initNearDistance = 8;
    float rotationDamping = 5.5f;  // 7 once started
    float distanceDamping = 2;
    float distance = 0, wantedDistance = 0;

    void Enable() override;
    void Disable() override;
    void SetTarget(engine::Transform* target) override;
    engine::Transform* target() const { return target_.get(); }
    // One follow step with time step t (the fixed step in play).
    void Follow(float t);

protected:
    void Start() override;
    void LateUpdate() override;

private:
    engine::Ref<engine::Transform> target_;
};

}  // namespace game
