/*
 * Builds the main menu's canvas and runs its screens, from the name field and the map lists to the
 * message window. BuildMainMenu creates the screens under one canvas and links them into the
 * ScreenManager; their buttons then call methods on the screen they belong to. The ways into a
 * game first set offline mode and the game type on MultiplayerController, and the map lists,
 * player limits and bot counts read that type back. The chosen map is stored on the controller
 * too, so it must be set before a room is created. Components that subscribe to the controller's
 * events keep the returned tokens and unsubscribe in OnDestroy, because their handlers hold bare
 * pointers.
 */
#include "game/ui/MainMenu.h"

#include <algorithm>
#include <random>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Browser.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"
#include "game/bots/BotManager.h"
#include "game/catalog/DataModel.h"
#include "game/localization/Localization.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/persistence/AnaliticsManager.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/persistence/StorageController.h"
#include "game/services/Ads.h"
#include "game/services/FPSLogger.h"
#include "game/services/NetworkManager.h"
#include "game/ui/FreeMoneyScreen.h"
#include "game/ui/MenuWidgets.h"
#include "game/ui/PromoWidgets.h"
#include "game/ui/GameConnectionScreen.h"
#include "game/ui/SavedMapsScreen.h"
#include "game/ui/ShopScreen.h"
#include "game/ui/SettingsScreen.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

// ---- MapItemButton

void MapItemButton::SetSelected(bool on) {
    if (GameObject* g = selectionImg.get()) g->SetActive(on);
}

// A button without a badge counts as not selected.
bool MapItemButton::selected() const {
    const GameObject* g = selectionImg.get();
    return g && g->activeSelf();
}

// ---- MainMenuScreen

void MainMenuScreen::Start() {
    if (ui::Text* t = gameVersionLabel.get()) t->text = gameVersion;
    PlaceCamera();
    // "Player" is also what an empty store reads: a fresh install gets a name of its own.
    const std::string stored = StorageController::PlayerName();
    std::string name = stored;
    if (stored == "Player") {
        // Not from the game's seeded random: a seeded run must play the same with any name.
        std::random_device device;
        // Both ends are included, so the name runs from Player0 up to Player followed by
        // kMaxNameNumber.
        name = "Player" + std::to_string(std::uniform_int_distribution<int>(0, kMaxNameNumber)(device));
        // Stored at once, so the next start reads this name instead of drawing another one.
        StorageController::SetPlayerName(name);
    }
    // The field hides its placeholder while it holds a text.
    if (ui::InputField* input = playerNameInput.get()) input->SetText(name);
    // The shop's preview character takes its menu pose here once the shop exists.
    OnShow();
}

// Copies the marker's position and rotation to the main camera. Without a marker or a camera
// nothing moves.
void MainMenuScreen::PlaceCamera() {
    engine::Transform* at = CameraPosForThisScreen.get();
    engine::Camera* cam = engine::Camera::main(context());
    if (!at || !cam) return;
    cam->transform().SetPosition(at->position());
    cam->transform().SetRotation(at->rotation());
}

void MainMenuScreen::OnShow() {
    PlaceCamera();
    // The preview character stands at playerPosForThisScreen in its menu pose (the shop's part).
}

void MainMenuScreen::OnHide() {
    // The camera must not stay attached to an object of this screen once another screen takes
    // over.
    if (engine::Camera* cam = engine::Camera::main(context())) cam->transform().SetParent(nullptr, true);
}

// A callback set from outside replaces the ad controller completely: when there is one, the
// controller is not asked.
void MainMenuScreen::AskInterstitial() {
    if (askInterstitial) {
        askInterstitial();
        return;
    }
    if (AdsController* ads = AdsController::instance()) ads->ShowAdsOnGameFinished(0);
}

// The way online: offline mode is switched off and the server address settled before the next
// screen opens, so a connection made from there uses both.
void MainMenuScreen::OnMultiplayerBtnClick() {
    AskInterstitial();
    AnaliticsManager::LogGameStartConfigs(StorageController::SelectedGun(), StorageController::SelectedSkin(),
                                          StorageController::SelectedHat(), StorageController::SelectedShoes(),
                                          StorageController::SelectedEyes(), StorageController::SelectedSmile());
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        mc->SetOfflineMode(false);
        // The room server the player chose in the settings; without a choice the one the game
        // started with (--server, or the default).
        if (prefs::HasKey(keys::RoomServerAddress)) mc->serverAddress = settings::RoomServerAddress();
    }
    // Team fight is only the starting point; the mode picker on the create-game screen can change
    // it.
    MultiplayerController::SetGameType(GameMode::TeamFight);
    ScreenManager* sm = ScreenManager::instance();
    if (!sm) return;
    // Until the menu has a connection screen, the create-game screen is the way online.
    BaseScreen* next = sm->gameConnectionScreen ? sm->gameConnectionScreen.get() : sm->gameTypeSelectScreen.get();
    sm->ShowScreen(next);
}

// Offline sandbox. The type is set before the screen is shown because that screen's OnShow reads
// it for its maps and its bot count.
void MainMenuScreen::OnSingleModeBtnClick() {
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->SetOfflineMode(true);
    MultiplayerController::SetGameType(GameMode::Sandbox);
    AskInterstitial();
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowScreen(sm->singleModeScreen.get());
}

// Opens the same screen as the single game. Only the game type differs, and it makes
// SingleModeGameScreen::GetMaps offer the physics maps.
void MainMenuScreen::OnFunPhysicsModeBtnClick() {
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->SetOfflineMode(true);
    MultiplayerController::SetGameType(GameMode::FunPhysics);
    AskInterstitial();
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowScreen(sm->singleModeScreen.get());
}

void MainMenuScreen::OnShopBtnClick() {
    AskInterstitial();
    // Without a shop the tap changes no screen, though the interstitial has been asked for by
    // then.
    if (ScreenManager* sm = ScreenManager::instance(); sm && sm->shopScreen) sm->ShowScreen(sm->shopScreen.get());
}

void MainMenuScreen::OpenGamblingScreen() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowScreen(sm->gamblingScreen.get());
}

void MainMenuScreen::OnSettingsBtnClick() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowScreen(sm->settingsScreen.get());
}

void MainMenuScreen::OnHighscoresBtnClick() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowScreen(sm->highscoresScreen.get());
}

// An emptied field stores nothing, so the last stored name stays in force although the field is
// blank.
void MainMenuScreen::OnEndNameInputEdit() {
    const ui::InputField* input = playerNameInput.get();
    if (!input || input->text().empty()) return;
    context().log().Info("handlePlayerNameInput2 = {}", input->text());
    StorageController::SetPlayerName(input->text());
}

