#include "game/ui/GameWindow.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/controls/GameInputController.h"
#include "game/controls/JoystickController.h"
#include "game/cameras/PlayerCameras.h"
#include "game/controls/WeaponSelectionWidget.h"
#include "game/persistence/Prefs.h"
#include "game/services/FPSLogger.h"
#include "game/ui/PointerBinding.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {
struct GameWindowStatics {
    engine::Ref<GameWindow> instance;
    engine::Ref<HipPointsWidget> hipPoints;
};
GameWindowStatics& S() { return CurrentContext().Static<GameWindowStatics>(); }

void SetShown(const engine::Ref<GameObject>& go, bool show) {
    if (GameObject* g = go.get()) g->SetActive(show);
}

// A full-size transparent area that takes pointers.
ui::Image* HitArea(engine::Transform* parent, const std::string& name) {
    GameObject* go = ui::CreateObject(parent, name);
    auto* img = go->AddComponent<ui::Image>();
    img->sprite = ui::Theme::Of(parent->context()).white;
    img->color = Color(1, 1, 1, 0);
    return img;
}

ui::Button* RoundButton(engine::Transform* parent, ui::Icon icon, ui::ButtonStyle style, float size, Vector2 corner,
                        Vector2 pos, const std::string& name) {
    ui::Button* b = ui::CreateIconButton(parent, icon, style, size);
    b->gameObject().SetName(name);
    ui::RectOf(b->gameObject())->Place(corner, pos, {size, size});
    return b;
}
}  // namespace

HipPointsWidget* HipPointsWidget::instance() { return S().hipPoints.get(); }

void HipPointsWidget::Awake() {
    S().hipPoints = this;
    hpToken_ = GetCharacterEvents(context()).HitPointsChanged.Subscribe([this](CharacterMotor* m, float hp) {
        if (instance() == this && m && m->isLocalPlayer()) UpdateHP(hp);
    });
}

void HipPointsWidget::OnDestroy() {
    if (S().hipPoints.get() == this) S().hipPoints.Reset();
    GetCharacterEvents(context()).HitPointsChanged.Unsubscribe(hpToken_);
}

void HipPointsWidget::UpdateHP(float value) {
    const GameController* gc = GameController::instance();
    const CharacterMotor* me = gc ? gc->OurPlayer.get() : nullptr;
    shownMax = me ? static_cast<float>(me->playerInfo.max_hp) : 0;
    shownHP = value;
    ++hpUpdates;
}

GameWindow* GameWindow::instance() { return S().instance.get(); }

void GameWindow::Awake() {
    S().instance = this;
    if (!GetComponent<HipPointsWidget>()) gameObject().AddComponent<HipPointsWidget>();
    if (GameController* gc = GameController::instance()) gc->window = this;
    SetCurrentMatchWindow(context(), this);
    // What the characters tell the window; only the context's current window shows it.
    CharacterEvents& events = GetCharacterEvents(context());
    // The owner's events of a bot this member runs are not the person's to see.
    startedToken_ = events.Started.Subscribe([this](CharacterMotor* m) {
        if (instance() == this && m && m->isLocalPlayer()) HideWaitingOtherPlayersPanel(0);
    });
    damagedToken_ = events.Damaged.Subscribe([this](CharacterMotor* m, int) {
        if (instance() == this && m && m->isLocalPlayer()) ShowDamageFX();
    });
    diedToken_ = events.Died.Subscribe([this](CharacterMotor* victim, CharacterMotor* killer) {
        if (instance() == this && victim->isLocalPlayer() && killer) SetYourLastEnemyName(killer->playerInfo.name);
    });
    fragToken_ = events.FragMade.Subscribe([this](CharacterMotor*, TeamID) {
        if (instance() == this) UpdateFragsCount();
    });
}

void GameWindow::OnDestroy() {
    if (S().instance.get() == this) S().instance.Reset();
    if (GameController* gc = GameController::instance(); gc && gc->window == this) gc->window = nullptr;
    ClearCurrentMatchWindow(context(), this);
    CharacterEvents& events = GetCharacterEvents(context());
    events.Started.Unsubscribe(startedToken_);
    events.Damaged.Unsubscribe(damagedToken_);
    events.Died.Unsubscribe(diedToken_);
    events.FragMade.Unsubscribe(fragToken_);
}

