/*
 * Lists the saved maps and plays or deletes them. OnShow selects the sandbox mode and rebuilds the
 * rows, whose buttons call Play or Delete with their title. Play loads the map, leaves it in
 * GameController::gameConfigData() and asks the multiplayer controller for a room; if that room
 * cannot be created, the failure event drops the saved items again. AddLoadSavedGameScreen builds
 * the screen hidden and adds the button that opens it.
 */
#include "game/ui/SavedMapsScreen.h"

#include "game/ui/MenuWidgets.h"

#include <cctype>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/localization/Localization.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/sandbox/GameSavingManager.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {

// The position in kMapIDNames is cast to the MapID, so the table must keep the order of the enum.
// A scene name that matches no entry gives nullopt, which Play treats as a map that cannot be
// played.
std::optional<MapID> MapIDIgnoringCase(std::string_view scene) {
    for (size_t i = 0; i < kMapIDNames.size(); ++i) {
        const std::string_view name = kMapIDNames[i];
        if (name.size() != scene.size()) continue;
        bool same = true;
        // The casts to unsigned char are needed because std::tolower is undefined for negative
        // values, which a plain char may hold.
        for (size_t k = 0; k < name.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(name[k])) == std::tolower(static_cast<unsigned char>(scene[k]));
        if (same) return static_cast<MapID>(i);
    }
    return std::nullopt;
}

// The default row, used when no RowTemplate is set. The delete button is a child of the play
// button, so destroying the row's object removes both.
LoadSavedGameScreen::Row MakeRow(engine::Transform* parent, const std::string& title) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    LoadSavedGameScreen::Row row;
    ui::Button* play = ui::CreateButton(parent, "", ui::ButtonStyle::Neutral, {760, 72}, 28);
    play->gameObject().SetName("SavedMapRow");
    row.object = &play->gameObject();
    row.playButton = play;
    row.label = play->gameObject().GetComponentInChildren<ui::Text>();
    if (ui::Text* t = row.label.get()) t->text = title;
    ui::Button* del = ui::CreateIconButton(&play->transform(), ui::Icon::Close, ui::ButtonStyle::Danger, 56);
    del->gameObject().SetName("DeleteButton");
    ui::RectOf(del->gameObject())->Place({1, 0.5f}, {-10, 0}, {56, 56});
    row.deleteButton = del;
    row.title = title;
    (void)theme;
    return row;
}

}  // namespace

void LoadSavedGameScreen::Start() {
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] { OnNetworkCreateRoomFailed(); });
        subscribed_ = true;
    }
}

void LoadSavedGameScreen::OnDestroy() {
    if (!subscribed_) return;
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->NetworkCreateRoomFailed.Unsubscribe(createFailed_);
    subscribed_ = false;
}

void LoadSavedGameScreen::OnShow() {
    // A saved map is played in the building sandbox: on this device from the main menu, in an
    // online room from the connection screen (whoever opens the screen chooses which).
    GameModeSelected(GameMode::Sandbox);
    // Clears the message left by an earlier failed play.
    Say("");
    CreateList();
}

void LoadSavedGameScreen::GameModeSelected(GameMode mode) { MultiplayerController::SetGameType(mode); }

// Rebuilds the list from storage. Without a container the old rows are still removed, but no new
// ones are made.
void LoadSavedGameScreen::CreateList() {
    for (Row& r : rows) {
        if (ui::Button* b = r.playButton.get()) b->onClick.Clear();
        if (ui::Button* b = r.deleteButton.get()) b->onClick.Clear();
        if (GameObject* o = r.object.get()) {
            // Hidden before the destruction, so the old row leaves the screen at once, whenever
            // Destroy takes effect.
            o->SetActive(false);
            context().Destroy(o);
        }
    }
    rows.clear();
    engine::Transform* parent = container.get();
    if (!parent) return;
    for (const std::string& title : GameSavingManager::GetSavedGamesList()) {
        Row row = RowTemplate ? RowTemplate(parent, title) : MakeRow(parent, title);
        if (!row.object) continue;
        row.object->transform().SetLocalScale({1, 1, 1});
        // The title is captured by value, since the list being looped over is gone by the time of
        // a tap.
        if (ui::Button* b = row.playButton.get()) b->onClick.Subscribe([this, title] { Play(title); });
        if (ui::Button* b = row.deleteButton.get()) b->onClick.Subscribe([this, title] { Delete(title); });
        rows.push_back(std::move(row));
    }
    // An empty panel alone reads as a screen that failed to load.
    if (GameObject* e = emptyLabel.get()) e->SetActive(rows.empty());
}

// `title` may refer to the copy held by the row's own click handler, which CreateList clears. It
// must not be read after that call.
void LoadSavedGameScreen::Delete(const std::string& title) {
    context().log().Info("{}", title);
    GameSavingManager::RemoveGame(title);
    CreateList();
}

