// The menu scene as the start flow brings it up: the back keys on the screen stack, and what the
// main menu shows of the player's progress (coins, level) and, in a development build, the
// frame counter.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/platform/Browser.h"
#include "engine/store/ContextStore.h"
#include "game/controls/KeyBindings.h"
#include "game/localization/Localization.h"
#include "game/persistence/AnaliticsManager.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/persistence/StorageController.h"
#include "game/services/Device.h"
#include "game/ui/SettingsScreen.h"
#include "game/catalog/DataModel.h"
#include "game/shop/LocalStore.h"
#include "game/content/StartupScenes.h"
#include "game/catalog/StatisticsManager.h"
#include "game/services/FPSLogger.h"
#include "game/bots/BotManager.h"
#include "game/ui/GameConnectionScreen.h"
#include "game/ui/MainMenu.h"
#include "game/ui/MenuWidgets.h"
#include "game/ui/SavedMapsScreen.h"
#include "game/sandbox/GameSavingManager.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;

struct RecordedEvents final : game::IAnalyticsService {
    explicit RecordedEvents(std::vector<std::pair<std::string, game::AnalyticsParams>>* sink) : out(sink) {}
    void CustomEvent(std::string_view name, const game::AnalyticsParams& params) override { out->emplace_back(name, params); }
    std::vector<std::pair<std::string, game::AnalyticsParams>>* out;
};

// Three maps, a zombie one and the privacy page: enough for the menus' lists and links.
game::CatalogContent SmallCatalog() {
    game::CatalogContent c;
    c.privacyPolicyUrl = "https://tumbletown.example/privacy";
    c.Maps = {{game::MapID::City, "City"}, {game::MapID::Airport, "Airport"}, {game::MapID::Farm, "Farm"}};
    c.ZombieMaps = {{game::MapID::ZArena1, "Arena", "", 0, true}};
    c.FunPhysicsMaps = {{game::MapID::FunPhysicsBase, "Playground"}};
    return c;
}

