#include "game/ui/MainMenu.h"

#include "game/ui/SavedMapsScreen.h"
#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/bots/BotManager.h"
#include "game/catalog/DataModel.h"
#include "game/localization/Localization.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/persistence/Prefs.h"
#include "game/services/FPSLogger.h"
#include "game/ui/MenuWidgets.h"
#include "game/ui/SavedMapsScreen.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

// ---- MapItemButton

void MapItemButton::SetSelected(bool on) {
    if (GameObject* g = selectionImg.get()) g->SetActive(on);
}

bool MapItemButton::selected() const {
    const GameObject* g = selectionImg.get();
    return g && g->activeSelf();
}

// ---- MainMenuScreen

void MainMenuScreen::Start() {
    if (ui::Text* t = gameVersionLabel.get()) t->text = gameVersion;
    OnShow();
}

void MainMenuScreen::OnSingleModeBtnClick() {
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->SetOfflineMode(true);
    MultiplayerController::SetGameType(GameMode::Sandbox);
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowScreen(sm->singleModeScreen.get());
}

void MainMenuScreen::OnFunPhysicsModeBtnClick() {
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->SetOfflineMode(true);
    MultiplayerController::SetGameType(GameMode::FunPhysics);
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowScreen(sm->singleModeScreen.get());
}

// ---- GameTypeSelectScreen

void GameTypeSelectScreen::Start() {
    MultiplayerController::SetGameType(GameMode::TeamFight);
    ShowPlayersCount();
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] { OnNetworkCreateRoomFailed(); });
        subscribed_ = true;
    }
}

void GameTypeSelectScreen::OnDestroy() {
    if (!subscribed_) return;
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->NetworkCreateRoomFailed.Unsubscribe(createFailed_);
    subscribed_ = false;
}

void GameTypeSelectScreen::OnShow() {
    CreateMapsList();
    const bool zombies = MultiplayerController::gameType() == GameMode::ZombieSurvival;
    maxPlayersCount = zombies ? kMaxZombiePlayers : kMaxPlayers;
    if (ui::Text* t = playersCountLabel.get()) t->text = std::to_string(zombies ? maxPlayersCount : playersCount);
}

void GameTypeSelectScreen::ShowPlayersCount() {
    if (ui::Text* t = playersCountLabel.get()) t->text = std::to_string(playersCount);
}

void GameTypeSelectScreen::PlusUpPlayersCount() {
    playersCount = std::min(playersCount + 1, maxPlayersCount);
    ShowPlayersCount();
}

void GameTypeSelectScreen::MinusUpPlayersCount() {
    playersCount = std::max(playersCount - 1, 1);
    ShowPlayersCount();
}

void GameTypeSelectScreen::OnNetworkCreateRoomFailed() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(false);
}

void GameTypeSelectScreen::CreateGameBtnClick() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(true);
    const std::string name = "Game" + std::to_string(context().random().Range(1, 9999));
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->CreateRoom(name, playersCount);
}

void GameTypeSelectScreen::CreateMapsList() {
    for (auto& item : mapItems) {
        if (MapItemButton* b = item.get()) {
            // Out of the layout now; the object itself goes at the frame's end.
            b->gameObject().SetActive(false);
            context().Destroy(&b->gameObject());
        }
    }
    mapItems.clear();
    engine::Transform* parent = mapsContainer.get();
    if (!parent || !MapItemButtonTemplate) return;
    for (const Map& map : GetMaps()) {
        MapItemButton* item = MapItemButtonTemplate(parent, map);
        if (!item) continue;
        item->mapID = map.mapID;
        item->transform().SetLocalScale({1, 1, 1});
        mapItems.emplace_back(item);
        if (ui::Button* b = item->button.get()) {
            engine::Ref<MapItemButton> self = item;
            b->onClick.Subscribe([this, self] {
                for (auto& other : mapItems)
                    if (MapItemButton* o = other.get()) o->SetSelected(false);
                if (MapItemButton* s = self.get()) {
                    s->SetSelected(true);
                    if (MultiplayerController* mc = MultiplayerController::instance()) mc->selectedMapID = s->mapID;
                }
            });
        }
    }
    for (auto& item : mapItems) item->SetSelected(false);
    if (!mapItems.empty()) {
        mapItems.front()->SetSelected(true);
        if (MultiplayerController* mc = MultiplayerController::instance()) mc->selectedMapID = mapItems.front()->mapID;
    }
}

