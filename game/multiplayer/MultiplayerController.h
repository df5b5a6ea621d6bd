#pragma once
// The game's gateway to the room service: connects and joins the lobby, creates rooms with the
// game's properties ("md", "mp", "sv"), joins them by name or at random, loads the joined room's
// map scene, leaves the room when a game scene ends, and turns the service's notifications into
// the game's own callbacks. One per process; it survives scene loads.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/core/GameTypes.h"
#include "net/Client.h"

namespace engine { class NetworkService; }

namespace game {

// What went wrong with the room service, for the screens and the app to report. The events stay
// without arguments; a listener reads lastFailure() when one fires.
enum class RoomServiceProblem : uint8_t {
    None,
    CouldNotConnect,  // no server at that address, or it did not answer
    Refused,          // the server turned us away (another game version, full...)
    ConnectionLost,   // the link dropped or the server cut us
    ServerShutDown,   // the server stopped and said so
    JoinFailed,       // a room could not be joined (gone, full, closed, unplayable)
    MapUnavailable,   // the room's map cannot be loaded on this device
    CreateFailed,     // a room could not be created
    Kicked,           // the room's master sent this player out
};
std::string_view RoomServiceProblemName(RoomServiceProblem problem);

struct RoomServiceFailure {
    RoomServiceProblem problem = RoomServiceProblem::None;
    net::ErrorCode code = net::ErrorCode::Ok;
    std::string detail;  // for the log and the command line; the player sees a localized text
};

// Room properties come from a peer (the room's creator): a number whether they arrive as an
// integer of any width or as decimal text; none for anything else.
std::optional<int64_t> RoomPropertyNumber(const net::Value* v);

// The room server online play uses: the one chosen in the settings ("RoomServerAddress"), else
// the one the game was started with (--server), else the built-in default.
inline constexpr std::string_view kDefaultServerAddress = "127.0.0.1:7350";
std::string StoredServerAddress();

class MultiplayerController : public engine::Component, public net::ClientListener {
public:
    static constexpr uint8_t MAX_PLAYER_COUNT = 10;
    // Survival rooms are smaller: the waves are tuned for a few players.
    static constexpr uint8_t MAX_ZOMBIE_PLAYER_COUNT = 5;
    static constexpr double kBackgroundKeepAlive = 38.0;

    static MultiplayerController* instance();

    // Process-wide state (per context).
    static GameMode gameType();
    static void SetGameType(GameMode mode);
    static bool isSavedGame();
    static engine::Event<>& MasterClientChanged();
    static engine::Event<>& JoinedLobby();
    static engine::Event<>& RoomPropertiesChanged();

    // Notifications for the screens.
    engine::Event<> ConnectionFailed;
    engine::Event<> NetworkJoinRoomFailed;
    engine::Event<> NetworkCreateRoomFailed;
    // The connection screen's log line; nobody listens once that screen is gone.
    engine::Event<const std::string&> connectionLog;
    engine::Event<> lobbyJoinedForScreen;

    int networkGameVersion = 1;
    MapID selectedMapID = MapID::MilitaryBase;
    std::string newGameRoomName;
    int maxPlayersCount = MAX_PLAYER_COUNT;
    // The next created room's bot option: its master fills empty places with up to this many
    // bots (room property "bots", 0: none) of this difficulty ("bd": 0 easy, 1 normal, 2 hard).
    int roomBots = 0;
    int roomBotDifficulty = 1;
    // Where the room server is ("host:port"); the app's --server flag sets it.
    std::string serverAddress = std::string(kDefaultServerAddress);
    // The server the game was started with (--server); empty when it started in the menu.
    std::string startupServerAddress;
    std::string appId = "tumbletown";

    TeamID playerSelectedTeamID() const;

    // The last failure, kept until the next one.
    const RoomServiceFailure& lastFailure() const { return lastFailure_; }
    // The last failure when no screen has shown it yet; taking it marks it shown. A failure met
    // in a map is shown by the menu the player is sent back to.
    std::optional<RoomServiceFailure> TakeUnshownFailure();

