/*
 * Builds the in-match interface in code and keeps it in step with the game. Awake makes the window
 * the current one of its context and subscribes it to the character and seat events. BuildControls
 * then creates the canvas once, in drawing order, hands its objects to the input controllers and
 * widgets, and calls BuildHud and BuildScreens. After that the event handlers and LateUpdate write
 * into the stored Refs. State such as the shown flags, the last health value and the level is kept
 * apart from the widgets, so calls that come before the canvas exists are not lost: the builders
 * read it back when they make the objects.
 */
#include "game/ui/GameWindow.h"

#include "game/ui/BodyguardsWidget.h"
#include "game/ui/ChatWidget.h"
#include "game/ui/KickOutWindow.h"
#include "game/ui/ReconnectPanel.h"
#include "game/multiplayer/ChatController.h"
#include "game/multiplayer/GameMessageLogger.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/character/CharacterSeat.h"
#include "game/controls/AircraftInputControllers.h"
#include "game/controls/CarInputController.h"
#include "game/controls/HorseInputController.h"
#include "game/controls/GameInputController.h"
#include "game/controls/JoystickController.h"
#include "game/sandbox/InventoryInput.h"
#include "game/cameras/PlayerCameras.h"
#include "game/controls/WeaponSelectionWidget.h"
#include "game/persistence/Prefs.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterHealth.h"
#include "game/core/MatchState.h"
#include "game/localization/Localization.h"
#include "game/services/FPSLogger.h"
#include "game/ui/PointerBinding.h"
#include "game/vehicles/Vehicle.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {
// The current window and the current health widget, kept in the context's static storage and not
// in plain globals. The newest one to awake takes the slot, and an older one that is still alive
// sees that instance() is no longer itself and stays quiet.
struct GameWindowStatics {
    engine::Ref<GameWindow> instance;
    engine::Ref<HipPointsWidget> hipPoints;
};
// Looks the slots up through CurrentContext() on each call instead of caching them, so the answer
// follows whichever context is current.
GameWindowStatics& S() { return CurrentContext().Static<GameWindowStatics>(); }

// Does nothing on an empty Ref. Many handlers here rely on that, because events can call them
// before BuildControls has made the panels.
void SetShown(const engine::Ref<GameObject>& go, bool show) {
    if (GameObject* g = go.get()) g->SetActive(show);
}

// A full-size transparent area that takes pointers.
ui::Image* HitArea(engine::Transform* parent, const std::string& name) {
    GameObject* go = ui::CreateObject(parent, name);
    auto* img = go->AddComponent<ui::Image>();
    img->sprite = ui::Theme::Of(parent->context()).white;
    // Alpha 0 leaves nothing to see, yet the object is still an image that pointers can hit.
    // PausePanel and Card start from the same area and then give it a dark half-transparent
    // colour.
    img->color = Color(1, 1, 1, 0);
    return img;
}

// The on-screen stick: a 520 x 520 touch area in the bottom left, its ring and its knob, wired to
// the joystick. `prefix` tells the on-foot stick's objects from another panel's.
ui::Image* BuildJoystick(engine::Transform* parent, const std::string& prefix, JoystickController* joy,
                         ui::Canvas* canvas) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Image* area = HitArea(parent, prefix + "JoystickArea");
    ui::RectOf(area->gameObject())->Place({0, 0}, {0, 0}, {520, 520});
    ui::Image* base = ui::CreateImage(&area->transform(), prefix + "JoystickBase", theme.ring, Color(1, 1, 1, 0.55f), {220, 220});
    // The ring and the knob let touches through, so a finger that lands on them still reaches the
    // larger area that carries the PointerBinding.
    base->raycastTarget = false;
    ui::Image* knob = ui::CreateImage(&base->transform(), prefix + "JoystickKnob", theme.circle, Color(1, 1, 1, 0.8f), {96, 96});
    knob->raycastTarget = false;
    // The joystick gets the touch area, the ring and the knob as three separate rectangles, plus
    // the canvas they are on. All four are set before the bindings below can call it.
    joy->joystickSensestiveArea = ui::RectOf(area->gameObject());
    joy->joystickRect = ui::RectOf(base->gameObject());
    joy->joystickPoint = ui::RectOf(knob->gameObject());
    joy->canvas = canvas;
    auto* areaBind = area->gameObject().AddComponent<PointerBinding>();
    // The joystick is captured as a plain pointer. That holds because its object and the canvas
    // are both children of the window, so the area cannot outlast the joystick for long enough to
    // be pressed.
    areaBind->onDown = [joy] { joy->OnTouchDown(); };
    areaBind->onUp = [joy] { joy->OnTouchUp(); };
    return area;
}

// The corner is given as fractions of the parent, {0, 0} being bottom left and {1, 1} top right,
// and pos moves the button inward from there. For example corner {1, 0} with pos {-60, 150} ends
// 60 units left of the right edge and starts 150 above the bottom.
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
        // The event is shared by the whole context and carries any character's health, so changes
        // of others are dropped here. The instance check silences a widget that a newer one has
        // replaced.
        if (instance() == this && m && m->isLocalPlayer()) UpdateHP(hp);
    });
}

void HipPointsWidget::OnDestroy() {
    // Cleared only while it still names this widget; if a newer one has taken the slot, destroying
    // the old one must not empty it.
    if (S().hipPoints.get() == this) S().hipPoints.Reset();
    GetCharacterEvents(context()).HitPointsChanged.Unsubscribe(hpToken_);
}

void HipPointsWidget::UpdateHP(float value) {
    const GameController* gc = GameController::instance();
    const CharacterMotor* me = gc ? gc->OurPlayer.get() : nullptr;
    // Without a local character the maximum is 0. That skips the division below and puts the cover
    // at 0, over the whole bar.
    shownMax = me ? static_cast<float>(me->playerInfo.max_hp) : 0;
    shownHP = value;
    ++hpUpdates;
    // The value, the maximum and the counter are recorded before this check, so a value that
    // arrives before the bar is built is kept and BuildHud can apply it.
    engine::ui::RectTransform* back = darkBack.get();
    if (!back) return;
    const float width = back->sizeDelta.x;
    // The dark cover is as wide as the bar and slides right as health grows. With a width of 260
    // and 75 of 100 points it sits at 195, so 195 units of red show and the last 65 are covered.
    // At full health it sits at 260, wholly outside the bar's mask.
    darkBackX = shownMax > 0 ? width * value / shownMax : 0;
    back->anchoredPosition = {darkBackX, back->anchoredPosition.y};
}

GameWindow* GameWindow::instance() { return S().instance.get(); }

void GameWindow::Awake() {
    S().instance = this;
    // Runs before the window is announced to the controller and the match state, so whoever
    // reaches it through them finds its parts in place.
    AddParts();
    // A plain registration that OnDestroy has to undo, as does the one on the next line. Both are
    // undone there only for this window.
    if (GameController* gc = GameController::instance()) gc->window = this;
    SetCurrentMatchWindow(context(), this);
    // Near a vehicle the local player may enter: the get-in button.
    SeatEvents& seat = GetSeatEvents(context());
    getInToken_ = seat.getInButton.Subscribe([this](bool show) {
        if (instance() == this) ShowGetInCarBtn(show);
    });
    // Every way in or out (the buttons, E, a crash, a death) switches the controls.
    seatedToken_ = seat.seated.Subscribe([this](CharacterMotor* m, VehicleType type, bool) {
        // The seat events name the character that moved, so somebody else getting in or out must
        // not switch this player's controls. The left handler below filters in the same way.
        if (instance() == this && m && m->isLocalPlayer()) OnEnterVehicleMode(type);
    });
    leftSeatToken_ = seat.left.Subscribe([this](CharacterMotor* m, VehicleType) {
        if (instance() == this && m && m->isLocalPlayer()) OnEnterPlayerMode();
    });
    // What the characters tell the window; only the context's current window shows it.
    CharacterEvents& events = GetCharacterEvents(context());
    // The owner's events of a bot this member runs are not the person's to see.
    startedToken_ = events.Started.Subscribe([this](CharacterMotor* m) {
        // The null test comes before isLocalPlayer(), so an event without a character is ignored.
        if (instance() != this || !m || !m->isLocalPlayer()) return;
        HideWaitingOtherPlayersPanel(0);
        // In the free-for-all modes the frag text needs the local character, so its start is a
        // moment at which the text can be filled in.
        UpdateFragsText();
    });
    damagedToken_ = events.Damaged.Subscribe([this](CharacterMotor* m, int) {
        if (instance() == this && m && m->isLocalPlayer()) ShowDamageFX();
    });
    diedToken_ = events.Died.Subscribe([this](CharacterMotor* victim, CharacterMotor* killer) {
        // When no killer is given the name shown before stays as it was.
        if (instance() == this && victim->isLocalPlayer() && killer) SetYourLastEnemyName(killer->playerInfo.name);
    });
    fragToken_ = events.FragMade.Subscribe([this](CharacterMotor*, TeamID) {
        // There is no local-player filter here: in a team fight a frag by anyone changes the score
        // on show.
        if (instance() == this) UpdateFragsCount();
    });
}

void GameWindow::OnDestroy() {
    // As with the health widget, the slot, the controller's pointer and the match window are
    // released only where they still refer to this window, so a successor that has already
    // registered keeps its place.
    if (S().instance.get() == this) S().instance.Reset();
    if (GameController* gc = GameController::instance(); gc && gc->window == this) gc->window = nullptr;
    ClearCurrentMatchWindow(context(), this);
    // The handlers capture this, while the event objects are reached through the context and can
    // go on raising after the window is gone. Each token taken in Awake therefore has to be given
    // back here.
    CharacterEvents& events = GetCharacterEvents(context());
    events.Started.Unsubscribe(startedToken_);
    events.Damaged.Unsubscribe(damagedToken_);
    events.Died.Unsubscribe(diedToken_);
    events.FragMade.Unsubscribe(fragToken_);
    SeatEvents& seat = GetSeatEvents(context());
    seat.getInButton.Unsubscribe(getInToken_);
    seat.seated.Unsubscribe(seatedToken_);
    seat.left.Unsubscribe(leftSeatToken_);
    // This subscription is made later, in LateUpdate, and may never have been made. The Ref is
    // empty in that case, and also once the switcher itself has gone, so there is nothing to undo.
    if (CarOrPlayerSwitcher* sw = sniperSource_.get()) sw->SniperModeChanged.Unsubscribe(sniperToken_);
}

