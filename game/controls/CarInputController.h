#pragma once
// The local player's driving panel: four touch buttons (accelerate, brake, left, right) and, off
// touch devices, the keyboard (W/S or the arrows for throttle and brake, A/D for steering,
// Space for the hand brake). It takes the car the local player sits in as driver and hands the
// inputs to it every frame; a passenger sees only the get-out button. At the end of a match the
// car is stopped: zero inputs first, then the hand brake.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace game {

class CarController;
class CharacterMotor;
class Vehicle;
enum class VehicleType : int;

class CarInputController : public engine::Component {
public:
    static constexpr float kIdleHandBrake = 0.63181f;  // nothing held

    static CarInputController* instance();

    engine::Ref<CarController> carController;
    float accel = 0, brake = 0, steer = 0, ebrake = 0;
    // What the panel shows. The game window gives it the get-out button and the driving buttons;
    // those show only on a touch device (elsewhere the keyboard drives).
    bool leaveCarBtnShown = false, otherControlsShown = false;
    engine::Ref<engine::GameObject> leaveCarBtn, otherControls;
    // The fire button: shown to the driver of a vehicle with a gun (any kind: the horse and the
    // aircraft panels share it). Off touch devices Ctrl fires.
    bool shootBtnShown = false;
    engine::Ref<engine::GameObject> shootBtn;
    engine::Ref<Vehicle> shootingVehicle;

    void EnterCarMode(bool asPassenger);
    void EnterPlayerMode();
    void OnAccelDown() { accel = 1; }
    void OnAccelUp() { accel = 0; }
    void OnBrakeDown() { brake = 1; }
    void OnBrakeUp() { brake = 0; }
    void OnLeftDown() { steer = -1; }
    void OnLeftUp() { steer = 0; }
    void OnRightDown() { steer = 1; }
    void OnRightUp() { steer = 0; }
    void ShootBtnDown();
    void ShootBtnUp();
    void StopAllActions();
    // One frame of the panel: the keyboard (off touch devices), then the car's inputs.
    void Step();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowPanel();
    void OnSeated(CharacterMotor* m, VehicleType type, bool asPassenger);
    void OnLeft(CharacterMotor* m);
    engine::EventToken seatedToken_, leftToken_, matchEndToken_;
    bool driving_ = false;
    bool shooting_ = false;
};

}  // namespace game