void MainMenuScreen::OnTemplateNameYes() {
    const ui::Dropdown* d = namesDropDown.get();
    if (!d || d->options.empty()) return;
    // Keeps the index inside the list: with 5 names a value of 7 picks the last one, index 4. The
    // empty list was turned away above, so the upper limit is never negative.
    const int i = std::clamp(d->value(), 0, static_cast<int>(d->options.size()) - 1);
    const std::string& name = d->options[static_cast<size_t>(i)];
    StorageController::SetPlayerName(name);
    if (GameObject* w = nameSuggestionWidget.get()) w->SetActive(false);
    // The field is updated as well, or it would go on showing the old name while the new one is
    // stored.
    if (ui::InputField* input = playerNameInput.get()) input->SetText(name);
}

void MainMenuScreen::OnTemplateNameNo() {
    if (GameObject* w = nameSuggestionWidget.get()) w->SetActive(false);
}

// Returns false when there is no data model to take the address from, otherwise what OpenURL
// reports.
bool MainMenuScreen::OnPrivacyBtn() {
    const DataModel* dm = DataModel::instance();
    return dm && engine::OpenURL(context(), dm->privacyPolicyUrl);
}

bool MainMenuScreen::OnRateAppBtn() { return engine::OpenURL(context(), settings::RateAppUrl()); }

bool MainMenuScreen::OnCommunityBtn() { return engine::OpenURL(context(), settings::CommunityUrl()); }

// ---- GameModeSelectionMenu

void GameModeSelectionMenu::Start() { TeamfightSelected(); }

// All four mode buttons end here. Exactly the badge of the given mode is switched on, and the
// listener is told last, when selected() already gives the new mode.
void GameModeSelectionMenu::Select(GameMode mode) {
    selected_ = mode;
    if (GameObject* g = TeamFightSelect.get()) g->SetActive(mode == GameMode::TeamFight);
    if (GameObject* g = deathmatchSelect.get()) g->SetActive(mode == GameMode::PvP);
    if (GameObject* g = SandboxSelect.get()) g->SetActive(mode == GameMode::Sandbox);
    if (GameObject* g = ZombieSurvivalSelect.get()) g->SetActive(mode == GameMode::ZombieSurvival);
    // The create-game screen sets this listener in its OnShow; a selection made earlier is only
    // remembered and picked up there.
    if (OnGameModeSelected) OnGameModeSelected(mode);
}

void GameModeSelectionMenu::TeamfightSelected() { Select(GameMode::TeamFight); }
void GameModeSelectionMenu::DeathmatchSelected() { Select(GameMode::PvP); }
void GameModeSelectionMenu::SandboxSelected() { Select(GameMode::Sandbox); }
void GameModeSelectionMenu::ZombieSurvivalSelected() { Select(GameMode::ZombieSurvival); }

// ---- GameTypeSelectScreen

void GameTypeSelectScreen::Start() {
    MultiplayerController::SetGameType(GameMode::TeamFight);
    ShowPlayersCount();
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        // The handler holds a bare this, so the token is kept for OnDestroy to remove it.
        createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] { OnNetworkCreateRoomFailed(); });
        subscribed_ = true;
    }
}

void GameTypeSelectScreen::OnDestroy() {
    // Start may never have run, or may have found no controller; then there is no token to give
    // back.
    if (!subscribed_) return;
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->NetworkCreateRoomFailed.Unsubscribe(createFailed_);
    subscribed_ = false;
}

// Brings the picker, the game type, the map list and the player limit into line each time the
// screen appears.
void GameTypeSelectScreen::OnShow() {
    if (GameModeSelectionMenu* picker = gameModeSelectionMenu.get()) {
        // Assigned, not added, so showing the screen again leaves one listener.
        picker->OnGameModeSelected = [this](GameMode mode) { GameModeSelected(mode); };
        // The picker offers zombie survival itself, so it stays; it shows the mode in play.
        if (MultiplayerController::gameType() != picker->selected()) MultiplayerController::SetGameType(picker->selected());
    }
    // Comes after the mode has been settled, because GetMaps and the player limit both depend on
    // it.
    CreateMapsList();
    ApplyMaxPlayers();
}

// Sets the upper limit for the current mode and pulls the chosen count under it. A count of 8
// becomes 5 on the change to zombie survival; changing back raises only the limit, and the count
// stays 5.
void GameTypeSelectScreen::ApplyMaxPlayers() {
    const bool zombies = MultiplayerController::gameType() == GameMode::ZombieSurvival;
    maxPlayersCount = zombies ? kMaxZombiePlayers : kMaxPlayers;
    // A zombie room is made with the count shown, never more than its 5 places.
    playersCount = std::clamp(playersCount, 1, maxPlayersCount);
    ShowPlayersCount();
}

void GameTypeSelectScreen::GameModeSelected(GameMode mode) {
    // Read before SetGameType overwrites it, as the old mode is needed for the comparison below.
    const bool zombiesBefore = MultiplayerController::gameType() == GameMode::ZombieSurvival;
    MultiplayerController::SetGameType(mode);
    // Zombie survival has maps of its own.
    if (zombiesBefore != (mode == GameMode::ZombieSurvival) && isActiveAndEnabled()) CreateMapsList();
    // Runs for each change of mode, also when the map list was left alone.
    ApplyMaxPlayers();
}

void GameTypeSelectScreen::ShowPlayersCount() {
    if (ui::Text* t = playersCountLabel.get()) t->text = std::to_string(playersCount);
}

void GameTypeSelectScreen::PlusUpPlayersCount() {
    // Stops at the limit of the current mode; a further tap changes nothing.
    playersCount = std::min(playersCount + 1, maxPlayersCount);
    ShowPlayersCount();
}

void GameTypeSelectScreen::MinusUpPlayersCount() {
    // A room has at least one place.
    playersCount = std::max(playersCount - 1, 1);
    ShowPlayersCount();
}

// Takes away the loading cover that CreateGameBtnClick put up, so the player can try again.
void GameTypeSelectScreen::OnNetworkCreateRoomFailed() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(false);
}

// Creates an online room from the title, the player count and the map already stored on the
// controller. The loading cover goes up first and comes down through the failure event if the room
// cannot be made.
void GameTypeSelectScreen::CreateGameBtnClick() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(true);
    const ui::InputField* title = gameTitleInput.get();
    // An empty title gets a made-up one such as Game512, drawn from the context's random.
    const std::string name = title && !title->text().empty() ? title->text()
                                                             : "Game" + std::to_string(context().random().Range(1, 9999));
    // However the mode was set, a zombie room never gets more than its places.
    ApplyMaxPlayers();
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->CreateRoom(name, playersCount);
}

