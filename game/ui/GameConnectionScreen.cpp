/*
 * Runs the online lobby: it picks a server, connects to it, lists its rooms and starts joining or
 * creating one. OnShow and ConnectTo ask MultiplayerController for the link; the room list then
 * comes in whole through OnJoinedLobby and in pieces through the Lobby listener, and ShowRooms
 * turns it into filtered, paged rows. Failures return as controller events and end in a short
 * notice or the main menu, while switching_ marks disconnects made on purpose. Update and Discover
 * keep a second list, the servers found on the local network. AddGameConnectionScreen builds the
 * controls and must run before any of this.
 */
#include "game/ui/GameConnectionScreen.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/ui/UI.h"
#include "game/core/GameContext.h"
#include "game/core/MatchState.h"
#include "game/localization/Localization.h"
#include "game/multiplayer/LanHost.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/persistence/StorageController.h"
#include "game/services/GeneralUtils.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {

// Kept per context rather than as a plain global, so two game contexts in one process each have
// their own current screen.
struct ConnectionScreenStatics {
    engine::Ref<GameConnectionScreen> instance;
};

constexpr double kProbeInterval = 2.0;
// Three probe rounds and half a second of slack, 6.5 seconds: a server last heard at 10.0 stays
// through 16.5 and leaves after that, so one or two lost answers do not make it flicker.
constexpr double kForgetAfter = 3 * kProbeInterval + 0.5;
constexpr float kFailureWindowSeconds = 1.0f;
// Shared by the row button and its cells, so the texts stay centred in the row when the height
// changes.
constexpr float kRowHeight = 44;

std::string L(std::string_view key) { return LocalizatioManager::GetStringByKey(key); }

// The port of "host:port" ("" without one).
std::string_view PortOf(std::string_view address) {
    // The last colon counts: "host:7000" gives "7000". The result is a view into the address, so
    // the caller has to keep that string alive while using it.
    const size_t colon = address.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : address.substr(colon + 1);
}

// Null when there is no network service, so callers test it. They ask again each time instead of
// keeping the pointer.
net::Client* RoomClient(engine::Context& ctx) {
    engine::NetworkService* net = engine::GetNetwork(ctx);
    return net ? &net->client() : nullptr;
}

}  // namespace

// Reads the mode from the room's "md" property. A missing entry goes to RoomPropertyNumber as a
// null pointer.
std::optional<GameMode> RoomEntryMode(const net::RoomInfo& room) {
    auto it = room.properties.find("md");
    const auto n = RoomPropertyNumber(it == room.properties.end() ? nullptr : &it->second);
    // The cast below needs this check: the number comes from the room entry, and one outside the
    // known modes would become an enum value that no switch handles. PvP and FunPhysics act as the
    // two ends, so a mode added beyond them has to move this range.
    if (!n || *n < static_cast<int>(GameMode::PvP) || *n > static_cast<int>(GameMode::FunPhysics)) return std::nullopt;
    return static_cast<GameMode>(*n);
}

std::optional<MapID> RoomEntryMap(const net::RoomInfo& room) {
    auto it = room.properties.find("mp");
    const auto n = RoomPropertyNumber(it == room.properties.end() ? nullptr : &it->second);
    // Valid maps run from 0 to kMapIDCount - 1; the count itself is already refused. An unknown
    // map does not block joining: the row then goes without a map name and picture.
    if (!n || *n < 0 || *n >= kMapIDCount) return std::nullopt;
    return static_cast<MapID>(*n);
}

std::string_view GameModeTextKey(GameMode mode) {
    // Without a default case, compilers can warn here when a new mode has no key. The return after
    // the switch serves values that match no case.
    switch (mode) {
        case GameMode::PvP: return "deathmatch";
        case GameMode::TeamFight: return "team_fight";
        case GameMode::Sandbox: return "sandbox";
        case GameMode::ZombieSurvival: return "zombie_survival";
        case GameMode::BattleRoyale: return "battle_royale";
        case GameMode::FunPhysics: return "fun_physics";
    }
    return "deathmatch";
}

// ---- AvaibleRoomRowItem

void AvaibleRoomRowItem::SetData(const net::RoomInfo& room) {
    // The name is kept as the service gave it, while the label shows a cleaned one. Joining needs
    // the raw name, since the cleaned text may no longer match the room.
    shownRoom = room.name;
    const auto m = RoomEntryMode(room);
    const auto map = RoomEntryMap(room);
    if (ui::Text* t = roomName.get()) t->text = GeneralUtils::RemoveTagsAndBadWords(room.name);
    if (ui::Text* t = maxPlayersCount.get()) t->text = std::to_string(room.maxPlayers);
    if (ui::Text* t = currentPlayersCount.get()) t->text = std::to_string(room.playerCount);
    // Rows are reused, so an unknown mode has to write an empty text; skipping it would leave the
    // mode of the room shown here before.
    if (ui::Text* t = mode.get()) t->text = m ? LocalizatioManager::GetStringByKey(GameModeTextKey(*m)) : std::string();
    if (ui::Text* t = mapTitle.get()) t->text = map ? std::string(MapIDName(*map)) : std::string();
    // No picture for a map we do not know, rather than another map's.
    if (ui::Image* i = mapIcon.get()) i->gameObject().SetActive(map.has_value());
}

// ---- the lobby listener

class GameConnectionScreen::Lobby final : public net::ClientListener {
public:
    // The screen owns this listener through lobby_, so the reference stays good for as long as the
    // listener exists.
    explicit Lobby(GameConnectionScreen& s) : screen(s) {}
    void OnRoomListUpdate(const std::vector<net::RoomInfo>& changed) override { screen.OnRoomListUpdate(changed); }
    GameConnectionScreen& screen;
};

// ---- GameConnectionScreen

GameConnectionScreen* GameConnectionScreen::instance() {
    return CurrentContext().Static<ConnectionScreenStatics>().instance.get();
}

// The listener merely stores the reference while the screen is still under construction; no call
// comes through it until OnEnable registers it.
GameConnectionScreen::GameConnectionScreen() : lobby_(std::make_unique<Lobby>(*this)) {}
// Defined here and not in the class, because deleting lobby_ needs the full Lobby type.
GameConnectionScreen::~GameConnectionScreen() = default;

void GameConnectionScreen::Awake() { Subscribe(); }

