#pragma once
// The scene's one on-foot controller: turns touches (or the mouse and keyboard on a desktop
// build) into the local character's moveNormalDir, a per-frame look delta for the cameras, and
// button actions. The game window's areas and buttons call the public operations on pointer down
// and up.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Rect.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "game/character/CharacterInputController.h"
#include "game/controls/JoystickController.h"

namespace engine { class Context; class GameObject; class Input; }
namespace engine::ui { class Text; }

namespace game {

class CharacterMotor;
class LongTapButton;

enum class ShootBtnMode : int { ShootOnDown = 0, ShootOnUp = 1 };

// Whether the controls act as on a touch device: the platform is a phone, or the desktop build
// was asked to (the --touch switch, and tests). On a desktop the on-screen controls are hidden
// and the mouse and keyboard stand in for them.
bool IsTouchDevice(engine::Context& ctx);
void SetForceTouch(engine::Context& ctx, bool on);

// A debug tool that flies with the keyboard and mouse (the free camera) takes them from the
// character while it runs: they neither walk, look, shoot nor jump.
void SetDesktopInputTaken(engine::Context& ctx, bool taken);
bool DesktopInputTaken(engine::Context& ctx);

class GameInputController : public engine::Component, public IJoystickListener {
public:
    static constexpr float kJetpackDelay = 0.3f;         // a held jump on the ground starts the jetpack after this
    static constexpr float kAirborneForInstantJet = 0.12f;

    static GameInputController* instance();

    engine::Ref<JoystickController> myJoystick;
    engine::Vector2 mouseDelta;
    engine::Rect shootBtnRect;                         // kept for the scene; unused
    engine::Ref<engine::ui::Text> mouseDeltaTestLabel;  // kept for the scene; unused
    ShootBtnMode shootBtnMode = ShootBtnMode::ShootOnDown;
    engine::Ref<LongTapButton> shootLongTapBtn;
    engine::Ref<engine::GameObject> shootNormalBtn;
    engine::Ref<engine::GameObject> sniperModeBtn;
    engine::Vector3 prevTouchPos, curTouchPos;

    // The character the controls drive; unset, the match controller's own player.
    engine::Ref<CharacterMotor> localCharacter;

    // What the buttons asked of the character's weapon and jetpack (the weapon set and the
    // jetpack listen here).
    engine::Event<float> StartShoot;      // hold strength
    engine::Event<> StopShooting;
    engine::Event<> JetPackStartFlight;
    engine::Event<> JetPackStopFlight;
    engine::Event<> GrenadeThrow;
    engine::Event<> EnterCar;
    engine::Event<> GetOutFromCar;
    engine::Event<int> SelectNextWeapon;  // +1 next, -1 previous (the mouse wheel)
    engine::Event<> Reload;               // R, or a reload button where the window has one
    engine::Event<> PauseRequested;       // Escape / the back key; the game window opens its pause panel

    // Set while the pause panel covers the game: the keys and the mouse leave the character alone.
    bool inputPaused = false;

    // ---- bound to the scene's controls
    void OnPointerDown() { OnListenerAreaTouchDown(); }
    void OnPointerUp() { OnListenerAreaTouchUp(); }
    // With the pressing finger's id (the UI knows it), that finger takes the look; without it,
    // every finger in its first frame does and the last one listed wins.
    static constexpr int kAnyFinger = -2;
    void GeneralListenerAreaTouchDown(int pointerId = kAnyFinger);
    void GeneralListenerAreaTouchUp();
    void OnListenerAreaTouchDown(int pointerId = kAnyFinger);
    void OnListenerAreaTouchUp();
    // The look area itself. A finger there looks; a mouse's left button there shoots where it
    // aims and looks while held, as the shoot button does (the right button looks anywhere).
    void LookAreaDown(int pointerId = kAnyFinger);
    void LookAreaUp();
    void ShootBtnDown(int pointerId = kAnyFinger);
    void ShootBtnUp();
    void ShootBtnUp(float holdDuration);
    void OnJumpBtn();
    void OnJumpBtnUp();
    void GrenadeThrowBtnClick() { GrenadeThrow.Raise(); }
    void ReloadBtnClick() { Reload.Raise(); }
    void EnterCarBtnClick();
    void LeaveCarBtnClick();
    void OnToggleCamerasBtnTap();
    void EnterSniperModeBtnClick();
    void ChangeCameraType();

    // ---- called by code
    void SetDelta(engine::Vector2 delta) override { joystickDelta_ = delta; }
    void SetShootBtnMode(ShootBtnMode mode);
    void ShowSniperModeBtn(bool show);
    void StopAll();

    CharacterMotor* LocalCharacter() const;
    engine::Vector2 joystickDelta() const { return joystickDelta_; }
    int lookFingerId() const { return fingerId_; }
    bool mouseLookActive() const { return fingerID_ == 1; }
    bool jetpackWaitRunning() const { return IsSequenceRunning(jetWait_); }
    // The current weapon has a sniper view (its button shows on a touch device, Z on a desktop).
    bool sniperModeAllowed() const { return sniperAllowed_; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool escapeClosedChat_ = false;
    engine::Sequence JetpackWait(float threshold);
    // The desktop's stand-ins for the on-screen buttons.
    void DesktopKeys(engine::Input& in);
    void ReleaseDesktopHolds();

    engine::Vector2 joystickDelta_;
    int fingerId_ = -1;
    int fingerID_ = -1;  // desktop: 1 while the mouse looks
    float jumpBtnDownTime_ = 0;
    engine::SequenceHandle jetWait_{};
    bool sniperAllowed_ = false;
    // Desktop: what the mouse and keys hold down.
    bool leftShooting_ = false, rightLooking_ = false, jetKeyHeld_ = false;
};

}  // namespace game