std::vector<Map> GameTypeSelectScreen::GetMaps() const {
    const DataModel* dm = DataModel::instance();
    return dm ? dm->Maps : std::vector<Map>{};
}

// ---- SingleModeGameScreen

void SingleModeGameScreen::Start() {
    // The game type stays as the main menu set it.
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] { OnNetworkCreateRoomFailed(); });
        subscribed_ = true;
    }
    joinedLobby_ = MultiplayerController::JoinedLobby().Subscribe([] {
        if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(false);
    });
}

void SingleModeGameScreen::OnDestroy() {
    GameTypeSelectScreen::OnDestroy();
    MultiplayerController::JoinedLobby().Unsubscribe(joinedLobby_);
}

void SingleModeGameScreen::OnShow() {
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->SetOfflineMode(true);
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(false);
    CreateMapsList();
    const GameMode mode = MultiplayerController::gameType();
    botCount = std::clamp(prefs::GetInt(BotCountKey(mode), DefaultBotCount(mode)), 0, kMaxBots);
    const int d = prefs::GetInt(kBotDifficultyKey, static_cast<int>(BotDifficulty::Normal));
    botDifficulty = static_cast<BotDifficulty>(std::clamp(d, 0, 2));
    ShowBots();
}

std::string SingleModeGameScreen::BotCountKey(GameMode mode) {
    return "SingleBots" + std::string(GameModeName(mode));
}

void SingleModeGameScreen::ShowBots() {
    if (ui::Text* t = botCountLabel.get()) t->text = std::to_string(botCount);
    if (ui::Text* t = botDifficultyLabel.get())
        t->text = LocalizatioManager::GetStringByKey("bots_" + std::string(BotDifficultyName(botDifficulty)));
}

void SingleModeGameScreen::StoreBots() {
    prefs::SetInt(BotCountKey(MultiplayerController::gameType()), botCount);
    prefs::SetInt(kBotDifficultyKey, static_cast<int>(botDifficulty));
}

void SingleModeGameScreen::PlusBots() {
    botCount = std::min(botCount + 1, kMaxBots);
    StoreBots();
    ShowBots();
}

void SingleModeGameScreen::MinusBots() {
    botCount = std::max(botCount - 1, 0);
    StoreBots();
    ShowBots();
}

void SingleModeGameScreen::NextBotDifficulty() {
    botDifficulty = static_cast<BotDifficulty>((static_cast<int>(botDifficulty) + 1) % 3);
    StoreBots();
    ShowBots();
}

std::vector<Map> SingleModeGameScreen::GetMaps() const {
    const DataModel* dm = DataModel::instance();
    if (!dm) return {};
    return MultiplayerController::gameType() == GameMode::FunPhysics ? dm->FunPhysicsMaps : dm->Maps;
}

void SingleModeGameScreen::CreateGameBtnClick() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(true);
    MultiplayerController* mc = MultiplayerController::instance();
    if (!mc) return;
    mc->newGameRoomName = "Game" + std::to_string(context().random().Range(1, 9999));
    mc->maxPlayersCount = 1;
    BotSettings& bots = GetBotSettings(context());
    bots.offlineCount = botCount;
    bots.difficulty = botDifficulty;
    mc->CreateRoomWithSelectedParams(false);
}

// ---- MenuMessageWindow

std::string_view FailureMessageKey(RoomServiceProblem problem) {
    switch (problem) {
        case RoomServiceProblem::None: return {};
        case RoomServiceProblem::CouldNotConnect: return "connection_failed_msg";
        case RoomServiceProblem::Refused: return "connection_refused_msg";
        case RoomServiceProblem::ConnectionLost: return "connection_lost_msg";
        case RoomServiceProblem::ServerShutDown: return "server_shut_down_msg";
        case RoomServiceProblem::JoinFailed: return "failed_to_join_msg";
        case RoomServiceProblem::MapUnavailable: return "map_unavailable_msg";
        case RoomServiceProblem::CreateFailed: return "failed_to_create_msg";
        case RoomServiceProblem::Kicked: return "me_was_kicked_msg";
    }
    return {};
}