// The widgets and screens beside the window; a scene may build the controls before Awake.
void GameWindow::AddParts() {
    // Called from both Awake and BuildControls, in either order, so each step must be harmless
    // when repeated: a part that is already there is kept.
    GameObject& go = gameObject();
    if (!GetComponent<HipPointsWidget>()) go.AddComponent<HipPointsWidget>();
    if (!carHPWidget) carHPWidget = GetComponent<CarHPWidget>() ? GetComponent<CarHPWidget>() : go.AddComponent<CarHPWidget>();
    // Fills one Ref by three rules in turn: a Ref that is set stays, otherwise a component already
    // on the object is used, and only then is a new one added. A scene can therefore supply its
    // own part without ending up with two.
    auto part = [&go]<class T>(engine::Ref<T>& ref) {
        if (!ref) ref = go.GetComponent<T>() ? go.GetComponent<T>() : go.AddComponent<T>();
    };
    part(teamSelectionPanel);
    part(killerWindow);
    part(finalTable);
    part(teamFightFinalTable);
    part(hudManager);
    part(respawnFade);
    part(pauseWindow);
    part(fragsWidget);
    part(survivalEndWindow);
    part(bodyguardsWidget);
    part(reconnectPanel);
    part(messageLogger);
}

void GameWindow::OnWriteChatMeesgeBtn() {
    // Typing goes through the local chat controller, so the press does nothing while there is
    // none.
    if (ChatController* chat = ChatController::local()) chat->OpenKeyboard();
}

void GameWindow::OnOpenChatBtn() {
    // Flips the object's own flag, not its visibility in the hierarchy, so the choice holds while
    // the whole main interface is hidden.
    if (ChatWidget* w = chatWidget.get()) w->gameObject().SetActive(!w->gameObject().activeSelf());
}

void GameWindow::ShowKickOutWindow() {
    // Reached from the players' list button by way of the FragsWidget event that BuildHud
    // subscribes to. The window itself is found in BuildControls and may be missing.
    if (KickOutWindow* k = kickOutWindow.get()) k->Show(true);
}

void GameWindow::BuildControls() {
    if (gameWindowCanvas) return;  // once: a second set would fight the first for fingers
    // The builder can run before Awake, and BuildHud and BuildScreens skip the panel of any part
    // that is missing, so the parts are made sure of first.
    AddParts();
    engine::Context& ctx = context();
    ui::Theme& theme = ui::Theme::Of(ctx);
    GameObject* canvasGo = ui::CreateCanvas(ctx, "GameWindowCanvas");
    // Never smaller than the 1280 x 720 layout: a wide phone gains room at the sides, not cut rows.
    canvasGo->GetComponent<ui::CanvasScaler>()->uiScaleMode = ui::CanvasScaler::ScaleMode::Expand;
    canvasGo->transform().SetParent(&transform(), false);
    // This Ref is also what the check at the top of the method tests, so setting it marks the
    // controls as built.
    gameWindowCanvas = canvasGo->GetComponent<ui::Canvas>();
    engine::Transform* root = &canvasGo->transform();

    // MainUI holds the whole playing interface and is hidden as one by ShowMainUI. Inside it
    // PlayerControlsPanel holds just the on-foot controls, which are hidden in a vehicle while the
    // clock, the health bar and the pause button stay.
    GameObject* main = ui::CreateObject(root, "MainUI");
    ui::RectOf(*main)->Stretch();
    MainUI = main;
    GameObject* panel = ui::CreateObject(&main->transform(), "PlayerControlsPanel");
    ui::RectOf(*panel)->Stretch();
    PlayerControlsPanel = panel;
    engine::Transform* p = &panel->transform();

    // Controller objects live beside the panels, so they go with the window.
    GameObject* controls = ctx.CreateGameObject("GameInputController", &transform());
    // This is the on-foot stick. BuildFlightPanel adds a second JoystickController to the same
    // object, so each user is handed its stick directly; a lookup by type could not tell the two
    // apart.
    auto* joy = controls->AddComponent<JoystickController>();
    auto* gic = controls->AddComponent<GameInputController>();
    // The vehicle controllers must be on this object before BuildHud runs, because BuildCarPanel
    // and BuildFlightPanel find them there with GetComponent and leave their controls hidden when
    // they are missing.
    controls->AddComponent<CarInputController>();
    controls->AddComponent<HeliInputController>();
    controls->AddComponent<PlaneInputController>();
    controls->AddComponent<HorseInputController>();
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

    // The empty prefix gives the plain object names; the flight stick passes "Flight", so the two
    // sets can be told apart.
    joystickArea = &BuildJoystick(p, "", joy, gameWindowCanvas.get())->gameObject();

    ui::Button* shoot = RoundButton(p, ui::Icon::Ammo, ui::ButtonStyle::Danger, 150, {1, 0}, {-60, 150}, "ShootButton");
    // Shooting and jumping need to know how long the button is held, so they listen to press and
    // release. The grenade and the sniper mode are single actions and use the click.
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

    // A child of the on-foot panel, so the weapon choice disappears along with the stick when the
    // player gets into a vehicle.
    GameObject* weapon = ui::CreateObject(p, "WeaponSelectionWidget", {180, 84});
    ui::RectOf(*weapon)->Place({1, 1}, {-130, -24}, {180, 84});
    auto* w = weapon->AddComponent<WeaponSelectionWidget>();
    ui::Button* own = ui::CreateButton(&weapon->transform(), "", ui::ButtonStyle::Neutral, {180, 84});
    own->onClick.Subscribe([w] { w->OnClickMe(); });
    w->ownButton = own;
    // The rounds in the magazine, big, over the reserve; the weapon's events fill them.
    ui::Text* ammo = ui::CreateText(&own->transform(), "", 32, theme.textOnColor, ui::TextAnchor::MiddleCenter, true, {170, 40});
    ui::RectOf(ammo->gameObject())->Place({0.5f, 0.5f}, {0, 12}, {170, 40});
    // The label lies on top of its button and would otherwise take the press meant for it; the
    // same goes for the reserve label.
    ammo->raycastTarget = false;
    w->ammoCountLabel = ammo;
    ui::Text* reserve = ui::CreateText(&own->transform(), "", 20, theme.textOnColor, ui::TextAnchor::MiddleCenter, false, {170, 26});
    ui::RectOf(reserve->gameObject())->Place({0.5f, 0.5f}, {0, -20}, {170, 26});
    reserve->raycastTarget = false;
    w->totalLabel = reserve;
    ui::ScrollRect* list = ui::CreateScrollView(p, {200, 360});
    // The button above is 84 high and starts 24 below the top, so it ends at 108 and the list
    // begins 12 lower, at 120. The list is 20 wider, 10 on each side. Moving one means moving the
    // other.
    ui::RectOf(list->gameObject())->Place({1, 1}, {-120, -120}, {200, 360});
    w->scroll = &list->gameObject();
    // The same 360 as the height of the scroll view above; the two have to change together.
    w->listMaxHeight = 360;
    if (list->content) w->scollContent = &list->content->transform();
    weaponWidget = w;

    // The pause button and the camera button hang on MainUI and not on the on-foot panel, because
    // they are needed in vehicles too.
    GameObject* pauseBtn = &RoundButton(&main->transform(), ui::Icon::Pause, ui::ButtonStyle::Secondary, 72, {0, 1},
                                        {24, -24}, "PauseButton")->gameObject();
    pauseButton = pauseBtn->GetComponent<ui::Button>();
    pauseButton->onClick.Subscribe([this] { OnPause(); });
    ui::Button* cam = RoundButton(&main->transform(), ui::Icon::Camera, ui::ButtonStyle::Secondary, 72, {1, 1}, {-24, -24},
                                  "CameraModeButton");
    cam->onClick.Subscribe([gic] { gic->OnToggleCamerasBtnTap(); });
    cameraModeBtn = &cam->gameObject();

    // More than a picture: LateUpdate reads the centre of this mark as the point the player aims
    // at, so moving it moves the aim.
    ui::Image* aim = ui::CreateImage(&main->transform(), "AimSprite", theme.ring, PlayerAim::kNormalColor, {36, 36});
    aim->raycastTarget = false;
    AimSprite = aim;

    // The pause panel covers everything, so nothing under it takes a finger.
    ui::Image* pause = HitArea(root, "PausePanel");
    pause->color = Color(0, 0, 0, 0.45f);
    ui::RectOf(pause->gameObject())->Stretch();
    ui::Image* card = ui::CreatePanel(&pause->transform(), "Card", theme.panel, {420, 420});
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {420, 420});
    ui::Text* pauseTitle = ui::CreateText(&card->transform(), LocalizatioManager::GetStringByKey("pause"), 38, theme.text,
                                          ui::TextAnchor::MiddleCenter, true, {380, 56});
    ui::RectOf(pauseTitle->gameObject())->Place({0.5f, 1}, {0, -44}, {380, 56});
    ui::Button* resume = ui::CreateButton(&card->transform(), LocalizatioManager::GetStringByKey("resume"),
                                          ui::ButtonStyle::Primary, {320, 84});
    ui::RectOf(resume->gameObject())->Place({0.5f, 0.5f}, {0, 50}, {320, 84});
    resume->onClick.Subscribe([this] { OnPauseExit(); });
    resumeButton = resume;
    ui::Button* menu = ui::CreateButton(&card->transform(), LocalizatioManager::GetStringByKey("menu"),
                                        ui::ButtonStyle::Neutral, {320, 84});
    ui::RectOf(menu->gameObject())->Place({0.5f, 0.5f}, {0, -50}, {320, 84});
    menu->onClick.Subscribe([this] { OnMenuButtonClick(); });
    mainMenuButton = menu;
    ui::Button* save = ui::CreateButton(&card->transform(), LocalizatioManager::GetStringByKey("save_game"),
                                        ui::ButtonStyle::Secondary, {320, 70});
    ui::RectOf(save->gameObject())->Place({0.5f, 0}, {0, 30}, {320, 70});
    engine::Ref<PauseWindow> pw = pauseWindow;
    // The handler holds a Ref and tests it at the click, so it does not depend on the pause window
    // still being there.
    save->onClick.Subscribe([pw] { if (pw) pw->ShowSaveGamePanel(true); });
    save->gameObject().SetActive(false);  // the window shows it where a map can be saved
    PausePanel = &pause->gameObject();
    // The pause window is given its objects only now, since it was added in AddParts before any of
    // them existed.
    if (PauseWindow* pwin = pauseWindow.get()) {
        pwin->panel = PausePanel;
        pwin->saveButton = &save->gameObject();
    }
    pause->gameObject().SetActive(false);
    // A second way to the same pause, asked for by the input controller, so it and the button
    // behave alike.
    gic->PauseRequested.Subscribe([this] { OnPause(); });

    // Has to follow the blocks above: BuildHud uses MainUI, the canvas and the input controller.
    // BuildScreens comes after it, so the result and choice screens draw over the HUD.
    BuildHud(root);
    BuildScreens(root);
    // The one-line message log, under the clock.
    if (GameMessageLogger* log = messageLogger.get()) {
        ui::Text* line = ui::CreateText(root, "", 28, Color::white(), ui::TextAnchor::MiddleCenter, true, {900, 44});
        ui::RectOf(line->gameObject())->Place({0.5f, 1}, {0, -184}, {900, 44});
        line->raycastTarget = false;
        line->gameObject().AddComponent<ui::Outline>();
        line->gameObject().SetActive(false);
        log->label = line;
    }
    // Unlike the parts from AddParts, this window is looked up in the scene and not created when
    // missing, hence the check on the next line.
    if (!kickOutWindow) kickOutWindow = ctx.FindObjectOfType<KickOutWindow>(true);
    if (KickOutWindow* k = kickOutWindow.get()) k->BuildPanels(root);
    if (ReconnectPanel* r = reconnectPanel.get()) r->BuildPanel(root);
    // Lines of the last match that have not run out yet show again.
    SetChatText(ChatController::GetChatStrings());
    frameCounter = AddFrameCounter(root);

    // A mouse looks from anywhere and the keys stand in for the buttons, so on a desktop the
    // on-screen controls would only catch drags meant for the view.
    ShowTouchControls(IsTouchDevice(ctx));
    // The chat types on the on-screen keyboard on a touch device, on the real one elsewhere.
    ui::TouchScreenKeyboard::SetOnScreen(ctx, IsTouchDevice(ctx));
    // Applies the flag as it stands now, since the end of a match or the team choice may have
    // hidden the interface before there was a canvas.
    ShowMainUI(mainControlsShown);
}