class MenuTest : public UITest {
protected:
    // A store carried over from an earlier visit, or a fresh install's.
    void Start(bool devBuild, std::unique_ptr<engine::SettingsStore> store = nullptr) {
        engine::AttachSettingsStore(ctx_, store ? std::move(store) : engine::SettingsStore::OpenInMemory(ctx_.log()));
        game::AnaliticsManager::SetService(ctx_, std::make_unique<RecordedEvents>(&events));
        engine::SetUrlOpener(ctx_, [this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        game::RegisterStartupScenes(ctx_, {std::make_shared<const game::CatalogContent>(SmallCatalog()), devBuild});
        ctx_.LoadScene(game::kLoadingSceneName);
        for (int i = 0; i < 60 && ctx_.activeSceneName() != game::kMainMenuSceneName; ++i) Step();
        ASSERT_EQ(ctx_.activeSceneName(), game::kMainMenuSceneName);
        Step(2);
        sm = game::ScreenManager::instance();
        ASSERT_NE(sm, nullptr);
    }
    Vector2 Center(const char* name) {
        Layout();
        GameObject* g = ctx_.Find(name);
        EXPECT_NE(g, nullptr) << name;
        return g ? RectOf(*g)->screenRect().center() : Vector2{};
    }
    void Release(KeyCode k) {
        Key(k, true);
        Step();
        Key(k, false);
        Step();
    }
    game::BaseScreen* Current() const { return sm->currentScreen.get(); }
    game::MainMenuScreen* Main() const { return dynamic_cast<game::MainMenuScreen*>(sm->mainMenuScreen.get()); }
    game::SettingsScreen* Settings() const { return dynamic_cast<game::SettingsScreen*>(sm->settingsScreen.get()); }
    game::GameTypeSelectScreen* CreateGame() const {
        return dynamic_cast<game::GameTypeSelectScreen*>(sm->gameTypeSelectScreen.get());
    }
    std::string TextOf(const char* name) {
        GameObject* g = ctx_.Find(name);
        EXPECT_NE(g, nullptr) << name;
        auto* t = g ? g->GetComponentInChildren<engine::ui::Text>() : nullptr;
        return t ? t->text : std::string();
    }
    void Edit(const char* field, const std::string& text) {
        auto* f = ctx_.Find(field)->GetComponent<engine::ui::InputField>();
        f->SetText(text);
        f->onEndEdit.Raise(f->text());
    }

    game::ScreenManager* sm = nullptr;
    std::vector<std::pair<std::string, game::AnalyticsParams>> events;
    std::vector<std::string> opened;
};

TEST_F(MenuTest, EscapeAndTheBackKeyGoBackAsTheBackArrowDoes) {
    Start(false);
    for (KeyCode key : {KeyCode::Escape, KeyCode::Back}) {
        SCOPED_TRACE(KeyName(key));
        Tap(Center("SingleGameButton"));
        ASSERT_EQ(Current(), sm->singleModeScreen.get());
        Release(key);
        EXPECT_EQ(Current(), sm->mainMenuScreen.get());
        EXPECT_TRUE(sm->mainMenuScreen->gameObject().activeSelf());
        EXPECT_FALSE(sm->singleModeScreen->gameObject().activeSelf());
        Release(key);  // the first screen stays
        EXPECT_EQ(Current(), sm->mainMenuScreen.get());
        EXPECT_TRUE(sm->mainMenuScreen->gameObject().activeSelf());
    }
    // While a game is being made the busy overlay covers the back arrow, and the keys wait too.
    Tap(Center("SingleGameButton"));
    sm->ShowLoading(true);
    Release(KeyCode::Escape);
    EXPECT_EQ(Current(), sm->singleModeScreen.get());
}

TEST_F(MenuTest, CoinsAndLevelShowOnTheMenuAndFollowTheirNotifications) {
    Start(false);
    auto* coins = ctx_.FindObjectOfType<game::CoinsLabel>();
    auto* level = ctx_.FindObjectOfType<game::PlayerLevelWidget>();
    ASSERT_TRUE(coins && level);
    EXPECT_TRUE(coins->gameObject().activeInHierarchy());
    EXPECT_EQ(coins->label->text, "30");  // the first start's coins
    EXPECT_EQ(level->playerLevelLabel->text, "1");

    game::LocalStore::GiveMoney(70);
    EXPECT_EQ(coins->label->text, "100");
    game::StatisticsManager::AddExp(44);  // 45: level 2 of threshold 60
    EXPECT_EQ(level->playerLevelLabel->text, "2");
    const float w = level->progressLine->sizeDelta.x;
    EXPECT_NEAR(level->progressLine->anchoredPosition.x, 0.75f * w - w, 1e-3f);
    game::StatisticsManager::AddExp(100000);  // past the last level: a full bar, not more
    EXPECT_EQ(level->playerLevelLabel->text, "81");
    EXPECT_NEAR(level->progressLine->anchoredPosition.x, 0, 1e-3f);

    auto* fps = ctx_.FindObjectOfType<game::FPSLogger>(true);
    ASSERT_NE(fps, nullptr);
    EXPECT_FALSE(fps->enabled());
    EXPECT_FALSE(fps->fpsText->gameObject().activeInHierarchy());
}

TEST_F(MenuTest, DevelopmentBuildShowsTheFrameCounterAndItsBonus) {
    Start(true);
    EXPECT_EQ(ctx_.FindObjectOfType<game::CoinsLabel>()->label->text, std::to_string(30 + 2099));
    EXPECT_EQ(ctx_.FindObjectOfType<game::PlayerLevelWidget>()->playerLevelLabel->text,
              std::to_string(game::DataModel::LevelForExp(1 + 9000)));
    auto* fps = ctx_.FindObjectOfType<game::FPSLogger>();
    ASSERT_NE(fps, nullptr);
    EXPECT_TRUE(fps->enabled());
    Step(40);  // past an interval on the 60 Hz clock
    EXPECT_TRUE(fps->fpsText->gameObject().activeInHierarchy());
    ASSERT_EQ(fps->fpsText->text.rfind("F:", 0), 0u) << fps->fpsText->text;
    EXPECT_NEAR(std::stoi(fps->fpsText->text.substr(2)), 60, 1);
    EXPECT_EQ(fps->pingText->text, "P:0");
    // Drawn as a column on the left, its top a little below the middle of the screen.
    Layout();
    const engine::Rect r = RectOf(fps->fpsText->gameObject())->screenRect();
    EXPECT_LT(r.xMin(), 40);
    EXPECT_NEAR(r.yMax(), 720 * (1 - game::FPSLogger::kTopFraction), 2);
}

// The single game's bots: the count starts at the mode's default, the buttons move it within
// 0-9, the choice stays in the prefs for the next visit, and the game started takes it along.
TEST_F(MenuTest, TheSingleGameScreenChoosesTheBotsAndKeepsTheChoice) {
    Start(false);
    auto* single = dynamic_cast<game::SingleModeGameScreen*>(sm->singleModeScreen.get());
    ASSERT_NE(single, nullptr);
    auto label = [&](const char* name) { return ctx_.Find(name)->GetComponentInChildren<engine::ui::Text>()->text; };
    auto show = [&](game::GameMode mode) {
        game::MultiplayerController::SetGameType(mode);
        sm->ShowScreen(single);
        Step(2);
    };
    struct Case {
        game::GameMode mode;
        const char* count;
    };
    for (Case c : {Case{game::GameMode::Sandbox, "0"}, Case{game::GameMode::PvP, "5"}, Case{game::GameMode::TeamFight, "5"}}) {
        show(c.mode);
        EXPECT_EQ(label("BotCountLabel"), c.count) << game::GameModeName(c.mode);
    }
    EXPECT_EQ(label("BotDifficultyButton"), "Normal");

    show(game::GameMode::PvP);
    for (int i = 0; i < 6; ++i) Tap(Center("MoreBotsButton"));
    EXPECT_EQ(label("BotCountLabel"), "9") << "nine at most";
    Tap(Center("FewerBotsButton"));
    Tap(Center("BotDifficultyButton"));
    EXPECT_EQ(label("BotDifficultyButton"), "Hard");
    show(game::GameMode::Sandbox);
    for (int i = 0; i < 3; ++i) Tap(Center("FewerBotsButton"));
    EXPECT_EQ(label("BotCountLabel"), "0") << "none at least";
    Tap(Center("MoreBotsButton"));

    // Kept per mode, the difficulty for all.
    show(game::GameMode::PvP);
    EXPECT_EQ(label("BotCountLabel"), "8");
    EXPECT_EQ(label("BotDifficultyButton"), "Hard");
    show(game::GameMode::Sandbox);
    EXPECT_EQ(label("BotCountLabel"), "1");
    Tap(Center("BotDifficultyButton"));
    EXPECT_EQ(label("BotDifficultyButton"), "Easy") << "after hard comes easy again";

    show(game::GameMode::PvP);
    Tap(Center("PlayButton"));
    const game::BotSettings& bots = game::GetBotSettings(ctx_);
    EXPECT_EQ(bots.offlineCount, 8);
    EXPECT_EQ(bots.difficulty, game::BotDifficulty::Easy);
}

// Showing links a screen to the one it replaced; back follows the links; the first screen has
// nowhere to go and stays (rather than leaving an empty menu).
TEST_F(MenuTest, TheScreenStackGoesBackAlongThePathTaken) {
    Start(false);
    game::BaseScreen* main = sm->mainMenuScreen.get();
    sm->HideScreen(main);
    EXPECT_EQ(Current(), main);
    EXPECT_TRUE(main->gameObject().activeSelf());

    Tap(Center("HighscoresButton"));
    ASSERT_EQ(Current(), sm->highscoresScreen.get());
    sm->ShowScreen(sm->settingsScreen.get());
    EXPECT_EQ(sm->settingsScreen->previousScreen.get(), sm->highscoresScreen.get());
    EXPECT_FALSE(sm->highscoresScreen->gameObject().activeSelf());
    EXPECT_FALSE(sm->IsINMainMenu());
    for (game::BaseScreen* expected : {sm->highscoresScreen.get(), main, main}) {
        Current()->OnBackButtonClick();
        EXPECT_EQ(Current(), expected);
        EXPECT_TRUE(expected->gameObject().activeSelf());
    }
    EXPECT_TRUE(sm->IsINMainMenu());
    EXPECT_TRUE(game::ScreenManager::IsInMenuScene(ctx_));
}

// The three mode buttons in their order of steps: what is already done when the interstitial is
// asked for, and where each ends.
TEST_F(MenuTest, TheModeButtonsTakeTheirStepsInOrder) {
    Start(false);
    game::StorageController::SetSelectedGun("rifle");
    game::StorageController::SetSelectedHat("cap");
    struct AtAd {
        bool offline;
        game::GameMode mode;
        size_t events;
        game::BaseScreen* screen;
    };
    std::vector<AtAd> ads;
    auto* mc = game::MultiplayerController::instance();
    ASSERT_NE(mc, nullptr);
    Main()->askInterstitial = [&] { ads.push_back({mc->offlineMode(), game::MultiplayerController::gameType(), events.size(), Current()}); };
    struct Case {
        const char* button;
        AtAd atAd;
        bool offline;
        game::GameMode mode;
        game::BaseScreen* screen;
        size_t events;
    };
    game::BaseScreen* main = sm->mainMenuScreen.get();
    const Case cases[] = {
        // Asked first, before the event, the offline switch and the game type.
        {"MultiplayerButton", {true, game::GameMode::PvP, 0, main}, false, game::GameMode::TeamFight, sm->gameConnectionScreen.get(), 1},
        // Offline and the type first, then the interstitial, then the screen.
        {"SingleGameButton", {true, game::GameMode::Sandbox, 0, main}, true, game::GameMode::Sandbox, sm->singleModeScreen.get(), 0},
        {"FunPhysicsButton", {true, game::GameMode::FunPhysics, 0, main}, true, game::GameMode::FunPhysics, sm->singleModeScreen.get(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        mc->SetOfflineMode(true);
        game::MultiplayerController::SetGameType(game::GameMode::PvP);
        events.clear();
        ads.clear();
        Tap(Center(c.button));
        ASSERT_EQ(ads.size(), 1u);
        EXPECT_EQ(ads[0].offline, c.atAd.offline);
        EXPECT_EQ(ads[0].mode, c.atAd.mode);
        EXPECT_EQ(ads[0].events, c.atAd.events);
        EXPECT_EQ(ads[0].screen, c.atAd.screen);
        EXPECT_EQ(mc->offlineMode(), c.offline);
        EXPECT_EQ(Current(), c.screen);
        EXPECT_EQ(events.size(), c.events);
        // The create-game screen's picker shows team fight: the type stays as the button set it.
        EXPECT_EQ(game::MultiplayerController::gameType(), c.mode);
        Current()->OnBackButtonClick();
    }
    Tap(Center("MultiplayerButton"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "GameStartConfigs");
    const game::AnalyticsParams expected = {{"weaponId", std::string("rifle")}, {"skin", std::string()},
                                            {"hat", std::string("cap")},       {"shoes", std::string()},
                                            {"eyes", std::string()},           {"smile", std::string()}};
    EXPECT_EQ(events[0].second, expected);
}

// A fresh install gets "Player" and digits, stored and shown; a stored name is shown as it is;
// the end of editing stores a name that is not empty.
TEST_F(MenuTest, TheMainMenuNameRules) {
    Start(false);
    const std::string fresh = game::prefs::GetString(game::keys::PlayerName);
    EXPECT_TRUE(std::regex_match(fresh, std::regex("Player[0-9]{1,6}"))) << fresh;
    auto* input = Main()->playerNameInput.get();
    EXPECT_EQ(input->text(), fresh);
    EXPECT_FALSE(Main()->playerNamePlaceHolder->gameObject().activeSelf());

    Edit("PlayerNameInput", "");
    EXPECT_EQ(game::prefs::GetString(game::keys::PlayerName), fresh) << "an empty field stores nothing";
    Edit("PlayerNameInput", "Ann");
    EXPECT_EQ(game::prefs::GetString(game::keys::PlayerName), "Ann");

    // The next visit keeps it.
    ctx_.LoadScene(game::kMainMenuSceneName);
    Step(3);
    sm = game::ScreenManager::instance();
    EXPECT_EQ(Main()->playerNameInput->text(), "Ann");
    EXPECT_EQ(game::prefs::GetString(game::keys::PlayerName), "Ann");
}

// The settings screen shows the stored name (without that, going back would store an empty
// field); going back stores whatever the field holds, an empty one too.
TEST_F(MenuTest, TheSettingsNameIsTheStoredOneAndBackStoresTheField) {
    Start(false);
    game::StorageController::SetPlayerName("Ann");
    Tap(Center("SettingsButton"));
    ASSERT_EQ(Current(), sm->settingsScreen.get());
    EXPECT_EQ(Settings()->nameInput->text(), "Ann");
    Tap(Center("BackButton"));
    EXPECT_EQ(Current(), sm->mainMenuScreen.get());
    EXPECT_EQ(game::prefs::GetString(game::keys::PlayerName), "Ann");

    Tap(Center("SettingsButton"));
    Edit("NameInput", "Bo");
    EXPECT_EQ(game::prefs::GetString(game::keys::PlayerName), "Bo");
    Settings()->nameInput->SetText("");
    Tap(Center("BackButton"));
    EXPECT_EQ(game::prefs::GetString(game::keys::PlayerName), "");
    EXPECT_EQ(game::StorageController::PlayerName(), "Player");
}

// The create-game screen: the count within 1-10 (1-5 for zombies, which also holds a count of
// 10 down to 5 so the room is made with the count shown), the title or "Game" and a number.
TEST_F(MenuTest, TheCreateGameScreenCountTitleAndModes) {
    Start(false);
    Tap(Center("MultiplayerButton"));
    // The connection screen's own button leads on to the create-game screen.
    auto* connection = dynamic_cast<game::GameConnectionScreen*>(Current());
    ASSERT_NE(connection, nullptr);
    connection->OnCreateNewGameBtn();
    game::GameTypeSelectScreen* screen = CreateGame();
    ASSERT_EQ(Current(), screen);
    auto* mc = game::MultiplayerController::instance();
    EXPECT_EQ(TextOf("PlayersCountLabel"), "10");
    Tap(Center("MorePlayersButton"));
    EXPECT_EQ(screen->playersCount, 10);
    for (int i = 0; i < 12; ++i) Tap(Center("FewerPlayersButton"));
    EXPECT_EQ(screen->playersCount, 1);
    EXPECT_EQ(TextOf("PlayersCountLabel"), "1");
    for (int i = 0; i < 12; ++i) Tap(Center("MorePlayersButton"));
    EXPECT_EQ(screen->playersCount, 10);

    struct Mode {
        const char* button;
        game::GameMode mode;
    };
    for (Mode m : {Mode{"DeathmatchModeButton", game::GameMode::PvP}, Mode{"SandboxModeButton", game::GameMode::Sandbox},
                   Mode{"ZombieSurvivalModeButton", game::GameMode::ZombieSurvival},
                   Mode{"TeamFightModeButton", game::GameMode::TeamFight}}) {
        SCOPED_TRACE(m.button);
        Tap(Center(m.button));
        EXPECT_EQ(game::MultiplayerController::gameType(), m.mode);
        EXPECT_EQ(screen->gameModeSelectionMenu->selected(), m.mode);
        auto* picker = screen->gameModeSelectionMenu.get();
        EXPECT_EQ(picker->TeamFightSelect->activeSelf(), m.mode == game::GameMode::TeamFight);
        EXPECT_EQ(picker->deathmatchSelect->activeSelf(), m.mode == game::GameMode::PvP);
        EXPECT_EQ(picker->SandboxSelect->activeSelf(), m.mode == game::GameMode::Sandbox);
        EXPECT_EQ(picker->ZombieSurvivalSelect->activeSelf(), m.mode == game::GameMode::ZombieSurvival);
    }

    Tap(Center("ZombieSurvivalModeButton"));
    EXPECT_EQ(TextOf("PlayersCountLabel"), "5");
    Tap(Center("MorePlayersButton"));
    EXPECT_EQ(screen->playersCount, 5);
    ASSERT_FALSE(screen->mapItems.empty());
    EXPECT_EQ(screen->mapItems.size(), game::DataModel::instance()->ZombieMaps.size()) << "zombie maps only";
    EXPECT_EQ(mc->selectedMapID, game::DataModel::instance()->ZombieMaps.front().mapID);
    Tap(Center("CreateGameButton"));
    EXPECT_EQ(mc->maxPlayersCount, 5) << "a zombie room has 5 places at most";
    EXPECT_TRUE(std::regex_match(mc->newGameRoomName, std::regex("Game[0-9]{1,4}"))) << mc->newGameRoomName;
    const int n = std::stoi(mc->newGameRoomName.substr(4));
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 9998);
    // No room server in this test: the failure is told and the screen stays for another try.
    auto* messages = ctx_.FindObjectOfType<game::MenuMessageWindow>();
    EXPECT_TRUE(messages->showing()) << messages->message();
    messages->Close();
    EXPECT_FALSE(sm->loadingIndicator->activeSelf());
    EXPECT_EQ(Current(), screen);

    Tap(Center("TeamFightModeButton"));
    EXPECT_EQ(screen->mapItems.size(), game::DataModel::instance()->Maps.size());
    for (int i = 0; i < 5; ++i) Tap(Center("MorePlayersButton"));
    Edit("GameTitleInput", "Friday fight");
    // A map tapped is the map of the room.
    Layout();
    Tap(RectOf(screen->mapItems[2]->gameObject())->screenRect().center());
    EXPECT_EQ(mc->selectedMapID, screen->mapItems[2]->mapID);
    EXPECT_TRUE(screen->mapItems[2]->selected());
    EXPECT_FALSE(screen->mapItems[0]->selected());
    Tap(Center("CreateGameButton"));
    EXPECT_EQ(mc->newGameRoomName, "Friday fight");
    EXPECT_EQ(mc->maxPlayersCount, 10);
    messages->Close();
    // Zombie survival set from elsewhere while the screen shows ten: still five places.
    game::MultiplayerController::SetGameType(game::GameMode::ZombieSurvival);
    Tap(Center("CreateGameButton"));
    EXPECT_EQ(mc->maxPlayersCount, 5);
    messages->Close();

    // A single game afterwards is still a room of one, offline.
    while (Current() != sm->mainMenuScreen.get()) Current()->OnBackButtonClick();
    if (messages->showing()) messages->Close();  // no room server here: the menu said so
    Tap(Center("SingleGameButton"));
    Tap(Center("PlayButton"));
    EXPECT_EQ(mc->maxPlayersCount, 1);
    EXPECT_TRUE(mc->offlineMode());
    EXPECT_TRUE(std::regex_match(mc->newGameRoomName, std::regex("Game[0-9]{1,4}"))) << mc->newGameRoomName;
}

// Every setting is stored the moment it changes and shows again on the next visit; the
// language switches live.
TEST_F(MenuTest, TheSettingsAreStoredAndReadBack) {
    Start(false);
    // Before the player picks a server, Play keeps the one the game was started with.
    game::MultiplayerController::instance()->serverAddress = "started.example:7000";
    game::MultiplayerController::instance()->startupServerAddress = "started.example:7000";
    Tap(Center("MultiplayerButton"));
    EXPECT_EQ(game::MultiplayerController::instance()->serverAddress, "started.example:7000");
    // That server cannot be resolved here: the menu says so; close it and go on.
    if (auto* messages = ctx_.FindObjectOfType<game::MenuMessageWindow>(); messages && messages->showing()) messages->Close();
    while (Current() != sm->mainMenuScreen.get()) Current()->OnBackButtonClick();
    Tap(Center("SettingsButton"));
    game::SettingsScreen* s = Settings();
    ASSERT_EQ(Current(), s);
    Tap(Center("VibrationToggle"));
    Tap(Center("MuteToggle"));
    s->masterVolumeSlider->SetValue(0.4f);
    s->effectsVolumeSlider->SetValue(0.3f);
    s->musicVolumeSlider->SetValue(0.2f);
    s->lookSensitivitySlider->SetValue(2.5f);
    Tap(Center("GraphicsButton"));  // auto -> low
    EXPECT_EQ(s->serverInput->text(), "started.example:7000") << "the server in use";
    Edit("ServerInput", "games.example.org:9000");
    const engine::SettingsStore* store = engine::GetSettingsStore(ctx_);
    EXPECT_EQ(game::prefs::GetInt(game::keys::IsVibroAllowed), 0);
    EXPECT_EQ(store->GetInt(engine::kSoundMutedKey), 1);
    EXPECT_FLOAT_EQ(store->GetFloat(engine::kMasterVolumeKey), 0.4f);
    EXPECT_FLOAT_EQ(store->GetFloat(engine::kEffectsVolumeKey), 0.3f);
    EXPECT_FLOAT_EQ(store->GetFloat(engine::kMusicVolumeKey), 0.2f);
    EXPECT_FLOAT_EQ(game::settings::LookSensitivity(), 2.5f);
    EXPECT_EQ(game::settings::StoredGraphicsTier(), game::GraphicsTier::Low);
    EXPECT_TRUE(game::Device::isWeakDevice()) << "the low tier is the weak-device setting";
    EXPECT_EQ(game::prefs::GetString(game::keys::RoomServerAddress), "games.example.org:9000");
    EXPECT_TRUE(engine::AudioSystem::Of(ctx_).muted());

    // An address that is not host:port is refused with a word to the player; the stored one stays.
    Edit("ServerInput", "games.example.org");
    EXPECT_EQ(game::prefs::GetString(game::keys::RoomServerAddress), "games.example.org:9000");
    EXPECT_EQ(s->serverMessage->text, game::LocalizatioManager::GetStringByKey("bad_server_address"));

    // Russian, live: the labels of this screen and of the main menu read the Russian table.
    Tap(Center("RussianButton"));
    EXPECT_EQ(game::prefs::GetInt(game::keys::Language, -1), 1);
    EXPECT_TRUE(s->russianMark->activeSelf());
    EXPECT_FALSE(s->englishMark->activeSelf());
    EXPECT_EQ(TextOf("GraphicsButton"), "Низкая");
    Tap(Center("BackButton"));
    EXPECT_EQ(TextOf("MultiplayerButton"), "Играть");
    EXPECT_EQ(TextOf("SettingsButton"), "Настройки");

    // The next visit shows what is stored, and the multiplayer path takes the stored server.
    ctx_.LoadScene(game::kMainMenuSceneName);
    Step(3);
    sm = game::ScreenManager::instance();
    EXPECT_EQ(TextOf("SettingsButton"), "Настройки");
    Tap(Center("SettingsButton"));
    s = Settings();
    EXPECT_FALSE(s->vibroToggle->isOn());
    EXPECT_TRUE(s->muteToggle->isOn());
    EXPECT_FLOAT_EQ(s->masterVolumeSlider->value(), 0.4f);
    EXPECT_FLOAT_EQ(s->musicVolumeSlider->value(), 0.2f);
    EXPECT_FLOAT_EQ(s->lookSensitivitySlider->value(), 2.5f);
    EXPECT_EQ(s->serverInput->text(), "games.example.org:9000");
    Tap(Center("GraphicsButton"));  // low -> high
    EXPECT_FALSE(game::Device::isWeakDevice());
    Tap(Center("EnglishButton"));
    EXPECT_EQ(TextOf("GraphicsButton"), "High");
    Tap(Center("BackButton"));
    Tap(Center("MultiplayerButton"));
    EXPECT_EQ(game::MultiplayerController::instance()->serverAddress, "games.example.org:9000");
}

// A key row waits for the next key; a key another action had swaps the two; Escape only stops
// the wait; keys the game keeps (Escape, walking, weapon numbers) are not taken.
TEST_F(MenuTest, TheKeyRowsRebindTheDesktopKeys) {
    Start(false);
    Tap(Center("SettingsButton"));
    game::SettingsScreen* s = Settings();
    EXPECT_EQ(TextOf("KeyJumpButton"), "Space");
    Tap(Center("KeyJumpButton"));
    EXPECT_TRUE(s->rebinding());
    EXPECT_EQ(TextOf("KeyJumpButton"), game::LocalizatioManager::GetStringByKey("press_a_key"));
    for (KeyCode reserved : {KeyCode::W, KeyCode::Alpha3}) Release(reserved);
    EXPECT_TRUE(s->rebinding());
    Release(KeyCode::G);
    EXPECT_FALSE(s->rebinding());
    EXPECT_EQ(game::keybindings::BoundKey(game::KeyAction::Jump), KeyCode::G);
    EXPECT_EQ(game::keybindings::BoundKey(game::KeyAction::Grenade), KeyCode::Space);
    EXPECT_EQ(TextOf("KeyJumpButton"), "G");
    EXPECT_EQ(TextOf("KeyGrenadeButton"), "Space");

    Tap(Center("KeyReloadButton"));
    Release(KeyCode::Escape);
    EXPECT_FALSE(s->rebinding());
    EXPECT_EQ(Current(), s) << "Escape stopped the wait and stayed";
    EXPECT_EQ(game::keybindings::BoundKey(game::KeyAction::Reload), KeyCode::R);

    Tap(Center("ResetKeysButton"));
    for (game::KeyAction a : game::kKeyActions) EXPECT_EQ(game::keybindings::BoundKey(a), game::DefaultKey(a));
    // A stored name that is unknown or kept by the game reads as the default.
    game::prefs::SetString("KeyJump", "Escape");
    EXPECT_EQ(game::keybindings::BoundKey(game::KeyAction::Jump), KeyCode::Space);
    game::prefs::SetString("KeyJump", "NoSuchKey");
    EXPECT_EQ(game::keybindings::BoundKey(game::KeyAction::Jump), KeyCode::Space);
}

// The links open the stored addresses (defaults in the settings) in the browser; only web
// addresses go out, whatever the store says.
TEST_F(MenuTest, TheLinksOpenWebAddressesOnly) {
    Start(false);
    Tap(Center("PrivacyButton"));
    Tap(Center("RateAppButton"));
    Tap(Center("CommunityButton"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://tumbletown.example/privacy", std::string(game::settings::kDefaultRateAppUrl),
                                                 std::string(game::settings::kDefaultCommunityUrl)}));
    opened.clear();
    game::prefs::SetString(game::keys::RateAppUrl, "https://store.example/tumbletown");
    game::prefs::SetString(game::keys::CommunityUrl, "file:///etc/passwd");
    EXPECT_TRUE(Main()->OnRateAppBtn());
    EXPECT_TRUE(Main()->OnCommunityBtn());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/tumbletown", std::string(game::settings::kDefaultCommunityUrl)}));

    struct Case {
        const char* url;
        bool web;
    };
    for (Case c : {Case{"https://a.example/x?y=1", true}, Case{"http://a.example", true}, Case{"https://", false},
                   Case{"ftp://a.example", false}, Case{"javascript:alert(1)", false}, Case{"https://a.example/ x", false},
                   Case{"https://a.example/\"x", false}, Case{"https://-n", false}, Case{"", false}}) {
        EXPECT_EQ(engine::IsWebAddress(c.url), c.web) << c.url;
    }
    opened.clear();
    EXPECT_FALSE(engine::OpenURL(ctx_, "file:///etc/passwd"));
    EXPECT_TRUE(opened.empty());
}

// The highscores show the stored records; the player's own frags add up over games.
TEST_F(MenuTest, TheHighscoresShowTheStoredRecords) {
    Start(false);
    game::StorageController::SetSurvivalScore(42);
    game::StorageController::IncreaseWinsCount();
    for (int i = 0; i < 3; ++i) game::StorageController::AddFrag();
    game::StatisticsManager::AddExp(44);  // 45: level 2 of threshold 60
    Tap(Center("HighscoresButton"));
    EXPECT_EQ(TextOf("SurvivalScoreLabel"), "42");
    EXPECT_EQ(TextOf("LevelLabel"), "2");
    EXPECT_EQ(TextOf("ExpLabel"), "45 / 60");
    EXPECT_EQ(TextOf("FragsLabel"), "3");
    EXPECT_EQ(TextOf("WinsLabel"), "1");
}

// The stored settings read back within their bounds, whatever the store holds.
TEST(GameSettingsTest, StoredValuesReadWithinTheirBounds) {
    engine::Context ctx;
    engine::Context::Scope scope(ctx);
    engine::AttachSettingsStore(ctx, engine::SettingsStore::OpenInMemory(ctx.log()));
    EXPECT_FLOAT_EQ(game::settings::LookSensitivity(), 1.0f);
    game::settings::SetLookSensitivity(10);
    EXPECT_FLOAT_EQ(game::settings::LookSensitivity(), game::settings::kMaxLookSensitivity);
    engine::GetSettingsStore(ctx)->SetFloat(game::keys::LookSensitivity, 0.01f);
    EXPECT_FLOAT_EQ(game::settings::LookSensitivity(), game::settings::kMinLookSensitivity);

    game::prefs::SetInt(game::keys::GraphicsTier, 7);
    EXPECT_EQ(game::settings::StoredGraphicsTier(), game::GraphicsTier::Auto);

    struct Case {
        const char* address;
        bool ok;
    };
    for (Case c : {Case{"127.0.0.1:7350", true}, Case{"games.example.org:1", true}, Case{"host:65535", true},
                   Case{"host:65536", false}, Case{"host:0", false}, Case{"host", false}, Case{":7350", false},
                   Case{"host:", false}, Case{"ho st:7350", false}, Case{"host:73a", false}, Case{"host;rm:7350", false}}) {
        EXPECT_EQ(game::settings::SetRoomServerAddress(c.address), c.ok) << c.address;
    }
    EXPECT_EQ(game::settings::RoomServerAddress(), "host:65535");
    game::prefs::SetString(game::keys::RoomServerAddress, "not an address");
    EXPECT_EQ(game::settings::RoomServerAddress(), game::settings::kDefaultRoomServer);
}

// What a player sees of every screen, at the reference size and on a wide phone, in both
// languages: no control over another, none off the screen, every button's label within it.
TEST_F(MenuTest, EveryScreenFitsTheWindowInBothLanguages) {
    Start(false);
    using engine::ui::Selectable;
    struct Size {
        float w, h;
    };
    const Size sizes[] = {{1280, 720}, {2340, 1080}, {1920, 1080}};
    const std::pair<game::LanguageKey, const char*> languages[] = {{game::LanguageKey::English, "en"},
                                                                  {game::LanguageKey::Russian, "ru"}};
    const std::pair<engine::Ref<game::BaseScreen> game::ScreenManager::*, const char*> screens[] = {
        {&game::ScreenManager::mainMenuScreen, "main"},       {&game::ScreenManager::singleModeScreen, "single"},
        {&game::ScreenManager::gameTypeSelectScreen, "create"}, {&game::ScreenManager::gameConnectionScreen, "connect"},
        {&game::ScreenManager::loadSavedGameScreen, "saved"},  {&game::ScreenManager::highscoresScreen, "highscores"},
        {&game::ScreenManager::settingsScreen, "settings"},    {&game::ScreenManager::shopScreen, "shop"},
    };
    // A control inside another (a slider's handle, a row's cell) or in a scrolled list is the
    // outer one's business.
    auto outermost = [](Selectable* sel) {
        for (engine::Transform* p = sel->transform().parent(); p; p = p->parent()) {
            if (p->gameObject().GetComponent<Selectable>() || p->gameObject().GetComponent<engine::ui::ScrollRect>()) return false;
        }
        return true;
    };
    for (const auto& [language, languageName] : languages) {
        game::LocalizatioManager::ChangeLanguage(language);
        for (const Size& size : sizes) {
            SetScreen(size.w, size.h);
            for (const auto& [field, screenName] : screens) {
                game::BaseScreen* screen = (sm->*field).get();
                if (!screen) continue;
                SCOPED_TRACE(std::string(languageName) + " " + std::to_string(int(size.w)) + "x" + std::to_string(int(size.h)) +
                             " " + screenName);
                sm->ShowScreen(screen);
                Step(2);
                Layout();
                std::vector<Selectable*> controls;
                for (Selectable* sel : screen->gameObject().GetComponentsInChildren<Selectable>())
                    if (outermost(sel)) controls.push_back(sel);
                const engine::Rect window{0, 0, size.w, size.h};
                for (size_t i = 0; i < controls.size(); ++i) {
                    const engine::Rect a = RectOf(controls[i]->gameObject())->screenRect();
                    const std::string& an = controls[i]->gameObject().name();
                    EXPECT_TRUE(a.xMin() >= -0.5f && a.yMin() >= -0.5f && a.xMax() <= window.xMax() + 0.5f &&
                                a.yMax() <= window.yMax() + 0.5f)
                        << an << " at " << a.ToString() << " leaves the window";
                    for (size_t j = i + 1; j < controls.size(); ++j) {
                        const engine::Rect b = RectOf(controls[j]->gameObject())->screenRect();
                        EXPECT_FALSE(a.Overlaps(b)) << an << " " << a.ToString() << " overlaps "
                                                    << controls[j]->gameObject().name() << " " << b.ToString();
                    }
                    if (!controls[i]->gameObject().GetComponent<engine::ui::Button>()) continue;
                    for (engine::ui::Text* label : controls[i]->gameObject().GetComponentsInChildren<engine::ui::Text>()) {
                        if (label->text.empty()) continue;
                        EXPECT_LE(label->preferredWidth(), RectOf(label->gameObject())->size().x + 0.5f)
                            << an << ": \"" << label->text << "\" does not fit";
                    }
                }
            }
        }
    }
}

// With nothing saved the saved-maps screen says so, instead of an empty panel; a saved map
// takes the line's place.
TEST_F(MenuTest, TheSavedMapsScreenSaysWhenThereIsNothingSaved) {
    Start(false);
    auto* screen = dynamic_cast<game::LoadSavedGameScreen*>(sm->loadSavedGameScreen.get());
    ASSERT_NE(screen, nullptr);
    sm->ShowScreen(screen);
    Step(2);
    ASSERT_TRUE(screen->emptyLabel);
    EXPECT_TRUE(screen->emptyLabel->activeInHierarchy());
    EXPECT_EQ(screen->emptyLabel->GetComponent<engine::ui::Text>()->text,
              game::LocalizatioManager::GetStringByKey("no_saved_maps_lbl"));
    game::GameSavingManager::StoreText("Tower", game::GameSavingManager::BuildText("Empty", "Tower", {}));
    screen->CreateList();
    EXPECT_EQ(screen->rows.size(), 1u);
    EXPECT_FALSE(screen->emptyLabel->activeInHierarchy());
    screen->Delete("Tower");
    EXPECT_TRUE(screen->emptyLabel->activeInHierarchy());
}

}  // namespace