void GameWindow::BuildControls() {
    if (gameWindowCanvas) return;  // once: a second set would fight the first for fingers
    engine::Context& ctx = context();
    ui::Theme& theme = ui::Theme::Of(ctx);
    GameObject* canvasGo = ui::CreateCanvas(ctx, "GameWindowCanvas");
    canvasGo->transform().SetParent(&transform(), false);
    gameWindowCanvas = canvasGo->GetComponent<ui::Canvas>();
    engine::Transform* root = &canvasGo->transform();

    GameObject* main = ui::CreateObject(root, "MainUI");
    ui::RectOf(*main)->Stretch();
    MainUI = main;
    GameObject* panel = ui::CreateObject(&main->transform(), "PlayerControlsPanel");
    ui::RectOf(*panel)->Stretch();
    PlayerControlsPanel = panel;
    engine::Transform* p = &panel->transform();

    // Controller objects live beside the panels, so they go with the window.
    GameObject* controls = ctx.CreateGameObject("GameInputController", &transform());
    auto* joy = controls->AddComponent<JoystickController>();
    auto* gic = controls->AddComponent<GameInputController>();
    gic->myJoystick = joy;
    joystick = joy;
    gameInputController = gic;

    // Look area first: everything after it draws over it and takes its own fingers.
    ui::Image* look = HitArea(p, "LookArea");
    ui::RectOf(look->gameObject())->Stretch();
    lookArea = &look->gameObject();
    auto* lookBind = look->gameObject().AddComponent<PointerBinding>();
    lookBind->onDownFinger = [gic](int finger) { gic->LookAreaDown(finger); };
    lookBind->onUp = [gic] { gic->LookAreaUp(); };

    ui::Image* area = HitArea(p, "JoystickArea");
    ui::RectOf(area->gameObject())->Place({0, 0}, {0, 0}, {520, 520});
    joystickArea = &area->gameObject();
    ui::Image* base = ui::CreateImage(&area->transform(), "JoystickBase", theme.ring, Color(1, 1, 1, 0.55f), {220, 220});
    base->raycastTarget = false;
    ui::Image* knob = ui::CreateImage(&base->transform(), "JoystickKnob", theme.circle, Color(1, 1, 1, 0.8f), {96, 96});
    knob->raycastTarget = false;
    joy->joystickSensestiveArea = ui::RectOf(area->gameObject());
    joy->joystickRect = ui::RectOf(base->gameObject());
    joy->joystickPoint = ui::RectOf(knob->gameObject());
    joy->canvas = gameWindowCanvas;
    auto* areaBind = area->gameObject().AddComponent<PointerBinding>();
    areaBind->onDown = [joy] { joy->OnTouchDown(); };
    areaBind->onUp = [joy] { joy->OnTouchUp(); };

    ui::Button* shoot = RoundButton(p, ui::Icon::Ammo, ui::ButtonStyle::Danger, 150, {1, 0}, {-60, 150}, "ShootButton");
    shoot->onPointerDown.Subscribe([gic](int finger) { gic->ShootBtnDown(finger); });
    shoot->onPointerUp.Subscribe([gic](int) { gic->ShootBtnUp(); });
    shootButton = shoot;
    gic->shootNormalBtn = &shoot->gameObject();
    ui::Button* jump = RoundButton(p, ui::Icon::ArrowUp, ui::ButtonStyle::Primary, 120, {1, 0}, {-230, 40}, "JumpButton");
    jump->onPointerDown.Subscribe([gic](int) { gic->OnJumpBtn(); });
    jump->onPointerUp.Subscribe([gic](int) { gic->OnJumpBtnUp(); });
    jumpButton = jump;
    ui::Button* grenade = RoundButton(p, ui::Icon::Grenade, ui::ButtonStyle::Secondary, 84, {1, 0}, {-40, 330}, "GrenadeButton");
    grenade->onClick.Subscribe([gic] { gic->GrenadeThrowBtnClick(); });
    grenadeButton = grenade;
    ui::Button* sniper = RoundButton(p, ui::Icon::Scope, ui::ButtonStyle::Neutral, 84, {1, 0}, {-230, 190}, "SniperButton");
    sniper->onClick.Subscribe([gic] { gic->EnterSniperModeBtnClick(); });
    sniperButton = sniper;
    gic->sniperModeBtn = &sniper->gameObject();
    sniper->gameObject().SetActive(false);  // the weapon shows it

    GameObject* weapon = ui::CreateObject(p, "WeaponSelectionWidget", {180, 84});
    ui::RectOf(*weapon)->Place({1, 1}, {-130, -24}, {180, 84});
    auto* w = weapon->AddComponent<WeaponSelectionWidget>();
    ui::Button* own = ui::CreateButton(&weapon->transform(), "", ui::ButtonStyle::Neutral, {180, 84});
    own->onClick.Subscribe([w] { w->OnClickMe(); });
    w->ownButton = own;
    w->ammoCountLabel = ui::CreateText(&own->transform(), "0", 30, theme.textOnColor, ui::TextAnchor::MiddleCenter, true, {170, 40});
    ui::ScrollRect* list = ui::CreateScrollView(p, {200, 360});
    ui::RectOf(list->gameObject())->Place({1, 1}, {-120, -120}, {200, 360});
    w->scroll = &list->gameObject();
    w->listMaxHeight = 360;
    if (list->content) w->scollContent = &list->content->transform();
    weaponWidget = w;

    GameObject* pauseBtn = &RoundButton(&main->transform(), ui::Icon::Pause, ui::ButtonStyle::Secondary, 72, {0, 1},
                                        {24, -24}, "PauseButton")->gameObject();
    pauseButton = pauseBtn->GetComponent<ui::Button>();
    pauseButton->onClick.Subscribe([this] { OnPause(); });
    ui::Button* cam = RoundButton(&main->transform(), ui::Icon::Camera, ui::ButtonStyle::Secondary, 72, {1, 1}, {-24, -24},
                                  "CameraModeButton");
    cam->onClick.Subscribe([gic] { gic->OnToggleCamerasBtnTap(); });
    cameraModeBtn = &cam->gameObject();

    ui::Image* aim = ui::CreateImage(&main->transform(), "AimSprite", theme.ring, PlayerAim::kNormalColor, {36, 36});
    aim->raycastTarget = false;
    AimSprite = aim;

    // The pause panel covers everything, so nothing under it takes a finger.
    ui::Image* pause = HitArea(root, "PausePanel");
    pause->color = Color(0, 0, 0, 0.45f);
    ui::RectOf(pause->gameObject())->Stretch();
    ui::Image* card = ui::CreatePanel(&pause->transform(), "Card", theme.panel, {420, 300});
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {420, 300});
    ui::Button* resume = ui::CreateButton(&card->transform(), "Resume", ui::ButtonStyle::Primary, {320, 84});
    ui::RectOf(resume->gameObject())->Place({0.5f, 0.5f}, {0, 55}, {320, 84});
    resume->onClick.Subscribe([this] { OnPauseExit(); });
    resumeButton = resume;
    ui::Button* menu = ui::CreateButton(&card->transform(), "Main menu", ui::ButtonStyle::Neutral, {320, 84});
    ui::RectOf(menu->gameObject())->Place({0.5f, 0.5f}, {0, -55}, {320, 84});
    menu->onClick.Subscribe([this] { OnMenuButtonClick(); });
    mainMenuButton = menu;
    PausePanel = &pause->gameObject();
    pause->gameObject().SetActive(false);
    gic->PauseRequested.Subscribe([this] { OnPause(); });

    frameCounter = AddFrameCounter(root);

    // A mouse looks from anywhere and the keys stand in for the buttons, so on a desktop the
    // on-screen controls would only catch drags meant for the view.
    ShowTouchControls(IsTouchDevice(ctx));
    ShowMainUI(mainControlsShown);
}