void GameWindow::ShowTouchControls(bool show) {
    // The wish is recorded even when the buttons do not exist yet. The look area is not among the
    // things switched here and stays active either way.
    touchControlsShown = show;
    SetShown(joystickArea, show);
    for (const engine::Ref<ui::Button>& b : {shootButton, jumpButton, grenadeButton})
        if (ui::Button* p = b.get()) p->gameObject().SetActive(show);
    const GameInputController* gic = gameInputController.get();
    // The sniper button needs two things at once: touch controls in use and a weapon that allows
    // the mode. Showing the controls again must not bring the button up for a weapon without a
    // scope.
    if (ui::Button* sniper = sniperButton.get()) sniper->gameObject().SetActive(show && gic && gic->sniperModeAllowed());
}

void GameWindow::LateUpdate() {
    UpdateClock();
    // The camera switcher comes with the scene's cameras, after this window.
    if (!sniperSource_) {
        // Tried again each frame until a switcher turns up. Once the Ref is set the search stops,
        // so the window subscribes once and not on every frame.
        if (CarOrPlayerSwitcher* sw = CarOrPlayerSwitcher::instance()) {
            sniperSource_ = sw;
            sniperToken_ = sw->SniperModeChanged.Subscribe([this](bool on) { OnEnterSniperMode(on); });
        }
    }
    ui::Image* aim = AimSprite.get();
    if (!aim) return;
    // The cameras colour the mark and aim through wherever it sits.
    PlayerAim& pa = PlayerAim::Of(context());
    // PlayerAim owns the colour of the mark. This copy runs each frame, so a colour set on the
    // image directly, as HighlightAim does, lasts until the next LateUpdate.
    aim->color = pa.aimMarkColor;
    // While the mark or a parent of it is hidden, as in a vehicle or after the match, the last
    // point is kept and no new one is taken from a rectangle that is not on screen.
    if (aim->gameObject().activeInHierarchy()) pa.aimScreenPoint = ui::RectOf(aim->gameObject())->screenRect().center();
    // The sandbox picks up and places through the same mark.
    if (InventoryInputController* iic = inventoryInputController.get(); iic && aim->gameObject().activeInHierarchy()) {
        // Handed over after the line that refreshes the point, so the sandbox works with this
        // frame's position and not the previous one.
        iic->hasAimPoint = true;
        iic->aimScreenPoint = pa.aimScreenPoint;
    }
}

void GameWindow::OnMatchFinished() {
    matchFinishedShown = true;
    mainControlsShown = false;
    ShowMainUI(false);
    const GameMode mode = GetMatchState(context()).gameType;
    // The free-for-all modes share one table and the team fight has its own. In the other modes
    // the controls are hidden and no table is opened from here.
    if (mode == GameMode::PvP || mode == GameMode::BattleRoyale) {
        if (FinalTable* t = finalTable.get()) t->Show();
    } else if (mode == GameMode::TeamFight) {
        if (TeamFightFinalTable* t = teamFightFinalTable.get()) t->ShowTable();
    }
}

void GameWindow::ShowMainControlsAfterMatch() {
    matchFinishedShown = false;
    mainControlsShown = true;
    ShowMainUI(true);
    // Both tables are hidden whatever the mode, so nothing has to remember which one
    // OnMatchFinished opened.
    if (FinalTable* t = finalTable.get()) t->HideTable();
    if (TeamFightFinalTable* t = teamFightFinalTable.get()) t->HideTable();
    UpdateFragsText();
}

void GameWindow::ShowTeamJoiningPanel() {
    teamJoiningPanelShown = true;
    // The playing interface goes first, so the stick and the buttons are not active under the team
    // choice.
    ShowMainUI(false);
    if (TeamSelectionPanel* p = teamSelectionPanel.get()) p->Show();
}

void GameWindow::HideTeamJoiningPanel() {
    // Gives the controls back and clears the flag; it does not itself close the selection panel.
    teamJoiningPanelShown = false;
    ShowMainUI(true);
}

void GameWindow::HideConnectionPanel() {
    // The flag matters as well as the panel: BuildHud reads it, so a panel dismissed before it was
    // built does not appear afterwards.
    connectionPanelShown = false;
    SetShown(NetworkConnectionPanel, false);
}

void GameWindow::PrintNetworkLog(const std::string& log) {
    // Lines are added below the earlier ones. The label reads rich text, so the message is escaped
    // to keep a bracket in it from being taken for markup. Before the label exists the line is
    // dropped.
    if (ui::Text* t = NetworkConnectionLog.get()) t->text += "\n" + ui::EscapeRichText(log);
}

double GameWindow::ClockSeconds() const {
    // The sandbox has no end, so its clock counts up from the loading of the level. The other
    // modes count down the time the controller has left, or show 0 when there is no controller.
    if (GetMatchState(const_cast<GameWindow*>(this)->context()).gameType == GameMode::Sandbox)
        return const_cast<GameWindow*>(this)->context().time().timeSinceLevelLoad;
    const GameController* gc = GameController::instance();
    return gc ? gc->TimeUntilTheEndOfLevel : 0;
}

void GameWindow::UpdateClock() {
    const double now = context().time().time;
    // LateUpdate calls this each frame, and the interval keeps the text work down. A negative
    // lastClockUpdate_ means it has not run yet, so the first call goes through at once.
    if (lastClockUpdate_ >= 0 && now - lastClockUpdate_ < kClockInterval) return;
    lastClockUpdate_ = now;
    UpdateFragsText();  // also catches the reset on play again, which comes as a call later
    // The score refresh stands before this return on purpose: it has to run even when ClockText
    // reports nothing to write.
    if (!ClockText(ClockSeconds(), clockText)) return;
    if (ui::Text* t = timelLabel.get()) t->text = clockText;
}

void GameWindow::UpdateFragsText() {
    const GameController* gc = GameController::instance();
    if (!gc) return;
    const GameMode mode = GetMatchState(context()).gameType;
    if (mode == GameMode::TeamFight) {
        // Gives for example "3 : 5", with team A always on the left, matching the order in the
        // score panel.
        fragsText = std::to_string(gc->teamScores.TeamAScore) + " : " + std::to_string(gc->teamScores.TeamBScore);
    } else if (mode == GameMode::PvP || mode == GameMode::BattleRoyale) {
        const CharacterMotor* me = gc->OurPlayer.get();
        // Until the local character and its health exist, the earlier text stays on show and the
        // widget is not refreshed.
        if (!me || !me->health) return;
        fragsText = LocalizatioManager::GetStringByKey("frags") + ": " + std::to_string(me->health->FragsCount);
    } else {
        // The remaining modes have no frag score, so neither the label nor the FragsWidget is
        // touched from here.
        return;
    }
    if (ui::Text* t = fragsCount.get()) t->text = fragsText;
    if (FragsWidget* w = fragsWidget.get()) w->UpdateFragsCount();
}

void GameWindow::ShowRespawnWhiteScreen() {
    if (RespawnFadePanel* p = respawnFade.get()) p->Show();
}