// Rebuilds the map buttons for the current mode and selects the first map. It can be called again
// at any time: the old buttons are removed first.
void GameTypeSelectScreen::CreateMapsList() {
    for (auto& item : mapItems) {
        if (MapItemButton* b = item.get()) {
            // Out of the layout now; the object itself goes at the frame's end.
            b->gameObject().SetActive(false);
            context().Destroy(&b->gameObject());
        }
    }
    // Cleared before any early return, so the list does not keep entries for buttons on their way
    // out.
    mapItems.clear();
    engine::Transform* parent = mapsContainer.get();
    // With no container or template the list stays empty and the controller keeps the map it had.
    if (!parent || !MapItemButtonTemplate) return;
    for (const Map& map : GetMaps()) {
        MapItemButton* item = MapItemButtonTemplate(parent, map);
        if (!item) continue;
        item->mapID = map.mapID;
        // Sets the scale to 1 whatever the template or the container gave it.
        item->transform().SetLocalScale({1, 1, 1});
        mapItems.emplace_back(item);
        if (ui::Button* b = item->button.get()) {
            // The click handler holds a checked reference to its button, not the bare pointer.
            engine::Ref<MapItemButton> self = item;
            b->onClick.Subscribe([this, self] {
                for (auto& other : mapItems)
                    if (MapItemButton* o = other.get()) o->SetSelected(false);
                if (MapItemButton* s = self.get()) {
                    s->SetSelected(true);
                    // A tap only stores the map; the room is created later by the create or play
                    // button.
                    if (MultiplayerController* mc = MultiplayerController::instance()) mc->selectedMapID = s->mapID;
                }
            });
        }
    }
    // All badges go off before the first goes on, whatever state the template left them in.
    for (auto& item : mapItems) item->SetSelected(false);
    if (!mapItems.empty()) {
        mapItems.front()->SetSelected(true);
        // Gives the controller a map even if the player never taps one. It also means that
        // rebuilding the list drops an earlier choice.
        if (MultiplayerController* mc = MultiplayerController::instance()) mc->selectedMapID = mapItems.front()->mapID;
    }
}

std::vector<Map> GameTypeSelectScreen::GetMaps() const {
    const DataModel* dm = DataModel::instance();
    if (!dm) return {};
    // When no zombie maps are listed, zombie survival falls back on the ordinary ones.
    if (MultiplayerController::gameType() == GameMode::ZombieSurvival && !dm->ZombieMaps.empty()) return dm->ZombieMaps;
    return dm->Maps;
}

// ---- SingleModeGameScreen

void SingleModeGameScreen::Start() {
    // The game type stays as the main menu set it.
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        // This Start does not call the base version, which would set the type to team fight, so it
        // makes this subscription itself.
        createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] { OnNetworkCreateRoomFailed(); });
        subscribed_ = true;
    }
    // An event of its own beside the one on the controller; it is taken even without a controller
    // and has a separate token.
    joinedLobby_ = MultiplayerController::JoinedLobby().Subscribe([] {
        if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(false);
    });
}

void SingleModeGameScreen::OnDestroy() {
    // The base removes the room-failure handler that Start stored in the shared fields; only the
    // lobby one is left for this class.
    GameTypeSelectScreen::OnDestroy();
    MultiplayerController::JoinedLobby().Unsubscribe(joinedLobby_);
}

// Prepares an offline game: the maps of the current type, then the bot count and difficulty read
// back from the preferences.
void SingleModeGameScreen::OnShow() {
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->SetOfflineMode(true);
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(false);
    CreateMapsList();
    const GameMode mode = MultiplayerController::gameType();
    // The count is stored per game mode, with a default per mode. The clamp keeps a stored value
    // from outside the range 0 to kMaxBots out of the game.
    botCount = std::clamp(prefs::GetInt(BotCountKey(mode), DefaultBotCount(mode)), 0, kMaxBots);
    const int d = prefs::GetInt(kBotDifficultyKey, static_cast<int>(BotDifficulty::Normal));
    // Limits the stored number to 0..2 before the cast, so that it names one of the three
    // difficulties.
    botDifficulty = static_cast<BotDifficulty>(std::clamp(d, 0, 2));
    ShowBots();
}

// Adds the mode's name to a fixed start, so each mode keeps its own count. Changing the form of
// the key would lose the counts already stored.
std::string SingleModeGameScreen::BotCountKey(GameMode mode) {
    return "SingleBots" + std::string(GameModeName(mode));
}

void SingleModeGameScreen::ShowBots() {
    if (ui::Text* t = botCountLabel.get()) t->text = std::to_string(botCount);
    if (ui::Text* t = botDifficultyLabel.get())
        t->text = LocalizatioManager::GetStringByKey("bots_" + std::string(BotDifficultyName(botDifficulty)));
}

// Called after each change, so the choice outlives the screen. The count goes under the current
// mode, the difficulty under one key shared by all modes.
void SingleModeGameScreen::StoreBots() {
    prefs::SetInt(BotCountKey(MultiplayerController::gameType()), botCount);
    prefs::SetInt(kBotDifficultyKey, static_cast<int>(botDifficulty));
}

void SingleModeGameScreen::PlusBots() {
    // Limit first, then store, then show: the label and the preference hold the same limited
    // value.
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
    // Goes round the three values: 0, 1, 2 and back to 0.
    botDifficulty = static_cast<BotDifficulty>((static_cast<int>(botDifficulty) + 1) % 3);
    StoreBots();
    ShowBots();
}

std::vector<Map> SingleModeGameScreen::GetMaps() const {
    const DataModel* dm = DataModel::instance();
    if (!dm) return {};
    // Only the physics playground has its own list here; any other type gets the ordinary maps.
    return MultiplayerController::gameType() == GameMode::FunPhysics ? dm->FunPhysicsMaps : dm->Maps;
}

// Fills in the room's name, size and bots and then asks the controller for the room. The map is
// the one CreateMapsList or a tap has stored there.
void SingleModeGameScreen::CreateGameBtnClick() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(true);
    MultiplayerController* mc = MultiplayerController::instance();
    if (!mc) return;
    mc->newGameRoomName = "Game" + std::to_string(context().random().Range(1, 9999));
    // One place for the player; the bots are given separately through the bot settings.
    mc->maxPlayersCount = 1;
    // Written before the room is created, so the match finds this count and difficulty when it
    // starts.
    BotSettings& bots = GetBotSettings(context());
    bots.offlineCount = botCount;
    bots.difficulty = botDifficulty;
    mc->CreateRoomWithSelectedParams(false);
}

