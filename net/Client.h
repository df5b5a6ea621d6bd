#pragma once
// The client library. Pumped by the frame loop: call Service() once a frame; every notification
// is delivered from inside Service() (or, for the local run of a call to all and of a creation,
// inside the call itself). No threads. Offline mode offers the same API with a room of one.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/Clock.h"
#include "net/Log.h"
#include "net/Transport.h"
#include "net/Value.h"
#include "net/Wire.h"

namespace net {

enum class ClientState : uint8_t {
    Disconnected,
    Connecting,        // transport handshake
    Authenticating,    // Hello sent
    ConnectedToMaster, // on the server, outside lobby and rooms
    InLobby,
    Joining,           // create/join sent
    InRoom,
    Leaving,
};
const char* ClientStateName(ClientState s);

enum class DisconnectCause : uint8_t {
    None,
    ClientRequest,  // Disconnect() was called
    ConnectFailed,  // the transport could not reach the server
    Refused,        // the server refused the handshake (code and message say why)
    ServerClosed,   // the server cut the connection (code and message say why)
    ConnectionLost, // timeout or the transport dropped
    Backlog,        // too much held dispatch piled up
};
const char* DisconnectCauseName(DisconnectCause c);

struct ClientSettings {
    std::string address;          // "host:port" for ENet, a listener name for the in-memory network
    std::string appId = "tumbletown";
    std::string gameVersion = "1";
    std::string userId;           // empty: the server assigns one
    std::string nickname;
    double connectTimeout = 10.0;
    double keepAliveTimeout = 38.0;  // a silent server is given up after this, also in the background
    double pingInterval = 2.0;
};

struct RoomOptions {
    uint8_t maxPlayers = 10;
    bool open = true;
    bool visible = true;
    bool cleanupCacheOnLeave = true;
    Properties customProperties;
    std::vector<std::string> lobbyProperties;  // keys the room list shows
};

struct RoomInfo {
    std::string name;
    uint8_t playerCount = 0;
    uint8_t maxPlayers = 0;  // 0: the room was removed
    bool open = false;
    Properties properties;   // the lobby-visible ones
    bool Removed() const { return maxPlayers == 0; }
    bool Full() const { return playerCount >= maxPlayers; }
};

struct ActorInfo {
    int number = 0;
    std::string userId;
    std::string nickname;
    bool inactive = false;
};

struct PropertyUpdate {
    std::optional<uint8_t> maxPlayers;
    std::optional<bool> open;
    std::optional<bool> visible;
    Properties set;                       // a null value removes the key
    Properties expected;                  // compare-and-set: each key must hold this value
    std::vector<std::string> expectAbsent;// compare-and-set: each key must be unset
};

struct PropertyChange {
    int sender = 0;
    std::optional<uint8_t> maxPlayers;  // set when the update carried it
    std::optional<bool> open;
    std::optional<bool> visible;
    Properties changed;                  // null values were removed
};

struct Creation {
    int viewId = 0;
    int creator = 0;
    std::string templateName;
    Vec3 position;
    Quat rotation;
    uint8_t group = 0;
    OwnershipMode mode = OwnershipMode::Fixed;
    ValueArray data;
};

struct RpcCall {
    int sender = 0;
    bool senderIsMaster = false;
    int viewId = 0;
    uint32_t call = 0;      // this client's id for the call's name (Client::CallId)
    std::string_view name;  // the name itself; lives as long as the client
    ValueArray args;        // exact types as sent
};

class ClientListener {
public:
    virtual ~ClientListener() = default;
    virtual void OnConnected() {}
    virtual void OnConnectedToMaster() {}
    virtual void OnDisconnected(DisconnectCause, ErrorCode, const std::string& /*message*/) {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnLobbyStatistics(int /*rooms*/, int /*players*/) {}
    // The server is going away within secondsLeft: it takes no new rooms or joins, and what runs
    // now ends with a ServerShutdown disconnect at the latest then.
    virtual void OnServerDraining(double /*secondsLeft*/, const std::string& /*message*/) {}
    virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*changed*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(ErrorCode, const std::string&) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(ErrorCode, const std::string&) {}
    virtual void OnJoinRandomFailed(ErrorCode, const std::string&) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEntered(const ActorInfo&) {}
    virtual void OnPlayerLeft(const ActorInfo&, bool /*becameInactive*/) {}
    virtual void OnMasterClientSwitched(int /*newMaster*/) {}
    virtual void OnRoomPropertiesChanged(const PropertyChange&) {}
    virtual void OnOperationFailed(MsgType /*op*/, ErrorCode, const std::string&) {}
    virtual void OnNicknameChanged(const ActorInfo&) {}
    virtual void OnInstantiate(const Creation&) {}
    virtual void OnDestroy(int /*viewId*/, int /*byActor*/) {}
    virtual void OnOwnershipRequest(int /*viewId*/, int /*requester*/) {}
    virtual void OnOwnershipTransferred(int /*viewId*/, int /*newOwner*/, int /*previousOwner*/) {}
    virtual void OnRpc(const RpcCall&) {}
    virtual void OnState(int /*viewId*/, int /*owner*/, const uint8_t* /*data*/, size_t /*size*/) {}
};

class Client {
public:
    Client(const Clock& clock, TransportFactory* factory, Logger* logger = nullptr, LogLevel level = LogLevel::Info);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void AddListener(ClientListener* l);
    void RemoveListener(ClientListener* l);  // safe from inside a notification