void GameWindow::ShowLevelUp(int level) {
    levelUpShown = true;
    // The level is stored before any label is looked for. If the banner is not built yet,
    // BuildScreens writes the text from this number and shows the banner while levelUpShown is
    // set.
    levelUpLevel = level;
    ++levelUps;
    if (ui::Text* t = levelUpLabel.get()) t->text = LocalizatioManager::GetStringByKey("new_level") + ": " + std::to_string(level);
    if (GameObject* p = levelUpPanel.get()) {
        p->SetActive(true);
        // A pop as it appears.
        auto& tweens = engine::TweenManager::Of(context());
        // A second level gained while the banner is still growing would leave two tweens pulling
        // at one scale, so the old one is ended first. The banner then starts again at 0.6 and
        // reaches full size in 0.35 seconds.
        tweens.Kill(&p->transform());
        p->transform().SetLocalScale({0.6f, 0.6f, 1});
        tweens.Scale(&p->transform(), {1, 1, 1}, 0.35f);
    }
    // Restarts the wait. Without this the timer of an earlier level would hide the new banner too
    // soon.
    if (levelUpHide_) StopSequence(levelUpHide_);
    levelUpHide_ = StartSequence(HideLevelUpLater());
}

engine::Sequence GameWindow::HideLevelUpLater() {
    co_await engine::Seconds{kLevelUpSeconds};
    // The handle is cleared as soon as the wait is over, so a later ShowLevelUp does not try to
    // stop a sequence that has already done its work.
    levelUpHide_ = {};
    levelUpShown = false;
    SetShown(levelUpPanel, false);
}

void GameWindow::ShowDamageFX() {
    // Counts each hit reported, with or without a panel; damageFXRuns below counts only the
    // flashes that really start.
    ++damageFXShown;
    ui::Image* img = damageFXPanel.get();
    if (!img) return;
    ++damageFXRuns;
    auto& tweens = engine::TweenManager::Of(context());
    // A new hit restarts the flash: the old fade's end must not hide this one.
    tweens.Kill(img);
    img->gameObject().SetActive(true);
    img->color.a = 0;
    // The fades finish long after this call returns, so their callbacks hold a Ref and test it, in
    // case the image goes away in between.
    engine::Ref<ui::Image> ref = img;
    // Two fades in a row: up to 0.96 in 0.93 seconds, then down to 0 in 0.3, so about 1.23 seconds
    // from hit to hidden. The second is started by the end of the first, and the object is
    // switched off only after both.
    ui::TweenFade(tweens, img, 0.96f, 0.93f).OnComplete([ref, &tweens] {
        if (ui::Image* i = ref.get())
            ui::TweenFade(tweens, i, 0, 0.3f).OnComplete([ref] {
                if (ui::Image* j = ref.get()) j->gameObject().SetActive(false);
            });
    });
}

bool GameWindow::damageFXVisible() const {
    const ui::Image* img = damageFXPanel.get();
    // Reads the object's own flag, which is on from the first moment of the flash, while the
    // colour is still clear, until the second fade ends.
    return img && img->gameObject().activeSelf();
}

void GameWindow::ShowRedDamage() {
    GameObject* panel = redDamagePanel.get();
    if (!panel) return;
    // The frame is made of four separate edges, and a group fades them as one. It is added the
    // first time the frame is shown and reused after that.
    auto* group = panel->GetComponent<ui::CanvasGroup>();
    if (!group) group = panel->AddComponent<ui::CanvasGroup>();
    auto& tweens = engine::TweenManager::Of(context());
    // The same restart rule as in ShowDamageFX: the end of an older fade would otherwise switch
    // the panel off in the middle of this one.
    tweens.Kill(group);
    panel->SetActive(true);
    group->alpha = 0;
    engine::Ref<GameObject> ref = panel;
    engine::Ref<ui::CanvasGroup> g = group;
    // Fades in and out in 0.4 seconds each, so an undisturbed frame is up for 0.8 seconds.
    ui::TweenFade(tweens, group, 1, 0.4f).OnComplete([ref, g, &tweens] {
        if (ui::CanvasGroup* cg = g.get())
            ui::TweenFade(tweens, cg, 0, 0.4f).OnComplete([ref] {
                if (GameObject* p = ref.get()) p->SetActive(false);
            });
    });
}

void GameWindow::SetYourLastEnemyName(const std::string& name) {
    yourLastEnemyNameShown = true;
    // The name is kept as it came, and only the copy for the label is escaped. Names are free
    // text, and the label would read markup in them.
    yourLastEnemyName = name;
    if (ui::Text* t = YourLastEnemyNameLabel.get()) {
        t->text = ui::EscapeRichText(name);
        t->gameObject().SetActive(true);
    }
}

void GameWindow::SetChatText(const std::vector<std::string>& lines) {
    // First every line's background is hidden, then the loop below shows those that have text.
    // chatLines is filled in BuildHud, so before that both loops have nothing to do.
    for (const auto& l : chatLines)
        if (ui::Text* t = l.get(); t && t->transform().parent()) t->transform().parent()->gameObject().SetActive(false);
    // Goes over the slots on screen and not over the lines given. With two lines the first two
    // slots show and the rest are emptied; lines beyond the number of slots are not shown.
    for (size_t i = 0; i < chatLines.size(); ++i) {
        ui::Text* t = chatLines[i].get();
        if (!t) continue;
        // The holder is the dark pill behind the text. A label without a parent is switched
        // itself.
        GameObject* holder = t->transform().parent() ? &t->transform().parent()->gameObject() : &t->gameObject();
        if (i < lines.size()) {
            holder->SetActive(true);
            t->text = lines[i];
            // An empty line would leave a pill with nothing in it, so its holder is hidden again.
            if (lines[i].empty()) holder->SetActive(false);
        } else {
            t->text.clear();
            holder->SetActive(false);
        }
    }
}

void GameWindow::ShowMainUI(bool show) {
    // Kept as well as applied, because BuildControls reads it when it finishes. The pause panel
    // and the result screens are siblings of MainUI, so they are not affected by hiding it.
    mainControlsShown = show;
    SetShown(MainUI, show);
}

void GameWindow::OnPause() {
    if (PauseWindow* w = pauseWindow.get()) w->Show();
    SetShown(PausePanel, true);
    // Input stops only if there really is a pause panel. Without one there would be no resume
    // button, and the player could not get the controls back.
    if (GameInputController* gic = gameInputController.get()) gic->inputPaused = PausePanel.get() != nullptr;
}

void GameWindow::OnPauseExit() {
    // Undoes OnPause step by step and also closes the save panel, so the next pause does not open
    // with it on top.
    if (PauseWindow* w = pauseWindow.get()) {
        w->isOpened = false;
        w->ShowSaveGamePanel(false);
    }
    SetShown(PausePanel, false);
    // Cleared without a condition, unlike in OnPause: releasing the input is right whether or not
    // there was a panel.
    if (GameInputController* gic = gameInputController.get()) gic->inputPaused = false;
}
bool GameWindow::pausePanelShown() const { return PausePanel && PausePanel->activeSelf(); }

void GameWindow::OnMenuButtonClick() {
    // The pause is ended first so that the input is not left stopped. Listeners of
    // MainMenuRequested then run before the controller is told to leave the match.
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

void GameWindow::OnEnterVehicleMode(VehicleType type) {
    vehicleModeShown = true;
    const GameController* gc = GameController::instance();
    CharacterMotor* me = gc ? gc->OurPlayer.get() : nullptr;
    // Each step tolerates a missing link: with no controller, no character or no seat the player
    // counts as a passenger, who is left with the get-out button.
    const CharacterSeat* seat = me ? me->Seat() : nullptr;
    const bool driver = seat && seat->IsMainDriver();
    IPlayerSittableVehicle* vehicle = seat ? seat->myCar() : nullptr;
    const bool wheeled = type == VehicleType::Car || type == VehicleType::Moto;
    // Cars, motorbikes and horses are driven from this panel; in anything else the get-out
    // button alone keeps the player from being stuck inside.
    const bool drives = (wheeled || type == VehicleType::Horse) && driver;
    // Aircraft have panels of their own (the stick and the engine buttons); the car panel keeps
    // only its get-out button for them.
    const bool flies = (type == VehicleType::Heli || type == VehicleType::Plane) && driver;
    // The argument asks for the get-out button alone. The driver of a car gives drives true and
    // passes false, so the pedals show. A passenger in the same car, or a pilot, passes true.
    if (CarInputController* panel = CarInputController::instance()) panel->EnterCarMode(!drives);
    // The camera button stays for those who drive and for a helicopter pilot. It is hidden for a
    // plane and for passengers.
    SetShown(cameraModeBtn, drives || (flies && type == VehicleType::Heli));
    SetShown(PlayerControlsPanel, false);
    SetShown(getInCarButton, false);
    // Hiding the mark also stops LateUpdate from moving the aim point while the player sits in the
    // vehicle.
    if (ui::Image* aim = AimSprite.get()) aim->gameObject().SetActive(false);
    if (CarHPWidget* hp = carHPWidget.get())
        hp->Follow((drives || flies) && vehicle ? dynamic_cast<Vehicle*>(vehicle) : nullptr);
}

// The reverse of OnEnterVehicleMode. It restores the on-foot set without asking what was shown
// before, so it is also right after a crash or a death.
void GameWindow::OnEnterPlayerMode() {
    vehicleModeShown = false;
    if (CarInputController* panel = CarInputController::instance()) panel->EnterPlayerMode();
    SetShown(PlayerControlsPanel, true);
    // Kept hidden on leaving, even though the vehicle is right beside the player; the next
    // getInButton event decides whether to offer it again.
    SetShown(getInCarButton, false);
    SetShown(cameraModeBtn, true);
    if (ui::Image* aim = AimSprite.get()) aim->gameObject().SetActive(true);
    if (CarHPWidget* hp = carHPWidget.get()) hp->Follow(nullptr);
}

void GameWindow::OnEnterSniperMode(bool enter) { SetShown(sniperAimPanel, enter); }

}  // namespace game

namespace game {

namespace {

std::string L(std::string_view key) { return LocalizatioManager::GetStringByKey(key); }

ui::Text* Label(engine::Transform* parent, const std::string& text, float size, Color color, Vector2 corner, Vector2 pos,
                Vector2 box, ui::TextAnchor anchor = ui::TextAnchor::MiddleCenter, bool bold = true) {
    ui::Text* t = ui::CreateText(parent, text, size, color, anchor, bold, box);
    ui::RectOf(t->gameObject())->Place(corner, pos, box);
    return t;
}

// A dimmed full-screen layer that takes every finger, with a card in the middle.
ui::Image* Card(engine::Transform* root, const std::string& name, Vector2 size, GameObject*& layer) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    ui::Image* dim = HitArea(root, name);
    dim->color = Color(0, 0, 0, 0.5f);
    ui::RectOf(dim->gameObject())->Stretch();
    // Two objects come back: the returned card is the parent for the contents, while layer is the
    // full-screen object round it. The screens keep the layer as their panel, since switching it
    // takes the dimming and the card together.
    layer = &dim->gameObject();
    ui::Image* card = ui::CreatePanel(&dim->transform(), "Card", theme.panel, size);
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, 0}, size);
    return card;
}