// ---- MultiplayerConnectScreen

namespace {
// Holds the current connection screen per context instead of in a global variable.
struct ConnectScreenStatics {
    engine::Ref<MultiplayerConnectScreen> instance;
};
}  // namespace

// Null before a screen has woken and after the registered one is destroyed.
MultiplayerConnectScreen* MultiplayerConnectScreen::instance() {
    return CurrentContext().Static<ConnectScreenStatics>().instance.get();
}

void MultiplayerConnectScreen::Awake() { context().Static<ConnectScreenStatics>().instance = this; }

void MultiplayerConnectScreen::OnDestroy() {
    auto& s = context().Static<ConnectScreenStatics>();
    // Only the registered screen clears the entry; if a later one has taken its place, that one
    // stays.
    if (s.instance.get() == this) s.instance.Reset();
}

void MultiplayerConnectScreen::PrintNetworkLog(const std::string& logStr) {
    // Each message replaces the one before; no history is kept.
    if (ui::Text* t = log.get()) t->text = logStr;
}

// ---- HighscoresScreen

void HighscoresScreen::Start() {
    languageChanged_ = LocalizatioManager::LanguageChanged().Subscribe([this] {
        // Refills the values only while the screen is visible. A hidden screen gets them anew from
        // OnShow.
        if (isActiveAndEnabled()) OnShow();
    });
    subscribed_ = true;
}

// The flag keeps a screen that never started from handing back a token it does not have.
void HighscoresScreen::OnDestroy() {
    if (subscribed_) LocalizatioManager::LanguageChanged().Unsubscribe(languageChanged_);
    subscribed_ = false;
}

void HighscoresScreen::OnShow() {
    // A label that was not linked is skipped, and the others are still filled.
    auto set = [](const engine::Ref<ui::Text>& label, const std::string& text) {
        if (ui::Text* t = label.get()) t->text = text;
    };
    set(survivalLabel, std::to_string(StorageController::survivalScore()));
    const DataModel* dm = DataModel::instance();
    const int exp = DataModel::PlayerExp();
    set(levelLabel, std::to_string(dm ? dm->PlayerLevelIndex() : DataModel::LevelForExp(exp)));
    std::string expText = std::to_string(exp);
    // The target is added only when the current level has one: 120 points with a maximum of 300
    // read as 120 / 300, and without a maximum just as 120.
    if (dm && dm->CurrentLevelMaxExp() > 0) expText += " / " + std::to_string(dm->CurrentLevelMaxExp());
    set(expLabel, expText);
    set(fragsLabel, std::to_string(StorageController::totalFrags()));
    set(winsLabel, std::to_string(StorageController::multiplayerScore()));
}

// ---- MenuMessageWindow

std::string_view FailureMessageKey(RoomServiceProblem problem) {
    // There is no default branch, so a compiler with that warning on can point out a newly added
    // problem. A value outside the list falls through to the empty key.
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

// Listens for the three kinds of failure and then looks for one that happened before this menu
// existed.
void MenuMessageWindow::Start() {
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        // Only a lost or failed connection takes the player back to the main screen; a failed join
        // or create leaves the current screen open.
        connectionFailed_ = mc->ConnectionFailed.Subscribe([this] { ShowPendingFailure(true); });
        joinFailed_ = mc->NetworkJoinRoomFailed.Subscribe([this] { ShowPendingFailure(false); });
        createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([this] { ShowPendingFailure(false); });
        subscribed_ = true;
    }
    // What sent the player back from a map.
    ShowPendingFailure(false);
}

// Removes all three handlers together; they were added together under the same flag.
void MenuMessageWindow::OnDestroy() {
    if (!subscribed_) return;
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        mc->ConnectionFailed.Unsubscribe(connectionFailed_);
        mc->NetworkJoinRoomFailed.Unsubscribe(joinFailed_);
        mc->NetworkCreateRoomFailed.Unsubscribe(createFailed_);
    }
    subscribed_ = false;
}

// Takes a waiting failure from the controller and turns it into a message. It does nothing when
// there is none, so it can be called on any event without putting up an empty window.
void MenuMessageWindow::ShowPendingFailure(bool backToMainScreen) {
    MultiplayerController* mc = MultiplayerController::instance();
    if (!mc) return;
    const auto failure = mc->TakeUnshownFailure();
    if (!failure) return;
    ScreenManager* sm = ScreenManager::instance();
    // The step that failed may have left the loading cover up, and no later step would remove it.
    if (sm) sm->ShowLoading(false);
    // The main screen is not shown a second time when it is already the current one.
    if (sm && backToMainScreen && sm->mainMenuScreen && sm->currentScreen.get() != sm->mainMenuScreen.get())
        sm->ShowScreen(sm->mainMenuScreen.get());
    ShowMessage(LocalizatioManager::GetStringByKey(FailureMessageKey(failure->problem)));
}

// A new message replaces the text of one still open; there is a single window and no queue.
void MenuMessageWindow::ShowMessage(const std::string& text) {
    if (ui::Text* t = messageLabel.get()) t->text = text;
    if (GameObject* p = panel.get()) p->SetActive(true);
}

void MenuMessageWindow::Close() {
    if (GameObject* p = panel.get()) p->SetActive(false);
}

// Follows the panel, not this component's own object, which stays switched on.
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

// Six columns take 6 × 190 + 5 × 12 = 1200 of the 1280 wide layout. In the single game's grid, 400
// high, five rows take 5 × 64 + 4 × 12 = 368.
constexpr Vector2 kMapCell{190, 64};
constexpr Vector2 kMapSpacing{12, 12};
constexpr int kMapColumns = 6;

// Each screen is an empty panel stretched over its parent, so its children can be anchored to the
// edges of the canvas.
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

// Makes a map tile named after the map's id, which lets it be found whatever name is shown. Both
// game screens use it; CreateMapsList sets the id and the click.
MapItemButton* MakeMapButton(engine::Transform* parent, const Map& map) {
    ui::Button* b = ui::CreateButton(parent, map.name, ui::ButtonStyle::Secondary, kMapCell, 24);
    b->gameObject().SetName("Map_" + std::string(MapIDName(map.mapID)));
    auto* item = b->gameObject().AddComponent<MapItemButton>();
    item->button = b;
    // The text that CreateButton put inside the button serves as the name label.
    item->nameLabel = b->gameObject().GetComponentInChildren<ui::Text>();
    item->selectionImg = CreateSelectionBadge(&b->transform());
    return item;
}

}  // namespace