// Returns true once the room has been requested, not once it exists; a later failure arrives in
// OnNetworkCreateRoomFailed. The loading cover is raised first and taken down here only on
// failure.
bool LoadSavedGameScreen::Play(const std::string& title) {
    ScreenManager* sm = ScreenManager::instance();
    if (sm) sm->ShowLoading(true);
    std::string why;
    std::optional<SavedGameInfo> info = GameSavingManager::GetSavedGame(title, &why);
    std::optional<MapID> map = info ? MapIDIgnoringCase(info->sceneName) : std::nullopt;
    if (info) context().log().Info("sceneName = {}", info->sceneName);
    MultiplayerController* mc = MultiplayerController::instance();
    if (!info || !map || !mc) {
        // Nothing starts: no room, no pending rebuild, and the player is told.
        context().log().Warn("saved map \"{}\" cannot be played: {}", title, why.empty() ? "no room service" : why);
        if (sm) sm->ShowLoading(false);
        Say(LocalizatioManager::GetStringByKey("map_unavailable_msg"));
        return false;
    }
    mc->selectedMapID = *map;
    // Stored before CreateRoom: if the failure event came during that call, storing afterwards
    // would bring back the items the handler had just dropped. `info` is moved from here and must
    // not be used below.
    GameController::gameConfigData().savedGame = std::move(*info);
    mc->CreateRoom(title, 10, true);
    return true;
}

void LoadSavedGameScreen::OnNetworkCreateRoomFailed() {
    // Only while this screen started a game: the next unrelated game must not rebuild this map.
    if (!gameObject().activeInHierarchy()) return;
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(false);
    // Resets the items alone; the other fields of the saved game stay as they were.
    GameController::gameConfigData().savedGame.items.reset();
}

void LoadSavedGameScreen::Say(const std::string& text) {
    if (ui::Text* t = messageLabel.get()) t->text = text;
}

LoadSavedGameScreen* AddLoadSavedGameScreen(engine::Transform* root, ScreenManager& sm) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    GameObject* go = ui::CreateObject(root, "LoadSavedGameScreen");
    ui::RectOf(*go)->Stretch();
    auto* screen = go->AddComponent<LoadSavedGameScreen>();
    ui::Text* title = ui::CreateText(&go->transform(), LocalizatioManager::GetStringByKey("saved_game_screen_title"), 44,
                                     Color::white(), ui::TextAnchor::MiddleCenter, true, {900, 70});
    ui::RectOf(title->gameObject())->Place({0.5f, 1}, {0, -30}, {900, 70});
    Localize(title, "saved_game_screen_title");
    ui::ScrollRect* list = ui::CreateScrollView(&go->transform(), {800, 480}, 8);
    ui::RectOf(list->gameObject())->Place({0.5f, 0.5f}, {0, -30}, {800, 480});
    // Rows go into the scroll view's content, so that they move with it.
    if (ui::RectTransform* content = list->content.get()) screen->container = &content->transform();
    ui::Text* empty = CreateLocalizedText(&go->transform(), "no_saved_maps_lbl", 28, theme.text, ui::TextAnchor::MiddleCenter,
                                          false, {700, 120});
    empty->gameObject().SetName("NoSavedMapsLabel");
    empty->raycastTarget = false;
    ui::RectOf(empty->gameObject())->Place({0.5f, 0.5f}, {0, -30}, {700, 120});
    screen->emptyLabel = &empty->gameObject();
    ui::Text* message = ui::CreateText(&go->transform(), "", 26, theme.text, ui::TextAnchor::MiddleCenter, false, {900, 40});
    ui::RectOf(message->gameObject())->Place({0.5f, 0}, {0, 16}, {900, 40});
    screen->messageLabel = message;
    ui::Button* back = ui::CreateIconButton(&go->transform(), ui::Icon::ArrowLeft, ui::ButtonStyle::Secondary, 72);
    back->gameObject().SetName("BackButton");
    ui::RectOf(back->gameObject())->Place({0, 1}, {24, -24}, {72, 72});
    // The raw pointer is enough here because the button is a child of the screen's own object.
    back->onClick.Subscribe([screen] { screen->OnBackButtonClick(); });
    go->SetActive(false);
    sm.loadSavedGameScreen = screen;

    // The main menu screen must already be registered in `sm`, otherwise the button that opens the
    // list is not created.
    if (BaseScreen* main = sm.mainMenuScreen.get()) {
        ui::Button* open = ui::CreateButton(&main->transform(), LocalizatioManager::GetStringByKey("load_game_btn"),
                                            ui::ButtonStyle::Neutral, {360, 80}, 28);
        open->gameObject().SetName("SavedMapsButton");
        ui::RectOf(open->gameObject())->Place({0.5f, 0.5f}, {0, -170}, {360, 80});
        // The handler keeps this pointer, so the screen manager has to outlive the button.
        ScreenManager* smp = &sm;
        open->onClick.Subscribe([smp] {
            // From the main menu a saved map is played on this device.
            if (MultiplayerController* mc = MultiplayerController::instance()) mc->SetOfflineMode(true);
            smp->ShowScreen(smp->loadSavedGameScreen.get());
        });
    }
    return screen;
}

}  // namespace game
