/*
 * Builds the sandbox controls of the game window and implements the small components behind them.
 * BuildSandboxControls creates the carry buttons, the rotation strip, the inventory, the message
 * line and, depending on the game mode, a clean-up button or the save dialog, and connects them
 * through Refs. Taps and drags end in InventoryInputController, messages arrive through the
 * sandbox events, and the save dialog hands its title to GameSavingManager.
 */
#include "game/ui/SandboxWindow.h"

#include <cstdio>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "engine/ui/Theme.h"
#include "engine/ui/Widgets.h"
#include "game/controls/LongTapButton.h"
#include "game/core/MatchState.h"
#include "game/localization/Localization.h"
#include "game/ui/GameWindow.h"
#include "game/ui/InventaryWidget.h"
#include "game/ui/MatchScreens.h"
#include "game/ui/PointerBinding.h"
#include "game/sandbox/GameSavingManager.h"
#include "game/sandbox/InventoryInput.h"
#include "game/sandbox/PlayerInventaryManager.h"

namespace game {

namespace ui = engine::ui;
using engine::Vector2;

// "Fort" saved at 13:05:09 gives "Fort game_01:05:09". Midnight and noon both leave 0 after the
// modulo, which the next step turns into 12.
std::string SaveGamePanel::ComposeTitle(const std::string& typed, const std::tm& local) {
    int hour = local.tm_hour % 12;
    if (hour == 0) hour = 12;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", hour, local.tm_min, local.tm_sec);
    return GameSavingManager::CleanTitle(typed) + " game_" + clock;
}

void SaveGamePanel::OnSaveBtnClick() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const ui::InputField* input = gameNameInput.get();
    // A missing input field counts as an empty name, and the title is then built from the time
    // alone.
    lastTitle = ComposeTitle(input ? input->text() : std::string(), local);
    lastSaved = GameSavingManager::SaveCurrentGameWithName(lastTitle);
    // The dialog closes whether or not the save worked; the outcome stays in lastSaved.
    if (engine::GameObject* d = dialog.get()) d->SetActive(false);
}

void RotationArea::OnPointerDown(ui::PointerEventData& e) {
    // The mouse stands as finger 1, as the controller expects.
    if (InventoryInputController* c = controller.get()) c->RotationAreaDown(e.pointerId < 0 ? 1 : e.pointerId, e.position);
}

// Uses the same finger mapping as OnPointerDown. The three handlers must agree on it, or the
// controller would see a release or a move from a finger that never went down.
void RotationArea::OnPointerUp(ui::PointerEventData& e) {
    if (InventoryInputController* c = controller.get()) c->RotationAreaUp(e.pointerId < 0 ? 1 : e.pointerId);
}

void RotationArea::OnDrag(ui::PointerEventData& e) {
    if (InventoryInputController* c = controller.get()) c->RotationAreaMove(e.pointerId < 0 ? 1 : e.pointerId, e.position);
}

void SandboxMessageLog::Awake() {
    token_ = GetSandboxEvents(context()).MessageLogged.Subscribe([this](const std::string& m) { Show(m); });
}

// The handler captures `this`, so it must not outlive the component.
void SandboxMessageLog::OnDestroy() { GetSandboxEvents(context()).MessageLogged.Unsubscribe(token_); }

// A lookup that returns kNotFoundText means the argument is no key, and it is then shown as it
// came. A new message replaces the current one and starts the full four seconds again; there is no
// queue.
void SandboxMessageLog::Show(const std::string& keyOrText) {
    const std::string localized = LocalizatioManager::GetStringByKey(keyOrText);
    shown_ = localized == kNotFoundText ? keyOrText : localized;
    left_ = kShowSeconds;
    if (ui::Text* t = label.get()) {
        // Escaped so that markup characters in a message appear as plain characters. shown_ keeps
        // the unescaped text, which is what shownText returns.
        t->text = ui::EscapeRichText(shown_);
        t->gameObject().SetActive(true);
    }
}

bool SandboxMessageLog::visible() const { return left_ > 0; }