namespace {

// A column of the main menu: the ways into a game in the middle, the rest on the sides.
ui::Button* MenuButton(engine::Transform* parent, std::string_view key, const char* name, ui::ButtonStyle style, Vector2 pos,
                       Vector2 size, float font) {
    ui::Button* b = CreateLocalizedButton(parent, key, style, size, font);
    b->gameObject().SetName(name);
    // Positions are offsets from the centre of the screen, with y growing upwards.
    ui::RectOf(b->gameObject())->Place({0.5f, 0.5f}, pos, size);
    return b;
}

ui::Button* BackArrow(engine::Transform* parent, BaseScreen* screen) {
    ui::Button* back = ui::CreateIconButton(parent, ui::Icon::ArrowLeft, ui::ButtonStyle::Secondary, 72);
    back->gameObject().SetName("BackButton");
    ui::RectOf(back->gameObject())->Place({0, 1}, {24, -24}, {72, 72});
    // The screen is held as a bare pointer. This relies on the button lying under that screen's
    // own object, so that both go together.
    back->onClick.Subscribe([screen] { screen->OnBackButtonClick(); });
    return back;
}

// A title by text key, unlike Title above, which shows the text it is given.
ui::Text* KeyedTitle(engine::Transform* parent, std::string_view key) {
    ui::Text* t = CreateLocalizedText(parent, key, 44, Color::white(), ui::TextAnchor::MiddleCenter, true, {900, 64});
    ui::RectOf(t->gameObject())->Place({0.5f, 1}, {0, -28}, {900, 64});
    return t;
}

// Builds the main screen and links its parts. It is the one screen here that is not switched off
// at the end, because the menu opens with it.
MainMenuScreen* BuildMainScreen(engine::Transform* root, ScreenManager& /*sm*/) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    GameObject* mainGo = ScreenPanel(root, "MainMenuScreen");
    auto* screen = mainGo->AddComponent<MainMenuScreen>();
    engine::Transform* m = &mainGo->transform();
    Title(m, "Tumbletown");

    // The name under the title; a tap opens the keyboard, the end of editing stores it.
    ui::InputField* name = ui::CreateInputField(m, LocalizatioManager::GetStringByKey("toch_to_enter_name"), 20, {420, 52});
    name->gameObject().SetName("PlayerNameInput");
    ui::RectOf(name->gameObject())->Place({0.5f, 1}, {0, -98}, {420, 52});
    if (auto* ph = name->placeholder.get()) {
        Localize(ph->gameObject().GetComponent<ui::Text>(), "toch_to_enter_name");
        screen->playerNamePlaceHolder = ph;
    }
    // The text passed by the event is ignored: the handler reads the field through
    // playerNameInput, which is set on the next line.
    name->onEndEdit.Subscribe([screen](const std::string&) { screen->OnEndNameInputEdit(); });
    screen->playerNameInput = name;

    // The ways into a game, in the middle (the single game where scripted runs tap it).
    constexpr Vector2 kWide{400, 84};
    // The column goes down in steps of 100, at 160, 60 and -40; BuildMainMenu puts the saved maps
    // button at -140 to continue it.
    MenuButton(m, "play", "MultiplayerButton", ui::ButtonStyle::Primary, {0, 160}, {400, 76}, 36)
        ->onClick.Subscribe([screen] { screen->OnMultiplayerBtnClick(); });
    MenuButton(m, "play_single", "SingleGameButton", ui::ButtonStyle::Success, {0, 60}, kWide, 32)
        ->onClick.Subscribe([screen] { screen->OnSingleModeBtnClick(); });
    MenuButton(m, "fun_physics", "FunPhysicsButton", ui::ButtonStyle::Secondary, {0, -40}, kWide, 30)
        ->onClick.Subscribe([screen] { screen->OnFunPhysicsModeBtnClick(); });

    // The shop, the settings and the records on the right.
    constexpr Vector2 kSide{260, 72};
    // The side columns use the same heights as the middle one, so the buttons form rows.
    MenuButton(m, "shop", "ShopButton", ui::ButtonStyle::Primary, {430, 160}, kSide, 30)
        ->onClick.Subscribe([screen] { screen->OnShopBtnClick(); });
    MenuButton(m, "settings", "SettingsButton", ui::ButtonStyle::Secondary, {430, 60}, kSide, 28)
        ->onClick.Subscribe([screen] { screen->OnSettingsBtnClick(); });
    MenuButton(m, "highscores", "HighscoresButton", ui::ButtonStyle::Secondary, {430, -40}, kSide, 28)
        ->onClick.Subscribe([screen] { screen->OnHighscoresBtnClick(); });
    MenuButton(m, "wheel_title", "WheelButton", ui::ButtonStyle::Secondary, {430, -140}, kSide, 28)
        ->onClick.Subscribe([screen] { screen->OpenGamblingScreen(); });

    // The links out on the left.
    MenuButton(m, "privacy_policy", "PrivacyButton", ui::ButtonStyle::Neutral, {-430, 160}, kSide, 26)
        ->onClick.Subscribe([screen] { screen->OnPrivacyBtn(); });
    MenuButton(m, "rate_app", "RateAppButton", ui::ButtonStyle::Neutral, {-430, 60}, kSide, 26)
        ->onClick.Subscribe([screen] { screen->OnRateAppBtn(); });
    MenuButton(m, "community", "CommunityButton", ui::ButtonStyle::Neutral, {-430, -40}, kSide, 26)
        ->onClick.Subscribe([screen] { screen->OnCommunityBtn(); });

    // Dark: white vanished on the stage's light ground.
    ui::Text* version = ui::CreateText(m, "", 22, theme.text, ui::TextAnchor::LowerRight, false, {200, 30});
    version->gameObject().SetName("VersionLabel");
    ui::RectOf(version->gameObject())->Place({1, 0}, {-16, 12}, {200, 30});
    // Created empty; the screen's Start writes the version into it.
    screen->gameVersionLabel = version;
    // Progress at a glance: the level top left, the coins top right.
    CreatePlayerLevelWidget(m);
    CreateCoinsLabel(m);

    // Where the camera and the shop's preview character stand for this screen.
    GameObject* cameraPos = root->context().CreateGameObject("MainMenuCameraPos");
    // The marker is a plain object outside the canvas, as it stands for a place in the world.
    // PlaceCamera copies its position and rotation each time the screen is shown.
    cameraPos->transform().SetPosition({0, 1.6f, -4.5f});
    screen->CameraPosForThisScreen = &cameraPos->transform();
    GameObject* playerPos = root->context().CreateGameObject("MainMenuPlayerPos");
    screen->playerPosForThisScreen = &playerPos->transform();
    (void)theme;
    return screen;
}