GameObject* List(engine::Transform* parent, Vector2 pos, Vector2 size) {
    ui::ScrollRect* list = ui::CreateScrollView(parent, size, 6);
    ui::RectOf(list->gameObject())->Place({0.5f, 0.5f}, pos, size);
    // Hands back the object that rows are added to, not the scroll view, and falls back to the
    // view itself if it has no content.
    return list->content ? &list->content->gameObject() : &list->gameObject();
}

// x0 is the middle of the rows, measured from the centre of the card. The name label is 280 wide
// and centred at x0 - 64, so it starts at x0 - 204; a 520-wide row starts at x0 - 260, and the
// difference is the 56 mentioned below.
void Header(engine::Transform* card, float y, float x0) {
    ui::Theme& theme = ui::Theme::Of(card->context());
    // Over the rows' columns: name from 56, frags at 340, reward at 430 of a 520-wide row.
    Label(card, L("player_name"), 22, theme.textMuted, {0.5f, 0.5f}, {x0 - 64, y}, {280, 30}, ui::TextAnchor::MiddleLeft);
    Label(card, L("frags"), 22, theme.textMuted, {0.5f, 0.5f}, {x0 + 120, y}, {110, 30});
    Label(card, L("reward"), 22, theme.textMuted, {0.5f, 0.5f}, {x0 + 210, y}, {110, 30});
}

}  // namespace

void GameWindow::BuildHud(engine::Transform* root) {
    ui::Theme& theme = ui::Theme::Of(context());
    // Tags go first: the controls draw over them.
    GameObject* tags = ui::CreateObject(root, "HUDLayer");
    ui::RectOf(*tags)->Stretch();
    tags->transform().SetSiblingIndex(0);
    // The HUD manager puts its tags into this layer and needs the canvas as well, so it gets both
    // here.
    if (HUDManager* hud = hudManager.get()) {
        hud->canvas = gameWindowCanvas;
        hud->tagLayer = tags;
    }
    // MainUI is used without a check, so this method may run only after BuildControls has created
    // it.
    engine::Transform* main = &MainUI->transform();

    // The clock, top middle.
    ui::Image* pill = ui::CreateImage(main, "ClockPill", theme.pill, Color(0, 0, 0, 0.45f), {150, 52});
    ui::RectOf(pill->gameObject())->Place({0.5f, 1}, {0, -18}, {150, 52});
    pill->raycastTarget = false;
    timelLabel = Label(&pill->transform(), "00:00", 34, Color::white(), {0.5f, 0.5f}, {0, 0}, {150, 52});
    // The survival mode hides the clock; its score panel below shows the wave instead. The label
    // is still created, so UpdateClock needs no special case.
    if (GetMatchState(context()).gameType == GameMode::ZombieSurvival) pill->gameObject().SetActive(false);

    // The own health bar, top left beside the pause button: a red bar, a dark cover over the lost part.
    ui::Image* heart = ui::CreateIcon(main, ui::Icon::Heart, 44);
    ui::RectOf(heart->gameObject())->Place({0, 1}, {110, -24}, {44, 44});
    heart->raycastTarget = false;
    ui::Image* bar = ui::CreateImage(main, "HipPointsBar", theme.white, Color(0.92f, 0.16f, 0.16f, 1), {260, 26});
    ui::RectOf(bar->gameObject())->Place({0, 1}, {160, -33}, {260, 26});
    bar->raycastTarget = false;
    // The mask cuts off the part of the cover that has slid past the right end of the bar. Without
    // it the cover of a healthy player would lie as a dark block beside the bar.
    bar->gameObject().AddComponent<ui::RectMask2D>();
    ui::Image* dark = ui::CreateImage(&bar->transform(), "DarkBack", theme.white, Color(0.1f, 0.1f, 0.12f, 0.85f), {260, 26});
    ui::RectOf(dark->gameObject())->Place({0, 0.5f}, {260, 0}, {260, 26});
    dark->raycastTarget = false;
    if (HipPointsWidget* hp = GetComponent<HipPointsWidget>()) {
        hp->darkBack = ui::RectOf(dark->gameObject());
        // A negative shownHP means no value has arrived yet. Otherwise the last one is applied
        // again, because UpdateHP could not move a cover that did not exist.
        if (hp->shownHP >= 0) hp->UpdateHP(hp->shownHP);
    }

    // The bodyguard call, where the character has bought any.
    if (BodyguardsWidget* bw = bodyguardsWidget.get()) BuildBodyguardsWidget(main, *bw);

    // The score panel and the last enemy, under the bar: one panel per mode.
    GameObject* frags = ui::CreateObject(main, "FragsWidget", {420, 40});
    ui::RectOf(*frags)->Place({0, 1}, {110, -70}, {420, 40});
    fragsPanel = frags;
    const GameMode mode = GetMatchState(context()).gameType;
    if (FragsWidget* fw = fragsWidget.get()) {
        engine::Transform* f = &frags->transform();
        // The three mode panels are stretched over the same place, so only one of them should be
        // visible at a time. ApplyMode is called below, once all three have been stored.
        auto panelOf = [&](const char* name) {
            GameObject* go = ui::CreateObject(f, name, {420, 40});
            ui::RectOf(*go)->Stretch();
            return go;
        };
        // Placed by the left edge; a long team name runs over rather than wrapping.
        auto outlined = [&](engine::Transform* parent, const std::string& text, Color c, float x, float w, ui::TextAnchor a,
                            float size = 28) {
            ui::Text* t = Label(parent, text, size, c, {0, 0.5f}, {x, 0}, {w, 40}, a);
            t->horizontalOverflow = ui::HorizontalWrapMode::Overflow;
            t->gameObject().AddComponent<ui::Outline>();
            return t;
        };
        GameObject* dm = panelOf("DeathMatchPanel");
        outlined(&dm->transform(), L("frags") + ":", Color::white(), 50, 110, ui::TextAnchor::MiddleLeft);
        fw->fragsCount = outlined(&dm->transform(), "0", theme.accent, 165, 80, ui::TextAnchor::MiddleLeft);
        fw->DeathMatchPanel = dm;
        GameObject* tf = panelOf("TeamFightPanel");
        const DataModel* dmodel = DataModel::instance();
        // Plain blue and red stand in when there is no data model, so the panel can be built
        // without the catalogue.
        const Color colourA = dmodel ? dmodel->teamA_Color : Color(0, 0, 1, 1);
        const Color colourB = dmodel ? dmodel->teamB_Color : Color(1, 0, 0, 1);
        // The parts run from left to right without overlapping: name 0 to 150, score 155 to 199,
        // colon 199 to 213, score 213 to 257, name 262 to 412, in a panel 420 wide. The names are
        // aligned towards the scores.
        fw->teamA_name = outlined(&tf->transform(), "", colourA, 0, 150, ui::TextAnchor::MiddleRight, 24);
        fw->TeamA_fragsCount = outlined(&tf->transform(), "0", Color::white(), 155, 44, ui::TextAnchor::MiddleCenter);
        outlined(&tf->transform(), ":", Color::white(), 199, 14, ui::TextAnchor::MiddleCenter);
        fw->TeamB_fragsCount = outlined(&tf->transform(), "0", Color::white(), 213, 44, ui::TextAnchor::MiddleCenter);
        fw->teamB_name = outlined(&tf->transform(), "", colourB, 262, 150, ui::TextAnchor::MiddleLeft, 24);
        fw->TeamFightPanel = tf;
        GameObject* zs = panelOf("ZombieSurvPanel");
        outlined(&zs->transform(), L("wave") + ":", Color::white(), 50, 110, ui::TextAnchor::MiddleLeft);
        // Starts from the widget's own waveText, so a wave set before this point shows at once.
        fw->curZWave = outlined(&zs->transform(), fw->waveText, theme.accent, 165, 80, ui::TextAnchor::MiddleLeft);
        fw->ZombieSurvPanel = zs;
        // A word, not an icon: the chat button under it has the speech bubble.
        ui::Button* list = ui::CreateButton(main, L("kick_window_title"), ui::ButtonStyle::Secondary, {150, 64}, 26);
        list->gameObject().SetName("OtherPlayersButton");
        // The left column keeps steps of 18 units: the pause button ends 96 below the top, this
        // one runs from 114 to 178, and the chat button starts at 196.
        ui::RectOf(list->gameObject())->Place({0, 1}, {24, -114}, {150, 64});
        engine::Ref<FragsWidget> fref = fw;
        // The click only raises the widget's event, and the window answers it below. Anything else
        // that raises the event opens the same list.
        list->onClick.Subscribe([fref] { if (fref) fref->OtherPlayersListRequested.Raise(); });
        engine::Ref<GameWindow> self = this;
        fw->OtherPlayersListRequested.Subscribe([self] { if (self) self->ShowKickOutWindow(); });
        fw->otherPlayersButton = &list->gameObject();
        list->gameObject().SetActive(false);
        fw->ApplyMode();
    }
    // In a mode without a score, such as the sandbox, the whole panel is hidden, whatever
    // ApplyMode chose inside it.
    frags->SetActive(mode == GameMode::PvP || mode == GameMode::TeamFight || mode == GameMode::BattleRoyale ||
                     mode == GameMode::ZombieSurvival);
    // Fills the panel right away instead of leaving the zeros until the next clock tick.
    UpdateFragsText();
    YourLastEnemyNameLabel =
        Label(main, "", 24, Color(1, 0.35f, 0.3f, 1), {0, 1}, {110 + 150, -104}, {300, 32}, ui::TextAnchor::MiddleLeft);
    YourLastEnemyNameLabel->gameObject().AddComponent<ui::Outline>();
    YourLastEnemyNameLabel->gameObject().SetActive(false);

    // The chat lines, top left beside the buttons and clear of the aim mark; each holder shows
    // only with a line in it. Under them the line being typed; the chat button under the
    // players' list.
    GameObject* chatPanel = ui::CreateObject(main, "ChatWidget");
    ui::RectOf(*chatPanel)->Stretch();
    auto* chat = chatPanel->AddComponent<ChatWidget>();
    chatWidget = chat;
    {
        ui::Image* typing = ui::CreateImage(&chatPanel->transform(), "ChatInput", theme.pill, Color(0, 0, 0, 0.6f), {460, 38});
        // Sits 6 units under the last chat line, however many there are. With five lines, say, the
        // last one runs from 262 to 296 below the top and this starts at 112 + 5 * 38 = 302.
        ui::RectOf(typing->gameObject())->Place({0, 1}, {190, -112 - ChatController::MAX_LINES_COUNT * 38.0f}, {460, 38});
        typing->raycastTarget = false;
        chat->inputText = Label(&typing->transform(), "", 22, Color::white(), {0.5f, 0.5f}, {0, 0}, {440, 38},
                                ui::TextAnchor::MiddleLeft, false);
        chat->inputLine = &typing->gameObject();
        typing->gameObject().SetActive(false);
    }
    ui::Button* chatBtn = RoundButton(main, ui::Icon::Chat, ui::ButtonStyle::Secondary, 72, {0, 1}, {24, -196}, "ChatButton");
    chatBtn->onClick.Subscribe([this] { OnWriteChatMeesgeBtn(); });
    chatButton = chatBtn;
    for (int i = 0; i < ChatController::MAX_LINES_COUNT; ++i) {
        ui::Image* holder = ui::CreateImage(&chatPanel->transform(), "ChatLine" + std::to_string(i), theme.pill,
                                            Color(0, 0, 0, 0.35f), {460, 34});
        ui::RectOf(holder->gameObject())->Place({0, 1}, {190, -110 - i * 38.0f}, {460, 34});
        holder->raycastTarget = false;
        // The label has to be a direct child of its pill: SetChatText finds the background to show
        // or hide through the label's parent.
        chatLines.emplace_back(Label(&holder->transform(), "", 22, Color::white(), {0.5f, 0.5f}, {0, 0}, {440, 34},
                                     ui::TextAnchor::MiddleLeft, false));
        holder->gameObject().SetActive(false);
    }

    // The get-in button waits for the vehicles.
    ui::Button* getIn = RoundButton(main, ui::Icon::ArrowRight, ui::ButtonStyle::Success, 96, {1, 0}, {-400, 60}, "GetInCarButton");
    getIn->onClick.Subscribe([] {
        // The switcher is looked up at the press and not stored, because it comes with the cameras
        // and may not exist while the interface is being built.
        if (CarOrPlayerSwitcher* sw = CarOrPlayerSwitcher::instance()) sw->EnterCar();
    });
    getInButton = getIn;
    getInCarButton = &getIn->gameObject();
    getIn->gameObject().SetActive(false);
    // This panel and the flight panel each move themselves to the bottom of MainUI. As the flight
    // panel comes second it ends lowest, so the get-out and fire buttons of the driving panel lie
    // over the flight stick's wide touch area.
    BuildCarPanel(main);
    BuildFlightPanel(main);

    // The sniper scope: a dark ring round the middle with cross hairs.
    ui::Image* scope = ui::CreateImage(root, "SniperAimPanel", theme.ring, Color(0, 0, 0, 0.85f), {620, 620});
    ui::RectOf(scope->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {620, 620});
    scope->raycastTarget = false;
    // The two hairs: one 560 wide and 2 high, the other 2 wide and 560 high, both centred on the
    // ring.
    for (Vector2 size : {Vector2{560, 2}, Vector2{2, 560}}) {
        ui::Image* line = ui::CreateImage(&scope->transform(), "Hair", theme.white, Color(0, 0, 0, 0.8f), size);
        ui::RectOf(line->gameObject())->Place({0.5f, 0.5f}, {0, 0}, size);
        line->raycastTarget = false;
    }
    sniperAimPanel = &scope->gameObject();
    scope->gameObject().SetActive(false);

    // The damage flash and the red frame over everything, taking no fingers.
    // The flash rims the view rather than filling it: at its peak of 0.96 a filled screen would
    // hide the fight (and the one who is shooting) for a second on every hit.
    ui::Image* flash = ui::CreateImage(root, "DamageFX", theme.panelSprite, Color(0.85f, 0.05f, 0.05f, 0), {1280, 720});
    flash->type = ui::Image::Type::Sliced;
    flash->fillCenter = false;
    flash->pixelsPerUnitMultiplier = 0.4f;  // 80-unit rims
    ui::RectOf(flash->gameObject())->Stretch();
    // Under the controls, so the health bar and the buttons stay readable through it.
    if (GameObject* controls = MainUI.get(); controls && controls->transform().parent() == root)
        flash->transform().SetSiblingIndex(controls->transform().GetSiblingIndex());
    flash->raycastTarget = false;
    damageFXPanel = flash;
    flash->gameObject().SetActive(false);
    GameObject* frame = ui::CreateObject(root, "RedDamagePanel");
    ui::RectOf(*frame)->Stretch();
    struct Edge { Vector2 min, max; };
    // The edges are given as fractions of the screen, so they fit any shape: 6 percent at the top
    // and bottom, 4 percent at the sides. At 1280 x 720 that is about 43 and 51 units.
    for (Edge e : {Edge{{0, 0}, {1, 0.06f}}, Edge{{0, 0.94f}, {1, 1}}, Edge{{0, 0}, {0.04f, 1}}, Edge{{0.96f, 0}, {1, 1}}}) {
        ui::Image* edge = ui::CreateImage(&frame->transform(), "Edge", theme.white, Color(0.9f, 0, 0, 0.8f), {10, 10});
        ui::RectTransform* r = ui::RectOf(edge->gameObject());
        r->anchorMin = e.min;
        r->anchorMax = e.max;
        // With no size or offset of its own the edge fills exactly the span between its anchors;
        // the 10 x 10 it was created with no longer counts.
        r->sizeDelta = {0, 0};
        r->anchoredPosition = {0, 0};
        edge->raycastTarget = false;
    }
    redDamagePanel = frame;
    frame->SetActive(false);

    // While the match connects.
    // While the match connects: a card in the middle that lets the view show round it.
    ui::Image* connecting = ui::CreatePanel(root, "NetworkConnectionPanel", Color(0.08f, 0.1f, 0.16f, 0.85f), {520, 150});
    ui::RectOf(connecting->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {520, 150});
    // The card takes no fingers, so the controls under it can be used while the match is still
    // connecting.
    connecting->raycastTarget = false;
    Label(&connecting->transform(), L("loading"), 40, Color::white(), {0.5f, 0.5f}, {0, 30}, {500, 60});
    NetworkConnectionLog = Label(&connecting->transform(), "", 18, theme.textMuted, {0.5f, 0.5f}, {0, -30}, {500, 60},
                                 ui::TextAnchor::UpperCenter, false);
    NetworkConnectionPanel = &connecting->gameObject();
    // Only a match on its way to the local character connects.
    const GameController* gc = GameController::instance();
    connecting->gameObject().SetActive(connectionPanelShown && gc && !gc->OurPlayer);
}