void MenuMessageWindow::Start() {
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        connectionFailed_ = mc->ConnectionFailed.Subscribe([this] { ShowPendingFailure(true); });
        joinFailed_ = mc->NetworkJoinRoomFailed.Subscribe([this] { ShowPendingFailure(false); });
        createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] { ShowPendingFailure(false); });
        subscribed_ = true;
    }
    // What sent the player back from a map.
    ShowPendingFailure(false);
}

void MenuMessageWindow::OnDestroy() {
    if (!subscribed_) return;
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        mc->ConnectionFailed.Unsubscribe(connectionFailed_);
        mc->NetworkJoinRoomFailed.Unsubscribe(joinFailed_);
        mc->NetworkCreateRoomFailed.Unsubscribe(createFailed_);
    }
    subscribed_ = false;
}

void MenuMessageWindow::ShowPendingFailure(bool backToMainScreen) {
    MultiplayerController* mc = MultiplayerController::instance();
    if (!mc) return;
    const auto failure = mc->TakeUnshownFailure();
    if (!failure) return;
    ScreenManager* sm = ScreenManager::instance();
    if (sm) sm->ShowLoading(false);
    if (sm && backToMainScreen && sm->mainMenuScreen && sm->currentScreen.get() != sm->mainMenuScreen.get())
        sm->ShowScreen(sm->mainMenuScreen.get());
    ShowMessage(LocalizatioManager::GetStringByKey(FailureMessageKey(failure->problem)));
}

void MenuMessageWindow::ShowMessage(const std::string& text) {
    if (ui::Text* t = messageLabel.get()) t->text = text;
    if (GameObject* p = panel.get()) p->SetActive(true);
}

void MenuMessageWindow::Close() {
    if (GameObject* p = panel.get()) p->SetActive(false);
}

bool MenuMessageWindow::showing() const {
    const GameObject* p = panel.get();
    return p && p->activeSelf();
}

std::string MenuMessageWindow::message() const {
    const ui::Text* t = messageLabel.get();
    return t ? t->text : std::string();
}

// ---- the scene

namespace {

constexpr Vector2 kMapCell{190, 64};
constexpr Vector2 kMapSpacing{12, 12};
constexpr int kMapColumns = 6;

GameObject* ScreenPanel(engine::Transform* parent, const std::string& name) {
    GameObject* go = ui::CreateObject(parent, name);
    ui::RectOf(*go)->Stretch();
    return go;
}

ui::Text* Title(engine::Transform* parent, const std::string& text) {
    ui::Text* t = ui::CreateText(parent, text, 48, Color::white(), ui::TextAnchor::MiddleCenter, true, {900, 70});
    ui::RectOf(t->gameObject())->Place({0.5f, 1}, {0, -30}, {900, 70});
    return t;
}

MapItemButton* MakeMapButton(engine::Transform* parent, const Map& map) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Button* b = ui::CreateButton(parent, map.name, ui::ButtonStyle::Secondary, kMapCell, 24);
    b->gameObject().SetName("Map_" + std::string(MapIDName(map.mapID)));
    auto* item = b->gameObject().AddComponent<MapItemButton>();
    item->button = b;
    item->nameLabel = b->gameObject().GetComponentInChildren<ui::Text>();
    ui::Image* mark = ui::CreateIcon(&b->transform(), ui::Icon::Check, 28, theme.accent);
    mark->raycastTarget = false;
    ui::RectOf(mark->gameObject())->Place({1, 1}, {-4, -4}, {28, 28});
    item->selectionImg = &mark->gameObject();
    return item;
}

}  // namespace