// Builds one button for each mode and connects it with its method and its badge on the picker.
GameModeSelectionMenu* BuildModePicker(engine::Transform* parent) {
    GameObject* go = ui::CreateObject(parent, "GameModeSelectionMenu");
    ui::RectOf(*go)->Place({0.5f, 1}, {0, -244}, {1080, 64});
    auto* picker = go->AddComponent<GameModeSelectionMenu>();
    // Member pointers let one loop handle all modes: one names the method to call on a tap, the
    // other the field that receives the badge.
    struct Mode {
        std::string_view key;
        const char* name;
        void (GameModeSelectionMenu::*select)();
        engine::Ref<GameObject> GameModeSelectionMenu::*mark;
    };
    const Mode modes[] = {
        {"team_fight", "TeamFightModeButton", &GameModeSelectionMenu::TeamfightSelected, &GameModeSelectionMenu::TeamFightSelect},
        {"deathmatch", "DeathmatchModeButton", &GameModeSelectionMenu::DeathmatchSelected, &GameModeSelectionMenu::deathmatchSelect},
        {"sandbox", "SandboxModeButton", &GameModeSelectionMenu::SandboxSelected, &GameModeSelectionMenu::SandboxSelect},
        {"zombie_survival", "ZombieSurvivalModeButton", &GameModeSelectionMenu::ZombieSurvivalSelected,
         &GameModeSelectionMenu::ZombieSurvivalSelect},
    };
    constexpr float kWidth = 258, kGap = 16;
    // The centre of the first button. Four buttons and three gaps are 4 × 258 + 3 × 16 = 1080
    // wide, so the centres lie at -411, -137, 137 and 411.
    float x = -(4 * kWidth + 3 * kGap) / 2 + kWidth / 2;
    for (const Mode& mode : modes) {
        ui::Button* b = CreateLocalizedButton(&go->transform(), mode.key, ui::ButtonStyle::Neutral, {kWidth, 64}, 26);
        b->gameObject().SetName(mode.name);
        ui::RectOf(b->gameObject())->Place({0.5f, 0.5f}, {x, 0}, {kWidth, 64});
        // Copied out because the table is local to this function and gone by the time of a tap.
        auto select = mode.select;
        b->onClick.Subscribe([picker, select] { (picker->*select)(); });
        picker->*(mode.mark) = CreateSelectionBadge(&b->transform());
        x += kWidth + kGap;
    }
    return picker;
}

GameObject* MapGrid(engine::Transform* parent, Vector2 cell, Vector2 spacing, float top, float height) {
    GameObject* maps = ui::CreateObject(parent, "MapsContainer");
    // Gaps lie only between the columns: 6 cells of 190 with gaps of 10 make 1190.
    const float gridWidth = kMapColumns * cell.x + (kMapColumns - 1) * spacing.x;
    ui::RectOf(*maps)->Place({0.5f, 1}, {0, top}, {gridWidth, height});
    auto* grid = maps->AddComponent<ui::GridLayoutGroup>();
    grid->cellSize = cell;
    grid->spacing = spacing;
    grid->constraint = ui::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = kMapColumns;
    return maps;
}

// Builds the screen for an online room from top to bottom: the title and player count, the modes,
// the maps and the create button. The map tiles are left to CreateMapsList, since they depend on
// the mode.
GameTypeSelectScreen* BuildCreateGameScreen(engine::Transform* root) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    GameObject* go = ScreenPanel(root, "GameTypeSelectScreen");
    auto* screen = go->AddComponent<GameTypeSelectScreen>();
    engine::Transform* t = &go->transform();
    KeyedTitle(t, "new_game_screen_title");
    BackArrow(t, screen);

    // The title and the player count on one row.
    ui::InputField* title = ui::CreateInputField(t, LocalizatioManager::GetStringByKey("enter_game_title"), 24, {460, 60});
    title->gameObject().SetName("GameTitleInput");
    if (auto* ph = title->placeholder.get()) Localize(ph->gameObject().GetComponent<ui::Text>(), "enter_game_title");
    ui::RectOf(title->gameObject())->Place({0.5f, 1}, {-300, -112}, {460, 60});
    screen->gameTitleInput = title;
    ui::Text* countTitle = CreateLocalizedText(t, "room_players_count", 28, Color::white(), ui::TextAnchor::MiddleRight, true, {200, 60});
    ui::RectOf(countTitle->gameObject())->Place({0.5f, 1}, {150, -112}, {200, 60});
    ui::Button* minus = ui::CreateButton(t, "-", ui::ButtonStyle::Secondary, {60, 60}, 36);
    minus->gameObject().SetName("FewerPlayersButton");
    ui::RectOf(minus->gameObject())->Place({0.5f, 1}, {300, -112}, {60, 60});
    minus->onClick.Subscribe([screen] { screen->MinusUpPlayersCount(); });
    // The 10 only holds the place until ShowPlayersCount writes the real number.
    ui::Text* count = ui::CreateText(t, "10", 34, Color::white(), ui::TextAnchor::MiddleCenter, true, {80, 60});
    count->gameObject().SetName("PlayersCountLabel");
    ui::RectOf(count->gameObject())->Place({0.5f, 1}, {380, -112}, {80, 60});
    screen->playersCountLabel = count;
    ui::Button* plus = ui::CreateButton(t, "+", ui::ButtonStyle::Secondary, {60, 60}, 36);
    plus->gameObject().SetName("MorePlayersButton");
    ui::RectOf(plus->gameObject())->Place({0.5f, 1}, {460, -112}, {60, 60});
    plus->onClick.Subscribe([screen] { screen->PlusUpPlayersCount(); });

    ui::Text* modeTitle = CreateLocalizedText(t, "select_game_mode_lbl", 26, Color::white(), ui::TextAnchor::MiddleLeft, true, {600, 36});
    ui::RectOf(modeTitle->gameObject())->Place({0.5f, 1}, {-240, -192}, {600, 36});
    // Must be linked before the screen is shown, because OnShow takes the mode from this picker.
    screen->gameModeSelectionMenu = BuildModePicker(t);

    ui::Text* mapTitle = CreateLocalizedText(t, "select_map_lbl", 26, Color::white(), ui::TextAnchor::MiddleLeft, true, {600, 36});
    ui::RectOf(mapTitle->gameObject())->Place({0.5f, 1}, {-240, -318}, {600, 36});
    // Lower cells than in the single game, since the modes take space above: five rows need 5 × 46
    // + 4 × 8 = 262, exactly the height given.
    GameObject* maps = MapGrid(t, {190, 46}, {10, 8}, -358, 262);
    screen->mapsContainer = &maps->transform();
    screen->MapItemButtonTemplate = [](engine::Transform* parent, const Map& map) {
        MapItemButton* item = MakeMapButton(parent, map);
        // The smaller font suits the cells of 46; the shared builder uses 24 for cells of 64.
        if (ui::Text* label = item->nameLabel.get()) label->fontSize = 22;
        return item;
    };

    ui::Button* create = CreateLocalizedButton(t, "create_game_btn", ui::ButtonStyle::Success, {340, 66}, 30);
    create->gameObject().SetName("CreateGameButton");
    ui::RectOf(create->gameObject())->Place({0.5f, 0}, {0, 14}, {340, 66});
    create->onClick.Subscribe([screen] { screen->CreateGameBtnClick(); });
    (void)theme;
    // Switched off until the screen manager shows it.
    go->SetActive(false);
    return screen;
}