void GameConnectionScreen::Subscribe() {
    // Done before the subscribed_ test, so a repeated call still makes this the current screen.
    context().Static<ConnectionScreenStatics>().instance = this;
    if (subscribed_) return;
    MultiplayerController* mc = MultiplayerController::instance();
    // With no controller yet, subscribed_ stays false and a later call can try again.
    if (!mc) return;
    // Subscribed when the menu is built (before the menu's message window, so a failure met here is
    // told once, by this screen). A screen that never woke (a run that goes straight into a map)
    // is destroyed without OnDestroy, so the handlers hold it weakly and a dead one hears nothing.
    engine::Ref<GameConnectionScreen> self = this;
    joinFailed_ = mc->NetworkJoinRoomFailed.Subscribe([self] {
        if (GameConnectionScreen* s = self.get()) s->OnNetworkJoinRoomFailed();
    });
    connectionFailed_ = mc->ConnectionFailed.Subscribe([self] {
        if (GameConnectionScreen* s = self.get()) s->OnConnectionToNetworkFailed();
    });
    createFailed_ = mc->NetworkCreateRoomFailed.Subscribe([self] {
        // A room can also be created from other screens, so this failure is taken up only while
        // this screen is visible. The join and connection handlers make the same test themselves;
        // the lobby and log handlers run even when hidden.
        if (GameConnectionScreen* s = self.get(); s && s->gameObject().activeInHierarchy()) s->OnNewGameCreationFailed();
    });
    lobbyJoined_ = mc->lobbyJoinedForScreen.Subscribe([self] {
        if (GameConnectionScreen* s = self.get()) s->OnJoinedLobby();
    });
    log_ = mc->connectionLog.Subscribe([self](const std::string& text) {
        if (GameConnectionScreen* s = self.get()) s->PrintLog(text);
    });
    // The tokens belong to this very controller. Keeping a reference to it lets OnDestroy
    // unsubscribe there, even if instance() has come to give another one.
    subscribedTo_ = mc;
    subscribed_ = true;
}

void GameConnectionScreen::OnDestroy() {
    auto& s = context().Static<ConnectionScreenStatics>();
    // Cleared only when it still names this screen: a newer one may have registered already and
    // must not be wiped out by the old one's end.
    if (s.instance.get() == this) s.instance.Reset();
    // The client was given a plain pointer to lobby_, which dies with this screen, so it has to be
    // taken off the client's list first.
    if (listening_)
        if (net::Client* c = RoomClient(context())) c->RemoveListener(lobby_.get());
    listening_ = false;
    if (!subscribed_) return;
    if (MultiplayerController* mc = subscribedTo_.get()) {
        mc->NetworkJoinRoomFailed.Unsubscribe(joinFailed_);
        mc->ConnectionFailed.Unsubscribe(connectionFailed_);
        mc->NetworkCreateRoomFailed.Unsubscribe(createFailed_);
        mc->lobbyJoinedForScreen.Unsubscribe(lobbyJoined_);
        mc->connectionLog.Unsubscribe(log_);
    }
    subscribed_ = false;
}

void GameConnectionScreen::OnEnable() {
    // Guards against registering twice, which would apply each room change two times. The flag is
    // set only when there was a client, so the next enabling can try again.
    if (listening_) return;
    if (net::Client* c = RoomClient(context())) {
        c->AddListener(lobby_.get());
        listening_ = true;
    }
}

// Changes to the room list are missed from here on. That is why OnShow and OnJoinedLobby copy the
// client's full list instead of building on the old one.
void GameConnectionScreen::OnDisable() {
    if (!listening_) return;
    if (net::Client* c = RoomClient(context())) c->RemoveListener(lobby_.get());
    listening_ = false;
}

void GameConnectionScreen::PrintLog(const std::string& log) {
    // The room service's own words, for developers: a release build keeps the line empty.
    const StorageController* storage = StorageController::instance();
    if (!storage || !storage->isDevelopmentBuild) return;
    if (ui::Text* t = networkDebugLog.get()) t->text = log;
}

void GameConnectionScreen::SetLoading(bool on) {
    if (GameObject* g = LoadingPanel.get()) g->SetActive(on);
}

bool GameConnectionScreen::loadingShown() const {
    const GameObject* g = LoadingPanel.get();
    return g && g->activeSelf();
}

// Shows a window for kFailureWindowSeconds. The timer name identifies the window's pending hide,
// so the join card and the create card, which use different names, do not cancel each other.
void GameConnectionScreen::FlashWindow(GameObject* window, const std::string& timer) {
    if (!window) return;
    window->SetActive(true);
    engine::Ref<GameObject> w = window;
    // Drops the hide of an earlier showing. With failures at 0.0 and 0.6 seconds the window would
    // otherwise close at 1.0; this way it stays until 1.6.
    CancelInvoke(timer);
    Invoke(timer, kFailureWindowSeconds, [w] {
        if (GameObject* g = w.get()) g->SetActive(false);
    });
}

void GameConnectionScreen::OnShow() {
    // Turned on before connecting, and off again by OnJoinedLobby, by a failure or by Cancel.
    // Turned on afterwards, it could cover an answer that had already come.
    SetLoading(true);
    for (GameObject* g : {NewDeathmatchGamePanel.get(), NewTeamFightGamePanel.get(), NewGameCreationFailedPanel.get(),
                          FailedToJoinRoomWindow.get()})
        if (g) g->SetActive(false);
    MultiplayerController* mc = MultiplayerController::instance();
    if (mc) {
        // The player chose online play: the hosted server when there is one, else the configured one.
        LanHost& host = GetLanHost(context());
        const std::string want = host.running() ? host.localAddress() : StoredServerAddress();
        // A server picked through ConnectTo sets chosenServer_ and is kept on the next visit.
        // Otherwise the address is worked out anew, so a changed setting or a newly started host
        // takes effect.
        if (currentServer.empty() || !chosenServer_) currentServer = want;
        mc->serverAddress = currentServer;
        // A single game leaves the next room's size at 1; a room another player cannot join is
        // no online game. The create-game screen sets its own count.
        mc->maxPlayersCount = MultiplayerController::MAX_PLAYER_COUNT;
        // Back from the saved maps, which play on this device: this screen is online.
        if (net::Client* c = RoomClient(context()); c && c->OfflineMode()) mc->SetOfflineMode(false);
        // Still linked to another server than the one to use now (the setting changed, or
        // hosting stopped while away): leave it first, or the lobby would be the old server's.
        net::Client* c = RoomClient(context());
        if (c && c->IsConnected() && !connectedTo_.empty() && connectedTo_ != currentServer) {
            // Disconnecting may raise ConnectionFailed. The flag tells OnConnectionToNetworkFailed
            // that this break is wanted; without it the player would be thrown back to the main
            // menu. It covers just the length of the call.
            switching_ = true;
            mc->DisconnectFromNetwork();
            switching_ = false;
        }
        // Records the server asked for, not one that has answered, which is why the test above
        // also wants IsConnected.
        connectedTo_ = currentServer;
        mc->ConnectToNetwork();
    }
    for (auto& r : avaiableRoomsRowItems)
        if (AvaibleRoomRowItem* row = r.get()) {
            // The click handler goes first and the row is hidden before Destroy, so it can neither
            // be tapped nor seen should the removal take effect later.
            if (ui::Button* b = row->button.get()) b->onClick.Clear();
            row->gameObject().SetActive(false);
            context().Destroy(&row->gameObject());
        }
    avaiableRoomsRowItems.clear();
    // Already in the lobby: take the client's list now, since changes may have passed by while the
    // screen was hidden and not listening.
    if (net::Client* c = RoomClient(context()); c && c->InLobby()) {
        rooms.clear();
        for (const auto& [name, info] : c->RoomList()) rooms.push_back(info);
    }
    ShowRooms();
    ShowHostLabel();
    Discover();
}

