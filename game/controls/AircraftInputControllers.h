#pragma once
// The local player's flight panels: the helicopter's and the plane's. Each is a joystick
// listener (the stick goes to the aircraft as it moves) with two engine buttons; off touch
// devices the keyboard flies (W/S and A/D or the arrows for the stick, Space for more lift or
// power, Left Shift for less). Each takes the aircraft the local player sits in as pilot and lets
// go of it, zeroing what it held, when the player gets out.
//
// The engine buttons: on the helicopter engine-up climbs (lift 1) and engine-down sinks (-1). On
// the plane they are the other way round: engine-up gives a throttle input of -1 (the power
// falls) and engine-down +1 (it rises). The keys go by meaning on both: Space always adds.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Vector2.h"
#include "game/controls/JoystickController.h"

namespace game {

class CharacterMotor;
class HelicopterController;
class PlaneController;
enum class VehicleType : int;

class AircraftPanel : public engine::Component, public IJoystickListener {
public:
    engine::Ref<JoystickController> myJoystick;
    engine::Vector2 joystickDelta;
    engine::Ref<engine::GameObject> shootBtn;  // unused: the driving panel's fire button works any vehicle's gun
    // The panel's touch controls (the game window's); shown only on a touch device while flying.
    engine::Ref<engine::GameObject> controls;

    bool flying() const { return flying_; }
    void SetDelta(engine::Vector2 delta) override;
    virtual void OnEngineUpBtnDown() = 0;
    virtual void OnEngineUpBtnUp() = 0;
    virtual void OnEngineDownBtnDown() = 0;
    virtual void OnEngineDownBtnUp() = 0;
    // One frame of the keyboard (off touch devices).
    void Step();

protected:
    void Awake() override;
    void Update() override { Step(); }
    void OnDestroy() override;
    // Takes the vehicle (null: none of this panel's kind) and shows or hides the panel.
    virtual bool Take(CharacterMotor* m, VehicleType type) = 0;
    virtual void Release() = 0;
    virtual void Push() = 0;  // the current stick to the aircraft

private:
    void OnSeated(CharacterMotor* m, VehicleType type, bool asPassenger);
    void OnLeft(CharacterMotor* m);
    void Show(bool show);
    engine::EventToken seatedToken_, leftToken_;
    IJoystickListener* previousListener_ = nullptr;
    bool flying_ = false;
    bool keysHeld_ = false;
};

class HeliInputController : public AircraftPanel {
public:
    static HeliInputController* instance();
    engine::Ref<HelicopterController> myHeli;

    void OnEngineUpBtnDown() override;
    void OnEngineUpBtnUp() override;
    void OnEngineDownBtnDown() override;
    void OnEngineDownBtnUp() override;

protected:
    void Awake() override;
    void OnDestroy() override;
    bool Take(CharacterMotor* m, VehicleType type) override;
    void Release() override;
    void Push() override;
};

class PlaneInputController : public AircraftPanel {
public:
    static PlaneInputController* instance();
    engine::Ref<PlaneController> myHeli;  // the plane (the panel shares the helicopter's wiring)

    void OnEngineUpBtnDown() override;
    void OnEngineUpBtnUp() override;
    void OnEngineDownBtnDown() override;
    void OnEngineDownBtnUp() override;

protected:
    void Awake() override;
    void OnDestroy() override;
    bool Take(CharacterMotor* m, VehicleType type) override;
    void Release() override;
    void Push() override;
};

}  // namespace game