// Builds the screen that both the sandbox and the physics playground use; the game type decides at
// each show which maps and bot count appear.
SingleModeGameScreen* BuildSingleGameScreen(engine::Transform* root) {
    GameObject* singleGo = ScreenPanel(root, "SingleModeGameScreen");
    auto* singleScreen = singleGo->AddComponent<SingleModeGameScreen>();
    engine::Transform* s = &singleGo->transform();
    KeyedTitle(s, "play_single");
    // The map grid fits the reference screen without scrolling.
    GameObject* maps = MapGrid(s, kMapCell, kMapSpacing, -120, 400);
    singleScreen->mapsContainer = &maps->transform();
    singleScreen->MapItemButtonTemplate = MakeMapButton;
    ui::Button* play = CreateLocalizedButton(s, "play", ui::ButtonStyle::Success, {320, 84}, 32);
    play->gameObject().SetName("PlayButton");
    ui::RectOf(play->gameObject())->Place({0.5f, 0}, {0, 40}, {320, 84});
    play->onClick.Subscribe([singleScreen] { singleScreen->CreateGameBtnClick(); });
    // Bots: a count with minus and plus, and the difficulty, which a tap moves on.
    ui::Text* botsTitle = CreateLocalizedText(s, "bots", 30, Color::white(), ui::TextAnchor::MiddleRight, true, {200, 64});
    ui::RectOf(botsTitle->gameObject())->Place({0.5f, 0}, {-420, 150}, {200, 64});
    ui::Button* fewer = ui::CreateButton(s, "-", ui::ButtonStyle::Secondary, {64, 64}, 36);
    fewer->gameObject().SetName("FewerBotsButton");
    ui::RectOf(fewer->gameObject())->Place({0.5f, 0}, {-270, 150}, {64, 64});
    fewer->onClick.Subscribe([singleScreen] { singleScreen->MinusBots(); });
    // A placeholder that ShowBots overwrites when the screen opens.
    ui::Text* botCount = ui::CreateText(s, "0", 34, Color::white(), ui::TextAnchor::MiddleCenter, true, {80, 64});
    botCount->gameObject().SetName("BotCountLabel");
    ui::RectOf(botCount->gameObject())->Place({0.5f, 0}, {-190, 150}, {80, 64});
    singleScreen->botCountLabel = botCount;
    ui::Button* more = ui::CreateButton(s, "+", ui::ButtonStyle::Secondary, {64, 64}, 36);
    more->gameObject().SetName("MoreBotsButton");
    ui::RectOf(more->gameObject())->Place({0.5f, 0}, {-110, 150}, {64, 64});
    more->onClick.Subscribe([singleScreen] { singleScreen->PlusBots(); });
    ui::Text* diffTitle = CreateLocalizedText(s, "bot_difficulty", 30, Color::white(), ui::TextAnchor::MiddleRight, true, {220, 64});
    ui::RectOf(diffTitle->gameObject())->Place({0.5f, 0}, {120, 150}, {220, 64});
    // Created without a caption, because the caption is the current difficulty and ShowBots writes
    // it.
    ui::Button* difficulty = ui::CreateButton(s, "", ui::ButtonStyle::Secondary, {220, 64}, 28);
    difficulty->gameObject().SetName("BotDifficultyButton");
    ui::RectOf(difficulty->gameObject())->Place({0.5f, 0}, {360, 150}, {220, 64});
    difficulty->onClick.Subscribe([singleScreen] { singleScreen->NextBotDifficulty(); });
    singleScreen->botDifficultyLabel = difficulty->gameObject().GetComponentInChildren<ui::Text>();
    BackArrow(s, singleScreen);
    singleGo->SetActive(false);
    return singleScreen;
}

// Builds a card of titles and values. The values start as 0 and are filled by the screen's OnShow.
HighscoresScreen* BuildHighscoresScreen(engine::Transform* root) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    GameObject* go = ScreenPanel(root, "HighscoresScreen");
    auto* screen = go->AddComponent<HighscoresScreen>();
    KeyedTitle(&go->transform(), "highscores");
    BackArrow(&go->transform(), screen);
    ui::Image* card = ui::CreatePanel(&go->transform(), "RecordsCard", theme.panel, {640, 420});
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, -30}, {640, 420});
    // Each row names the label field it fills, so a further record needs a field, a row here and a
    // line in OnShow.
    struct Row {
        std::string_view key;
        const char* name;
        engine::Ref<ui::Text> HighscoresScreen::*label;
    };
    const Row rows[] = {
        {"best_survival_score", "SurvivalScoreLabel", &HighscoresScreen::survivalLabel},
        {"level", "LevelLabel", &HighscoresScreen::levelLabel},
        {"exp", "ExpLabel", &HighscoresScreen::expLabel},
        {"total_frags", "FragsLabel", &HighscoresScreen::fragsLabel},
        {"wins", "WinsLabel", &HighscoresScreen::winsLabel},
    };
    // The rows start at -30 and go down by 74, so the fifth is at -326 and ends at -390, inside
    // the card's height of 420.
    float y = -30;
    for (const Row& row : rows) {
        ui::Text* title = CreateLocalizedText(&card->transform(), row.key, 30, theme.text, ui::TextAnchor::MiddleLeft, true, {380, 64});
        ui::RectOf(title->gameObject())->Place({0, 1}, {40, y}, {380, 64});
        ui::Text* value = ui::CreateText(&card->transform(), "0", 34, theme.primary, ui::TextAnchor::MiddleRight, true, {180, 64});
        value->gameObject().SetName(row.name);
        ui::RectOf(value->gameObject())->Place({1, 1}, {-40, y}, {180, 64});
        screen->*(row.label) = value;
        y -= 74;
    }
    go->SetActive(false);
    return screen;
}

