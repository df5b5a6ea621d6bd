/*
 * Turns touches, or the mouse and keyboard on a desktop, into the local character's movement and
 * actions and into a look delta for the cameras. Most button handlers only raise events, and Start
 * wires the shooting, reload, grenade, weapon and jetpack events to the character, so keys and
 * on-screen buttons share one path. Update first lets go of held desktop inputs when the game is
 * paused or the keyboard is taken, then shifts the pointer's previous and current positions and
 * publishes their scaled difference. A look begins with those two positions equal, and they are
 * made equal again when it ends, which keeps the view still.
 */
#include "game/controls/GameInputController.h"

#include "game/controls/KeyBindings.h"
#include "game/persistence/GameSettings.h"
#include "game/multiplayer/ChatController.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterWeapons.h"
#include "game/character/JetPack.h"
#include "game/controls/LongTapButton.h"
#include "game/cameras/PlayerCameras.h"
#include "game/controls/WeaponSelectionWidget.h"
#include "game/match/GameController.h"

namespace game {

using engine::Vector2;
using engine::Vector3;

namespace {
struct ControlsStatics {
    engine::Ref<GameInputController> instance;
    bool forceTouch = false;
    bool desktopInputTaken = false;
};
ControlsStatics& S(engine::Context& ctx) { return ctx.Static<ControlsStatics>(); }

Vector3 AtDepth0(Vector2 p) { return {p.x, p.y, 0}; }
}  // namespace

bool IsTouchDevice(engine::Context& ctx) {
    const ControlsStatics* s = ctx.FindStatic<ControlsStatics>();
    // The flag can only add touch behaviour: clearing it on a phone changes nothing, because
    // isMobile still answers yes.
    return (s && s->forceTouch) || GameController::isMobile();
}

void SetForceTouch(engine::Context& ctx, bool on) { S(ctx).forceTouch = on; }

void SetDesktopInputTaken(engine::Context& ctx, bool taken) { S(ctx).desktopInputTaken = taken; }

bool DesktopInputTaken(engine::Context& ctx) {
    const ControlsStatics* s = ctx.FindStatic<ControlsStatics>();
    // Typing a chat line on the real keyboard: the keys are the message's, not the character's.
    return (s && s->desktopInputTaken) || ChatController::Typing(ctx);
}

GameInputController* GameInputController::instance() {
    engine::Context* ctx = engine::Context::Current();
    if (!ctx) return nullptr;
    const ControlsStatics* s = ctx->FindStatic<ControlsStatics>();
    return s ? s->instance.get() : nullptr;
}

void GameInputController::Awake() { S(context()).instance = this; }

void GameInputController::OnDestroy() {
    ControlsStatics& s = S(context());
    // Clears the slot only while it still points here, so destroying an old controller after a new
    // one has woken does not unregister the new one.
    if (s.instance.get() == this) s.instance.Reset();
}

void GameInputController::Start() {
    // The jetpack and the grenade of the character these controls drive.
    JetPackStartFlight.Subscribe([this] {
        // The character is looked up when the event fires, not when it is subscribed, so a
        // character that changes later still gets the input.
        CharacterMotor* m = LocalCharacter();
        if (JetPack* j = m ? m->myJetPack.get() : nullptr) j->StartFlight();
    });
    JetPackStopFlight.Subscribe([this] {
        CharacterMotor* m = LocalCharacter();
        if (JetPack* j = m ? m->myJetPack.get() : nullptr) j->StopFlight();
    });
    GrenadeThrow.Subscribe([this] {
        if (CharacterMotor* m = LocalCharacter()) m->ThrowGrenade();
    });
    // The trigger and the weapon choice go to the character's weapon set.
    StartShoot.Subscribe([this](float hold) {
        if (CharacterMotor* m = LocalCharacter()) m->StartShoot(hold);
    });
    StopShooting.Subscribe([this] {
        if (CharacterMotor* m = LocalCharacter()) m->StopShooting();
    });
    Reload.Subscribe([this] {
        CharacterMotor* m = LocalCharacter();
        if (CharacterWeapons* w = m ? m->Weapons() : nullptr) w->Reload();
    });
    SelectNextWeapon.Subscribe([this](int sign) {
        if (CharacterMotor* m = LocalCharacter()) m->SelectNextWeapon(sign);
    });
    if (JoystickController* j = myJoystick.get()) j->myInputListener = this;
    if (LongTapButton* b = shootLongTapBtn.get()) {
        b->TouchDown = [this] { GeneralListenerAreaTouchDown(); };
        b->TouchUp = [this](float held) { ShootBtnUp(held); };
    }
}

CharacterMotor* GameInputController::LocalCharacter() const {
    if (CharacterMotor* m = localCharacter.get()) return m;
    if (GameController* gc = GameController::instance()) return gc->OurPlayer.get();
    return nullptr;
}

void GameInputController::Update() {
    engine::Input& in = engine::Input::Of(context());
    const bool touch = IsTouchDevice(context());
    const bool taken = DesktopInputTaken(context());
    // Escape that closed the chat line does not pause as well.
    if (in.GetKeyDown(engine::KeyCode::Escape) && ChatController::Typing(context())) escapeClosedChat_ = true;
    // Pause is asked for on key release, while typing is seen on key press, so the flag carries
    // that press over to its release and is used up there.
    if (in.GetKeyUp(engine::KeyCode::Escape) && escapeClosedChat_) escapeClosedChat_ = false;
    else if (in.GetKeyUp(engine::KeyCode::Escape) || in.GetKeyUp(engine::KeyCode::Back)) PauseRequested.Raise();
    // Taken or paused, nothing the keys or the mouse held goes on acting on the character.
    const bool keysLive = !taken && !inputPaused;
    if (!keysLive) ReleaseDesktopHolds();
    // Sits outside DesktopKeys, so the bound jump key also works in touch mode.
    if (keysLive && in.GetKeyDown(keybindings::BoundKey(KeyAction::Jump)))
        if (CharacterMotor* m = LocalCharacter()) m->Jump();
    if (keysLive && !touch) DesktopKeys(in);

    if (!touch) {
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
            prevTouchPos = curTouchPos;
            curTouchPos = AtDepth0(t->position);
        }
    }
    // The player's look sensitivity scales every drag, finger or mouse, for every camera.
    const float look = settings::LookSensitivity();
    // A drag from x 100 to 112 at a sensitivity of 1.5 gives an x delta of 18.
    mouseDelta = {(curTouchPos.x - prevTouchPos.x) * look, (curTouchPos.y - prevTouchPos.y) * look};
    LookInput::Set(context(), mouseDelta);