void GameConnectionScreen::OnHide() { SetLoading(false); }

// Runs for a hidden screen as well: the list is taken over either way, and the rows are drawn only
// when someone can see them.
void GameConnectionScreen::OnJoinedLobby() {
    SetLoading(false);
    if (net::Client* c = RoomClient(context())) {
        rooms.clear();
        for (const auto& [name, info] : c->RoomList()) rooms.push_back(info);
    }
    if (gameObject().activeInHierarchy()) ShowRooms();
}

// Merges changes by room name; an entry with maxPlayers 0 means the room is gone. From "red" and
// "blue", an update with "blue" at 0 and "green" at 8 leaves "red" and "green". A changed room
// keeps its place, so the pages do not shuffle, and the end of an unknown room is ignored.
void GameConnectionScreen::OnRoomListUpdate(const std::vector<net::RoomInfo>& changed) {
    for (const net::RoomInfo& entry : changed) {
        auto it = std::find_if(rooms.begin(), rooms.end(), [&](const net::RoomInfo& r) { return r.name == entry.name; });
        if (it != rooms.end()) {
            if (entry.maxPlayers == 0) rooms.erase(it);
            else *it = entry;
        } else if (entry.maxPlayers != 0) {
            rooms.push_back(entry);
        }
    }
    ShowRooms();
}

// Takes from the end of the pool and drops references whose row no longer exists. A pooled row
// still carries its old texts and is hidden, so the caller has to fill and show it. Null means
// that no row can be made, for want of a template or a parent.
AvaibleRoomRowItem* GameConnectionScreen::TakeRow() {
    while (!pool_.empty()) {
        engine::Ref<AvaibleRoomRowItem> r = pool_.back();
        pool_.pop_back();
        if (AvaibleRoomRowItem* row = r.get()) return row;
    }
    engine::Transform* parent = avaiableRoomsScrollContent.get();
    return RoomRowTemplate && parent ? RoomRowTemplate(parent) : nullptr;
}

void GameConnectionScreen::ReturnRow(AvaibleRoomRowItem* row) {
    if (!row) return;
    // A handler left on the row would fire beside the one ShowRooms adds next, and a single tap
    // would then try to join two rooms.
    if (ui::Button* b = row->button.get()) b->onClick.Clear();
    row->gameObject().SetActive(false);
    pool_.emplace_back(row);
}

// Rebuilds the visible page from rooms: rows go back to the pool, the filter fills bufRooms, and
// one page of it is drawn. It can be called after any change to the list, the page or the game
// type.
void GameConnectionScreen::ShowRooms() {
    for (auto& r : avaiableRoomsRowItems) ReturnRow(r.get());
    avaiableRoomsRowItems.clear();
    const StorageController* storage = StorageController::instance();
    const bool development = storage && storage->isDevelopmentBuild;
    const bool zombies = MultiplayerController::gameType() == GameMode::ZombieSurvival;
    bufRooms.clear();
    for (const net::RoomInfo& r : rooms) {
        // Players see rooms they could enter: open and not full. A development build lists closed
        // and full ones too.
        if (!development && (!r.open || r.playerCount >= r.maxPlayers)) continue;
        // With zombie survival selected, other modes are left out, and so are rooms whose mode is
        // unknown, as an empty optional differs from the value. Other game types list rooms of all
        // modes.
        if (zombies && RoomEntryMode(r) != GameMode::ZombieSurvival) continue;
        bufRooms.push_back(r);
    }
    // A page holds at least one room; a length of 0 would divide by zero in the next line.
    const int length = std::max(1, listLength);
    // Rounds up: 11 rooms at 5 a page give (11 + 4) / 5 = 3 pages, and no rooms give 4 / 5 = 0.
    pageCount = static_cast<int>((bufRooms.size() + length - 1) / length);
    // A page past the end falls back to the first, whether the list shrank or Next was pressed on
    // the last page. With 3 pages, index 3 fails the test 3 < 4 and becomes 0.
    if (pageCount < pageIndex + 1) pageIndex = 0;
    engine::Transform* parent = avaiableRoomsScrollContent.get();
    // The index counts from 0: page index 2 at 5 a page starts at room 10, so with 11 rooms it
    // draws that single one.
    const size_t from = static_cast<size_t>(length) * pageIndex;
    for (size_t i = from; i < from + length && i < bufRooms.size(); ++i) {
        AvaibleRoomRowItem* row = TakeRow();
        if (!row) break;
        if (parent) {
            row->transform().SetParent(parent, false);
            // Pooled rows come back in another order than they were made in. Moving each to the
            // end makes their order on screen follow bufRooms.
            row->transform().SetAsLastSibling();
        }
        row->transform().SetLocalScale({1, 1, 1});
        row->gameObject().SetActive(true);
        row->SetData(bufRooms[i]);
        if (ui::Button* b = row->button.get()) {
            // Copied into the handler, because bufRooms is cleared and filled again on each redraw
            // while the row waits for a tap.
            const net::RoomInfo room = bufRooms[i];
            b->onClick.Subscribe([this, room] { ChooseRoom(room); });
        }
        avaiableRoomsRowItems.emplace_back(row);
    }
    if (GameObject* g = emptyListLabel.get()) g->SetActive(bufRooms.empty());
    if (ui::Text* t = roomsPageIndexLbl.get()) t->text = std::to_string(pageIndex + 1);
    if (ui::Text* t = maxRoomsCountLbl.get()) t->text = std::to_string(pageCount);
}