// The flight panel, shared by the helicopter and the plane: a stick of its own on the left thumb,
// the two engine buttons on the right. Each aircraft's panel shows it while it flies.
void GameWindow::BuildFlightPanel(engine::Transform* main) {
    GameObject* panel = ui::CreateObject(main, "FlightControlsPanel");
    ui::RectOf(*panel)->Stretch();
    panel->transform().SetSiblingIndex(0);
    engine::Transform* p = &panel->transform();
    GameObject* controls = gameInputController ? &gameInputController->gameObject() : nullptr;
    HeliInputController* heli = controls ? controls->GetComponent<HeliInputController>() : nullptr;
    PlaneInputController* plane = controls ? controls->GetComponent<PlaneInputController>() : nullptr;
    // The panel serves both aircraft, so it is wired only when both controllers are there.
    // Otherwise it stays hidden and neither gets a stick or a panel from here.
    if (!controls || !heli || !plane) {
        panel->SetActive(false);
        return;
    }
    // The second stick, separate from the on-foot one, so that each keeps its own touch area and
    // its own objects.
    auto* joy = controls->AddComponent<JoystickController>();
    BuildJoystick(p, "Flight", joy, gameWindowCanvas.get());

    // Whichever panel flies takes the buttons.
    engine::Ref<HeliInputController> heliRef = heli;
    engine::Ref<PlaneInputController> planeRef = plane;
    // Decides at each press which aircraft gets it. The panel is built long before anyone flies,
    // and with neither flying the press is dropped.
    auto flying = [heliRef, planeRef]() -> AircraftPanel* {
        if (HeliInputController* h = heliRef.get(); h && h->flying()) return h;
        if (PlaneInputController* pl = planeRef.get(); pl && pl->flying()) return pl;
        return nullptr;
    };
    // The helper itself refers to the local variable, but the handlers inside copy it. They must,
    // since they run long after this method has returned.
    auto hold = [&flying](ui::Button* b, void (AircraftPanel::*down)(), void (AircraftPanel::*up)()) {
        b->onPointerDown.Subscribe([flying, down](int) { if (AircraftPanel* a = flying()) (a->*down)(); });
        b->onPointerUp.Subscribe([flying, up](int) { if (AircraftPanel* a = flying()) (a->*up)(); });
    };
    // Left of the fire button, which the driving panel shows for an aircraft with a gun.
    ui::Button* up = RoundButton(p, ui::Icon::ArrowUp, ui::ButtonStyle::Success, 150, {1, 0}, {-230, 210}, "EngineUpButton");
    hold(up, &AircraftPanel::OnEngineUpBtnDown, &AircraftPanel::OnEngineUpBtnUp);
    ui::Button* down = RoundButton(p, ui::Icon::ArrowDown, ui::ButtonStyle::Danger, 130, {1, 0}, {-240, 40}, "EngineDownButton");
    hold(down, &AircraftPanel::OnEngineDownBtnDown, &AircraftPanel::OnEngineDownBtnUp);
    // Both aircraft get the same stick and the same panel object, so whichever is flown shows
    // identical controls.
    for (AircraftPanel* a : {static_cast<AircraftPanel*>(heli), static_cast<AircraftPanel*>(plane)}) {
        a->myJoystick = joy;
        a->controls = panel;
    }
    panel->SetActive(false);
}