    // On a desktop the joystick's output is the keyboard's axes; nobody walks while paused.
    const Vector2 move = keysLive ? joystickDelta_ : Vector2{};
    // Written every frame, zeros included; otherwise the last direction would stay set on the
    // character.
    if (CharacterMotor* m = LocalCharacter()) m->moveNormalDir = move;
}

void GameInputController::DesktopKeys(engine::Input& in) {
    using engine::KeyCode;
    using keybindings::BoundKey;
    if (in.GetKeyDown(BoundKey(KeyAction::Grenade))) GrenadeThrowBtnClick();
    if (in.GetKeyDown(BoundKey(KeyAction::Reload))) ReloadBtnClick();
    const bool jet = in.GetKey(BoundKey(KeyAction::JetPack)) || in.GetKey(KeyCode::LeftShift) || in.GetKey(KeyCode::RightShift);
    // The three jetpack keys count as one hold. Pressing Shift while the bound key is down raises
    // nothing, and flight stops only when the last of them is released.
    if (jet && !jetKeyHeld_) JetPackStartFlight.Raise();
    if (!jet && jetKeyHeld_) JetPackStopFlight.Raise();
    jetKeyHeld_ = jet;
    if (in.GetKeyDown(BoundKey(KeyAction::Camera))) OnToggleCamerasBtnTap();
    // E (as bound) gets in near a vehicle, or out.
    if (in.GetKeyDown(BoundKey(KeyAction::GetIn)))
        if (CharacterMotor* m = LocalCharacter(); m && CarOrPlayerSwitcher::instance()) {
            if (m->isInCar) CarOrPlayerSwitcher::instance()->GetOutFromCar();
            else CarOrPlayerSwitcher::instance()->EnterCar();
        }
    // sniperAllowed_ comes from ShowSniperModeBtn, so the key obeys the current permission
    // although the button itself stays hidden here.
    if (in.GetKeyDown(BoundKey(KeyAction::Sniper)) && sniperAllowed_) EnterSniperModeBtnClick();

    WeaponSelectionWidget* weapons = WeaponSelectionWidget::instance();
    // Keys 1 to 9 select list places 0 to 8, which needs the digit key codes to be consecutive:
    // Alpha1 + 3 is key 4, place 3.
    for (int k = 0; k < 9; ++k)
        if (in.GetKeyDown(static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + k)) && weapons)
            weapons->SelectOwnedWeapon(static_cast<size_t>(k));
    // The open list scrolls with the wheel; otherwise the wheel steps through the weapons.
    const float wheel = in.mouseScrollDelta().y;
    // Only the wheel's sign counts: a turn of -3 in one frame still steps one weapon forward.
    if (wheel != 0 && !(weapons && weapons->isListOpen())) SelectNextWeapon.Raise(wheel < 0 ? 1 : -1);

    if (in.GetMouseButtonDown(1)) {
        rightLooking_ = true;
        // A look already begun by the left button is left alone, since starting it again would
        // reset both positions and drop that frame's drag.
        if (fingerID_ != 1) GeneralListenerAreaTouchDown();
    }
    if (in.GetMouseButtonUp(1) && rightLooking_) {
        rightLooking_ = false;
        if (!leftShooting_) GeneralListenerAreaTouchUp();
    }
}

void GameInputController::ReleaseDesktopHolds() {
    // With both buttons held, LookAreaUp restarts the look for the right one, and the next block
    // then ends it.
    if (leftShooting_) LookAreaUp();
    if (rightLooking_) {
        rightLooking_ = false;
        GeneralListenerAreaTouchUp();
    }
    if (jetKeyHeld_) {
        // Clearing the flag means a key still down when control returns counts as a new press and
        // starts the flight again.
        jetKeyHeld_ = false;
        JetPackStopFlight.Raise();
    }
}

