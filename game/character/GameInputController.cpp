/*
 * Turns keyboard, mouse, touch and on-screen button input into a look delta, a move direction for
 * the local character, and events for shooting, jetpack, cars and pause. A press handler starts a
 * look drag by recording the pointer and its position; Update then follows it, publishes the
 * difference through LookInput, and a release handler ends the drag. Mouse and touch drags are
 * tracked in separate fields whose names differ only in case: fingerID_ is 1 while the mouse is
 * held, fingerId_ is the touch id or -1. IsTouchDevice picks which of the two applies.
 */
#include "game/character/GameInputController.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "game/character/CharacterMotor.h"
#include "game/character/LongTapButton.h"
#include "game/character/PlayerCameras.h"
#include "game/core/GameController.h"
#include "game/ui/GameWindow.h"

namespace game {

using engine::Vector2;
using engine::Vector3;

namespace {
// Held per context, so the registered controller and the touch override are not shared between
// contexts.
struct ControlsStatics {
    engine::Ref<GameInputController> instance;
    bool forceTouch = false;
};
ControlsStatics& S(engine::Context& ctx) { return ctx.Static<ControlsStatics>(); }

Vector3 AtDepth0(Vector2 p) { return {p.x, p.y, 0}; }
}  // namespace

bool IsTouchDevice(engine::Context& ctx) {
    const ControlsStatics* s = ctx.FindStatic<ControlsStatics>();
    // With no statics in this context the override counts as off and the platform alone decides.
    return (s && s->forceTouch) || GameController::isMobile();
}

void SetForceTouch(engine::Context& ctx, bool on) { S(ctx).forceTouch = on; }

GameInputController* GameInputController::instance() {
    engine::Context* ctx = engine::Context::Current();
    if (!ctx) return nullptr;
    const ControlsStatics* s = ctx->FindStatic<ControlsStatics>();
    return s ? s->instance.get() : nullptr;
}

void GameInputController::Awake() { S(context()).instance = this; }

void GameInputController::OnDestroy() {
    ControlsStatics& s = S(context());
    // A later controller's Awake may have taken the slot; destroying the older one must not clear
    // it.
    if (s.instance.get() == this) s.instance.Reset();
}

void GameInputController::Start() {
    if (JoystickController* j = myJoystick.get()) j->myInputListener = this;
    if (LongTapButton* b = shootLongTapBtn.get()) {
        b->TouchDown = [this] { GeneralListenerAreaTouchDown(); };
        b->TouchUp = [this](float held) { ShootBtnUp(held); };
    }
}

// An assigned character wins over the GameController's player. The result can be null, so callers
// test it.
CharacterMotor* GameInputController::LocalCharacter() const {
    if (CharacterMotor* m = localCharacter.get()) return m;
    if (GameController* gc = GameController::instance()) return gc->OurPlayer.get();
    return nullptr;
}

void GameInputController::Update() {
    engine::Input& in = engine::Input::Of(context());
    if (in.GetKeyUp(engine::KeyCode::Escape)) {
        if (GameWindow* w = GameWindow::instance()) w->OnPause();
        // Raised even when no window exists to pause.
        PauseRequested.Raise();
    }
    if (in.GetKeyDown(engine::KeyCode::Space))
        if (CharacterMotor* m = LocalCharacter()) m->Jump();

    if (!IsTouchDevice(context())) {
        // While the button is up neither position changes here, so the delta stays zero only
        // because the release handler made them equal.
        if (fingerID_ == 1) {
            prevTouchPos = curTouchPos;
            curTouchPos = in.mousePosition();
        }
    } else if (fingerId_ == -1) {
        prevTouchPos = curTouchPos;
    } else {
        const engine::Touch* t = in.FindTouch(fingerId_);
        if (!t || t->phase == engine::TouchPhase::Canceled) {
            // Lost without a pointer-up: let go, and the view stops turning this very frame.
            fingerId_ = -1;
            prevTouchPos = curTouchPos;
        } else {
            // The old position is saved before the new one is read. A drag from (100, 50) to (112,
            // 47) gives a mouseDelta of (12, -3).
            prevTouchPos = curTouchPos;
            curTouchPos = AtDepth0(t->position);
        }
    }
    mouseDelta = {curTouchPos.x - prevTouchPos.x, curTouchPos.y - prevTouchPos.y};
    LookInput::Set(context(), mouseDelta);

    // Written every frame rather than on change, so a character that appears while the stick is
    // held gets its direction at once.
    if (CharacterMotor* m = LocalCharacter()) m->moveNormalDir = joystickDelta_;
}

void GameInputController::OnListenerAreaTouchDown(int pointerId) {
    // Every finger in its first frame takes the look; the last one in the list wins. A known
    // pressing finger is taken alone, so a stick finger that lands in the same frame never turns
    // the camera.
    for (const engine::Touch& t : engine::Input::Of(context()).touches()) {
        if (t.phase != engine::TouchPhase::Began) continue;
        if (pointerId != kAnyFinger && t.fingerId != pointerId) continue;
        fingerId_ = t.fingerId;
        prevTouchPos = curTouchPos = AtDepth0(t.position);
    }
}

void GameInputController::GeneralListenerAreaTouchDown(int pointerId) {
    if (!IsTouchDevice(context())) {
        fingerID_ = 1;
        // Both positions start at the pointer; otherwise the first delta would span the gap from
        // where the last drag ended.
        prevTouchPos = curTouchPos = engine::Input::Of(context()).mousePosition();
        return;
    }
    OnListenerAreaTouchDown(pointerId);
}

void GameInputController::OnListenerAreaTouchUp() {
    engine::Input& in = engine::Input::Of(context());
    // A finger already missing from the touch list is left to Update, which resets the id itself.
    if (fingerId_ != -1 && in.FindTouch(fingerId_)) fingerId_ = -1;
}

void GameInputController::GeneralListenerAreaTouchUp() {
    if (IsTouchDevice(context())) OnListenerAreaTouchUp();
    else fingerID_ = -1;
    // Drops the last delta, which the mouse branch of Update would otherwise repeat every frame.
    prevTouchPos = curTouchPos;
}

// The press also starts a look drag, so the same finger can aim while it fires.
void GameInputController::ShootBtnDown(int pointerId) {
    GeneralListenerAreaTouchDown(pointerId);
    if (shootBtnMode == ShootBtnMode::ShootOnDown) StartShoot.Raise(0.0f);
}

void GameInputController::ShootBtnUp() {
    GeneralListenerAreaTouchUp();
    // In this mode the release raises start and then stop in one call; StopShooting follows in
    // both modes.
    if (shootBtnMode == ShootBtnMode::ShootOnUp) StartShoot.Raise(0.0f);
    StopShooting.Raise();
}

void GameInputController::ShootBtnUp(float /*holdDuration*/) {}

void GameInputController::OnJumpBtn() {
    CharacterMotor* m = LocalCharacter();
    if (m) m->Jump();
    jumpBtnDownTime_ = static_cast<float>(context().time().time);
    // Airborne longer than the limit means no delay. On the ground, or without a character, the
    // button must be held for kJetpackDelay.
    const float threshold = (m && m->timeInAir > kAirborneForInstantJet) ? 0.0f : kJetpackDelay;
    // Only one wait may be pending, or two quick presses could each raise the start event.
    StopSequence(jetWait_);
    jetWait_ = StartSequence(JetpackWait(threshold));
}

engine::Sequence GameInputController::JetpackWait(float threshold) {
    const float pressed = jumpBtnDownTime_;
    while (true) {
        // The comparison is strict: even a zero threshold fails while the clock still reads the
        // press time, so flight begins on a later frame.
        if (static_cast<float>(context().time().time) - pressed > threshold) {
            JetPackStartFlight.Raise();
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

void GameInputController::OnJumpBtnUp() {
    // Cancelling the wait first keeps a short tap a plain jump. The stop event is raised even if
    // flight never began.
    StopSequence(jetWait_);
    jetWait_ = {};
    JetPackStopFlight.Raise();
}

void GameInputController::EnterCarBtnClick() { EnterCar.Raise(); }
void GameInputController::LeaveCarBtnClick() { GetOutFromCar.Raise(); }

void GameInputController::OnToggleCamerasBtnTap() {
    if (CarOrPlayerSwitcher* s = CarOrPlayerSwitcher::instance()) s->TottleCameras();
}

void GameInputController::EnterSniperModeBtnClick() {
    if (FPSCamera* c = FPSCamera::instance()) c->EnterSniperMode();
}

void GameInputController::ChangeCameraType() {
    if (CarOrPlayerSwitcher* s = CarOrPlayerSwitcher::instance()) s->ChangeCameraMode();
}

void GameInputController::SetShootBtnMode(ShootBtnMode mode) {
    shootBtnMode = mode;
    // Either mode ends with the normal button shown; the mode only decides whether the press or
    // the release fires.
    if (LongTapButton* b = shootLongTapBtn.get()) b->gameObject().SetActive(false);
    if (engine::GameObject* n = shootNormalBtn.get()) n->SetActive(true);
}

void GameInputController::ShowSniperModeBtn(bool show) {
    if (engine::GameObject* b = sniperModeBtn.get()) b->SetActive(show);
}

void GameInputController::StopAll() {
    JetPackStopFlight.Raise();
    ShootBtnUp();
    // ShootBtnUp releases only the input kind in use, so this also drops a touch finger still held
    // when the mouse is the active kind.
    OnListenerAreaTouchUp();
    if (JoystickController* j = myJoystick.get()) j->StopActions();
}

}  // namespace game
