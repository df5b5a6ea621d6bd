#pragma once
// The in-match window. It keeps the state the match drives (which panel shows, whether the match
// has finished) so headless runs and tests can read it, and, once BuildControls has run, owns the
// on-foot controls: MainUI with the player controls panel (joystick, look area, buttons), the aim
// mark, the camera-mode button, and the pause panel.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/match/GameController.h"
#include "game/ui/HUD.h"
#include "game/ui/MatchScreens.h"

namespace engine::ui { class Button; class Canvas; class Image; class RectTransform; class Text; }

namespace game {

class BodyguardsWidget;
class ChatWidget;
class GameMessageLogger;
class KickOutWindow;
class ReconnectPanel;
class CarInputController;
enum class VehicleType : int;
class CarOrPlayerSwitcher;
class InventoryInputController;
class SaveGamePanel;
class InventaryWidget;
class FunPhysicsWidget;
class FPSLogger;
class GameInputController;
class JoystickController;
class WeaponSelectionWidget;

// The local player's own health bar. For now it records what it was last told; the bar itself
// joins with the heads-up display.
class HipPointsWidget : public engine::Component {
public:
    static HipPointsWidget* instance();

    float shownHP = -1;   // the last value shown, -1 before the first
    float shownMax = 0;   // the local character's maximum health at that moment
    int hpUpdates = 0;
    // Covers the lost part of the bar: slid right by the fraction of health left.
    engine::Ref<engine::ui::RectTransform> darkBack;
    float darkBackX = 0;

    void UpdateHP(float value);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::EventToken hpToken_;
};

class GameWindow : public engine::Component, public IMatchWindow {
public:
    static GameWindow* instance();
    static constexpr float kClockInterval = 0.2f;  // the clock is rebuilt at most this often
    static constexpr float kAutoPlayAgainSeconds = 5;

    // Nobody at the screen (a headless run, a test): the team panel picks the smaller team, the
    // killer window continues when it unlocks, and a result table plays again after a while.
    // An app with a window turns it off; then the player taps.
    bool autoPlay = true;

    bool teamJoiningPanelShown = false;
    bool connectionPanelShown = true;
    bool waitingOtherPlayersPanelShown = true;
    bool mainControlsShown = true;
    bool matchFinishedShown = false;
    int fragsRefreshes = 0;

    // ---- panels (set by BuildControls, or by a scene of its own)
    engine::Ref<engine::ui::Canvas> gameWindowCanvas;
    engine::Ref<engine::GameObject> MainUI;
    engine::Ref<engine::GameObject> PlayerControlsPanel;
    engine::Ref<engine::GameObject> PausePanel;
    engine::Ref<engine::GameObject> cameraModeBtn;
    engine::Ref<engine::GameObject> getInCarButton;
    // The driving panel under MainUI: the four driving buttons (otherControls) and the get-out button.
    engine::Ref<engine::GameObject> CarControlsPanel, carDrivingButtons;
    engine::Ref<engine::ui::Button> accelButton, brakeButton, leftButton, rightButton, leaveCarButton, getInButton;
    engine::Ref<engine::ui::Button> carShootButton;  // the vehicle's gun, for a driver of one that has it
    engine::Ref<engine::ui::Button> horseJumpButton;  // a horse's rider, on a touch device
    engine::Ref<CarHPWidget> carHPWidget;
    engine::Ref<engine::GameObject> sniperAimPanel;
    engine::Ref<engine::ui::Image> AimSprite;
    engine::Ref<GameInputController> gameInputController;
    // Reached by tests and the scene; the names the builder gives them.
    engine::Ref<JoystickController> joystick;
    engine::Ref<engine::GameObject> lookArea, joystickArea;
    engine::Ref<engine::ui::Button> shootButton, jumpButton, grenadeButton, sniperButton, pauseButton, resumeButton,
        mainMenuButton;
    engine::Ref<WeaponSelectionWidget> weaponWidget;
    engine::Ref<FPSLogger> frameCounter;  // on in development builds

    // The pause panel's main menu button (the match controller leaves the match).
    engine::Event<> MainMenuRequested;

    // Builds the canvas and the on-foot controls under this window and binds them.
    void BuildControls();
    // The sandbox modes' controls (carry, turn, move, throw) and, in the building sandbox, the
    // save dialog of the pause card. After BuildControls.
    void BuildSandboxControls();
    engine::Ref<InventoryInputController> inventoryInputController;
    engine::Ref<SaveGamePanel> saveGamePanel;
    engine::Ref<InventaryWidget> inventaryWidget;
    engine::Ref<FunPhysicsWidget> funPhysicsWidget;