// Starts joining a listed room. False means it was refused here and the notice shown; true means
// only that the join was asked for, and a later failure comes through OnNetworkJoinRoomFailed.
bool GameConnectionScreen::ChooseRoom(const net::RoomInfo& room) {
    MultiplayerController* mc = MultiplayerController::instance();
    const auto mode = RoomEntryMode(room);
    if (!mc || !mode) {
        // A room without one of our modes would start rules nobody agreed on: refuse it here.
        context().log().Warn("connection screen: room \"{}\" has no playable mode; not joining",
                             GeneralUtils::RemoveTagsAndBadWords(room.name));
        // Written each time, because the card is shared and may still hold the text about an
        // unavailable map.
        if (ui::Text* t = failedToJoinText.get()) t->text = L("failed_to_join_msg");
        FlashWindow(FailedToJoinRoomWindow.get(), "HideJoinFailed");
        return false;
    }
    SetLoading(true);
    // The room's own mode replaces the selected game type before the join starts. ShowRooms
    // filters by the same value, so the choice also affects what is listed from then on.
    MultiplayerController::SetGameType(*mode);
    mc->JoinRandomRoomWithThisName(room.name);
    return true;
}

// Leaves the game type as it stands, unlike ChooseRoom, since no particular room is known yet.
void GameConnectionScreen::OnJoinRandomBtn() {
    SetLoading(true);
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->JoinRandomRoom();
}

void GameConnectionScreen::OnCancelConnectingBtn() {
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        // Marked as wanted, so the connection handler stays out of it and this method alone clears
        // the loading state and goes back to the menu.
        switching_ = true;
        mc->DisconnectFromNetwork();
        switching_ = false;
    }
    SetLoading(false);
    if (ScreenManager* sm = ScreenManager::instance()) {
        sm->ShowLoading(false);
        if (BaseScreen* main = sm->mainMenuScreen.get()) sm->ShowScreen(main);
    }
}

void GameConnectionScreen::OnCreateNewGameBtn() {
    ScreenManager* sm = ScreenManager::instance();
    if (!sm) return;
    if (BaseScreen* create = sm->gameTypeSelectScreen.get()) sm->ShowScreen(create);
    else OpenQuickCreate(GameMode::TeamFight);
}

void GameConnectionScreen::OnLoadSavedGameBtn() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowScreen(sm->loadSavedGameScreen.get());
}

// The sign is -1 or 1. Going below the first page stops here at 0, while going past the last one
// is handled in ShowRooms, which starts over at the first.
void GameConnectionScreen::PagingNextBtn(int sign) {
    pageIndex = std::max(0, pageIndex + sign);
    ShowRooms();
}

// Opens the small create panel for a mode. Only team fight and deathmatch have one; another mode
// sets the game type and closes both panels.
void GameConnectionScreen::OpenQuickCreate(GameMode mode) {
    MultiplayerController::SetGameType(mode);
    // Each panel starts without a team: a pick made before and cancelled does not carry over.
    GetMatchState(context()).playerSelectedTeamID = TeamID::None;
    // The marks have to go together with the stored team, or the panel would show a pick that no
    // longer counts.
    for (GameObject* g : {teamMarkA.get(), teamMarkB.get()})
        if (g) g->SetActive(false);
    if (GameObject* g = NewTeamFightGamePanel.get()) g->SetActive(mode == GameMode::TeamFight);
    if (GameObject* g = NewDeathmatchGamePanel.get()) g->SetActive(mode == GameMode::PvP);
}

// Relies on the game type set by OpenQuickCreate to know which panel's input holds the name. For
// other modes the room name stays as the controller has it.
void GameConnectionScreen::CreateNewGame() {
    MultiplayerController* mc = MultiplayerController::instance();
    if (!mc) return;
    const GameMode mode = MultiplayerController::gameType();
    if (mode == GameMode::TeamFight) {
        if (ui::InputField* in = newTFGameNameInput.get()) mc->newGameRoomName = in->text();
    } else if (mode == GameMode::PvP) {
        if (ui::InputField* in = newDeathMatchGameNameInput.get()) mc->newGameRoomName = in->text();
    }
    // Closes the panel once its text has been read, so the loading panel and a possible failure
    // notice are not mixed up with an open form.
    CancelNewGameCreation();
    SetLoading(true);
    mc->CreateRoomWithSelectedParams(false);
}

void GameConnectionScreen::CancelNewGameCreation() {
    if (GameObject* g = NewTeamFightGamePanel.get()) g->SetActive(false);
    if (GameObject* g = NewDeathmatchGamePanel.get()) g->SetActive(false);
}

void GameConnectionScreen::SetNewGamePlayerTeamID_A() { GetMatchState(context()).playerSelectedTeamID = TeamID::TeamA; }
void GameConnectionScreen::SetNewGamePlayerTeamID_B() { GetMatchState(context()).playerSelectedTeamID = TeamID::TeamB; }

void GameConnectionScreen::OnNewGameCreationFailed() {
    // Cleared first, since the wait is over; the notice below closes by itself and leaves the
    // player on the room list.
    SetLoading(false);
    // Shown here, not again by the menu's message window.
    if (MultiplayerController* mc = MultiplayerController::instance()) mc->TakeUnshownFailure();
    FlashWindow(NewGameCreationFailedPanel.get(), "HideCreateFailed");
}

void GameConnectionScreen::OnBackButtonClick() {
    // No disconnect is asked for here. If another server is wanted by the next visit, OnShow
    // compares connectedTo_ and leaves the old one then.
    MoveToPreviousScreen();
    SetLoading(false);
}

void GameConnectionScreen::OnNetworkJoinRoomFailed() {
    // Returning before TakeUnshownFailure leaves the failure where it is while this screen is
    // hidden, so the menu's message window can still tell it.
    if (!gameObject().activeInHierarchy()) return;
    if (ScreenManager* sm = ScreenManager::instance()) sm->ShowLoading(false);
    SetLoading(false);
    // Shown here, not again by the menu's message window; a map this game cannot load says so.
    std::optional<RoomServiceFailure> failure;
    // Stays empty without a controller or a recorded failure, and the general text is used then.
    if (MultiplayerController* mc = MultiplayerController::instance()) failure = mc->TakeUnshownFailure();
    if (ui::Text* t = failedToJoinText.get())
        t->text = L(failure && failure->problem == RoomServiceProblem::MapUnavailable ? "map_unavailable_msg" : "failed_to_join_msg");
    FlashWindow(FailedToJoinRoomWindow.get(), "HideJoinFailed");
}

