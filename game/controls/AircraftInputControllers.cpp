/*
 * Flies the local player's aircraft from a joystick or the keyboard. Seat events open and close a
 * flight: OnSeated asks the subclass's Take for an aircraft and, if there is one, makes the panel
 * the joystick's listener; OnLeft releases both. In between, stick values pass through SetDelta to
 * Push, while the engine handlers write to the aircraft directly. The two subclasses differ in the
 * controller they drive and in the sign their engine buttons send.
 */
#include "game/controls/AircraftInputControllers.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterSeat.h"
#include "game/controls/GameInputController.h"
#include "game/core/GameContext.h"
#include "game/vehicles/HelicopterController.h"
#include "game/vehicles/PlaneController.h"

namespace game {

namespace {
struct AircraftPanelsState {
    engine::Ref<HeliInputController> heli;
    engine::Ref<PlaneInputController> plane;
};
AircraftPanelsState& S() { return CurrentContext().Static<AircraftPanelsState>(); }
}  // namespace

// ---------------------------------------------------------------- the shared panel

void AircraftPanel::Awake() {
    SeatEvents& seat = GetSeatEvents(context());
    seatedToken_ = seat.seated.Subscribe([this](CharacterMotor* m, VehicleType t, bool p) { OnSeated(m, t, p); });
    leftToken_ = seat.left.Subscribe([this](CharacterMotor* m, VehicleType) { OnLeft(m); });
    Show(false);
}

// Both handlers capture this, so they must be unsubscribed before the panel goes. The joystick
// gets its previous listener back only while this panel still holds it; one set later stays.
void AircraftPanel::OnDestroy() {
    SeatEvents& seat = GetSeatEvents(context());
    seat.seated.Unsubscribe(seatedToken_);
    seat.left.Unsubscribe(leftToken_);
    if (JoystickController* j = myJoystick.get(); j && j->myInputListener == this) j->myInputListener = previousListener_;
}

// A passenger never reaches Take, because the || stops first, so only a pilot's stick moves the
// aircraft.
void AircraftPanel::OnSeated(CharacterMotor* m, VehicleType type, bool asPassenger) {
    if (!m || !m->isLocalPlayer()) return;
    if (asPassenger || !Take(m, type)) return;
    flying_ = true;
    joystickDelta = {};
    if (JoystickController* j = myJoystick.get()) {
        // Being seated again while already listening must not save this panel as its own
        // predecessor, or OnLeft would hand the joystick back to it.
        if (j->myInputListener != this) previousListener_ = j->myInputListener;
        j->myInputListener = this;
    }
    Show(true);
}

void AircraftPanel::OnLeft(CharacterMotor* m) {
    if (!m || !m->isLocalPlayer() || !flying_) return;
    // Cleared before the rest, so a SetDelta that arrives during the steps below only stores the
    // stick and pushes nothing.
    flying_ = false;
    joystickDelta = {};
    keysHeld_ = false;
    Release();
    if (JoystickController* j = myJoystick.get(); j && j->myInputListener == this) {
        j->StopActions();
        j->myInputListener = previousListener_;
    }
    Show(false);
}

void AircraftPanel::Show(bool show) {
    if (engine::GameObject* c = controls.get()) c->SetActive(show && IsTouchDevice(context()));
}

void AircraftPanel::SetDelta(engine::Vector2 delta) {
    joystickDelta = delta;
    if (flying_) Push();
}

void AircraftPanel::Step() {
    if (!flying_) return;
    engine::Context& ctx = context();
    if (IsTouchDevice(ctx) || DesktopInputTaken(ctx)) return;
    const engine::Input& in = engine::Input::Of(ctx);
    SetDelta({in.GetAxisRaw("Horizontal"), in.GetAxisRaw("Vertical")});
    const bool more = in.GetKey(engine::KeyCode::Space);
    const bool less = in.GetKey(engine::KeyCode::LeftShift);
    // keysHeld_ still holds last frame's state here, which gives one more pass after the last key
    // is let go, to set the engine input back to 0. With no key down now or then, the engine is
    // left alone.
    if (more || less || keysHeld_) {
        OnEngineUpBtnUp();
        OnEngineDownBtnUp();
        if (more != less) {
            // Space adds on both: the helicopter's engine-up, the plane's engine-down.
            const bool heli = dynamic_cast<HeliInputController*>(this) != nullptr;
            // Left Shift alone has more false: on the helicopter that differs from heli, so
            // engine-down sends lift -1; on the plane it matches, so engine-up sends -1. Both keys
            // together keep the 0 set above.
            if (more == heli) OnEngineUpBtnDown();
            else OnEngineDownBtnDown();
        }
    }
    keysHeld_ = more || less;
}

// ---------------------------------------------------------------- the helicopter

HeliInputController* HeliInputController::instance() { return S().heli.get(); }

void HeliInputController::Awake() {
    S().heli = this;
    AircraftPanel::Awake();
}

void HeliInputController::OnDestroy() {
    AircraftPanel::OnDestroy();
    // Cleared only if it is still this panel, so one that woke later stays registered.
    if (S().heli.get() == this) S().heli = nullptr;
}

bool HeliInputController::Take(CharacterMotor* m, VehicleType type) {
    CharacterSeat* seat = m->Seat();
    IPlayerSittableVehicle* v = seat ? seat->myCar() : nullptr;
    myHeli = type == VehicleType::Heli && v ? v->VehicleObject().GetComponent<HelicopterController>() : nullptr;
    return myHeli.get() != nullptr;
}

void HeliInputController::Release() {
    // The zeros must go out before myHeli is cleared, since afterwards no handler here can reach
    // the helicopter to take back its last lift.
    if (HelicopterController* h = myHeli.get()) {
        h->SetDelta({});
        h->SetLiftForce(0);
    }
    myHeli = nullptr;
}

void HeliInputController::Push() {
    if (HelicopterController* h = myHeli.get()) h->SetDelta(joystickDelta);
}

void HeliInputController::OnEngineUpBtnDown() {
    if (HelicopterController* h = myHeli.get()) h->SetLiftForce(1);
}
void HeliInputController::OnEngineUpBtnUp() {
    if (HelicopterController* h = myHeli.get()) h->SetLiftForce(0);
}
void HeliInputController::OnEngineDownBtnDown() {
    if (HelicopterController* h = myHeli.get()) h->SetLiftForce(-1);
}
void HeliInputController::OnEngineDownBtnUp() {
    if (HelicopterController* h = myHeli.get()) h->SetLiftForce(0);
}

// ---------------------------------------------------------------- the plane

PlaneInputController* PlaneInputController::instance() { return S().plane.get(); }

void PlaneInputController::Awake() {
    S().plane = this;
    AircraftPanel::Awake();
}

void PlaneInputController::OnDestroy() {
    AircraftPanel::OnDestroy();
    if (S().plane.get() == this) S().plane = nullptr;
}

// Another vehicle type, or no seat, vehicle or controller, leaves myHeli null; the false then
// makes OnSeated return before it touches the joystick.
bool PlaneInputController::Take(CharacterMotor* m, VehicleType type) {
    CharacterSeat* seat = m->Seat();
    IPlayerSittableVehicle* v = seat ? seat->myCar() : nullptr;
    myHeli = type == VehicleType::Plane && v ? v->VehicleObject().GetComponent<PlaneController>() : nullptr;
    return myHeli.get() != nullptr;
}

void PlaneInputController::Release() {
    // The plane's own leave step closes the throttle; the stick lets go here.
    if (PlaneController* p = myHeli.get()) p->SetDelta({});
    myHeli = nullptr;
}

void PlaneInputController::Push() {
    if (PlaneController* p = myHeli.get()) p->SetDelta(joystickDelta);
}

void PlaneInputController::OnEngineUpBtnDown() {
    if (PlaneController* p = myHeli.get()) p->SetAccel(-1);
}
void PlaneInputController::OnEngineUpBtnUp() {
    if (PlaneController* p = myHeli.get()) p->SetAccel(0);
}
void PlaneInputController::OnEngineDownBtnDown() {
    if (PlaneController* p = myHeli.get()) p->SetAccel(1);
}
void PlaneInputController::OnEngineDownBtnUp() {
    if (PlaneController* p = myHeli.get()) p->SetAccel(0);
}

}  // namespace game