void GameInputController::LookAreaDown(int pointerId) {
    if (IsTouchDevice(context())) {
        GeneralListenerAreaTouchDown(pointerId);
        return;
    }
    // A refused press leaves leftShooting_ false, so the matching LookAreaUp does not stop a shot
    // that was not started here.
    if (DesktopInputTaken(context()) || inputPaused) return;
    leftShooting_ = true;
    ShootBtnDown(pointerId);
}

void GameInputController::LookAreaUp() {
    if (IsTouchDevice(context())) {
        GeneralListenerAreaTouchUp();
        return;
    }
    if (!leftShooting_) return;
    leftShooting_ = false;
    ShootBtnUp();
    // The right button still held goes on looking from where the mouse is now.
    if (rightLooking_) GeneralListenerAreaTouchDown();
}

void GameInputController::OnListenerAreaTouchDown(int pointerId) {
    // Every finger in its first frame takes the look; the last one in the list wins. A known
    // pressing finger is taken alone, so a stick finger that lands in the same frame never turns
    // the camera.
    for (const engine::Touch& t : engine::Input::Of(context()).touches()) {
        if (t.phase != engine::TouchPhase::Began) continue;
        if (pointerId != kAnyFinger && t.fingerId != pointerId) continue;
        fingerId_ = t.fingerId;
        // Both positions start at the touch, so the distance from the previous finger's last place
        // is not taken for a drag.
        prevTouchPos = curTouchPos = AtDepth0(t.position);
    }
}

void GameInputController::GeneralListenerAreaTouchDown(int pointerId) {
    if (!IsTouchDevice(context())) {
        fingerID_ = 1;
        prevTouchPos = curTouchPos = engine::Input::Of(context()).mousePosition();
        return;
    }
    OnListenerAreaTouchDown(pointerId);
}

void GameInputController::OnListenerAreaTouchUp() {
    engine::Input& in = engine::Input::Of(context());
    // A finger already gone from the touch list keeps its id here; Update finds it missing and
    // clears it there.
    if (fingerId_ != -1 && in.FindTouch(fingerId_)) fingerId_ = -1;
}

void GameInputController::GeneralListenerAreaTouchUp() {
    if (IsTouchDevice(context())) OnListenerAreaTouchUp();
    else fingerID_ = -1;
    // Removes the drag left over from the last frame. On a desktop Update no longer moves the
    // positions, so without this the same delta would be published every frame and the view would
    // keep turning.
    prevTouchPos = curTouchPos;
}

void GameInputController::ShootBtnDown(int pointerId) {
    GeneralListenerAreaTouchDown(pointerId);
    if (shootBtnMode == ShootBtnMode::ShootOnDown) StartShoot.Raise(0.0f);
}

void GameInputController::ShootBtnUp() {
    GeneralListenerAreaTouchUp();
    if (shootBtnMode == ShootBtnMode::ShootOnUp) StartShoot.Raise(0.0f);
    StopShooting.Raise();
}

void GameInputController::ShootBtnUp(float /*holdDuration*/) {}

void GameInputController::OnJumpBtn() {
    CharacterMotor* m = LocalCharacter();
    if (m) m->Jump();
    jumpBtnDownTime_ = static_cast<float>(context().time().time);
    // A press after 0.2 s in the air gives a threshold of 0; one with only 0.05 s in the air waits
    // the full 0.3 s.
    const float threshold = (m && m->timeInAir > kAirborneForInstantJet) ? 0.0f : kJetpackDelay;
    StopSequence(jetWait_);
    jetWait_ = StartSequence(JetpackWait(threshold));
}

engine::Sequence GameInputController::JetpackWait(float threshold) {
    const float pressed = jumpBtnDownTime_;
    while (true) {
        // The comparison is strict, so even a threshold of 0 waits until game time has moved on
        // from the press.
        if (static_cast<float>(context().time().time) - pressed > threshold) {
            JetPackStartFlight.Raise();
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

void GameInputController::OnJumpBtnUp() {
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
    if (LongTapButton* b = shootLongTapBtn.get()) b->gameObject().SetActive(false);
    // A desktop keeps its on-screen buttons hidden: the mouse shoots.
    if (engine::GameObject* n = shootNormalBtn.get()) n->SetActive(IsTouchDevice(context()));
}

void GameInputController::ShowSniperModeBtn(bool show) {
    sniperAllowed_ = show;
    if (engine::GameObject* b = sniperModeBtn.get()) b->SetActive(show && IsTouchDevice(context()));
}

void GameInputController::StopAll() {
    JetPackStopFlight.Raise();
    ShootBtnUp();
    OnListenerAreaTouchUp();
    if (JoystickController* j = myJoystick.get()) j->StopActions();
    // Cleared directly because the calls above have already raised the stops; otherwise a later
    // button-up or ReleaseDesktopHolds would raise them again.
    leftShooting_ = rightLooking_ = jetKeyHeld_ = false;
}

}  // namespace game