ScreenManager* BuildMainMenu(engine::Context& ctx) {
    ui::Theme& theme = ui::Theme::Of(ctx);
    GameObject* canvasGo = ui::CreateCanvas(ctx, "MainMenuCanvas");
    engine::Transform* root = &canvasGo->transform();
    auto* sm = canvasGo->AddComponent<ScreenManager>();

    ui::Image* background = ui::CreateImage(root, "Background", theme.white, theme.sky, {1280, 720});
    ui::RectOf(background->gameObject())->Stretch();

    // Main menu.
    GameObject* mainGo = ScreenPanel(root, "MainMenuScreen");
    auto* mainScreen = mainGo->AddComponent<MainMenuScreen>();
    Title(&mainGo->transform(), "Tumbletown");
    ui::Button* single = ui::CreateButton(&mainGo->transform(), "Single game", ui::ButtonStyle::Primary, {360, 96});
    single->gameObject().SetName("SingleGameButton");
    ui::RectOf(single->gameObject())->Place({0.5f, 0.5f}, {0, 60}, {360, 96});
    single->onClick.Subscribe([mainScreen] { mainScreen->OnSingleModeBtnClick(); });
    ui::Button* fun = ui::CreateButton(&mainGo->transform(), "Physics playground", ui::ButtonStyle::Secondary, {360, 96}, 28);
    fun->gameObject().SetName("FunPhysicsButton");
    ui::RectOf(fun->gameObject())->Place({0.5f, 0.5f}, {0, -60}, {360, 96});
    fun->onClick.Subscribe([mainScreen] { mainScreen->OnFunPhysicsModeBtnClick(); });
    ui::Text* version = ui::CreateText(&mainGo->transform(), "", 20, Color::white(), ui::TextAnchor::LowerRight, false, {200, 30});
    ui::RectOf(version->gameObject())->Place({1, 0}, {-16, 12}, {200, 30});
    mainScreen->gameVersionLabel = version;
    // Progress at a glance: the level top left, the coins top right.
    CreatePlayerLevelWidget(&mainGo->transform());
    CreateCoinsLabel(&mainGo->transform());

    // Single game: the map grid fits the reference screen without scrolling.
    GameObject* singleGo = ScreenPanel(root, "SingleModeGameScreen");
    auto* singleScreen = singleGo->AddComponent<SingleModeGameScreen>();
    Title(&singleGo->transform(), "Single game");
    GameObject* maps = ui::CreateObject(&singleGo->transform(), "MapsContainer");
    const float gridWidth = kMapColumns * kMapCell.x + (kMapColumns - 1) * kMapSpacing.x;
    ui::RectOf(*maps)->Place({0.5f, 1}, {0, -120}, {gridWidth, 400});
    auto* grid = maps->AddComponent<ui::GridLayoutGroup>();
    grid->cellSize = kMapCell;
    grid->spacing = kMapSpacing;
    grid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = kMapColumns;
    singleScreen->mapsContainer = &maps->transform();
    singleScreen->MapItemButtonTemplate = MakeMapButton;
    ui::Button* play = ui::CreateButton(&singleGo->transform(), "Play", ui::ButtonStyle::Success, {320, 84});
    play->gameObject().SetName("PlayButton");
    ui::RectOf(play->gameObject())->Place({0.5f, 0}, {0, 40}, {320, 84});
    play->onClick.Subscribe([singleScreen] { singleScreen->CreateGameBtnClick(); });
    // Bots: a count with minus and plus, and the difficulty, which a tap moves on.
    ui::Text* botsTitle = ui::CreateText(&singleGo->transform(), LocalizatioManager::GetStringByKey("bots"), 30,
                                         Color::white(), ui::TextAnchor::MiddleRight, true, {200, 64});
    ui::RectOf(botsTitle->gameObject())->Place({0.5f, 0}, {-420, 150}, {200, 64});
    ui::Button* fewer = ui::CreateButton(&singleGo->transform(), "-", ui::ButtonStyle::Secondary, {64, 64}, 36);
    fewer->gameObject().SetName("FewerBotsButton");
    ui::RectOf(fewer->gameObject())->Place({0.5f, 0}, {-270, 150}, {64, 64});
    fewer->onClick.Subscribe([singleScreen] { singleScreen->MinusBots(); });
    ui::Text* botCount = ui::CreateText(&singleGo->transform(), "0", 34, Color::white(), ui::TextAnchor::MiddleCenter, true, {80, 64});
    botCount->gameObject().SetName("BotCountLabel");
    ui::RectOf(botCount->gameObject())->Place({0.5f, 0}, {-190, 150}, {80, 64});
    singleScreen->botCountLabel = botCount;
    ui::Button* more = ui::CreateButton(&singleGo->transform(), "+", ui::ButtonStyle::Secondary, {64, 64}, 36);
    more->gameObject().SetName("MoreBotsButton");
    ui::RectOf(more->gameObject())->Place({0.5f, 0}, {-110, 150}, {64, 64});
    more->onClick.Subscribe([singleScreen] { singleScreen->PlusBots(); });
    ui::Text* diffTitle = ui::CreateText(&singleGo->transform(), LocalizatioManager::GetStringByKey("bot_difficulty"), 30,
                                         Color::white(), ui::TextAnchor::MiddleRight, true, {220, 64});
    ui::RectOf(diffTitle->gameObject())->Place({0.5f, 0}, {120, 150}, {220, 64});
    ui::Button* difficulty = ui::CreateButton(&singleGo->transform(), "", ui::ButtonStyle::Secondary, {220, 64}, 28);
    difficulty->gameObject().SetName("BotDifficultyButton");
    ui::RectOf(difficulty->gameObject())->Place({0.5f, 0}, {360, 150}, {220, 64});
    difficulty->onClick.Subscribe([singleScreen] { singleScreen->NextBotDifficulty(); });
    singleScreen->botDifficultyLabel = difficulty->gameObject().GetComponentInChildren<ui::Text>();
    ui::Button* back = ui::CreateIconButton(&singleGo->transform(), ui::Icon::ArrowLeft, ui::ButtonStyle::Secondary, 72);
    back->gameObject().SetName("BackButton");
    ui::RectOf(back->gameObject())->Place({0, 1}, {24, -24}, {72, 72});
    back->onClick.Subscribe([singleScreen] { singleScreen->OnBackButtonClick(); });
    singleGo->SetActive(false);

    sm->mainMenuScreen = mainScreen;
    AddLoadSavedGameScreen(root, *sm);

    // Busy indicator over every screen.
    ui::Image* loading = ui::CreateImage(root, "LoadingIndicator", theme.white, Color(0, 0, 0, 0.55f), {1280, 720});
    ui::RectOf(loading->gameObject())->Stretch();
    ui::Text* loadingText = ui::CreateText(&loading->transform(), "Loading...", 40, Color::white(), ui::TextAnchor::MiddleCenter, true, {600, 80});
    ui::RectOf(loadingText->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {600, 80});
    loading->gameObject().SetActive(false);

    // Messages about the room server, over everything else.
    GameObject* messageGo = ui::CreateObject(root, "MessageWindow");
    ui::RectOf(*messageGo)->Stretch();
    auto* messages = messageGo->AddComponent<MenuMessageWindow>();
    ui::Image* dim = ui::CreateImage(&messageGo->transform(), "Dim", theme.white, Color(0, 0, 0, 0.55f), {1280, 720});
    ui::RectOf(dim->gameObject())->Stretch();
    ui::Image* card = ui::CreatePanel(&dim->transform(), "Card", theme.panel, {640, 300});
    ui::Text* messageText = ui::CreateText(&card->transform(), "", 34, theme.text, ui::TextAnchor::MiddleCenter, true, {580, 150});
    messageText->gameObject().SetName("MessageText");
    ui::RectOf(messageText->gameObject())->Place({0.5f, 1}, {0, -30}, {580, 150});
    ui::Button* close =
        ui::CreateButton(&card->transform(), LocalizatioManager::GetStringByKey("close"), ui::ButtonStyle::Primary, {240, 80});
    close->gameObject().SetName("CloseMessageButton");
    ui::RectOf(close->gameObject())->Place({0.5f, 0}, {0, 30}, {240, 80});
    close->onClick.Subscribe([messages] { messages->Close(); });
    messages->panel = &dim->gameObject();
    messages->messageLabel = messageText;
    dim->gameObject().SetActive(false);

    // Over everything, on in development builds.
    AddFrameCounter(root);

    sm->mainMenuScreen = mainScreen;
    sm->singleModeScreen = singleScreen;
    sm->loadingIndicator = &loading->gameObject();
    sm->currentScreen = mainScreen;
    return sm;
}

}  // namespace game
