#pragma once
// The menu scene's screens on the path to a game: the main menu itself, the create-game screen
// with its mode picker and map list, the single-game screen (offline, a room of one), highscores
// and the network log. BuildMainMenu makes the canvas, every screen (settings: SettingsScreen.h)
// and the ScreenManager in the current scene.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "game/bots/BotBrain.h"
#include "game/catalog/Catalog.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/ui/ScreenManager.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class Dropdown; class Graphic; class Image; class InputField; class Text; }

namespace game {

class MapItemButton : public engine::Component {
public:
    engine::Ref<engine::ui::Image> icon;
    engine::Ref<engine::ui::Text> nameLabel;
    engine::Ref<engine::GameObject> selectionImg;
    engine::Ref<engine::ui::Button> button;
    MapID mapID = MapID::MilitaryBase;

    void SetSelected(bool on);
    bool selected() const;
};

class PlayerShopPreview;

// The main menu: the name, the level, the version, the three ways into a game, the shop, the
// saved maps, settings, highscores and the links out.
class MainMenuScreen : public BaseScreen {
public:
    // Where the camera and the shop's preview character stand while this screen shows.
    engine::Ref<engine::Transform> CameraPosForThisScreen;
    engine::Ref<engine::Transform> playerPosForThisScreen;
    engine::Ref<PlayerShopPreview> playerShopPreview;  // the shop puts it into its menu pose
    engine::Ref<engine::ui::Graphic> playerNamePlaceHolder;
    engine::Ref<engine::ui::InputField> playerNameInput;
    engine::Ref<engine::ui::Text> gameVersionLabel;
    engine::Ref<engine::GameObject> nameSuggestionWidget;
    engine::Ref<engine::ui::Dropdown> namesDropDown;
    std::string gameVersion = "1.0";
    // Asked before a game or the shop opens; unset, the advert controller's interstitial.
    std::function<void()> askInterstitial;

    // The first start's name: "Player" followed by a number from 0 to 999,998.
    static constexpr int kMaxNameNumber = 999998;

    void OnMultiplayerBtnClick();
    void OnSingleModeBtnClick();
    void OnFunPhysicsModeBtnClick();
    void OpenGamblingScreen();
    void OnSettingsBtnClick();
    void OnHighscoresBtnClick();
    void OnShopBtnClick();
    void OnEndNameInputEdit();
    void handlePlayerNameInput() {}
    void OnTemplateNameYes();
    void OnTemplateNameNo();
    // The links: false when the address is not a web address or nothing could open it.
    bool OnPrivacyBtn();
    bool OnRateAppBtn();
    bool OnCommunityBtn();

    void OnShow() override;
    void OnHide() override;

protected:
    void Start() override;

private:
    void AskInterstitial();
    void PlaceCamera();
};

// The create-game screen's mode picker: one button and mark per mode. Beyond team fight,
// deathmatch and sandbox it offers zombie survival, the menus' only way into that mode.
class GameModeSelectionMenu : public engine::Component {
public:
    std::function<void(GameMode)> OnGameModeSelected;
    engine::Ref<engine::GameObject> deathmatchSelect, TeamFightSelect, SandboxSelect, ZombieSurvivalSelect;

    void TeamfightSelected();
    void DeathmatchSelected();
    void SandboxSelected();
    void ZombieSurvivalSelected();
    // The mode whose mark shows.
    GameMode selected() const { return selected_; }

protected:
    void Start() override;

private:
    void Select(GameMode mode);
    GameMode selected_ = GameMode::TeamFight;
};

// The create-game screen of online games; the single-game screen reuses its map list.
class GameTypeSelectScreen : public BaseScreen {
public:
    static constexpr int kMaxPlayers = 10;
    static constexpr int kMaxZombiePlayers = 5;

    engine::Ref<engine::ui::Text> playersCountLabel;
    engine::Ref<engine::ui::InputField> gameTitleInput;
    engine::Ref<GameModeSelectionMenu> gameModeSelectionMenu;
    engine::Ref<engine::Transform> mapsContainer;
    // Builds one map button under the given parent.
    std::function<MapItemButton*(engine::Transform* parent, const Map& map)> MapItemButtonTemplate;
    int playersCount = kMaxPlayers;
    int maxPlayersCount = kMaxPlayers;
    std::vector<engine::Ref<MapItemButton>> mapItems;

    void OnShow() override;
    virtual void OnNetworkCreateRoomFailed();
    // The mode picker's choice: the game type, and the player count held to its new maximum.
    virtual void GameModeSelected(GameMode mode);
    virtual void CreateGameBtnClick();
    virtual void CreateMapsList();
    virtual std::vector<Map> GetMaps() const;
    void PlusUpPlayersCount();
    void MinusUpPlayersCount();

protected:
    void Start() override;
    void OnDestroy() override;
    void ShowPlayersCount();
    // Zombie rooms take 5 at most, the others 10.
    void ApplyMaxPlayers();
    engine::EventToken createFailed_;
    bool subscribed_ = false;
};

// Besides the map: how many bots join (0-9) and how well they play, kept in the prefs per game
// mode (the count) and once (the difficulty), and handed to the bot roster when the game starts.
class SingleModeGameScreen : public GameTypeSelectScreen {
public:
    engine::Ref<engine::ui::Text> botCountLabel;
    engine::Ref<engine::ui::Text> botDifficultyLabel;
    int botCount = 0;
    BotDifficulty botDifficulty = BotDifficulty::Normal;

    void OnShow() override;
    void CreateGameBtnClick() override;
    std::vector<Map> GetMaps() const override;
    void PlusBots();
    void MinusBots();
    void NextBotDifficulty();
    // The prefs keys: the count per game mode, the difficulty for all.
    static std::string BotCountKey(GameMode mode);
    static constexpr std::string_view kBotDifficultyKey = "SingleBotDifficulty";

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void ShowBots();
    void StoreBots();
    engine::EventToken joinedLobby_;
};

// The room server's log, for a developer's eyes; nothing in the game prints to it yet.
class MultiplayerConnectScreen : public BaseScreen {
public:
    static MultiplayerConnectScreen* instance();
    engine::Ref<engine::ui::Text> log;
    void PrintNetworkLog(const std::string& logStr);

protected:
    void Awake() override;
    void OnDestroy() override;
};

// The player's records: the best survival score, the level with its experience, the frags and
// the multiplayer wins, read from the store each time the screen shows.
class HighscoresScreen : public BaseScreen {
public:
    engine::Ref<engine::ui::Text> survivalLabel, levelLabel, expLabel, fragsLabel, winsLabel;
    void OnShow() override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::EventToken languageChanged_;
    bool subscribed_ = false;
};

// Tells the player what went wrong with the room server: a failed connection, a lost one, a game
// that could not be joined. It shows a failure met in the menu at once and one met in a map (the
// player is sent back here) when the menu comes up.
class MenuMessageWindow : public engine::Component {
public:
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::ui::Text> messageLabel;

    void ShowMessage(const std::string& text);
    void Close();
    bool showing() const;
    std::string message() const;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void ShowPendingFailure(bool backToMainScreen);
    engine::EventToken connectionFailed_, joinFailed_, createFailed_;
    bool subscribed_ = false;
};

// The localization key of the text that tells the player about a room service failure.
std::string_view FailureMessageKey(RoomServiceProblem problem);

// Builds the menu into the current scene and shows the main menu screen.
ScreenManager* BuildMainMenu(engine::Context& ctx);

}  // namespace game