// A bare screen with one large text, which MultiplayerConnectScreen::PrintNetworkLog writes to.
MultiplayerConnectScreen* BuildNetworkLogScreen(engine::Transform* root) {
    GameObject* go = ScreenPanel(root, "MultiplayerConnectScreen");
    auto* screen = go->AddComponent<MultiplayerConnectScreen>();
    ui::Text* log = ui::CreateText(&go->transform(), "", 24, Color::white(), ui::TextAnchor::UpperLeft, false, {1100, 560});
    ui::RectOf(log->gameObject())->Place({0.5f, 0.5f}, {0, -20}, {1100, 560});
    screen->log = log;
    BackArrow(&go->transform(), screen);
    go->SetActive(false);
    return screen;
}

}  // namespace

// Puts the whole menu together and returns its screen manager. Later children of the canvas are
// drawn over earlier ones, so the order here matters: the background, the screens, the loading
// cover, the messages and last the frame counter.
ScreenManager* BuildMainMenu(engine::Context& ctx) {
    ui::Theme& theme = ui::Theme::Of(ctx);
    GameObject* canvasGo = ui::CreateCanvas(ctx, "MainMenuCanvas");
    // Never smaller than the 1280 x 720 layout: a wide phone gains room at the sides, not cut rows.
    canvasGo->GetComponent<ui::CanvasScaler>()->uiScaleMode = ui::CanvasScaler::ScaleMode::Expand;
    engine::Transform* root = &canvasGo->transform();
    auto* sm = canvasGo->AddComponent<ScreenManager>();

    // First child of the canvas, so that everything else is drawn over it.
    ui::Image* background = ui::CreateImage(root, "Background", theme.white, theme.sky, {1280, 720});
    ui::RectOf(background->gameObject())->Stretch();

    MainMenuScreen* mainScreen = BuildMainScreen(root, *sm);
    // The main screen is linked right after it is built; the functions called further down receive
    // the manager and can find the screens made so far.
    sm->mainMenuScreen = mainScreen;
    sm->singleModeScreen = BuildSingleGameScreen(root);
    sm->gameTypeSelectScreen = BuildCreateGameScreen(root);
    sm->highscoresScreen = BuildHighscoresScreen(root);
    sm->multiplayerConnectScreen = BuildNetworkLogScreen(root);
    AddSettingsScreen(root, *sm);
    AddLoadSavedGameScreen(root, *sm);
    // The saved maps' button goes under the ways into a game.
    if (GameObject* saved = ctx.Find("SavedMapsButton")) {
        // Searched by name because the button is not made in this function. If it is missing, the
        // menu just has no fourth button in the column.
        ui::RectOf(*saved)->Place({0.5f, 0.5f}, {0, -140}, {400, 76});
        Localize(saved->GetComponentInChildren<ui::Text>(), "load_game_btn");
    }
    AddGameConnectionScreen(root, *sm);
    AddShopScreen(root, *sm);
    // The promotion and the remote configuration that drives it, from the room server the game plays on.
    AddPromoWidgets(&mainScreen->transform(), root);
    auto* configs = ctx.CreateGameObject("NetworkManager")->AddComponent<NetworkManager>();
    MultiplayerController* mc = MultiplayerController::instance();
    // The same choice as in OnMultiplayerBtnClick: an address stored by the player comes first,
    // then the one the controller started with. Without a controller the settings supply it.
    configs->configsUrl = ConfigsUrl(prefs::HasKey(keys::RoomServerAddress) || !mc ? settings::RoomServerAddress()
                                                                                    : mc->serverAddress);
    AddFreeCoinsScreens(root, *sm);

    // Busy indicator over every screen.
    ui::Image* loading = ui::CreateImage(root, "LoadingIndicator", theme.white, Color(0, 0, 0, 0.55f), {1280, 720});
    ui::RectOf(loading->gameObject())->Stretch();
    ui::Text* loadingText = CreateLocalizedText(&loading->transform(), "loading", 40, Color::white(), ui::TextAnchor::MiddleCenter, true, {600, 80});
    ui::RectOf(loadingText->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {600, 80});
    loading->gameObject().SetActive(false);

    // Messages about the room server, over everything else.
    GameObject* messageGo = ui::CreateObject(root, "MessageWindow");
    ui::RectOf(*messageGo)->Stretch();
    auto* messages = messageGo->AddComponent<MenuMessageWindow>();
    // The dim layer fills the canvas behind the card and also serves as the panel that is switched
    // on and off.
    ui::Image* dim = ui::CreateImage(&messageGo->transform(), "Dim", theme.white, Color(0, 0, 0, 0.55f), {1280, 720});
    ui::RectOf(dim->gameObject())->Stretch();
    ui::Image* card = ui::CreatePanel(&dim->transform(), "Card", theme.panel, {640, 300});
    ui::Text* messageText = ui::CreateText(&card->transform(), "", 34, theme.text, ui::TextAnchor::MiddleCenter, true, {580, 150});
    messageText->gameObject().SetName("MessageText");
    ui::RectOf(messageText->gameObject())->Place({0.5f, 1}, {0, -30}, {580, 150});
    ui::Button* close = CreateLocalizedButton(&card->transform(), "close", ui::ButtonStyle::Primary, {240, 80});
    close->gameObject().SetName("CloseMessageButton");
    ui::RectOf(close->gameObject())->Place({0.5f, 0}, {0, 30}, {240, 80});
    close->onClick.Subscribe([messages] { messages->Close(); });
    // The panel is the dim layer below the window's object, not that object itself. The component
    // therefore stays active while no message is open, and its Start can run and subscribe to the
    // failures.
    messages->panel = &dim->gameObject();
    messages->messageLabel = messageText;
    dim->gameObject().SetActive(false);

    // Asked once, on the main menu.
    AddAdsConsentWindow(&mainScreen->transform());

    // Over everything, on in development builds.
    AddFrameCounter(root);

    sm->loadingIndicator = &loading->gameObject();
    // Set directly instead of through ShowScreen, as the main screen is already switched on; its
    // Start calls OnShow itself to make up for that.
    sm->currentScreen = mainScreen;
    return sm;
}

}  // namespace game