void GameWindow::ShowTouchControls(bool show) {
    touchControlsShown = show;
    SetShown(joystickArea, show);
    for (const engine::Ref<ui::Button>& b : {shootButton, jumpButton, grenadeButton})
        if (ui::Button* p = b.get()) p->gameObject().SetActive(show);
    const GameInputController* gic = gameInputController.get();
    if (ui::Button* sniper = sniperButton.get()) sniper->gameObject().SetActive(show && gic && gic->sniperModeAllowed());
}

void GameWindow::LateUpdate() {
    ui::Image* aim = AimSprite.get();
    if (!aim) return;
    // The cameras colour the mark and aim through wherever it sits.
    PlayerAim& pa = PlayerAim::Of(context());
    aim->color = pa.aimMarkColor;
    if (aim->gameObject().activeInHierarchy()) pa.aimScreenPoint = ui::RectOf(aim->gameObject())->screenRect().center();
}

void GameWindow::OnMatchFinished() {
    matchFinishedShown = true;
    mainControlsShown = false;
    ShowMainUI(false);
}

void GameWindow::ShowMainControlsAfterMatch() {
    matchFinishedShown = false;
    mainControlsShown = true;
    ShowMainUI(true);
}

void GameWindow::ShowMainUI(bool show) {
    mainControlsShown = show;
    SetShown(MainUI, show);
}

void GameWindow::OnPause() {
    SetShown(PausePanel, true);
    if (GameInputController* gic = gameInputController.get()) gic->inputPaused = PausePanel.get() != nullptr;
}

void GameWindow::OnPauseExit() {
    SetShown(PausePanel, false);
    if (GameInputController* gic = gameInputController.get()) gic->inputPaused = false;
}
bool GameWindow::pausePanelShown() const { return PausePanel && PausePanel->activeSelf(); }

void GameWindow::OnMenuButtonClick() {
    OnPauseExit();
    MainMenuRequested.Raise();
    if (GameController* gc = GameController::instance()) gc->GoToMainMenu();
}

void GameWindow::HighlightAim() {
    if (ui::Image* a = AimSprite.get()) a->color = PlayerAim::kTargetColor;
}
void GameWindow::DeHighlightAim() {
    if (ui::Image* a = AimSprite.get()) a->color = PlayerAim::kNormalColor;
}

void GameWindow::ShowGetInCarBtn(bool show) { SetShown(getInCarButton, show); }

void GameWindow::OnEnterPlayerMode() {
    SetShown(PlayerControlsPanel, true);
    SetShown(getInCarButton, false);
    SetShown(cameraModeBtn, true);
}

void GameWindow::OnEnterSniperMode(bool enter) { SetShown(sniperAimPanel, enter); }

}  // namespace game
