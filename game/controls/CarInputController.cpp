/*
 * Drives the local player's car or motorbike and works the gun of a vehicle they control. OnSeated
 * picks the targets and EnterCarMode sets which controls show; Step then reads the keys each frame
 * and sends throttle, brake, steering and handbrake to the car. OnLeft stops everything and
 * returns to the on-foot state. The shown flags are the state, and ShowPanel applies them to the
 * game objects.
 */
#include "game/controls/CarInputController.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterSeat.h"
#include "game/controls/GameInputController.h"
#include "game/core/GameContext.h"
#include "game/match/GameController.h"
#include "game/vehicles/CarController.h"

namespace game {

namespace {
struct CarInputState {
    engine::Ref<CarInputController> instance;
};
CarInputState& S() { return CurrentContext().Static<CarInputState>(); }
}  // namespace

CarInputController* CarInputController::instance() { return S().instance.get(); }

void CarInputController::Awake() {
    S().instance = this;
    EnterPlayerMode();
    SeatEvents& seat = GetSeatEvents(context());
    seatedToken_ = seat.seated.Subscribe([this](CharacterMotor* m, VehicleType t, bool p) { OnSeated(m, t, p); });
    leftToken_ = seat.left.Subscribe([this](CharacterMotor* m, VehicleType) { OnLeft(m); });
    // The match is over: the car stops, and nothing the player still holds drives it on.
    matchEndToken_ = GameController::MatchFinidhed().Subscribe([this] {
        // Sends the zeros and a full handbrake first; with driving_ then false, Step returns
        // before its own SetInputs, so those values are not overwritten.
        StopAllActions();
        driving_ = false;
    });
}

void CarInputController::OnDestroy() {
    SeatEvents& seat = GetSeatEvents(context());
    seat.seated.Unsubscribe(seatedToken_);
    seat.left.Unsubscribe(leftToken_);
    GameController::MatchFinidhed().Unsubscribe(matchEndToken_);
    if (S().instance.get() == this) S().instance = nullptr;
}

void CarInputController::OnSeated(CharacterMotor* m, VehicleType type, bool asPassenger) {
    if (!m || !m->isLocalPlayer()) return;
    CharacterSeat* seat = m->Seat();
    IPlayerSittableVehicle* v = seat ? seat->myCar() : nullptr;
    // Set for a passenger too, but driving_ stays false for them, so Step sends this car nothing.
    carController = (type == VehicleType::Car || type == VehicleType::Moto) && v
                        ? v->VehicleObject().GetComponent<CarController>()
                        : nullptr;
    Vehicle* vehicle = v && !asPassenger ? v->VehicleObject().GetComponent<Vehicle>() : nullptr;
    shootingVehicle = vehicle && vehicle->Shootable() ? vehicle : nullptr;
    // The horse rides on the same arrows (HorseInputController takes them).
    EnterCarMode(asPassenger || (!carController && type != VehicleType::Horse));
}

void CarInputController::OnLeft(CharacterMotor* m) {
    if (!m || !m->isLocalPlayer()) return;
    // Must run while both references are still set: it needs them to stop the gun and zero the
    // car's inputs.
    StopAllActions();
    carController = nullptr;
    shootingVehicle = nullptr;
    EnterPlayerMode();
}

// asPassenger is also true for a pilot: a helicopter has no carController and is not a horse, so
// only the leave button shows, plus the fire button if it has a gun. A horse rider counts as
// driving, but Step returns for want of a car.
void CarInputController::EnterCarMode(bool asPassenger) {
    leaveCarBtnShown = true;
    otherControlsShown = !asPassenger;
    driving_ = !asPassenger;
    // Whoever works the vehicle's gun (a driver, or a pilot whose aircraft has its own panel) fires it.
    shootBtnShown = shootingVehicle.get() != nullptr;
    ShowPanel();
}

void CarInputController::EnterPlayerMode() {
    ShootBtnUp();
    leaveCarBtnShown = otherControlsShown = driving_ = shootBtnShown = false;
    accel = brake = steer = 0;
    ShowPanel();
}

void CarInputController::ShowPanel() {
    if (engine::GameObject* b = leaveCarBtn.get()) b->SetActive(leaveCarBtnShown);
    if (engine::GameObject* c = otherControls.get()) c->SetActive(otherControlsShown && IsTouchDevice(context()));
    if (engine::GameObject* f = shootBtn.get()) f->SetActive(shootBtnShown && IsTouchDevice(context()));
}

void CarInputController::ShootBtnDown() {
    Vehicle* v = shootingVehicle.get();
    // The shooting_ check gives one StartShoot per press, however often this is called before
    // ShootBtnUp. A vehicle that is not alive leaves the flag unset.
    if (!v || shooting_ || !v->Alive()) return;
    shooting_ = true;
    v->StartShoot(0);
}

void CarInputController::ShootBtnUp() {
    // The flag is cleared even if the vehicle is gone, so the next one can fire.
    if (!shooting_) return;
    shooting_ = false;
    if (Vehicle* v = shootingVehicle.get()) v->StopShooting();
}

void CarInputController::StopAllActions() {
    // Zero first: a car left with the last throttle and steering would drive on by itself.
    ShootBtnUp();
    accel = brake = steer = 0;
    ebrake = kIdleHandBrake;
    // The car gets a full handbrake of 1 here, while the ebrake field goes to its idle value.
    if (CarController* car = carController.get()) car->SetInputs(accel, brake, steer, 1);
}

void CarInputController::Update() { Step(); }

void CarInputController::Step() {
    engine::Context& ctx = context();
    // Ctrl held fires the gun of whatever the player drives.
    if (shootingVehicle && shootBtnShown && !IsTouchDevice(ctx) && !DesktopInputTaken(ctx)) {
        const engine::Input& in = engine::Input::Of(ctx);
        const bool fire = in.GetKey(engine::KeyCode::LeftControl) || in.GetKey(engine::KeyCode::RightControl);
        if (fire && !shooting_) ShootBtnDown();
        if (!fire && shooting_) ShootBtnUp();
    }
    CarController* car = carController.get();
    if (!car || !driving_) return;
    bool handBrakeKey = false;
    if (car->Alive() && !IsTouchDevice(ctx) && !DesktopInputTaken(ctx)) {
        const engine::Input& in = engine::Input::Of(ctx);
        const float v = in.GetAxisRaw("Vertical");
        const float h = in.GetAxisRaw("Horizontal");
        // Off touch devices the keyboard drives.
        accel = v >= 0 ? v : 0;
        // The signed axis is split into two non-negative inputs: v = -1 gives accel 0 and brake 1.
        // Pitch below keeps the sign.
        brake = v < 0 ? -v : 0;
        steer = h;
        car->pitch = v;
        car->roll = h;
        handBrakeKey = in.GetKey(engine::KeyCode::Space);
    }
    // Space wins over everything, even throttle. Otherwise throttle or brake frees the handbrake,
    // and steering alone does not: h = 1 with v = 0 still gives kIdleHandBrake.
    ebrake = handBrakeKey ? 1 : (accel != 0 || brake != 0 ? 0 : kIdleHandBrake);
    car->SetInputs(accel, brake, steer, ebrake);
}

}  // namespace game