// The driving panel: steering on the left thumb, the pedals on the right, the get-out button;
// and the car's health under the clock.
void GameWindow::BuildCarPanel(engine::Transform* main) {
    ui::Theme& theme = ui::Theme::Of(context());
    GameObject* panel = ui::CreateObject(main, "CarControlsPanel");
    ui::RectOf(*panel)->Stretch();
    panel->transform().SetSiblingIndex(0);  // under the clock, the bars and the pause button
    CarControlsPanel = panel;
    engine::Transform* p = &panel->transform();
    // The steering buttons have a group of their own because it is hidden for passengers and
    // pilots, while the get-out button outside it has to remain.
    GameObject* driving = ui::CreateObject(p, "CarDrivingButtons");
    ui::RectOf(*driving)->Stretch();
    carDrivingButtons = driving;
    engine::Transform* d = &driving->transform();

    CarInputController* cic = gameInputController ? gameInputController->GetComponent<CarInputController>() : nullptr;
    engine::Ref<CarInputController> ref = cic;
    // Held buttons: down sets the input, up (or the button hidden under the finger) clears it.
    auto hold = [&ref](ui::Button* b, void (CarInputController::*down)(), void (CarInputController::*up)()) {
        // As in the flight panel, the Ref is copied into each handler; the reference in the helper
        // is valid only while this method runs.
        b->onPointerDown.Subscribe([ref, down](int) { if (CarInputController* c = ref.get()) (c->*down)(); });
        b->onPointerUp.Subscribe([ref, up](int) { if (CarInputController* c = ref.get()) (c->*up)(); });
    };
    // The horse rides on the same arrows.
    HorseInputController* hic = gameInputController ? gameInputController->GetComponent<HorseInputController>() : nullptr;
    engine::Ref<HorseInputController> horseRef = hic;
    auto holdHorse = [&horseRef](ui::Button* b, void (HorseInputController::*down)(), void (HorseInputController::*up)()) {
        b->onPointerDown.Subscribe([horseRef, down](int) { if (HorseInputController* h = horseRef.get()) (h->*down)(); });
        b->onPointerUp.Subscribe([horseRef, up](int) { if (HorseInputController* h = horseRef.get()) (h->*up)(); });
    };
    ui::Button* left = RoundButton(d, ui::Icon::ArrowLeft, ui::ButtonStyle::Neutral, 150, {0, 0}, {40, 50}, "CarLeftButton");
    hold(left, &CarInputController::OnLeftDown, &CarInputController::OnLeftUp);
    // Both controllers listen to the same arrow, so each press reaches the car and the horse. The
    // pedals below are shared in the same way.
    holdHorse(left, &HorseInputController::OnLeftDown, &HorseInputController::OnLeftUp);
    leftButton = left;
    ui::Button* right = RoundButton(d, ui::Icon::ArrowRight, ui::ButtonStyle::Neutral, 150, {0, 0}, {220, 50}, "CarRightButton");
    hold(right, &CarInputController::OnRightDown, &CarInputController::OnRightUp);
    holdHorse(right, &HorseInputController::OnRightDown, &HorseInputController::OnRightUp);
    rightButton = right;
    // The accelerator spans 40 to 210 units from the right edge and the brake 240 to 370, so 30
    // units lie between them, as between the two steering arrows.
    ui::Button* accel = RoundButton(d, ui::Icon::ArrowUp, ui::ButtonStyle::Success, 170, {1, 0}, {-40, 60}, "CarAccelButton");
    hold(accel, &CarInputController::OnAccelDown, &CarInputController::OnAccelUp);
    holdHorse(accel, &HorseInputController::OnAccelDown, &HorseInputController::OnAccelUp);
    accelButton = accel;
    ui::Button* brake = RoundButton(d, ui::Icon::ArrowDown, ui::ButtonStyle::Danger, 130, {1, 0}, {-240, 50}, "CarBrakeButton");
    hold(brake, &CarInputController::OnBrakeDown, &CarInputController::OnBrakeUp);
    holdHorse(brake, &HorseInputController::OnBrakeDown, &HorseInputController::OnBrakeUp);
    brakeButton = brake;
    // Fire, above the pedals: shown to the driver of a vehicle with a gun.
    ui::Button* fire = RoundButton(p, ui::Icon::Ammo, ui::ButtonStyle::Danger, 140, {1, 0}, {-60, 250}, "CarShootButton");
    hold(fire, &CarInputController::ShootBtnDown, &CarInputController::ShootBtnUp);
    carShootButton = fire;
    // The horse's jump, by the fire button's place on the other side of the pedals.
    ui::Button* leap = RoundButton(p, ui::Icon::ArrowUp, ui::ButtonStyle::Primary, 120, {1, 0}, {-250, 250}, "HorseJumpButton");
    // The jump acts on the press alone, so there is no release handler to go with it.
    leap->onPointerDown.Subscribe([horseRef](int) { if (HorseInputController* h = horseRef.get()) h->JumpBtnDown(); });
    horseJumpButton = leap;
    if (hic) {
        hic->jumpBtn = &leap->gameObject();
        // If someone is already riding when the panel is built, the button shows at once, though
        // only on a touch device.
        leap->gameObject().SetActive(hic->horseController && IsTouchDevice(context()));
    } else {
        leap->gameObject().SetActive(false);
    }

    // Top right, under the camera button: by the pedals an arrow read as one more way to steer.
    // 60 high, between the camera button and the sandbox's pick-up column, clear of both.
    ui::Button* leave = ui::CreateButton(p, L("get_out"), ui::ButtonStyle::Secondary, {180, 60});
    leave->gameObject().SetName("LeaveCarButton");
    ui::RectOf(leave->gameObject())->Place({1, 1}, {-24, -102}, {180, 60});
    leave->onClick.Subscribe([] {
        // Getting out is left to the switcher, and the window's controls change through the seat
        // event that Awake listens to, as they do when the player leaves in any other way.
        if (CarOrPlayerSwitcher* sw = CarOrPlayerSwitcher::instance()) sw->GetOutFromCar();
    });
    leaveCarButton = leave;
    if (cic) {
        // These objects are handed over before the mode is applied below, so that call finds what
        // it has to switch.
        cic->leaveCarBtn = &leave->gameObject();
        cic->otherControls = driving;
        cic->shootBtn = &fire->gameObject();
        // Shows what the panel is in now (player mode until someone gets in).
        if (cic->leaveCarBtnShown) cic->EnterCarMode(!cic->otherControlsShown);
        else cic->EnterPlayerMode();
    } else {
        // Without a controller nothing could answer these buttons, so all of them are hidden.
        leave->gameObject().SetActive(false);
        driving->SetActive(false);
        fire->gameObject().SetActive(false);
    }

    // The car's health: a dark pill under the clock with the bar inside it.
    ui::Image* back = ui::CreateImage(main, "CarHPWidget", theme.pill, Color(0, 0, 0, 0.45f), {300, 30});
    ui::RectOf(back->gameObject())->Place({0.5f, 1}, {0, -80}, {300, 30});
    back->raycastTarget = false;
    ui::Image* frame = ui::CreateImage(&back->transform(), "Bar", theme.white, Color(0, 0, 0, 0), {280, 16});
    ui::RectOf(frame->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {280, 16});
    frame->raycastTarget = false;
    // A clear frame that exists just to clip: the fill inside it is cut at the frame's edge. It is
    // 280 x 16 in a 300 x 30 pill, which leaves a border of 10 at the sides and 7 above and below.
    frame->gameObject().AddComponent<ui::RectMask2D>();
    ui::Image* fill = ui::CreateImage(&frame->transform(), "ArmorCount", theme.white, HUDInfo::BarColor(1), {280, 16});
    ui::RectOf(fill->gameObject())->Place({0, 0.5f}, {0, 0}, {280, 16});
    fill->raycastTarget = false;
    if (CarHPWidget* hp = carHPWidget.get()) {
        hp->panel = &back->gameObject();
        hp->armorCountImage = fill;
        // Repeats the current vehicle now that there is a bar to draw it on. With none this is the
        // same call as on leaving a vehicle.
        hp->Follow(hp->car.get());
    } else {
        back->gameObject().SetActive(false);
    }
}

