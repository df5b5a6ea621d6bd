#pragma once
// The horse panel: the driving panel's four arrows (accelerate, back, left, right) or, off touch
// devices, the keyboard axes, for the horse the local player rides. The fire button is the
// driving panel's (CarInputController), shared by every vehicle with a gun.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace game {

class HorseController;

class HorseInputController : public engine::Component {
public:
    static HorseInputController* instance();

    engine::Ref<HorseController> horseController;
    float accel = 0, steer = 0;
    // The jump button: shown to a horse's rider on a touch device (Space elsewhere).
    engine::Ref<engine::GameObject> jumpBtn;

    void OnAccelDown() { accel = 1; }
    void OnAccelUp() { accel = 0; }
    void OnBrakeDown() { accel = -1; }
    void OnBrakeUp() { accel = 0; }
    void OnLeftDown() { steer = -1; }
    void OnLeftUp() { steer = 0; }
    void OnRightDown() { steer = 1; }
    void OnRightUp() { steer = 0; }
    void JumpBtnDown();
    void ShootBtnDown();
    void ShootBtnUp();
    // One frame: the keyboard (off touch devices), then the horse's inputs.
    void Step();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowJump();
    engine::EventToken seatedToken_, leftToken_;
};

}  // namespace game