void GameConnectionScreen::OnConnectionToNetworkFailed() {
    // Ignores breaks this screen caused itself, and those that happen while it is hidden, when
    // changing the screen would pull the player away from something else.
    if (switching_ || !gameObject().activeInHierarchy()) return;
    SetLoading(false);
    // The menu's message window says why once the main screen is up.
    if (ScreenManager* sm = ScreenManager::instance()) {
        sm->ShowLoading(false);
        if (BaseScreen* main = sm->mainMenuScreen.get()) sm->ShowScreen(main);
    }
}

// ---- servers

void GameConnectionScreen::ConnectTo(const std::string& address) {
    MultiplayerController* mc = MultiplayerController::instance();
    if (!mc || address.empty()) return;
    net::Client* c = RoomClient(context());
    // Tapping the server in use does nothing while its link is up, so the lobby is not dropped.
    // With the link down the same tap goes on and tries again.
    if (address == currentServer && c && c->IsConnected()) return;
    switching_ = true;
    mc->DisconnectFromNetwork();
    // Lowered before ConnectToNetwork, so a real failure of the new server is still noticed and
    // leads back to the menu.
    switching_ = false;
    currentServer = address;
    connectedTo_ = address;
    chosenServer_ = true;
    mc->serverAddress = address;
    // These rooms belong to the server just left, and joining one by name on the new server could
    // not work; the page starts over with them.
    rooms.clear();
    pageIndex = 0;
    ShowRooms();
    SetLoading(true);
    mc->ConnectToNetwork();
    // Has to stay last. The address may live in the click handler of the tapped row, and
    // ShowServers clears those handlers, so nothing after this may read it. The rows are rebuilt
    // to highlight the new server.
    ShowServers();
}

// Starts or stops the server on this device and moves the player along with it. False means the
// server could not be started; the link in use is then left alone.
bool GameConnectionScreen::ToggleHosting() {
    LanHost& host = GetLanHost(context());
    if (host.running()) {
        // Worked out before Stop, while the host still runs and can give its address.
        const bool onOurs = currentServer == host.localAddress();
        if (onOurs) {
            // Leaves the server before it stops, so its end does not look like a lost connection.
            switching_ = true;
            if (MultiplayerController* mc = MultiplayerController::instance()) mc->DisconnectFromNetwork();
            switching_ = false;
        }
        host.Stop();
        ShowHostLabel();
        // Only a player who was on the stopped server is moved to the configured one; someone
        // playing elsewhere stays there.
        if (onOurs) ConnectTo(StoredServerAddress());
        return true;
    }
    std::string error;
    // Start fills in the error text, which goes to the log; the player sees the same card as for a
    // room that could not be created.
    if (!host.Start(GetLanSettings(context()), StorageController::PlayerName(), error)) {
        context().log().Error("cannot host on this network: {}", error);
        FlashWindow(NewGameCreationFailedPanel.get(), "HideCreateFailed");
        return false;
    }
    // Hosting goes on without discovery, so this is a warning and not a failure.
    if (!host.discoveryError().empty())
        context().log().Warn("hosting without being found on the network: {}", host.discoveryError());
    context().log().Info("hosting on this network on port {}", host.port());
    ShowHostLabel();
    ConnectTo(host.localAddress());
    return true;
}

void GameConnectionScreen::ShowHostLabel() {
    if (ui::Text* t = hostButtonLabel.get()) t->text = L(GetLanHost(context()).running() ? "stop_hosting_btn" : "host_lan_btn");
}

void GameConnectionScreen::Discover() {
    const LanSettings& lan = GetLanSettings(context());
    // The probe is opened once and then reused. If that fails, Update does nothing further, and
    // the next try comes with the next OnShow.
    if (!probe_) {
        std::string error;
        probe_ = net::DiscoveryProbe::Open(lan.probeBindHost, error);
        if (!probe_) {
            context().log().Warn("servers on this network cannot be looked for: {}", error);
            return;
        }
    }
    probe_->Send(lan.probeHost, lan.discoveryPort);
    // Measured in unscaled time, so a paused or slowed game keeps asking: a probe sent at 10.0 is
    // followed by one from 12.0 on.
    nextProbe_ = context().time().unscaledTime + kProbeInterval;
}

// Gathers the answers that have come in, forgets silent servers, redraws the list when it changed
// and sends the next probe when it is due.
void GameConnectionScreen::Update() {
    if (!probe_) return;
    std::vector<net::DiscoveryProbe::Found> got;
    probe_->Poll(got);
    bool changed = false;
    const double now = context().time().unscaledTime;
    for (auto& f : got) {
        auto it = std::find_if(found_.begin(), found_.end(), [&](const Found& x) { return x.server.address == f.address; });
        if (it == found_.end()) {
            found_.push_back({f, now});
            changed = true;
        } else {
            // A repeated answer just renews lastSeen. Rows are rebuilt only when the name or the
            // rooms differ, so they are not replaced under the player's finger every two seconds.
            if (it->server.name != f.name || it->server.rooms != f.rooms) changed = true;
            *it = {f, now};
        }
    }
    // A server that stopped answering leaves the list (our own connection stays as it is).
    const size_t before = found_.size();
    // Runs after the answers are merged, so a server heard in this very frame is measured by its
    // new time and stays.
    std::erase_if(found_, [&](const Found& f) { return now - f.lastSeen > kForgetAfter; });
    changed = changed || found_.size() != before;
    // The empty test draws the list the first time, before any server has answered. ShowServers
    // puts in at least the configured server, so it does not repeat each frame.
    if (changed || servers.empty()) ShowServers();
    if (context().time().unscaledTime >= nextProbe_) Discover();
}

