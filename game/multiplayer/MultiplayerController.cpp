/*
 * Turns requests to connect, create, join or leave a room into calls on the network client, and
 * turns the client's notifications back into events, failure records and scene loads. A request
 * that cannot start is handled at once; otherwise its result arrives later in one of the
 * notification methods. joinKind_ carries the kind of request over to OnJoinedRoom, which decides
 * by it whether the room's mode replaces the local one. A link lost during a match starts a retry
 * cycle that Update drives while reconnecting_ is set. The reason for a failure is stored before
 * ConnectionFailed or a room failure event goes out, so listeners can fetch it.
 */
#include "game/multiplayer/MultiplayerController.h"

#include "game/persistence/GameSettings.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "engine/core/Context.h"
#include "engine/network/NetworkService.h"
#include "game/match/GameController.h"
#include "game/core/MatchState.h"
#include "game/persistence/Prefs.h"
#include "game/core/GameTypes.h"
#include "net/Log.h"

namespace game {

namespace {

struct MultiplayerStatics {
    engine::Ref<MultiplayerController> instance;
    engine::Event<> MasterClientChanged;
    engine::Event<> JoinedLobby;
    engine::Event<> RoomPropertiesChanged;
};

MultiplayerStatics& S() { return CurrentContext().Static<MultiplayerStatics>(); }

std::optional<int64_t> PropertyNumber(const net::Value* v) { return RoomPropertyNumber(v); }

std::optional<GameMode> GameModeFromNumber(int64_t n) {
    // The number comes from a room property that another player wrote, so it is checked against
    // the first and last mode before the cast.
    if (n < static_cast<int>(GameMode::PvP) || n > static_cast<int>(GameMode::FunPhysics)) return std::nullopt;
    return static_cast<GameMode>(n);
}

}  // namespace

// Reads a number stored either as an integer or as decimal text. Text counts only when all of it
// is consumed: "12" gives 12, while "12a", an empty string or a value too large for 64 bits gives
// nothing, as does a null property.
std::optional<int64_t> RoomPropertyNumber(const net::Value* v) {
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

std::string StoredServerAddress() {
    // A stored preference wins, then the address the controller was started with, then the
    // built-in default. The controller may not exist yet, hence the null test.
    if (prefs::HasKey(keys::RoomServerAddress)) return settings::RoomServerAddress();
    if (MultiplayerController* mc = MultiplayerController::instance(); mc && !mc->startupServerAddress.empty())
        return mc->startupServerAddress;
    return std::string(kDefaultServerAddress);
}

std::string_view RoomServiceProblemName(RoomServiceProblem problem) {
    switch (problem) {
        case RoomServiceProblem::None: return "none";
        case RoomServiceProblem::CouldNotConnect: return "could not connect";
        case RoomServiceProblem::Refused: return "refused by the server";
        case RoomServiceProblem::ConnectionLost: return "connection lost";
        case RoomServiceProblem::ServerShutDown: return "server shut down";
        case RoomServiceProblem::JoinFailed: return "could not join the game";
        case RoomServiceProblem::MapUnavailable: return "map unavailable";
        case RoomServiceProblem::CreateFailed: return "could not create the game";
        case RoomServiceProblem::Kicked: return "kicked from the game";
    }
    return "?";
}

MultiplayerController* MultiplayerController::instance() { return S().instance.get(); }
GameMode MultiplayerController::gameType() { return CurrentMatchState().gameType; }
void MultiplayerController::SetGameType(GameMode mode) { CurrentMatchState().gameType = mode; }
bool MultiplayerController::isSavedGame() { return CurrentMatchState().isSavedGame; }
engine::Event<>& MultiplayerController::MasterClientChanged() { return S().MasterClientChanged; }
engine::Event<>& MultiplayerController::JoinedLobby() { return S().JoinedLobby; }
engine::Event<>& MultiplayerController::RoomPropertiesChanged() { return S().RoomPropertiesChanged; }

TeamID MultiplayerController::playerSelectedTeamID() const { return GetMatchState(context()).playerSelectedTeamID; }

net::Client* MultiplayerController::client() const { return &engine::InstallNetwork(context()).client(); }

// Hands out each failure once, so two screens asking in turn do not both show it. lastFailure_
// keeps its value; Failed makes the next one available by clearing failureShown_.
std::optional<RoomServiceFailure> MultiplayerController::TakeUnshownFailure() {
    if (failureShown_ || lastFailure_.problem == RoomServiceProblem::None) return std::nullopt;
    failureShown_ = true;
    return lastFailure_;
}

// Records and logs the reason but raises no event; the caller raises the one that fits its
// operation afterwards.
void MultiplayerController::Failed(RoomServiceProblem problem, net::ErrorCode code, std::string detail) {
    lastFailure_ = {problem, code, std::move(detail)};
    failureShown_ = false;
    // The parameter was moved from above, so the log must read the stored copy. The detail may
    // hold text from the server or a room name, hence the escaping.
    context().log().Warn("room service: {}: {}", RoomServiceProblemName(problem), net::EscapeForLog(lastFailure_.detail));
}

void MultiplayerController::LeaveGameScene() {
    // A running match leaves through its own controller. Without one the menu is loaded directly,
    // unless it is already active or on its way, so repeated calls do not start the load again.
    if (GameController* gc = GameController::instance()) {
        gc->GoToMainMenu();
    } else if (context().activeSceneName() != kMainMenuSceneName && context().pendingSceneName() != kMainMenuSceneName &&
               context().HasScene(kMainMenuSceneName)) {
        context().LoadScene(kMainMenuSceneName);
    }
}

void MultiplayerController::Print(const std::string& text) {
    context().log().Debug("room service: {}", text);
    connectionLog.Raise(text);
}

void MultiplayerController::Awake() {
    auto& s = S();
    // A second controller, as when its scene is loaded again, removes itself here. It returns
    // before owner_ is set, so its OnDestroy leaves the first one's listener, subscription and
    // instance slot alone.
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
    // The network may already be gone at teardown, so it is asked for with a null test here
    // instead of through client().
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
    // False means the attempt did not even start, so the failure is reported from here. A failure
    // after a successful start arrives through OnDisconnected.
    if (!c->Connect(settings)) {
        Failed(RoomServiceProblem::CouldNotConnect, net::ErrorCode::Ok, serverAddress + ": " + c->ConnectError());
        ConnectionFailed.Raise();
    }
}

void MultiplayerController::DisconnectFromNetwork() { client()->Disconnect(); }

bool MultiplayerController::SetOfflineMode(bool on) {
    net::Client* c = client();
    // A single game after a visit to the connection screen: leave the room server first, or the
    // game would stay online and its room of one would be made there.
    if (on && !c->OfflineMode() && c->State() != net::ClientState::Disconnected) c->Disconnect();
    return c->SetOfflineMode(on);
}
bool MultiplayerController::offlineMode() const { return client()->OfflineMode(); }

void MultiplayerController::CreateRoom(const std::string& roomname, int maxPlayers, bool savedGame) {
    maxPlayersCount = maxPlayers;
    newGameRoomName = roomname;
    CreateRoomWithSelectedParams(savedGame);
}

// Builds the room from the selected map, mode and size. It is also the fallback when no random
// room is found, so those fields must hold usable values before a random join is asked for.
void MultiplayerController::CreateRoomWithSelectedParams(bool savedGame) {
    Print("CreateRoomWithSelectedParams");
    joinKind_ = JoinKind::Create;
    net::RoomOptions options;
    // OnJoinedRoom reads these three back on every member, the creator included, and leaves the
    // room when the map or the saved flag is missing.
    options.customProperties = {
        {"md", net::Value(static_cast<uint8_t>(gameType()))},
        {"mp", net::Value(static_cast<uint8_t>(selectedMapID))},
        {"sv", net::Value(static_cast<uint8_t>(savedGame ? 1 : 0))},
    };
    // Rooms without bots carry neither bot property. Both values are clamped before the cast to
    // one byte, so a setting of 12 bots is sent as 9 and a negative difficulty as 0.
    if (roomBots > 0) {
        options.customProperties["bots"] = net::Value(static_cast<uint8_t>(std::clamp(roomBots, 0, 9)));
        options.customProperties["bd"] = net::Value(static_cast<uint8_t>(std::clamp(roomBotDifficulty, 0, 2)));
    }
    // The limits apply from the general one to the zombie one, and then zero or less becomes 1.
    // The corrected size is written back to the field, and only then is it narrowed to a byte.
    if (maxPlayersCount > MAX_PLAYER_COUNT) maxPlayersCount = MAX_PLAYER_COUNT;
    if (gameType() == GameMode::ZombieSurvival && maxPlayersCount > MAX_ZOMBIE_PLAYER_COUNT)
        maxPlayersCount = MAX_ZOMBIE_PLAYER_COUNT;
    if (maxPlayersCount <= 0) maxPlayersCount = 1;
    options.maxPlayers = static_cast<uint8_t>(maxPlayersCount);
    options.open = true;
    options.visible = true;
    options.cleanupCacheOnLeave = true;
    options.lobbyProperties = {"st", "md", "mp", "sv"};
    if (!client()->CreateRoom(newGameRoomName, options)) {
        Failed(RoomServiceProblem::CreateFailed, net::ErrorCode::InvalidOperation, "the game cannot be created now");
        NetworkCreateRoomFailed.Raise();
    }
}

void MultiplayerController::JoinRandomRoomWithThisMap(MapID mapID) {
    // Kept in the field as well as in the filter, because OnJoinRandomFailed creates a room on
    // this map when none matches.
    selectedMapID = mapID;
    net::Properties expected = {
        {"md", net::Value(static_cast<int32_t>(gameType()))},
        {"mp", net::Value(static_cast<int32_t>(mapID))},
    };
    // The request takes one byte; without the clamp a size of 256 would wrap to 0.
    const int size = std::clamp(maxPlayersCount, 0, 255);
    joinKind_ = JoinKind::RandomFiltered;
    // A request that cannot be sent takes the same path as one that found nothing: a room is
    // created instead.
    if (!client()->JoinRandomRoom(expected, static_cast<uint8_t>(size))) OnJoinRandomFailed(net::ErrorCode::Ok, "not ready");
}

void MultiplayerController::JoinRandomRoomWithThisName(const std::string& roomName) {
    // Refused before anything is sent. The list is filled by LeaveKicked, and OnJoinedRoom checks
    // it again for joins that do not choose the room by name.
    if (WasKickedFrom(roomName)) {
        Failed(RoomServiceProblem::Kicked, net::ErrorCode::NotAllowed, "this player was sent out of \"" + roomName + "\"");
        NetworkJoinRoomFailed.Raise();
        return;
    }
    joinKind_ = JoinKind::ByName;
    if (!client()->JoinRoom(roomName)) {
        Failed(RoomServiceProblem::JoinFailed, net::ErrorCode::InvalidOperation, "the game \"" + roomName + "\" cannot be joined now");
        NetworkJoinRoomFailed.Raise();
    }
}

void MultiplayerController::JoinRandomRoom() {
    joinKind_ = JoinKind::Random;
    if (!client()->JoinRandomRoom()) OnJoinRandomFailed(net::ErrorCode::Ok, "not ready");
}

void MultiplayerController::JoinToTeam(TeamID teamID) {
    // Stored before the match is told, so the choice is already in place when the game controller
    // runs. Without a match it simply waits in the match state.
    GetMatchState(context()).playerSelectedTeamID = teamID;
    if (GameController* gc = GameController::instance()) gc->OnCompletlyConnected();
}

void MultiplayerController::LoadLocation(MapID mapID, bool /*isSavedGame*/) {
    const std::string scene(MapIDName(mapID));
    // Tested before loading: a map number may have no scene name, or name a scene this game does
    // not have. Staying would leave the player in a room with nothing to play, so the room is left
    // and the join reported as failed.
    if (scene.empty() || !context().HasScene(scene)) {
        const std::string name = scene.empty() ? std::to_string(static_cast<int>(mapID)) : scene;
        context().log().Error("room service: the map scene \"{}\" does not exist; leaving the room", name);
        client()->LeaveRoom(false);
        Failed(RoomServiceProblem::MapUnavailable, net::ErrorCode::Ok, "the map " + name + " cannot be loaded (see the log for why)");
        NetworkJoinRoomFailed.Raise();
        return;
    }
    engine::InstallNetwork(context()).LoadLevel(scene);
}

void MultiplayerController::OnGameSceneLeave() {
    // The map going is the same map coming back for the room we got back into: stay.
    if (reloadingForRejoin_) {
        reloadingForRejoin_ = false;
        return;
    }
    GetMatchState(context()).playerSelectedTeamID = TeamID::None;
    // The inactive form of leaving, unlike the false passed elsewhere: the member does not give up
    // the place for good. A client that is disconnected or in no room has nothing to leave.
    net::Client* c = client();
    if (c->State() != net::ClientState::Disconnected && c->InRoom()) c->LeaveRoom(true);
}

// ---------------------------------------------------------------- notifications

void MultiplayerController::OnConnected() { Print("OnConnectedToNetwork"); }

void MultiplayerController::OnConnectedToMaster() {
    // Offline there is no lobby to enter, so the step is skipped.
    if (!client()->OfflineMode()) client()->JoinLobby();
}

// Decides between getting back and giving up. A lost link with a way back into the room, under a
// running match or an ongoing retry, only schedules another try and returns. Every other cause
// ends the retry if there was one, records the reason, raises ConnectionFailed and goes to the
// menu.
void MultiplayerController::OnDisconnected(net::DisconnectCause cause, net::ErrorCode code, const std::string& message) {
    context().log().Info("room service: disconnected ({}): {}", net::DisconnectCauseName(cause), net::EscapeForLog(message));
    // The mark belongs to a rejoin over the link that just ended. Left set, it would make the next
    // real scene exit skip leaving the room.
    reloadingForRejoin_ = false;
    if (givingUp_) return;  // GiveUpRejoin tells what happened
    // A dropped link under a match (or a try to get back that could not reach the server yet):
    // keep the map and try again while the room keeps the place.
    const bool lostLink = cause == net::DisconnectCause::ConnectionLost ||
                          (reconnecting_ && cause == net::DisconnectCause::ConnectFailed);
    if (lostLink && client()->CanRejoin() && (reconnecting_ || GameController::instance())) {
        // Only the first drop starts the clock. Later failed tries keep rejoinSince_, so the
        // window covers the whole effort and is not renewed by each try.
        if (!reconnecting_) {
            reconnecting_ = true;
            rejoinSince_ = Now();
            rejoinAttempts_ = 0;
            context().log().Info("room service: the link dropped in room \"{}\"; trying to get back for {:.0f} s",
                                 net::EscapeForLog(client()->RejoinRoomName()), kRejoinWindow);
            ReconnectStarted.Raise();
        }
        ScheduleRejoin();
        return;
    }
    if (reconnecting_) {
        reconnecting_ = false;
        ReconnectFinished.Raise(false);
    }
    // Our own cancel is no failure to report; everything else is, and says what it was.
    const bool shutDown = code == net::ErrorCode::ServerShutdown;
    switch (cause) {
        case net::DisconnectCause::None:
        case net::DisconnectCause::ClientRequest:
            // Clears any older reason and marks it shown, so TakeUnshownFailure returns nothing
            // after a disconnect the player asked for.
            lastFailure_ = {};
            failureShown_ = true;
            break;
        case net::DisconnectCause::ConnectFailed:
            Failed(RoomServiceProblem::CouldNotConnect, code, serverAddress + ": " + (message.empty() ? "no answer" : message));
            break;
        case net::DisconnectCause::Refused:
            Failed(shutDown ? RoomServiceProblem::ServerShutDown : RoomServiceProblem::Refused, code, message);
            break;
        case net::DisconnectCause::ServerClosed:
            Failed(shutDown ? RoomServiceProblem::ServerShutDown : RoomServiceProblem::ConnectionLost, code, message);
            break;
        case net::DisconnectCause::ConnectionLost:
        case net::DisconnectCause::Backlog:
            Failed(RoomServiceProblem::ConnectionLost, code, message.empty() ? "the connection was lost" : message);
            break;
    }
    ConnectionFailed.Raise();
    Print("Connection fail, try again");
    // The room went with the connection: a map left open here would hold the player for good.
    LeaveGameScene();
}

// The match plays on; when the server goes, the disconnect takes the player to the menu and says so.
void MultiplayerController::OnServerDraining(double secondsLeft, const std::string& message) {
    context().log().Info("room service: the server is going away within {:.0f} s: {}", secondsLeft,
                         net::EscapeForLog(message));
}

void MultiplayerController::OnJoinedLobby() {
    Print("JoinedLobby");
    lobbyJoinedForScreen.Raise();
    JoinedLobby().Raise();
}

// Runs for created, joined and regained rooms alike. It ends a retry first, then turns away from
// rooms this player was kicked from, then checks the room's properties, and only after that
// changes the match state and loads the map.
void MultiplayerController::OnJoinedRoom() {
    Print("JoinedRoom ");
    net::Client* c = client();
    if (reconnecting_) {
        reconnecting_ = false;
        ++reconnects_;
        context().log().Info("room service: back in room \"{}\" as member {}", net::EscapeForLog(c->RoomName()), c->LocalActor());
        ReconnectFinished.Raise(true);
        // Loading the map again makes the present scene report that it is being left, and
        // OnGameSceneLeave would then leave the room just regained. The mark is set only when a
        // match is running, since otherwise no game scene goes away.
        reloadingForRejoin_ = GameController::instance() != nullptr;
    }
    if (WasKickedFrom(c->RoomName())) {
        // A random join may land in the room we were sent out of: leave it at once.
        c->LeaveRoom(false);
        Failed(RoomServiceProblem::Kicked, net::ErrorCode::NotAllowed, "this player was sent out of \"" +
                                                                           net::EscapeForLog(c->RoomName()) + "\"");
        NetworkJoinRoomFailed.Raise();
        return;
    }
    const auto map = PropertyNumber(c->RoomProperty("mp"));
    const auto saved = PropertyNumber(c->RoomProperty("sv"));
    // Plain numbers from here: a known map is 0..kMapIDCount-1, a known mode 0..5.
    const int mapNumber = map && *map >= 0 && *map < kMapIDCount ? static_cast<int>(*map) : -1;
    // A room joined by name plays the mode it was made with, whatever this member last chose:
    // one room, one set of rules.
    const auto mode = PropertyNumber(c->RoomProperty("md"));
    const std::optional<GameMode> roomMode = mode ? GameModeFromNumber(*mode) : std::nullopt;
    // Only a join by name takes the mode from the room. The other kinds play the mode already
    // selected here, so a missing mode does not stop them.
    const bool needsMode = joinKind_ == JoinKind::ByName;
    if (mapNumber < 0 || !saved || (needsMode && !roomMode)) {
        // The creator wrote something we cannot play: say so and leave, never guess a scene.
        const std::string name = net::EscapeForLog(c->RoomName());
        context().log().Warn("room service: room \"{}\" has no valid map (\"mp\"), mode (\"md\") or saved-map flag (\"sv\"); leaving",
                             name);
        Print("This game cannot be joined");
        c->LeaveRoom(false);
        Failed(RoomServiceProblem::JoinFailed, net::ErrorCode::InvalidArgument, "the game \"" + name + "\" has no valid mode or map");
        NetworkJoinRoomFailed.Raise();
        return;
    }
    const MapID playMap = static_cast<MapID>(mapNumber);
    // The check above has made sure that roomMode holds a value whenever it is needed, so the
    // fallback is not reached for a join by name.
    const GameMode playMode = needsMode ? roomMode.value_or(gameType()) : gameType();
    if (playMode != gameType()) {
        context().log().Info("room service: room \"{}\" plays {} on {}; joining it in that mode instead of {}",
                             net::EscapeForLog(c->RoomName()), GameModeName(playMode), MapIDName(playMap), GameModeName(gameType()));
        SetGameType(playMode);
    }
    // Only 1 means a saved map; any other number that is present counts as not saved. It is set
    // before the load so that the new scene finds it.
    GetMatchState(context()).isSavedGame = (*saved == 1);
    LoadLocation(playMap, *saved == 1);
}

void MultiplayerController::OnJoinRoomFailed(net::ErrorCode code, const std::string& message) {
    // The server was reached and the room said no, so another try is pointless and the retry ends
    // here instead of being scheduled again.
    if (reconnecting_) {
        GiveUpRejoin(code, "the room did not take this player back: " + message);
        return;
    }
    Failed(RoomServiceProblem::JoinFailed, code, message);
    NetworkJoinRoomFailed.Raise();
    Print("OnNetworkJoinRoomFailed");
}

void MultiplayerController::OnJoinRandomFailed(net::ErrorCode, const std::string&) {
    Print("OnNetworkRandomJoinFailed");
    // No room fitted, so the player opens one with the selected settings, never as a saved map. If
    // that fails too, NetworkCreateRoomFailed tells the screen.
    CreateRoomWithSelectedParams(false);
}

void MultiplayerController::OnCreateRoomFailed(net::ErrorCode code, const std::string& message) {
    Failed(RoomServiceProblem::CreateFailed, code, message);
    NetworkCreateRoomFailed.Raise();
}

void MultiplayerController::OnLeftRoom() { LeaveGameScene(); }

void MultiplayerController::LeaveKicked() {
    net::Client* c = client();
    if (!c->InRoom()) return;
    // The name is noted while still in the room; both join checks look it up later.
    kickedFrom_.insert(c->RoomName());
    Failed(RoomServiceProblem::Kicked, net::ErrorCode::Ok, "the master of \"" + c->RoomName() + "\" sent this player out");
    // Not inactive: a kicked member keeps no place to come back to.
    if (!c->LeaveRoom(false)) LeaveGameScene();
}

// ---------------------------------------------------------------- getting back after a drop

double MultiplayerController::Now() { return context().time().realtimeSinceStartup; }

// Time left in the retry window for display, held at 0 once it has run out, and 0 when no retry is
// going on.
double MultiplayerController::reconnectSecondsLeft() const {
    if (!reconnecting_) return 0;
    return std::max(0.0, kRejoinWindow - (const_cast<MultiplayerController*>(this)->Now() - rejoinSince_));
}

void MultiplayerController::ScheduleRejoin() {
    // The wait doubles with the tries made: 1, 2, 4, 8, then 16 times kFirstRejoinDelay, and never
    // more than kLongestRejoinDelay. Holding the exponent at 4 also keeps the shift in range
    // however many tries there are.
    const double delay = std::min(kLongestRejoinDelay, kFirstRejoinDelay * static_cast<double>(1 << std::min(rejoinAttempts_, 4)));
    nextRejoin_ = Now() + delay;
}

// Starts at most one try per frame, and only when the client is idle and the delay has passed. The
// outcome of a started try comes back through OnJoinedRoom, OnJoinRoomFailed or OnDisconnected.
void MultiplayerController::Update() {
    if (!reconnecting_ || !owner_) return;
    net::Client* c = client();
    // The room lets the place go then, so a try still under way is not waited for.
    if (Now() - rejoinSince_ >= kRejoinWindow) {
        GiveUpRejoin(net::ErrorCode::Ok, "the room could not be reached again in time");
        return;
    }
    if (c->State() != net::ClientState::Disconnected) return;  // a try is under way
    if (Now() < nextRejoin_) return;
    // Counted before the try, so that whichever path schedules the next one already uses the
    // longer delay.
    ++rejoinAttempts_;
    // A try that could not start is repeated later as long as the client still has a room to
    // return to; without one the retry ends at once.
    if (!c->Rejoin()) {
        if (!c->CanRejoin()) GiveUpRejoin(net::ErrorCode::Ok, "there is no way back into the room");
        else ScheduleRejoin();
    }
}

void MultiplayerController::GiveUpRejoin(net::ErrorCode code, const std::string& why) {
    // Cleared first, so nothing called from here on sees the retry as still running and schedules
    // another try.
    reconnecting_ = false;
    context().log().Warn("room service: giving up getting back into the room: {}", net::EscapeForLog(why));
    // Our own disconnect of a try under way is no news of its own.
    if (client()->State() != net::ClientState::Disconnected) {
        // The flag makes OnDisconnected return early if it is called from within this disconnect;
        // otherwise it would clear the failure and go through the menu steps a second time.
        givingUp_ = true;
        client()->Disconnect();
        givingUp_ = false;
    }
    Failed(RoomServiceProblem::ConnectionLost, code, why);
    ReconnectFinished.Raise(false);
    ConnectionFailed.Raise();
    LeaveGameScene();
}

void MultiplayerController::OnMasterClientSwitched(int) { MasterClientChanged().Raise(); }

void MultiplayerController::OnRoomPropertiesChanged(const net::PropertyChange& change) {
    // A size of 0 or above 20 closes the room. Only the master may change the room's flags (the
    // server refuses the others), so the master is the one that closes it.
    if (!client()->IsMasterClient()) return;
    // With a size of 21 or 0 the room closes, with 20 it stays open, and a change that does not
    // touch the size is ignored.
    if (change.maxPlayers && (*change.maxPlayers == 0 || *change.maxPlayers > 20)) {
        net::PropertyUpdate close;
        close.open = false;
        client()->SetRoomProperties(close);
    }
}

}  // namespace game