    // --- connection ---
    // false when refused at once (bad address, already connected, offline mode on); ConnectError()
    // then says why.
    bool Connect(const ClientSettings& settings);
    const std::string& ConnectError() const { return connectError_; }
    void Disconnect();
    // After the link dropped while in a room (OnDisconnected with ConnectionLost): connect again
    // and go straight back into that room as the same actor, with its objects. The room keeps the
    // place for its inactive time (30 s by default); a refusal arrives as OnJoinRoomFailed.
    bool CanRejoin() const { return state_ == ClientState::Disconnected && !rejoin_.room.empty() && !offline_; }
    const std::string& RejoinRoomName() const { return rejoin_.room; }
    bool Rejoin();
    // Drops the link as a failing network would (no leave, no goodbye): the room keeps this
    // member's place for a return. For tests and the game's link-drop rehearsal.
    void DropLink();
    void Service();
    // Sends what this frame queued without waiting for the next Service().
    void Flush();
    ClientState State() const { return state_; }
    bool IsConnected() const { return state_ != ClientState::Disconnected && state_ != ClientState::Connecting && state_ != ClientState::Authenticating; }
    bool IsConnectedAndReady() const { return state_ == ClientState::ConnectedToMaster || state_ == ClientState::InLobby || state_ == ClientState::InRoom; }
    bool InLobby() const { return state_ == ClientState::InLobby; }
    bool InRoom() const { return state_ == ClientState::InRoom; }
    const std::string& UserId() const { return userId_; }
    uint64_t BytesReceived() const;

    // --- offline mode: allowed only while disconnected ---
    bool SetOfflineMode(bool on);
    bool OfflineMode() const { return offline_; }

    // --- lobby ---
    bool JoinLobby();
    bool LeaveLobby();
    const std::map<std::string, RoomInfo>& RoomList() const { return roomList_; }
    int LobbyRooms() const { return lobbyRooms_; }
    int LobbyPlayers() const { return lobbyPlayers_; }

    // --- rooms ---
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    bool JoinRoom(const std::string& name);
    bool JoinRandomRoom(const Properties& expected = {}, uint8_t expectedMaxPlayers = 0);
    bool LeaveRoom(bool becomeInactive = false);
    const std::string& RoomName() const { return room_.name; }
    const Properties& RoomProperties() const { return room_.props; }
    const Value* RoomProperty(const std::string& key) const;
    uint8_t MaxPlayers() const { return room_.maxPlayers; }
    bool RoomOpen() const { return room_.open; }
    bool RoomVisible() const { return room_.visible; }
    bool SetRoomProperties(const PropertyUpdate& update);
    bool SetRoomProperties(const Properties& props);
    bool SetNickname(const std::string& nick);
    const std::string& Nickname() const { return nickname_; }
    int LocalActor() const { return room_.me; }
    int MasterClient() const { return room_.master; }
    bool IsMasterClient() const { return InRoom() && room_.me != 0 && room_.master == room_.me; }
    const ActorInfo* FindActor(int number) const;
    std::vector<ActorInfo> Actors() const;