// Rebuilds the server list and its rows in a fixed order: the configured server, the one hosted
// here, then those found on the network.
void GameConnectionScreen::ShowServers() {
    const LanHost& host = GetLanHost(context());
    const std::string ours = host.localAddress();
    servers.clear();
    servers.push_back({StoredServerAddress(), "", false});
    if (host.running()) servers.push_back({ours, StorageController::PlayerName(), true});
    for (const auto& [f, seen] : found_) {
        // Our own server answers too: list it once.
        if (host.running() && PortOf(f.address) == PortOf(ours)) continue;
        // The front entry is the configured server; when it also answers the probe it is not
        // listed again.
        if (f.address == servers.front().address) continue;
        servers.push_back({f.address, GeneralUtils::RemoveTagsAndBadWords(f.name), false});
    }
    for (auto& r : serverRows_)
        if (ui::Button* b = r.get()) {
            b->onClick.Clear();
            b->gameObject().SetActive(false);
            context().Destroy(&b->gameObject());
        }
    serverRows_.clear();
    engine::Transform* parent = serversContent.get();
    // The list itself is already up to date at this point; without a parent or a template just the
    // rows are missing.
    if (!parent || !ServerRowTemplate) return;
    for (const Server& s : servers) {
        ui::Button* b = ServerRowTemplate(parent, s.address == currentServer);
        if (!b) continue;
        // A named server shows both parts: "Den" at "host:7000" becomes "Den  host:7000". The
        // hosted one shows a fixed text instead of the player's name.
        std::string label = s.hosted ? L("this_game_server") : s.name.empty() ? s.address : s.name + "  " + s.address;
        if (s.name.empty() && !s.hosted) label = L("configured_server") + "  " + s.address;
        if (ui::Text* t = b->gameObject().GetComponentInChildren<ui::Text>()) t->text = label;
        // A copy for the handler, because servers is cleared on the next redraw.
        const std::string address = s.address;
        b->onClick.Subscribe([this, address] { ConnectTo(address); });
        serverRows_.emplace_back(b);
    }
}

// ---- building

namespace {

// The whole row is one button with the texts laid on top, so a tap anywhere on it chooses the
// room. The texts and the click handler are filled in by ShowRooms.
AvaibleRoomRowItem* MakeRoomRow(engine::Transform* parent) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Button* b = ui::CreateButton(parent, "", ui::ButtonStyle::Neutral, {820, kRowHeight}, 22);
    b->gameObject().SetName("RoomRow");
    // Looked up before the cells exist, since they add further texts that the search could return.
    // The button's own label is not needed.
    if (auto* label = b->gameObject().GetComponentInChildren<ui::Text>()) label->gameObject().SetActive(false);
    auto* row = b->gameObject().AddComponent<AvaibleRoomRowItem>();
    row->button = b;
    auto cell = [&](float x, float w, ui::TextAnchor anchor, const std::string& text = std::string()) {
        ui::Text* t = ui::CreateText(&b->transform(), text, 22, theme.text, anchor, false, {w, kRowHeight});
        // The cells must not catch the pointer, or a tap on a text would miss the button beneath.
        t->raycastTarget = false;
        ui::RectOf(t->gameObject())->Place({0, 0.5f}, {x, 0}, {w, kRowHeight});
        return t;
    };
    ui::Image* icon = ui::CreateIcon(&b->transform(), ui::Icon::Play, 26, theme.accent);
    icon->raycastTarget = false;
    ui::RectOf(icon->gameObject())->Place({0, 0.5f}, {10, 0}, {26, 26});
    row->mapIcon = icon;
    // Columns follow one another with small gaps: 46 + 264 = 310, then 316; 316 + 204 = 520, then
    // 526; 526 + 170 = 696, then 706. The count, the slash and the limit touch at 746 and 762 and
    // end at 802, inside the row's 820.
    row->roomName = cell(46, 264, ui::TextAnchor::MiddleLeft);
    row->mode = cell(316, 204, ui::TextAnchor::MiddleLeft);
    row->mapTitle = cell(526, 170, ui::TextAnchor::MiddleLeft);
    row->currentPlayersCount = cell(706, 40, ui::TextAnchor::MiddleRight);
    cell(746, 16, ui::TextAnchor::MiddleCenter, "/");
    row->maxPlayersCount = cell(762, 40, ui::TextAnchor::MiddleLeft);
    return row;
}

// The server connected to stands out; the others are grey until tapped.
ui::Button* MakeServerRow(engine::Transform* parent, bool current) {
    ui::Button* b = ui::CreateButton(parent, "", current ? ui::ButtonStyle::Primary : ui::ButtonStyle::Neutral, {300, 52}, 18);
    b->gameObject().SetName("ServerRow");
    return b;
}

// Builds a hidden notice. The label is handed out only on request, for a card whose text changes
// later: the join card asks for it, the create card keeps its fixed text.
GameObject* FailureCard(engine::Transform* parent, const std::string& name, const std::string& text,
                        engine::Ref<ui::Text>* label = nullptr) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Image* card = ui::CreatePanel(parent, name, theme.panel, {560, 140});
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {560, 140});
    ui::Text* t = ui::CreateText(&card->transform(), text, 30, theme.text, ui::TextAnchor::MiddleCenter, true, {520, 110});
    ui::RectOf(t->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {520, 110});
    if (label) *label = t;
    card->gameObject().SetActive(false);
    return &card->gameObject();
}

