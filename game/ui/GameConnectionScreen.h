#pragma once
// The connection screen of online play: connects to the room server, lists the lobby's open
// rooms in pages, and lets the player join one, join any, create one (the quick-create panels or
// the create-game screen), or go to the saved maps. Beside the configured server it lists the
// servers that answered on the local network, and it can host one in this game.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/core/GameTypes.h"
#include "game/ui/ScreenManager.h"
#include "net/Client.h"
#include "net/Discovery.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class Image; class InputField; class Text; }

namespace game {

class MultiplayerController;

// The mode and map a listed room says it plays; none when the entry lacks them or they are not
// ours (room entries are written by the room's creator, a peer).
std::optional<GameMode> RoomEntryMode(const net::RoomInfo& room);
std::optional<MapID> RoomEntryMap(const net::RoomInfo& room);

// The localization key of a mode's name in lists.
std::string_view GameModeTextKey(GameMode mode);

// One row of the room list.
class AvaibleRoomRowItem : public engine::Component {
public:
    engine::Ref<engine::ui::Text> roomName, maxPlayersCount, currentPlayersCount, mode, mapTitle;
    engine::Ref<engine::ui::Image> mapIcon;
    engine::Ref<engine::ui::Button> button;
    std::string shownRoom;  // the room's own name, unfiltered (what a tap joins)

    // A missing or unknown mode or map is shown empty.
    void SetData(const net::RoomInfo& room);
};

class GameConnectionScreen : public BaseScreen {
public:
    static GameConnectionScreen* instance();
    GameConnectionScreen();
    ~GameConnectionScreen() override;

    // Scene settings.
    engine::Ref<engine::ui::Text> networkDebugLog;
    std::function<AvaibleRoomRowItem*(engine::Transform* parent)> RoomRowTemplate;
    engine::Ref<engine::Transform> avaiableRoomsScrollContent;
    engine::Ref<engine::ui::InputField> newDeathMatchGameNameInput, newTFGameNameInput;
    engine::Ref<engine::GameObject> NewDeathmatchGamePanel, NewTeamFightGamePanel;
    engine::Ref<engine::GameObject> LoadingPanel, NewGameCreationFailedPanel, FailedToJoinRoomWindow;
    engine::Ref<engine::ui::Text> roomsPageIndexLbl, maxRoomsCountLbl;
    engine::Ref<engine::ui::Text> failedToJoinText;
    engine::Ref<engine::GameObject> teamMarkA, teamMarkB;  // the quick-create panel's chosen team
    engine::Ref<engine::GameObject> emptyListLabel;        // shown while no room is listed
    // The servers: the configured one, the ones found on the network, and hosting here.
    std::function<engine::ui::Button*(engine::Transform* parent, bool current)> ServerRowTemplate;
    engine::Ref<engine::Transform> serversContent;
    engine::Ref<engine::ui::Text> hostButtonLabel;

    int listLength = 17;
    std::vector<net::RoomInfo> rooms;     // the lobby's rooms, kept by name
    std::vector<net::RoomInfo> bufRooms;  // those shown, rebuilt per display
    std::vector<engine::Ref<AvaibleRoomRowItem>> avaiableRoomsRowItems;
    int pageIndex = 0;
    int pageCount = 0;

    struct Server {
        std::string address;
        std::string name;  // "" for the configured server
        bool hosted = false;
    };
    std::vector<Server> servers;      // in the order shown
    std::string currentServer;        // the address connected to (or being connected to)

    void PrintLog(const std::string& log);

    // Bound to controls.
    void OnJoinRandomBtn();
    void OnCancelConnectingBtn();
    void OnCreateNewGameBtn();
    void OnLoadSavedGameBtn();
    void PagingNextBtn(int sign);
    void CreateNewGame();
    void CancelNewGameCreation();
    void SetNewGamePlayerTeamID_A();
    void SetNewGamePlayerTeamID_B();
    void OnNewGameCreationFailed();
    void OnBackButtonClick() override;
    // Opens the quick-create panel of TeamFight or PvP (the mode of the room it creates).
    void OpenQuickCreate(GameMode mode);

    // Room service callbacks.
    void OnNetworkJoinRoomFailed();
    void OnConnectionToNetworkFailed();
    // Lobby notifications.
    void OnRoomListUpdate(const std::vector<net::RoomInfo>& changed);
    void OnJoinedLobby();

    // Displays `rooms` (filters, page, rows from the pool).
    void ShowRooms();
    // A tap on a row: false (and the failure window) when the room's mode is not one of ours.
    bool ChooseRoom(const net::RoomInfo& room);

    // Connects to another server (a found one, the configured one, or ours).
    void ConnectTo(const std::string& address);
    // Starts or stops hosting on this network; false with the failure window when it cannot start.
    bool ToggleHosting();
    // Sends a discovery request now (the screen does it when shown and every few seconds).
    void Discover();
    bool loadingShown() const;

    void OnShow() override;
    void OnHide() override;
    // Subscribes to the room service; the builder calls it, so the screen hears failures first.
    void Subscribe();

protected:
    void Awake() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    class Lobby;
    void SetLoading(bool on);
    void FlashWindow(engine::GameObject* window, const std::string& timer);
    AvaibleRoomRowItem* TakeRow();
    void ReturnRow(AvaibleRoomRowItem* row);
    void ShowServers();
    void ShowHostLabel();

    std::unique_ptr<Lobby> lobby_;
    std::vector<engine::Ref<AvaibleRoomRowItem>> pool_;
    std::vector<engine::Ref<engine::ui::Button>> serverRows_;
    std::unique_ptr<net::DiscoveryProbe> probe_;
    struct Found {
        net::DiscoveryProbe::Found server;
        double lastSeen = 0;
    };
    std::vector<Found> found_;
    double nextProbe_ = 0;
    bool switching_ = false;
    bool chosenServer_ = false;
    std::string connectedTo_;    // the server the last connect went to  // the player picked a server from the list this visit of the menu  // our own disconnect while changing servers is no failure
    bool subscribed_ = false;
    bool listening_ = false;
    engine::EventToken joinFailed_, connectionFailed_, createFailed_, lobbyJoined_, log_;
    // The controller those tokens belong to: the screen goes with the menu scene, and by then
    // instance() may name another controller (or none) while this one lives on and raises.
    engine::Ref<MultiplayerController> subscribedTo_;
};

// Adds the screen to the menu's screen manager, with the main screen's button that opens it.
GameConnectionScreen* AddGameConnectionScreen(engine::Transform* root, ScreenManager& sm);

}  // namespace game
