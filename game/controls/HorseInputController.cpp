/*
 * Steers the ridden horse from whichever input the device offers. Seat events pick the horse when
 * the local player mounts as its rider and drop it when he leaves; in between, Update runs Step,
 * which passes accel and steer on to the horse. On a touch device the panel's arrow handlers set
 * those two values, elsewhere Step reads them from the keyboard axes.
 */
#include "game/controls/HorseInputController.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterSeat.h"
#include "game/controls/GameInputController.h"
#include "game/core/GameContext.h"
#include "game/vehicles/HorseController.h"

namespace game {

namespace {
struct HorseInputState {
    engine::Ref<HorseInputController> instance;
};
}  // namespace

HorseInputController* HorseInputController::instance() {
    return CurrentContext().Static<HorseInputState>().instance.get();
}

void HorseInputController::Awake() {
    context().Static<HorseInputState>().instance = this;
    SeatEvents& seat = GetSeatEvents(context());
    seatedToken_ = seat.seated.Subscribe([this](CharacterMotor* m, VehicleType type, bool asPassenger) {
        if (!m || !m->isLocalPlayer()) return;
        CharacterSeat* s = m->Seat();
        IPlayerSittableVehicle* v = s ? s->myCar() : nullptr;
        // A passenger, or the driver of another kind of vehicle, gets null here, which turns Step
        // and the jump and shoot handlers into no-ops.
        horseController = type == VehicleType::Horse && v && !asPassenger
                              ? v->VehicleObject().GetComponent<HorseController>()
                              : nullptr;
        // Drops a value left by an arrow pressed earlier, so a new ride starts from rest.
        accel = steer = 0;
        ShowJump();
    });
    leftToken_ = seat.left.Subscribe([this](CharacterMotor* m, VehicleType) {
        if (!m || !m->isLocalPlayer()) return;
        // The horse stops with the rider off (its own leave step zeroes it on every copy too).
        if (HorseController* h = horseController.get()) {
            // Has to come before the reference is cleared: Step returns early without a horse and
            // would not send these zeros.
            h->SetAccel(0);
            h->SetSteer(0);
        }
        horseController = nullptr;
        accel = steer = 0;
        ShowJump();
    });
}

void HorseInputController::OnDestroy() {
    SeatEvents& seat = GetSeatEvents(context());
    // Both handlers capture this, so they must not outlive the object.
    seat.seated.Unsubscribe(seatedToken_);
    seat.left.Unsubscribe(leftToken_);
    auto& s = context().Static<HorseInputState>();
    // Another controller may have taken the slot in its own Awake; that one stays registered.
    if (s.instance.get() == this) s.instance = nullptr;
}

void HorseInputController::ShowJump() {
    if (engine::GameObject* b = jumpBtn.get()) b->SetActive(horseController && IsTouchDevice(context()));
}

void HorseInputController::JumpBtnDown() {
    if (HorseController* h = horseController.get()) h->Jump();
}

void HorseInputController::ShootBtnDown() {
    if (HorseController* h = horseController.get()) h->StartShoot(0);
}

void HorseInputController::ShootBtnUp() {
    if (HorseController* h = horseController.get()) h->StopShooting();
}

void HorseInputController::Update() { Step(); }

void HorseInputController::Step() {
    HorseController* h = horseController.get();
    if (!h) return;
    engine::Context& ctx = context();
    if (!IsTouchDevice(ctx) && !DesktopInputTaken(ctx)) {
        const engine::Input& in = engine::Input::Of(ctx);
        // The axes overwrite both values, so letting go of the keys needs no release handler.
        accel = in.GetAxisRaw("Vertical");
        steer = in.GetAxisRaw("Horizontal");
        if (in.GetKeyDown(engine::KeyCode::Space)) h->Jump();
    }
    h->SetAccel(accel);
    h->SetSteer(steer);
}

}  // namespace game