// A quick-create panel: the room's name, the team buttons (team fight only), Create and Cancel.
GameObject* QuickCreatePanel(engine::Transform* parent, GameConnectionScreen* screen, bool teams,
                             engine::Ref<ui::InputField>& input) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Image* dim = ui::CreateImage(parent, teams ? "NewTeamFightGamePanel" : "NewDeathmatchGamePanel", theme.white,
                                     Color(0, 0, 0, 0.55f), {1280, 720});
    // The dark sheet fills the parent and is what gets returned, so showing or hiding it takes the
    // card along.
    ui::RectOf(dim->gameObject())->Stretch();
    ui::Image* card = ui::CreatePanel(&dim->transform(), "Card", theme.panel, {620, 360});
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {620, 360});
    ui::Text* title = ui::CreateText(&card->transform(), L(teams ? "team_fight" : "deathmatch"), 34, theme.text,
                                     ui::TextAnchor::MiddleCenter, true, {560, 50});
    ui::RectOf(title->gameObject())->Place({0.5f, 1}, {0, -20}, {560, 50});
    ui::InputField* name = ui::CreateInputField(&card->transform(), L("enter_game_title"), 24, {520, 64});
    name->gameObject().SetName("RoomNameInput");
    ui::RectOf(name->gameObject())->Place({0.5f, 1}, {0, -86}, {520, 64});
    // Handed out through the reference, so each of the two panels fills its own input field and
    // CreateNewGame can tell them apart.
    input = name;
    if (teams) {
        // The chosen team carries a check mark.
        auto teamButton = [&](const char* objectName, const char* letter, ui::ButtonStyle style, float x) {
            ui::Button* b = ui::CreateButton(&card->transform(), L("team") + " " + letter, style, {200, 60}, 24);
            b->gameObject().SetName(objectName);
            ui::RectOf(b->gameObject())->Place({0.5f, 0.5f}, {x, -20}, {200, 60});
            ui::Image* mark = ui::CreateIcon(&b->transform(), ui::Icon::Check, 26, Color::white());
            mark->raycastTarget = false;
            ui::RectOf(mark->gameObject())->Place({0, 0.5f}, {8, 2}, {26, 26});
            mark->gameObject().SetActive(false);
            return std::pair<ui::Button*, engine::Ref<GameObject>>{b, &mark->gameObject()};
        };
        // Plain variables, not structured bindings: the lambdas below capture them (clang 14 cannot
        // capture a binding).
        auto teamA = teamButton("TeamAButton", "A", ui::ButtonStyle::Primary, -110);
        auto teamB = teamButton("TeamBButton", "B", ui::ButtonStyle::Danger, 110);
        ui::Button* a = teamA.first;
        ui::Button* b = teamB.first;
        engine::Ref<GameObject> markA = teamA.second, markB = teamB.second;
        // The screen keeps the marks too, so that OpenQuickCreate can clear them when the panel is
        // opened again.
        screen->teamMarkA = markA;
        screen->teamMarkB = markB;
        // Takes the mark to show first and the one to hide second; the second team's button passes
        // them the other way round, so one team at most is marked.
        auto pick = [](engine::Ref<GameObject> on, engine::Ref<GameObject> off) {
            if (GameObject* g = on.get()) g->SetActive(true);
            if (GameObject* g = off.get()) g->SetActive(false);
        };
        a->onClick.Subscribe([screen, pick, markA, markB] {
            screen->SetNewGamePlayerTeamID_A();
            pick(markA, markB);
        });
        b->onClick.Subscribe([screen, pick, markA, markB] {
            screen->SetNewGamePlayerTeamID_B();
            pick(markB, markA);
        });
    }
    ui::Button* create = ui::CreateButton(&card->transform(), L("create_new_game_btn"), ui::ButtonStyle::Success, {280, 70}, 23);
    create->gameObject().SetName("CreateButton");
    ui::RectOf(create->gameObject())->Place({0.5f, 0}, {-150, 24}, {280, 70});
    create->onClick.Subscribe([screen] { screen->CreateNewGame(); });
    ui::Button* cancel = ui::CreateButton(&card->transform(), L("cancel_btn"), ui::ButtonStyle::Secondary, {280, 70}, 23);
    cancel->gameObject().SetName("CancelButton");
    ui::RectOf(cancel->gameObject())->Place({0.5f, 0}, {150, 24}, {280, 70});
    cancel->onClick.Subscribe([screen] { screen->CancelNewGameCreation(); });
    dim->gameObject().SetActive(false);
    return &dim->gameObject();
}

}  // namespace