    // --- views ---
    // Creates at once on this member (OnInstantiate fires inside the call), then on the others.
    // Returns the view id, 0 on failure.
    int Instantiate(const std::string& templateName, Vec3 pos, Quat rot, uint8_t group = 0, ValueArray data = {},
                    OwnershipMode mode = OwnershipMode::Takeover);
    // Destroys at once on this member (OnDestroy fires inside the call), then on the others.
    bool Destroy(int viewId);
    bool RequestOwnership(int viewId);
    bool TransferOwnership(int viewId, int actor);
    // Owner actor of a view; 0 when none: room-owned scene view, unknown view or owner gone.
    int OwnerOf(int viewId) const;
    int CreatorOf(int viewId) const;
    bool IsMine(int viewId) const;
    bool KnowsView(int viewId) const;
    // Call names are interned once per client: the id stays the same for the client's life, in
    // every room. 0 for a name that cannot be a call's (empty, too long, not UTF-8) or when the
    // client already holds kMaxCallIds names.
    static constexpr size_t kMaxCallIds = 4096;
    uint32_t CallId(std::string_view name);
    std::string_view CallName(uint32_t call) const;
    // All: runs here inside the call, then on the others. Others: everyone else. Actor: one member.
    // On the wire a call travels as the room's number for its name once the server has given
    // one, by name until then.
    bool Rpc(int viewId, uint32_t call, RpcTarget target, const ValueArray& args = {}, int targetActor = 0);
    bool Rpc(int viewId, std::string_view name, RpcTarget target, const ValueArray& args = {}, int targetActor = 0) {
        return Rpc(viewId, CallId(name), target, args, targetActor);
    }
    bool SendState(int viewId, const uint8_t* data, size_t n, bool reliable = false);

    // --- dispatch ---
    // While held, incoming notifications wait in order; Resume delivers them before anything newer.
    void HoldDispatch(bool hold);
    bool DispatchHeld() const { return held_; }
    size_t HeldCount() const { return heldQueue_.size(); }

    // --- shared clock ---
    // Server seconds; 0 before synchronisation; never runs backwards.
    double ServerTime() const;
    bool ClockSynced() const { return synced_; }
    double RoundTripMs() const { return rtt_ * 1000.0; }

    void SetMaxHeldMessages(size_t n) { maxHeld_ = n; }

private:
    struct ViewInfo {
        int creator = 0;
        int owner = 0;
    };
    struct RoomMirror {
        std::string name;
        int me = 0, master = 0;
        uint8_t maxPlayers = 0;
        bool open = false, visible = false;
        Properties props;
        std::vector<std::string> lobbyKeys;
        std::vector<ActorInfo> actors;
        std::map<int, ViewInfo> views;
    };
    struct Held {
        Channel channel;
        std::vector<uint8_t> msg;
    };

