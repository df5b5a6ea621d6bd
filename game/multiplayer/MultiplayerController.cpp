#include "game/multiplayer/MultiplayerController.h"

#include <charconv>
#include <optional>

#include "engine/core/Context.h"
#include "engine/network/NetworkService.h"
#include "game/core/GameController.h"
#include "game/core/MatchState.h"
#include "game/core/Prefs.h"

namespace game {

namespace {

struct MultiplayerStatics {
    engine::Ref<MultiplayerController> instance;
    engine::Event<> MasterClientChanged;
    engine::Event<> JoinedLobby;
    engine::Event<> RoomPropertiesChanged;
};

MultiplayerStatics& S() { return CurrentContext().Static<MultiplayerStatics>(); }

// Room properties come from a peer (the room's creator): read them as a number whether they
// arrive as an integer of any width or as decimal text, and refuse anything else.
std::optional<int64_t> PropertyNumber(const net::Value* v) {
    if (!v) return std::nullopt;
    int64_t n = 0;
    if (v->AsInteger(n)) return n;
    if (const std::string* s = v->Get<std::string>()) {
        const char* end = s->data() + s->size();
        auto [ptr, ec] = std::from_chars(s->data(), end, n);
        if (ec == std::errc() && ptr == end) return n;
    }
    return std::nullopt;
}

}  // namespace

MultiplayerController* MultiplayerController::instance() { return S().instance.get(); }
GameMode MultiplayerController::gameType() { return CurrentMatchState().gameType; }
void MultiplayerController::SetGameType(GameMode mode) { CurrentMatchState().gameType = mode; }
bool MultiplayerController::isSavedGame() { return CurrentMatchState().isSavedGame; }
engine::Event<>& MultiplayerController::MasterClientChanged() { return S().MasterClientChanged; }
engine::Event<>& MultiplayerController::JoinedLobby() { return S().JoinedLobby; }
engine::Event<>& MultiplayerController::RoomPropertiesChanged() { return S().RoomPropertiesChanged; }

TeamID MultiplayerController::playerSelectedTeamID() const { return GetMatchState(context()).playerSelectedTeamID; }

net::Client* MultiplayerController::client() const { return &engine::InstallNetwork(context()).client(); }

void MultiplayerController::Print(const std::string& text) {
    context().log().Debug("room service: {}", text);
    connectionLog.Raise(text);
}

void MultiplayerController::Awake() {
    auto& s = S();
    if (s.instance && s.instance.get() != this) {
        context().Destroy(&gameObject());
        return;
    }
    s.instance = this;
    owner_ = true;
    context().DontDestroyOnLoad(&gameObject());
    client()->AddListener(this);
    sceneLeftToken_ = GetMatchState(context()).gameSceneLeft.Subscribe([this] { OnGameSceneLeave(); });
}

void MultiplayerController::OnEnable() { GetMatchState(context()).playerSelectedTeamID = TeamID::None; }

void MultiplayerController::OnDestroy() {
    if (!owner_) return;
    GetMatchState(context()).gameSceneLeft.Unsubscribe(sceneLeftToken_);
    if (auto* net = engine::GetNetwork(context())) net->client().RemoveListener(this);
    auto& s = S();
    if (s.instance.get() == this) s.instance.Reset();
}

// ---------------------------------------------------------------- operations

void MultiplayerController::ConnectToNetwork() {
    net::Client* c = client();
    const std::string version = std::to_string(networkGameVersion);
    if (c->State() == net::ClientState::ConnectedToMaster) {
        c->JoinLobby();
        return;
    }
    if (c->InLobby()) {
        OnJoinedLobby();  // already there: let the screen go on
        return;
    }
    Print("Connecting... " + version);
    net::ClientSettings settings;
    settings.address = serverAddress;
    settings.appId = appId;
    settings.gameVersion = version;
    settings.keepAliveTimeout = kBackgroundKeepAlive;
    if (!c->Connect(settings)) ConnectionFailed.Raise();
}

void MultiplayerController::DisconnectFromNetwork() { client()->Disconnect(); }

bool MultiplayerController::SetOfflineMode(bool on) { return client()->SetOfflineMode(on); }

void MultiplayerController::CreateRoom(const std::string& roomname, int maxPlayers, bool savedGame) {
    maxPlayersCount = maxPlayers;
    newGameRoomName = roomname;
    CreateRoomWithSelectedParams(savedGame);
}

void MultiplayerController::CreateRoomWithSelectedParams(bool savedGame) {
    Print("CreateRoomWithSelectedParams");
    net::RoomOptions options;
    options.customProperties = {
        {"md", net::Value(static_cast<uint8_t>(gameType()))},
        {"mp", net::Value(static_cast<uint8_t>(selectedMapID))},
        {"sv", net::Value(static_cast<uint8_t>(savedGame ? 1 : 0))},
    };
    if (maxPlayersCount > MAX_PLAYER_COUNT) maxPlayersCount = MAX_PLAYER_COUNT;
    if (maxPlayersCount <= 0) maxPlayersCount = 1;
    options.maxPlayers = static_cast<uint8_t>(maxPlayersCount);
    options.open = true;
    options.visible = true;
    options.cleanupCacheOnLeave = true;
    options.lobbyProperties = {"st", "md", "mp", "sv"};
    if (!client()->CreateRoom(newGameRoomName, options)) NetworkCreateRoomFailed.Raise();
}

void MultiplayerController::JoinRandomRoomWithThisMap(MapID mapID) {
    selectedMapID = mapID;
    net::Properties expected = {
        {"md", net::Value(static_cast<int32_t>(gameType()))},
        {"mp", net::Value(static_cast<int32_t>(mapID))},
    };
    const int size = std::clamp(maxPlayersCount, 0, 255);
    if (!client()->JoinRandomRoom(expected, static_cast<uint8_t>(size))) OnJoinRandomFailed(net::ErrorCode::Ok, "not ready");
}

void MultiplayerController::JoinRandomRoomWithThisName(const std::string& roomName) {
    if (!client()->JoinRoom(roomName)) NetworkJoinRoomFailed.Raise();
}

void MultiplayerController::JoinRandomRoom() {
    if (!client()->JoinRandomRoom()) OnJoinRandomFailed(net::ErrorCode::Ok, "not ready");
}

void MultiplayerController::JoinToTeam(TeamID teamID) {
    GetMatchState(context()).playerSelectedTeamID = teamID;
    if (GameController* gc = GameController::instance()) gc->OnCompletlyConnected();
}

void MultiplayerController::LoadLocation(MapID mapID, bool /*isSavedGame*/) {
    const std::string scene(MapIDName(mapID));
    if (scene.empty() || !context().HasScene(scene)) {
        context().log().Error("room service: the map scene \"{}\" does not exist; leaving the room", scene);
        client()->LeaveRoom(false);
        NetworkJoinRoomFailed.Raise();
        return;
    }
    engine::InstallNetwork(context()).LoadLevel(scene);
}

void MultiplayerController::OnGameSceneLeave() {
    GetMatchState(context()).playerSelectedTeamID = TeamID::None;
    net::Client* c = client();
    if (c->State() != net::ClientState::Disconnected && c->InRoom()) c->LeaveRoom(true);
}

// ---------------------------------------------------------------- notifications

void MultiplayerController::OnConnected() { Print("OnConnectedToNetwork"); }

void MultiplayerController::OnConnectedToMaster() {
    if (!client()->OfflineMode()) client()->JoinLobby();
}

void MultiplayerController::OnDisconnected(net::DisconnectCause cause, net::ErrorCode, const std::string& message) {
    if (cause == net::DisconnectCause::ClientRequest) {
        // Our own cancel: the screen already went back.
    }
    context().log().Info("room service: disconnected ({}): {}", net::DisconnectCauseName(cause), message);
    ConnectionFailed.Raise();
    Print("Connection fail, try again");
}

void MultiplayerController::OnJoinedLobby() {
    Print("JoinedLobby");
    lobbyJoinedForScreen.Raise();
    JoinedLobby().Raise();
}

void MultiplayerController::OnJoinedRoom() {
    Print("JoinedRoom ");
    net::Client* c = client();
    const auto map = PropertyNumber(c->RoomProperty("mp"));
    const auto saved = PropertyNumber(c->RoomProperty("sv"));
    const std::optional<MapID> mapID = map ? MapIDFromInt(static_cast<int>(*map)) : std::nullopt;
    if (!mapID || !saved || *map < 0 || *map > 255) {
        // The creator wrote something we cannot play: say so and leave, never guess a scene.
        context().log().Warn("room service: room \"{}\" has no valid map (\"mp\") or saved-map flag (\"sv\"); leaving",
                             c->RoomName());
        Print("This game cannot be joined");
        c->LeaveRoom(false);
        NetworkJoinRoomFailed.Raise();
        return;
    }
    GetMatchState(context()).isSavedGame = (*saved == 1);
    LoadLocation(*mapID, *saved == 1);
}

void MultiplayerController::OnJoinRoomFailed(net::ErrorCode, const std::string& message) {
    context().log().Info("room service: join failed: {}", message);
    NetworkJoinRoomFailed.Raise();
    Print("OnNetworkJoinRoomFailed");
}

void MultiplayerController::OnJoinRandomFailed(net::ErrorCode, const std::string&) {
    Print("OnNetworkRandomJoinFailed");
    CreateRoomWithSelectedParams(false);
}

void MultiplayerController::OnCreateRoomFailed(net::ErrorCode, const std::string& message) {
    context().log().Info("room service: create failed: {}", message);
    NetworkCreateRoomFailed.Raise();
}

void MultiplayerController::OnLeftRoom() {
    if (GameController* gc = GameController::instance()) {
        gc->GoToMainMenu();
    } else if (context().activeSceneName() != "MainMenu" && context().HasScene("MainMenu")) {
        context().LoadScene("MainMenu");
    }
}

void MultiplayerController::OnMasterClientSwitched(int) { MasterClientChanged().Raise(); }

void MultiplayerController::OnRoomPropertiesChanged(const net::PropertyChange& change) {
    // A size of 0 or above 20 closes the room. Only the master may change the room's flags (the
    // server refuses the others), so the master is the one that closes it.
    if (!client()->IsMasterClient()) return;
    if (change.maxPlayers && (*change.maxPlayers == 0 || *change.maxPlayers > 20)) {
        net::PropertyUpdate close;
        close.open = false;
        client()->SetRoomProperties(close);
    }
}

}  // namespace game