// Builds the whole screen and hands it to the manager. The component is added early because the
// button handlers capture it, and the references set along the way are what its methods draw into.
GameConnectionScreen* AddGameConnectionScreen(engine::Transform* root, ScreenManager& sm) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    GameObject* go = ui::CreateObject(root, "GameConnectionScreen");
    ui::RectOf(*go)->Stretch();
    auto* screen = go->AddComponent<GameConnectionScreen>();
    engine::Transform* t = &go->transform();

    ui::Text* title = ui::CreateText(t, L("connection_screen_title"), 44, Color::white(), ui::TextAnchor::MiddleCenter, true, {900, 64});
    ui::RectOf(title->gameObject())->Place({0.5f, 1}, {0, -22}, {900, 64});
    ui::Button* back = ui::CreateIconButton(t, ui::Icon::ArrowLeft, ui::ButtonStyle::Secondary, 72);
    back->gameObject().SetName("BackButton");
    ui::RectOf(back->gameObject())->Place({0, 1}, {24, -18}, {72, 72});
    back->onClick.Subscribe([screen] { screen->OnBackButtonClick(); });

    // Left: the servers and hosting.
    ui::Text* serversTitle = ui::CreateText(t, L("servers_lbl"), 26, Color::white(), ui::TextAnchor::MiddleLeft, true, {300, 40});
    ui::RectOf(serversTitle->gameObject())->Place({0, 1}, {24, -104}, {300, 40});
    ui::ScrollRect* serverList = ui::CreateScrollView(t, {300, 380}, 8);
    ui::RectOf(serverList->gameObject())->Place({0, 1}, {24, -150}, {300, 380});
    // Without a content area serversContent stays unset, and ShowServers then keeps its list but
    // makes no rows.
    if (ui::RectTransform* content = serverList->content.get()) screen->serversContent = &content->transform();
    // The screen makes its rows through these function members, so their look can be replaced
    // without touching the list code.
    screen->ServerRowTemplate = MakeServerRow;
    ui::Button* host = ui::CreateButton(t, L("host_lan_btn"), ui::ButtonStyle::Primary, {300, 64}, 22);
    host->gameObject().SetName("HostButton");
    ui::RectOf(host->gameObject())->Place({0, 0}, {24, 110}, {300, 64});
    host->onClick.Subscribe([screen] { screen->ToggleHosting(); });
    screen->hostButtonLabel = host->gameObject().GetComponentInChildren<ui::Text>();

    // Centre: the header, the rows, the pages.
    const float listX = 340;
    // Headers take the same offsets as the cells in MakeRoomRow, shifted by listX, so a column
    // moved there has to be moved here too.
    auto header = [&](const std::string& text, float x, float w, ui::TextAnchor anchor) {
        ui::Text* h = ui::CreateText(t, text, 20, Color(1, 1, 1, 0.85f), anchor, true, {w, 30});
        ui::RectOf(h->gameObject())->Place({0, 1}, {listX + x, -108}, {w, 30});
    };
    header(L("room_title"), 46, 264, ui::TextAnchor::MiddleLeft);
    header(L("mode"), 316, 204, ui::TextAnchor::MiddleLeft);
    header(L("map"), 526, 170, ui::TextAnchor::MiddleLeft);
    // One header stands over three cells: 690 to 820 has its middle at 755, next to the middle of
    // the slash cell at 754.
    header(L("room_players_count"), 690, 130, ui::TextAnchor::MiddleCenter);
    ui::ScrollRect* list = ui::CreateScrollView(t, {840, 420}, 4);
    list->gameObject().SetName("RoomList");
    ui::RectOf(list->gameObject())->Place({0, 1}, {listX, -140}, {840, 420});
    if (ui::RectTransform* content = list->content.get()) screen->avaiableRoomsScrollContent = &content->transform();
    screen->RoomRowTemplate = MakeRoomRow;
    ui::Text* empty = ui::CreateText(t, L("no_rooms_lbl"), 28, Color(0.35f, 0.4f, 0.5f, 1), ui::TextAnchor::MiddleCenter, false, {760, 60});
    empty->gameObject().SetName("NoRoomsLabel");
    ui::RectOf(empty->gameObject())->Place({0, 1}, {listX + 40, -320}, {760, 60});
    screen->emptyListLabel = &empty->gameObject();

    ui::Button* prev = ui::CreateIconButton(t, ui::Icon::ArrowLeft, ui::ButtonStyle::Secondary, 56);
    prev->gameObject().SetName("PrevPageButton");
    ui::RectOf(prev->gameObject())->Place({0, 0}, {listX, 96}, {56, 56});
    prev->onClick.Subscribe([screen] { screen->PagingNextBtn(-1); });
    ui::Text* page = ui::CreateText(t, "1", 26, Color::white(), ui::TextAnchor::MiddleRight, true, {60, 56});
    // The pager is laid out in running sums: 56 for the button and a gap of 8 give 64, then 64 +
    // 60 = 124, 124 + 24 = 148, and 148 + 60 + 4 = 212 for the Next button.
    ui::RectOf(page->gameObject())->Place({0, 0}, {listX + 64, 96}, {60, 56});
    ui::Text* of = ui::CreateText(t, "/", 26, Color::white(), ui::TextAnchor::MiddleCenter, true, {24, 56});
    ui::RectOf(of->gameObject())->Place({0, 0}, {listX + 124, 96}, {24, 56});
    ui::Text* pages = ui::CreateText(t, "0", 26, Color::white(), ui::TextAnchor::MiddleLeft, true, {60, 56});
    ui::RectOf(pages->gameObject())->Place({0, 0}, {listX + 148, 96}, {60, 56});
    ui::Button* next = ui::CreateIconButton(t, ui::Icon::ArrowRight, ui::ButtonStyle::Secondary, 56);
    next->gameObject().SetName("NextPageButton");
    ui::RectOf(next->gameObject())->Place({0, 0}, {listX + 212, 96}, {56, 56});
    next->onClick.Subscribe([screen] { screen->PagingNextBtn(1); });
    screen->roomsPageIndexLbl = page;
    screen->maxRoomsCountLbl = pages;

    ui::Text* log = ui::CreateText(t, "", 18, Color(1, 1, 1, 0.7f), ui::TextAnchor::MiddleRight, false, {560, 40});
    ui::RectOf(log->gameObject())->Place({1, 0}, {-24, 104}, {560, 40});
    screen->networkDebugLog = log;

    // Bottom: what to play.
    struct Action {
        const char* name;
        const char* key;
        ui::ButtonStyle style;
        std::function<void()> fn;
    };
    const Action actions[] = {
        {"JoinRandomButton", "join_random_btn", ui::ButtonStyle::Success, [screen] { screen->OnJoinRandomBtn(); }},
        {"QuickTeamFightButton", "team_fight", ui::ButtonStyle::Primary, [screen] { screen->OpenQuickCreate(GameMode::TeamFight); }},
        {"QuickDeathmatchButton", "deathmatch", ui::ButtonStyle::Primary, [screen] { screen->OpenQuickCreate(GameMode::PvP); }},
        {"NewGameButton", "create_game_btn", ui::ButtonStyle::Secondary, [screen] { screen->OnCreateNewGameBtn(); }},
        {"SavedMapsButton", "load_game_btn", ui::ButtonStyle::Secondary, [screen] { screen->OnLoadSavedGameBtn(); }},
    };
    const float w = 230, gap = 14;
    // 5 * 230 + 4 * 14 = 1206. The 5 and the 4 are the number of actions and of gaps between them,
    // written out by hand, so another action has to change both.
    const float total = 5 * w + 4 * gap;
    for (size_t i = 0; i < std::size(actions); ++i) {
        ui::Button* b = ui::CreateButton(t, L(actions[i].key), actions[i].style, {w, 70}, 22);
        b->gameObject().SetName(actions[i].name);
        // Centres the row: the first button sits at -603 + 115 = -488 and each next one 244
        // further, so the third is at 0 and the fifth at 488.
        ui::RectOf(b->gameObject())->Place({0.5f, 0}, {-total / 2 + w / 2 + i * (w + gap), 18}, {w, 70});
        b->onClick.Subscribe(actions[i].fn);
    }

    screen->NewTeamFightGamePanel = QuickCreatePanel(t, screen, true, screen->newTFGameNameInput);
    screen->NewDeathmatchGamePanel = QuickCreatePanel(t, screen, false, screen->newDeathMatchGameNameInput);
    screen->FailedToJoinRoomWindow = FailureCard(t, "FailedToJoinRoomWindow", L("failed_to_join_msg"), &screen->failedToJoinText);
    screen->NewGameCreationFailedPanel = FailureCard(t, "NewGameCreationFailedPanel", L("failed_to_create_msg"));

    // Busy: covers the rooms and what to play until the lobby is joined; Cancel goes back to the
    // main menu. The servers stay in reach, so a server that does not answer can be left for another.
    ui::Image* loading = ui::CreateImage(t, "LoadingPanel", theme.white, Color(0, 0, 0, 0.6f), {1280, 720});
    // The first inset is 340 - 8 = 332, just clear of the server column, which ends at 24 + 300 =
    // 324.
    ui::RectOf(loading->gameObject())->Stretch(listX - 8, 0, 0, 96);
    ui::Text* loadingText = ui::CreateText(&loading->transform(), L("loading"), 40, Color::white(), ui::TextAnchor::MiddleCenter, true, {600, 80});
    ui::RectOf(loadingText->gameObject())->Place({0.5f, 0.5f}, {0, 40}, {600, 80});
    ui::Button* cancel = ui::CreateButton(&loading->transform(), L("cancel_btn"), ui::ButtonStyle::Secondary, {260, 76}, 26);
    cancel->gameObject().SetName("CancelConnectingButton");
    ui::RectOf(cancel->gameObject())->Place({0.5f, 0.5f}, {0, -60}, {260, 76});
    cancel->onClick.Subscribe([screen] { screen->OnCancelConnectingBtn(); });
    loading->gameObject().SetActive(false);
    screen->LoadingPanel = &loading->gameObject();

    // Called by hand, so the handlers are in place before the screen is first shown. Awake calls
    // it again later, and subscribed_ keeps that from adding them twice.
    screen->Subscribe();
    // Built active, so lookups of the controls' labels above find them; shown by the menu.
    go->SetActive(false);
    sm.gameConnectionScreen = screen;

    return screen;
}

}  // namespace game