    void ConnectToNetwork();
    void DisconnectFromNetwork();
    void CreateRoom(const std::string& roomname, int maxPlayers, bool isSavedGame = false);
    void CreateRoomWithSelectedParams(bool isSavedGame);
    void JoinRandomRoomWithThisMap(MapID mapID);
    void JoinRandomRoomWithThisName(const std::string& roomName);
    void JoinRandomRoom();
    void JoinToTeam(TeamID teamID);
    std::string GetTeamCustomName(TeamID teamID) const { (void)teamID; return ""; }
    void LoadLocation(MapID mapID, bool isSavedGame);
    void OnGameSceneLeave();

    // The room's master sent this player out (its kick call): leave the room for good (no place
    // kept for a return), go back to the menu with the kicked message, and never join that room
    // again in this run.
    void LeaveKicked();
    bool WasKickedFrom(const std::string& roomName) const { return kickedFrom_.count(roomName) > 0; }
    bool wasKicked() const { return !kickedFrom_.empty(); }

    // Getting back into the room after the link dropped under a match (not a leave, a kick or a
    // server going away): the map stays while the client tries again, with growing pauses, for
    // as long as the room keeps the place (kRejoinWindow); then the match goes on as the same
    // member, or the player goes to the menu with the connection-lost message.
    static constexpr double kRejoinWindow = 30.0;
    static constexpr double kFirstRejoinDelay = 0.5;
    static constexpr double kLongestRejoinDelay = 4.0;
    engine::Event<> ReconnectStarted;
    engine::Event<bool> ReconnectFinished;  // true: back in the room
    bool reconnecting() const { return reconnecting_; }
    // Reconnecting, or back in and loading the map again for the room.
    bool resumingRoom() const { return reconnecting_ || reloadingForRejoin_; }
    double reconnectSecondsLeft() const;
    int reconnectAttempts() const { return rejoinAttempts_; }
    int reconnects() const { return reconnects_; }  // returns that came through, this run

    // Offline mode for single games: a room of one on this device.
    bool SetOfflineMode(bool on);
    bool offlineMode() const;

    // ---- service notifications
    void OnConnected() override;
    void OnConnectedToMaster() override;
    void OnDisconnected(net::DisconnectCause cause, net::ErrorCode code, const std::string& message) override;
    void OnJoinedLobby() override;
    void OnServerDraining(double secondsLeft, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(net::ErrorCode code, const std::string& message) override;
    void OnJoinRandomFailed(net::ErrorCode code, const std::string& message) override;
    void OnCreateRoomFailed(net::ErrorCode code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnMasterClientSwitched(int newMaster) override;
    void OnRoomPropertiesChanged(const net::PropertyChange& change) override;

    // The listener's OnDestroy(viewId, byActor) stays callable beside the component's own.
    using net::ClientListener::OnDestroy;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    // How the room being joined was asked for: a room joined by its name plays the mode it was
    // created with.
    enum class JoinKind : uint8_t { Create, ByName, Random, RandomFiltered };

    net::Client* client() const;
    void Print(const std::string& text);
    void Failed(RoomServiceProblem problem, net::ErrorCode code, std::string detail);
    // Back to the menu when the room is gone under a map scene.
    void LeaveGameScene();
    double Now();
    void ScheduleRejoin();
    void GiveUpRejoin(net::ErrorCode code, const std::string& why);
    bool reconnecting_ = false;
    bool givingUp_ = false;
    bool reloadingForRejoin_ = false;  // the old map's end must not leave the room we came back to
    double rejoinSince_ = 0, nextRejoin_ = 0;
    int rejoinAttempts_ = 0, reconnects_ = 0;
    std::set<std::string> kickedFrom_;
    bool owner_ = false;
    JoinKind joinKind_ = JoinKind::Create;
    RoomServiceFailure lastFailure_;
    bool failureShown_ = true;
    engine::EventToken sceneLeftToken_;
};

}  // namespace game
