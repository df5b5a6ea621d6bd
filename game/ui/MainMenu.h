#pragma once
// The menu scene's screens on the path to a game: the main menu itself, the create-game screen
// with its map list, and the single-game screen (offline, a room of one). BuildMainMenu makes the
// canvas, the screens and the ScreenManager in the current scene.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "game/bots/BotBrain.h"
#include "game/catalog/Catalog.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/ui/ScreenManager.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class Image; class Text; }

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

class MainMenuScreen : public BaseScreen {
public:
    engine::Ref<engine::ui::Text> gameVersionLabel;
    std::string gameVersion = "1.0";

    void OnSingleModeBtnClick();
    void OnFunPhysicsModeBtnClick();

protected:
    void Start() override;
};

// The create-game screen of online games; the single-game screen reuses its map list.
class GameTypeSelectScreen : public BaseScreen {
public:
    static constexpr int kMaxPlayers = 10;
    static constexpr int kMaxZombiePlayers = 5;

    engine::Ref<engine::ui::Text> playersCountLabel;
    engine::Ref<engine::Transform> mapsContainer;
    // Builds one map button under the given parent.
    std::function<MapItemButton*(engine::Transform* parent, const Map& map)> MapItemButtonTemplate;
    int playersCount = kMaxPlayers;
    int maxPlayersCount = kMaxPlayers;
    std::vector<engine::Ref<MapItemButton>> mapItems;

    void OnShow() override;
    virtual void OnNetworkCreateRoomFailed();
    virtual void CreateGameBtnClick();
    virtual void CreateMapsList();
    virtual std::vector<Map> GetMaps() const;
    void PlusUpPlayersCount();
    void MinusUpPlayersCount();

protected:
    void Start() override;
    void OnDestroy() override;
    void ShowPlayersCount();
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