void SandboxMessageLog::Update() {
    // Once the time has run out left_ stays at or below zero, so the label is hidden once and
    // later frames stop here.
    if (left_ <= 0) return;
    left_ -= context().time().deltaTime;
    if (left_ > 0) return;
    if (ui::Text* t = label.get()) t->gameObject().SetActive(false);
}

namespace {

// Places a 104 by 104 button relative to the middle of the right edge, so a negative x moves it
// into the screen.
ui::Button* SideButton(engine::Transform* parent, ui::Icon icon, ui::ButtonStyle style, Vector2 pos, const char* name) {
    ui::Button* b = ui::CreateIconButton(parent, icon, style, 104);
    b->gameObject().SetName(name);
    ui::RectOf(b->gameObject())->Place({1, 0.5f}, pos, {104, 104});
    return b;
}

}  // namespace

// Most controls go under MainUI when it is set, otherwise under the window itself. The part after
// the game mode check near the end runs for GameMode::Sandbox alone, so controls for the other
// modes must be added before it.
void GameWindow::BuildSandboxControls() {
    engine::Context& ctx = context();
    ui::Theme& theme = ui::Theme::Of(ctx);
    engine::Transform* root = &transform();
    if (engine::GameObject* main = MainUI.get()) root = &main->transform();

    engine::GameObject* panel = ui::CreateObject(root, "SandboxControls");
    ui::RectOf(*panel)->Stretch();
    auto* input = panel->AddComponent<InventoryInputController>();
    inventoryInputController = input;
    // The click handlers hold this Ref instead of the raw pointer and test it, so a tap that comes
    // after the controller is gone does nothing.
    engine::Ref<InventoryInputController> in(input);

    ui::Button* select = SideButton(&panel->transform(), ui::Icon::Check, ui::ButtonStyle::Success, {-40, 140}, "SelectItemBtn");
    select->onClick.Subscribe([in] { if (in) in->SelectBtnClick(); });
    // Has the same position as the select button, so the two must not be visible together. The
    // controller receives both objects below in order to switch them.
    ui::Button* deselect = SideButton(&panel->transform(), ui::Icon::ArrowDown, ui::ButtonStyle::Primary, {-40, 140}, "DeselectItemBtn");
    deselect->onClick.Subscribe([in] { if (in) in->DeselectBtnClick(); });
    ui::Button* remove = SideButton(&panel->transform(), ui::Icon::Close, ui::ButtonStyle::Danger, {-160, 140}, "RemoveItemBtn");
    remove->onClick.Subscribe([in] { if (in) in->RemoveSelectedItemBtnClick(); });
    ui::Button* throwBtn = SideButton(&panel->transform(), ui::Icon::Play, ui::ButtonStyle::Secondary, {-160, 20}, "ThrowBtn");
    auto* longTap = throwBtn->gameObject().AddComponent<LongTapButton>();
    // Throwing reacts to the long tap's release event and not to onClick, because that event
    // carries a number which OnThrowBtn needs.
    longTap->OnLongTapUpIncomplete.Subscribe([in](float k) { if (in) in->OnThrowBtn(k); });

    engine::GameObject* plusMinus = ui::CreateObject(&panel->transform(), "PlusMinusButtonsPanel");
    // The height of 230 holds two buttons of 104, one at the top and one at the bottom, with a gap
    // of 22 between them.
    ui::RectOf(*plusMinus)->Place({1, 0.5f}, {-40, -40}, {104, 230});
    ui::Button* plus = ui::CreateButton(&plusMinus->transform(), "+", ui::ButtonStyle::Neutral, {104, 104}, 48);
    ui::RectOf(plus->gameObject())->Place({0.5f, 1}, {0, 0}, {104, 104});
    // A click would report only a finished tap. The controller needs the press and the release
    // separately, so both go through a PointerBinding.
    auto* plusBind = plus->gameObject().AddComponent<PointerBinding>();
    plusBind->onDown = [in] { if (in) in->PlusBtnDown(); };
    plusBind->onUp = [in] { if (in) in->PlusBtnUp(); };
    ui::Button* minus = ui::CreateButton(&plusMinus->transform(), "-", ui::ButtonStyle::Neutral, {104, 104}, 48);
    ui::RectOf(minus->gameObject())->Place({0.5f, 0}, {0, 0}, {104, 104});
    auto* minusBind = minus->gameObject().AddComponent<PointerBinding>();
    minusBind->onDown = [in] { if (in) in->MinusBtnDown(); };
    minusBind->onUp = [in] { if (in) in->MinusBtnUp(); };

    // A strip along the bottom: drag sideways to turn what is held.
    engine::GameObject* rotation = ui::CreateObject(&panel->transform(), "RotationPanel");
    auto* strip = rotation->AddComponent<ui::Image>();
    strip->sprite = theme.white;
    strip->color = engine::Color(1, 1, 1, 0.12f);
    ui::RectOf(*rotation)->Place({0.5f, 0}, {0, 20}, {520, 110});
    rotation->AddComponent<RotationArea>()->controller = input;

    input->selectItemBtn = &select->gameObject();
    input->deselectItemBtn = &deselect->gameObject();
    input->removeItemBtn = &remove->gameObject();
    input->throwBtn = &throwBtn->gameObject();
    input->plusMinusButtonsPanel = plusMinus;
    input->rotationPanel = rotation;
    // Has to follow the assignments above: the controller must already hold its buttons and panels
    // when it is put into the state with nothing selected.
    input->OnItemSelected(false);

    // The inventory: a call button top right, a window of tabs over a grid of objects.
    engine::GameObject* invGo = ui::CreateObject(root, "InventaryWidget");
    ui::RectOf(*invGo)->Stretch();
    auto* inventory = invGo->AddComponent<InventaryWidget>();
    inventaryWidget = inventory;
    ui::Button* call = ui::CreateIconButton(&invGo->transform(), ui::Icon::Star, ui::ButtonStyle::Primary, 84);
    call->gameObject().SetName("InventoryCallBtn");
    // Left of the weapon widget (top right), which it covered.
    ui::RectOf(call->gameObject())->Place({1, 1}, {-322, -24}, {84, 84});
    engine::Ref<InventaryWidget> inv(inventory);
    call->onClick.Subscribe([inv] { if (inv) inv->Show(); });
    // Left of the carry controls, so both can be used at once.
    constexpr Vector2 kWindow{760, 300};
    ui::Image* win = ui::CreatePanel(&invGo->transform(), "InventoryWindow", theme.panel, kWindow);
    ui::RectOf(win->gameObject())->Place({0, 1}, {130, -100}, kWindow);
    engine::GameObject* tabsGo = ui::CreateObject(&win->transform(), "Tabs");
    ui::RectOf(*tabsGo)->Place({0.5f, 1}, {0, -10}, {740, 52});
    auto* tabsRow = tabsGo->AddComponent<ui::GridLayoutGroup>();
    tabsRow->cellSize = {99, 48};
    tabsRow->spacing = {8, 8};
    tabsRow->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    tabsRow->constraintCount = 7;
    engine::GameObject* gridGo = ui::CreateObject(&win->transform(), "Items");
    // The tabs take 10 + 52 from the top and the grid 226 + 10 from the bottom, 298 of the
    // window's 300. A change to one height has to be taken from the other.
    ui::RectOf(*gridGo)->Place({0.5f, 0}, {0, 10}, {740, 226});
    auto* grid = gridGo->AddComponent<ui::GridLayoutGroup>();
    grid->cellSize = {116, 104};  // a picture over the name
    grid->spacing = {8, 8};
    grid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    // Six cells need 6 * 116 + 5 * 8 = 736 of the 740 available. Two rows need 2 * 104 + 8 = 216
    // of 226, so a third row would not fit.
    grid->constraintCount = 6;
    // Created after the tabs and the grid so that it lies over both. It starts hidden, and the
    // widget gets it as loadingLock.
    ui::Image* lock = ui::CreatePanel(&win->transform(), "LoadingLock", engine::Color(0, 0, 0, 0.35f), kWindow, false);
    ui::RectOf(lock->gameObject())->Stretch();
    lock->gameObject().SetActive(false);
    inventory->categoriesTabsContainer = &tabsGo->transform();
    inventory->itemsContainer = &gridGo->transform();
    inventory->window = &win->gameObject();
    inventory->mainCallBtn = &call->gameObject();
    inventory->loadingLock = &lock->gameObject();

    // The sandbox's messages, one line under the inventory's call button.
    {
        engine::GameObject* logGo = ui::CreateObject(root, "SandboxMessageLog");
        ui::RectOf(*logGo)->Stretch();
        ui::Text* line = ui::CreateText(&logGo->transform(), "", 30, engine::Color::white(), ui::TextAnchor::MiddleCenter,
                                        true, {900, 48});
        ui::RectOf(line->gameObject())->Place({0.5f, 1}, {0, -130}, {900, 48});
        // The line is 900 wide and lies over the play area, so it must let touches through.
        line->raycastTarget = false;
        line->gameObject().AddComponent<ui::Outline>();
        // Sits on the parent and not on the line, because hiding the line would otherwise
        // deactivate the component that has to show it again.
        auto* log = logGo->AddComponent<SandboxMessageLog>();
        log->label = line;
        line->gameObject().SetActive(false);
    }

    if (GetMatchState(ctx).gameType == GameMode::FunPhysics) {
        engine::GameObject* funGo = ui::CreateObject(root, "FunPhysicsWidget");
        auto* fun = funGo->AddComponent<FunPhysicsWidget>();
        funPhysicsWidget = fun;
        ui::Button* clean = ui::CreateIconButton(&funGo->transform(), ui::Icon::Close, ui::ButtonStyle::Danger, 72);
        ui::RectOf(*funGo)->Place({0, 1}, {20, -110}, {72, 72});
        engine::Ref<FunPhysicsWidget> f(fun);
        clean->onClick.Subscribe([f] { if (f) f->OnCleanAllBtn(); });
    }

    // Only the building sandbox keeps what was built: there the pause card can save it.
    if (GetMatchState(ctx).gameType != GameMode::Sandbox) return;
    // The parent is the window and not `root`, so the dialog does not depend on MainUI being
    // active.
    engine::GameObject* dim = ui::CreateObject(&transform(), "SaveGamePanel");
    auto* shade = dim->AddComponent<ui::Image>();
    shade->sprite = theme.white;
    shade->color = engine::Color(0, 0, 0, 0.5f);
    ui::RectOf(*dim)->Stretch();
    ui::Image* card = ui::CreatePanel(&dim->transform(), "Card", theme.panel, {560, 340});
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {560, 340});
    ui::Text* title = ui::CreateText(&card->transform(), LocalizatioManager::GetStringByKey("save_game"), 36, theme.text,
                                     ui::TextAnchor::MiddleCenter, true, {500, 56});
    ui::RectOf(title->gameObject())->Place({0.5f, 1}, {0, -30}, {500, 56});
    ui::InputField* name = ui::CreateInputField(&card->transform(), LocalizatioManager::GetStringByKey("toch_to_enter_name"), 40, {480, 72});
    ui::RectOf(name->gameObject())->Place({0.5f, 0.5f}, {0, 10}, {480, 72});
    auto* save = dim->AddComponent<SaveGamePanel>();
    save->gameNameInput = name;
    // The dialog is the shade itself, so closing it after a save removes the shade and the card
    // together.
    save->dialog = dim;
    saveGamePanel = save;
    ui::Button* ok = ui::CreateButton(&card->transform(), LocalizatioManager::GetStringByKey("save_game"),
                                      ui::ButtonStyle::Primary, {300, 80});
    ui::RectOf(ok->gameObject())->Place({0.5f, 0}, {0, 30}, {300, 80});
    engine::Ref<SaveGamePanel> sp(save);
    ok->onClick.Subscribe([sp] { if (sp) sp->OnSaveBtnClick(); });
    // The pause window must be set by now, or it never receives the dialog it is meant to open.
    if (PauseWindow* pw = pauseWindow.get()) pw->saveGamePanel = dim;
    dim->SetActive(false);
}

}  // namespace game