    template <class F>
    void Notify(F&& f);
    void Fail(DisconnectCause cause, ErrorCode code, const std::string& message);
    void SendMsg(Channel ch = Channel::Reliable);
    ByteWriter Begin(MsgType type);
    void OnPacket(Channel ch, const std::vector<uint8_t>& data);
    void Deliver(Channel ch, const uint8_t* m, size_t n);
    void Apply(Channel ch, const uint8_t* m, size_t n);
    uint8_t ReceiveState() const;
    // One handler per message from the server; false when it is malformed.
    bool Handle(Channel ch, MsgType type, ByteReader& r);
    bool OnWelcome(ByteReader& r);
    bool OnGoodbye(ByteReader& r, DisconnectCause cause);
    bool OnLobbyJoined(ByteReader& r);
    bool OnLobbyLeft(ByteReader& r);
    bool OnRoomList(ByteReader& r);
    bool OnLobbyStats(ByteReader& r);
    bool OnServerDraining(ByteReader& r);
    bool OnOpFailed(ByteReader& r);
    bool OnJoinedRoom(ByteReader& r);
    bool OnActorJoined(ByteReader& r);
    bool OnActorLeft(ByteReader& r);
    bool OnMasterChanged(ByteReader& r);
    bool OnPropsChanged(ByteReader& r);
    bool OnNicknameChanged(ByteReader& r);
    bool OnCreated(ByteReader& r);
    bool OnDestroyed(ByteReader& r);
    bool OnOwnerChanged(ByteReader& r);
    bool OnOwnershipRequested(ByteReader& r);
    bool OnCallName(ByteReader& r);
    bool OnRpcIn(ByteReader& r);
    bool OnStateIn(ByteReader& r);
    bool OnLeftRoom(ByteReader& r);
    bool OnRedirect(ByteReader& r);
    void SendHello();
    // Back from the room's server to the lobby's link (after a failed join or a leave); false
    // when the lobby's link is gone too.
    bool HopBack();
    void HopFailed(ErrorCode code, const std::string& message);
    void NotifyJoinFailed(MsgType op, ErrorCode code, const std::string& message);
    bool NumberCall(uint32_t number, const std::string& name);
    void SendPing();
    bool OnPong(ByteReader& r);
    void ResetRoom();
    int AllocateViewId();
    bool CanSendOps() const {
        return transport_ && IsConnected() && hop_ != Hop::Connecting && hop_ != Hop::Authenticating;
    }

    const Clock& clock_;
    TransportFactory* factory_;
    LogSink log_;
    std::vector<ClientListener*> listeners_;
    int notifying_ = 0;
    bool listenersDirty_ = false;

    std::unique_ptr<ClientTransport> transport_;
    // A room on another server than the lobby (the lobby's Redirect): the lobby's link waits
    // aside while this client joins and plays there, and is taken up again when it leaves.
    // Listeners see the same calls and notifications as with one server.
    enum class Hop : uint8_t { None, Connecting, Authenticating, OnRoomServer };
    Hop hop_ = Hop::None;
    std::unique_ptr<ClientTransport> lobbyLink_;
    std::vector<uint8_t> hopOp_;
    MsgType pendingOp_ = MsgType::JoinRoom;  // the create or join in flight
    ClientSettings settings_;
    ClientState state_ = ClientState::Disconnected;
    ClientState beforeJoin_ = ClientState::ConnectedToMaster;
    double connectStarted_ = 0;
    double lastReceived_ = 0;
    std::string userId_, nickname_;
    std::string connectError_;
    uint32_t maxViews_ = limits::kViewsPerActor;
    bool offline_ = false;
    double offlineStart_ = 0;

    RoomMirror room_;
    struct Rejoining {
        std::string room;
        std::array<uint8_t, kRejoinTicketBytes> ticket{};
        bool pending = false;  // connecting to go back in
    };
    Rejoining rejoin_;
    // Interned call names (id - 1 is the position; a deque so views into it stay valid) and this
    // room's numbers for them, both ways; 0 is "none" everywhere.
    std::deque<std::string> callNames_;
    std::unordered_map<std::string_view, uint32_t> callIds_;
    std::vector<uint32_t> callByNumber_{0};
    std::vector<uint32_t> numberByCall_;
    std::map<std::string, RoomInfo> roomList_;
    int lobbyRooms_ = 0, lobbyPlayers_ = 0;
    int nextViewSlot_ = 1;

    bool held_ = false;
    std::deque<Held> heldQueue_;
    size_t maxHeld_ = 200000;

    // clock: the offset from the sample with the smallest round trip among recent ones
    bool synced_ = false;
    double offset_ = 0;
    double rtt_ = 0;
    double lastPing_ = -1e9;
    int burstPings_ = 0;
    struct Sample { double rtt, offset; };
    std::deque<Sample> samples_;
    mutable double lastServerTime_ = 0;

    std::vector<uint8_t> msg_, packet_[2];
    TransportEvent ev_;
};

}  // namespace net