    // ---- the match's screens (components on this object; BuildControls gives them panels)
    engine::Ref<TeamSelectionPanel> teamSelectionPanel;
    engine::Ref<MyKillerWindow> killerWindow;
    engine::Ref<FinalTable> finalTable;
    engine::Ref<TeamFightFinalTable> teamFightFinalTable;
    engine::Ref<HUDManager> hudManager;
    engine::Ref<RespawnFadePanel> respawnFade;
    engine::Ref<PauseWindow> pauseWindow;
    engine::Ref<FragsWidget> fragsWidget;
    engine::Ref<BodyguardsWidget> bodyguardsWidget;
    engine::Ref<SurvivalEndWindow> survivalEndWindow;
    // The chat panel, the one-line message log, the players' list with the master's kick (its
    // object comes with the map scene) and the panel shown while the link is being restored.
    engine::Ref<ChatWidget> chatWidget;
    engine::Ref<GameMessageLogger> messageLogger;
    engine::Ref<KickOutWindow> kickOutWindow;
    engine::Ref<ReconnectPanel> reconnectPanel;
    engine::Ref<engine::ui::Button> chatButton;
    // The chat button: the local player's chat opens the keyboard.
    void OnWriteChatMeesgeBtn();
    // Shows or hides the chat panel.
    void OnOpenChatBtn();
    void ShowKickOutWindow();
    // The level-up banner: shown when paid experience reaches a new level, gone after a while.
    static constexpr float kLevelUpSeconds = 3.5f;
    engine::Ref<engine::GameObject> levelUpPanel;
    engine::Ref<engine::ui::Text> levelUpLabel;
    bool levelUpShown = false;
    int levelUpLevel = 0;  // the last level announced
    int levelUps = 0;
    void ShowLevelUp(int level);
    // The short dark flash (a respawn).
    void ShowRespawnWhiteScreen();
    // ---- heads-up pieces
    engine::Ref<engine::GameObject> NetworkConnectionPanel, redDamagePanel, fragsPanel;
    engine::Ref<engine::ui::Image> damageFXPanel;
    engine::Ref<engine::ui::Text> timelLabel, YourLastEnemyNameLabel, fragsCount, NetworkConnectionLog;
    std::vector<engine::Ref<engine::ui::Text>> chatLines;  // each under a holder of its own
    std::string clockText;       // the clock's last text
    std::string fragsText;       // the score panel's last text
    int damageFXRuns = 0;         // flashes started (a new one restarts a running one)
    bool damageFXVisible() const;

    void ShowTeamJoiningPanel() override;
    void HideTeamJoiningPanel();
    void HideConnectionPanel() override;
    void PrintNetworkLog(const std::string& log);
    void OnMatchFinished() override;
    void ShowMainControlsAfterMatch() override;
    void RefreshFrags() override {
        ++fragsRefreshes;
        UpdateFragsText();
    }
    void ShowRedDamage();
    void SetChatText(const std::vector<std::string>& lines) override;
    // The clock's shown value: up from the scene's start in the sandbox, else the period's time left.
    double ClockSeconds() const;
    void UpdateClock();
    void HideWaitingOtherPlayersPanel(float /*delay*/) { waitingOtherPlayersPanelShown = false; }

    // What the local character tells the window about its health and frags; recorded until the
    // heads-up display draws it.
    int damageFXShown = 0;
    bool yourLastEnemyNameShown = false;
    std::string yourLastEnemyName;
    int fragsCountUpdates = 0;
    void ShowDamageFX();
    void SetYourLastEnemyName(const std::string& name);
    void UpdateFragsCount() {
        ++fragsCountUpdates;
        UpdateFragsText();
    }
    void UpdateFragsText();

    void OnPause();
    void OnPauseExit();
    void OnMenuButtonClick();
    void ShowMainUI(bool show);
    void HighlightAim();
    void DeHighlightAim();
    void ShowGetInCarBtn(bool show);
    // Seated in a vehicle: the on-foot controls and the aim mark go; a car's or a motorbike's
    // driver gets the driving panel (four buttons, get out) and the car's health, a passenger
    // only the get-out button. Back on foot: the on-foot controls again.
    void OnEnterVehicleMode(VehicleType type);
    void OnEnterPlayerMode();
    bool vehicleModeShown = false;
    void OnEnterSniperMode(bool enter);
    void OnEnterTPSCameraMode() {}
    void OnEnterFPSCameraMode() {}

    bool pausePanelShown() const;

    // The joystick and the shoot, jump, grenade and sniper buttons: shown on a touch device,
    // hidden on a desktop, where the mouse and the keys stand in for them.
    void ShowTouchControls(bool show);
    bool touchControlsShown = true;

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void AddParts();
    void BuildHud(engine::Transform* root);
    void BuildScreens(engine::Transform* root);
    engine::EventToken startedToken_, damagedToken_, diedToken_, fragToken_, sniperToken_;
    engine::EventToken getInToken_, seatedToken_, leftSeatToken_;
    void BuildCarPanel(engine::Transform* main);
    void BuildFlightPanel(engine::Transform* main);
    engine::Ref<CarOrPlayerSwitcher> sniperSource_;
    double lastClockUpdate_ = -1;
    engine::SequenceHandle levelUpHide_;
    engine::Sequence HideLevelUpLater();
};

}  // namespace game