void GameWindow::BuildScreens(engine::Transform* root) {
    ui::Theme& theme = ui::Theme::Of(context());
    // Card writes the full-screen layer of each screen here, and the variable is reused. Every
    // block therefore stores it in its own screen and applies the shown flag before the next Card
    // call. Using that flag lets a screen opened before the build appear now.
    GameObject* layer = nullptr;

    // The team choice.
    if (TeamSelectionPanel* teams = teamSelectionPanel.get()) {
        ui::Image* card = Card(root, "TeamSelectionPanel", {900, 560}, layer);
        engine::Transform* c = &card->transform();
        Label(c, L("join_team_lbl"), 40, theme.text, {0.5f, 1}, {0, -44}, {800, 56});
        const DataModel* dm = DataModel::instance();
        for (int side = 0; side < 2; ++side) {
            // Two columns 400 wide, centred 220 to either side of the middle, so they run from 20
            // to 420 and fit a card that reaches 450 each way.
            const float x = side == 0 ? -220.0f : 220.0f;
            const Color colour = side == 0 ? (dm ? dm->teamA_Color : Color(0, 0, 1, 1)) : (dm ? dm->teamB_Color : Color(1, 0, 0, 1));
            ui::Image* stripe = ui::CreateImage(c, "TeamColour", theme.pill, colour, {400, 60});
            ui::RectOf(stripe->gameObject())->Place({0.5f, 1}, {x, -120}, {400, 60});
            // In the 400-wide stripe the name takes -190 to 110 and the count 125 to 195, so a
            // long name has room without reaching the number.
            ui::Text* name = Label(&stripe->transform(), "", 30, Color::white(), {0.5f, 0.5f}, {-40, 0}, {300, 56});
            ui::Text* count = Label(&stripe->transform(), "0", 30, Color::white(), {0.5f, 0.5f}, {160, 0}, {70, 56});
            GameObject* list = List(c, {x, -10}, {400, 220});
            ui::Button* join = ui::CreateButton(c, L("join_btn"), ui::ButtonStyle::Primary, {300, 80});
            ui::RectOf(join->gameObject())->Place({0.5f, 0}, {x, 50}, {300, 80});
            engine::Ref<TeamSelectionPanel> ref = teams;
            // The two sides look alike and differ only in which fields and which join call they
            // are tied to; a change to one branch usually belongs in the other too.
            if (side == 0) {
                teams->TeamA_name = name;
                teams->TeamA_count = count;
                teams->TeamAPlayersScrollContent = list;
                join->onClick.Subscribe([ref] { if (ref) ref->JoinToTeam_A(); });
            } else {
                teams->TeamB_name = name;
                teams->TeamB_count = count;
                teams->TeamBPlayersScrollContent = list;
                join->onClick.Subscribe([ref] { if (ref) ref->JoinToTeam_B(); });
            }
        }
        teams->panel = layer;
        layer->SetActive(teams->shown);
    }

    // After a death: who did it, the countdown, continue.
    if (MyKillerWindow* killer = killerWindow.get()) {
        ui::Image* strip = ui::CreatePanel(root, "MyKillerWindow", Color(0, 0, 0, 0.55f), {1280, 230}, false);
        ui::RectOf(strip->gameObject())->Place({0.5f, 0}, {0, 0}, {1280, 230});
        engine::Transform* s = &strip->transform();
        // The strip is 230 high and the name box ends 76 below its top, which is 154 above the
        // bottom. The button reaches from 60 to 150, so 4 units are left between them.
        killer->killerName = Label(s, "", 44, Color(1, 0.4f, 0.35f, 1), {0.5f, 1}, {0, -16}, {1000, 60});  // clear of the button
        killer->killerName->gameObject().AddComponent<ui::Outline>();
        killer->counter = Label(s, "", 40, Color::white(), {0.5f, 0}, {0, 60}, {200, 60});
        // Shares its place with the countdown above, so the two would overlap if they were shown
        // together.
        ui::Button* cont = ui::CreateButton(s, L("continue"), ui::ButtonStyle::Success, {340, 90});
        ui::RectOf(cont->gameObject())->Place({0.5f, 0}, {0, 60}, {340, 90});
        engine::Ref<MyKillerWindow> ref = killer;
        cont->onClick.Subscribe([ref] { if (ref) ref->OnContinueClick(); });
        killer->continueBtn = cont;
        killer->myWindow = &strip->gameObject();
        strip->gameObject().SetActive(killer->shown);
    }

    // Adds the part both result tables have in common: the two buttons and the two reward labels.
    // Positions count from the middle of the bottom edge, so they suit the 640-wide card as well
    // as the 1200-wide one.
    auto buttons = [&](engine::Transform* c, ResultTableBase* table) {
        engine::Ref<ResultTableBase> ref = table;
        ui::Button* again = ui::CreateButton(c, L("play"), ui::ButtonStyle::Primary, {260, 80});
        // At 260 wide and 150 off the middle the buttons run from 20 to 280 on either side, with a
        // gap of 40 between them.
        ui::RectOf(again->gameObject())->Place({0.5f, 0}, {150, 40}, {260, 80});
        again->onClick.Subscribe([ref] { if (ref) ref->OnPlayAgain(); });
        ui::Button* menu = ui::CreateButton(c, L("menu"), ui::ButtonStyle::Neutral, {260, 80});
        ui::RectOf(menu->gameObject())->Place({0.5f, 0}, {-150, 40}, {260, 80});
        menu->onClick.Subscribe([ref] { if (ref) ref->OnLoadMenu(); });
        table->totalExpLabel = Label(c, "", 28, theme.text, {0.5f, 0}, {-120, 150}, {240, 40});
        table->totalCoinsLabel = Label(c, "", 28, theme.text, {0.5f, 0}, {120, 150}, {240, 40});
    };

    // The end of a survival game.
    if (SurvivalEndWindow* surv = survivalEndWindow.get()) {
        ui::Image* card = Card(root, "SurvivalEndWindow", {560, 480}, layer);
        engine::Transform* c = &card->transform();
        Label(c, L("game_over"), 40, theme.text, {0.5f, 1}, {0, -44}, {500, 56});
        // These labels start empty and are handed to the window to fill; only the title is fixed
        // here.
        surv->currentScore = Label(c, "", 32, theme.text, {0.5f, 1}, {0, -120}, {500, 44});
        surv->bestScore = Label(c, "", 28, theme.textMuted, {0.5f, 1}, {0, -170}, {500, 40});
        surv->rewardLabel = Label(c, "", 30, theme.text, {0.5f, 1}, {0, -230}, {500, 44});
        engine::Ref<SurvivalEndWindow> ref = surv;
        // The survival window is not given to the shared helper, as its menu handler is a
        // different one. Its buttons are narrower too: 220 wide at 120 off the middle, which
        // leaves 20 between them on the 560-wide card.
        ui::Button* again = ui::CreateButton(c, L("play"), ui::ButtonStyle::Primary, {220, 80});
        ui::RectOf(again->gameObject())->Place({0.5f, 0}, {120, 40}, {220, 80});
        again->onClick.Subscribe([ref] { if (ref) ref->OnPlayAgain(); });
        ui::Button* menu = ui::CreateButton(c, L("menu"), ui::ButtonStyle::Neutral, {220, 80});
        ui::RectOf(menu->gameObject())->Place({0.5f, 0}, {-120, 40}, {220, 80});
        menu->onClick.Subscribe([ref] { if (ref) ref->OnMenuBtn(); });
        surv->panel = layer;
        layer->SetActive(surv->shown);
    }

    // The free-for-all results.
    if (FinalTable* table = finalTable.get()) {
        ui::Image* card = Card(root, "FinalTable", {640, 660}, layer);
        engine::Transform* c = &card->transform();
        // The title high enough that the column names under it stand clear.
        table->titleLabel = Label(c, L("raund_completed"), 38, theme.text, {0.5f, 1}, {0, -18}, {600, 56});
        Header(c, 244, 0);
        // The list reaches 220 above the centre of the card and the column names take 229 to 259,
        // so they stand just over the first row.
        table->listA = List(c, {0, 40}, {540, 360});
        buttons(c, table);
        table->panel = layer;
        layer->SetActive(table->shown);
    }

    // The team results.
    if (TeamFightFinalTable* table = teamFightFinalTable.get()) {
        ui::Image* card = Card(root, "TeamFightFinalTable", {1200, 660}, layer);
        engine::Transform* c = &card->transform();
        table->WinnerTeamName = Label(c, "", 38, theme.text, {0.5f, 1}, {0, -20}, {1000, 56});
        GameObject* winner = ui::CreateObject(c, "WinnerPanel");
        GameObject* draw = ui::CreateObject(c, "DrawPanel");
        table->WinnerPanel = winner;
        table->DrawPanel = draw;
        const DataModel* dm = DataModel::instance();
        for (int side = 0; side < 2; ++side) {
            // Each half is 540 wide and centred 295 from the middle, so it covers 25 to 565 and
            // stays inside a card that reaches 600 each way.
            const float x = side == 0 ? -295.0f : 295.0f;
            const Color colour = side == 0 ? (dm ? dm->teamA_Color : Color(0, 0, 1, 1)) : (dm ? dm->teamB_Color : Color(1, 0, 0, 1));
            ui::Image* stripe = ui::CreateImage(c, "TeamColour", theme.pill, colour, {540, 12});
            // Measured from the centre of the card, whose top is at 330: the stripe takes 246 down
            // to 234, the column names 230 to 200, and the list begins at 200. A taller stripe
            // would run into the names.
            ui::RectOf(stripe->gameObject())->Place({0.5f, 1}, {x, -84}, {540, 12});  // above the column names
            Header(c, 215, x);
            (side == 0 ? table->listA : table->listB) = List(c, {x, 30}, {540, 340});
        }
        buttons(c, table);
        table->panel = layer;
        layer->SetActive(table->shown);
    }

    // A new level: a gold banner over the top of whatever shows, taking no fingers.
    {
        ui::Image* banner = ui::CreateImage(root, "LevelUpPanel", theme.pill, theme.accent, {460, 84});
        ui::RectOf(banner->gameObject())->Place({0.5f, 1}, {0, -110}, {460, 84});
        banner->raycastTarget = false;
        banner->gameObject().AddComponent<ui::Shadow>();
        ui::Image* star = ui::CreateIcon(&banner->transform(), ui::Icon::Star, 60);
        ui::RectOf(star->gameObject())->Place({0, 0.5f}, {46, 0}, {60, 60});
        star->raycastTarget = false;
        levelUpLabel = Label(&banner->transform(), "", 36, Color::white(), {0.5f, 0.5f}, {30, 0}, {360, 70});
        levelUpLabel->gameObject().AddComponent<ui::Outline>();
        // Level 0 means none has been gained, and the label stays empty. Otherwise the text missed
        // by ShowLevelUp, which had no label to write to, is filled in here.
        if (levelUpLevel > 0) levelUpLabel->text = L("new_level") + ": " + std::to_string(levelUpLevel);
        levelUpPanel = &banner->gameObject();
        // A banner that is due appears at once, and the timer already started by ShowLevelUp hides
        // it through the Ref set above.
        banner->gameObject().SetActive(levelUpShown);
    }

    // The respawn flash over everything.
    if (RespawnFadePanel* fade = respawnFade.get()) {
        // Created last in this method, so it covers the screens built before it. It takes no
        // fingers, so a fade in progress does not block the buttons under it.
        ui::Image* img = ui::CreateImage(root, "RespawnFadePanel", theme.white, Color(0, 0, 0, 0), {1280, 720});
        ui::RectOf(img->gameObject())->Stretch();
        img->raycastTarget = false;
        fade->fadeImg = img;
        img->gameObject().SetActive(false);
    }
}

}  // namespace game
