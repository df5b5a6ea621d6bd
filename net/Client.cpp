/*
 * Runs the client end of the connection as a state machine, from handshake through lobby to room,
 * and keeps a local mirror of the room in room_ for listeners to query. Service drives it: packets
 * go through OnPacket, Deliver and Apply, which checks them, to a handler that updates the mirror
 * and then notifies listeners. Outgoing messages are built in msg_, batched per channel in packet_
 * and sent by Flush. Offline mode feeds locally made messages into Deliver, so they take the same
 * path. A join may be redirected: transport_ then becomes the room's server while lobbyLink_ keeps
 * the lobby open. Fail tears everything down.
 */
#include "net/Client.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace net {

namespace {
// Internal, never on the wire: the transport went away; queued behind held messages.
constexpr uint8_t kTransportLost = 250;
// Pings sent 0.05 s apart after a welcome or a return to the lobby's link, instead of at
// pingInterval: five of them give the clock its first samples in roughly a quarter of a second.
constexpr int kBurstPings = 5;
// Length of the sliding window in OnPong. A lucky fast sample is forgotten after eight newer ones,
// so the offset can follow clocks that drift apart.
constexpr size_t kClockSamples = 8;
// The server is bounded already; value budgets here only stop a runaway.
constexpr size_t kValueBudget = 1 << 20;

// Ids from 1 up to the limit belong to the scene and count as known views without an entry in
// room_.views. With no owner recorded they fall to the master, see IsMine.
bool IsSceneView(int id) { return id > 0 && id < limits::kSceneViewLimit; }
}  // namespace

// The switch has no default label, so a compiler can warn when a new state lacks a name; a value
// outside the enum ends at "?".
const char* ClientStateName(ClientState s) {
    switch (s) {
        case ClientState::Disconnected: return "disconnected";
        case ClientState::Connecting: return "connecting";
        case ClientState::Authenticating: return "authenticating";
        case ClientState::ConnectedToMaster: return "connected";
        case ClientState::InLobby: return "in lobby";
        case ClientState::Joining: return "joining";
        case ClientState::InRoom: return "in room";
        case ClientState::Leaving: return "leaving";
    }
    return "?";
}

const char* DisconnectCauseName(DisconnectCause c) {
    switch (c) {
        case DisconnectCause::None: return "none";
        case DisconnectCause::ClientRequest: return "client request";
        case DisconnectCause::ConnectFailed: return "connect failed";
        case DisconnectCause::Refused: return "refused";
        case DisconnectCause::ServerClosed: return "closed by server";
        case DisconnectCause::ConnectionLost: return "connection lost";
        case DisconnectCause::Backlog: return "dispatch backlog";
    }
    return "?";
}

// A null factory is accepted: Connect then refuses with "no network", while offline mode still
// works.
Client::Client(const Clock& clock, TransportFactory* factory, Logger* logger, LogLevel level)
    : clock_(clock), factory_(factory), log_(logger, level) {}

// Closes the links directly instead of through Fail, so listeners get no OnDisconnected and
// messages still batched in packet_ are not sent.
Client::~Client() {
    for (auto* t : {transport_.get(), lobbyLink_.get()}) {
        if (!t) continue;
        t->Disconnect();
        t->Flush();
    }
}

// Null and duplicate listeners are ignored. One added from inside a callback also receives the
// event being delivered, because Notify rereads the list's size as it goes.
void Client::AddListener(ClientListener* l) {
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void Client::RemoveListener(ClientListener* l) {
    auto it = std::find(listeners_.begin(), listeners_.end(), l);
    if (it == listeners_.end()) return;
    // Erasing during a notification would shift the later entries down under the loop in Notify
    // and skip one. The slot is emptied instead and swept when the outermost Notify ends.
    if (notifying_) {
        *it = nullptr;
        listenersDirty_ = true;
    } else {
        listeners_.erase(it);
    }
}

// Calls f for the listeners in the order they were added. notifying_ is a depth and not a flag,
// because a callback may call back into the client and notify again, as a local Rpc does.
template <class F>
void Client::Notify(F&& f) {
    ++notifying_;
    // An index and not an iterator: a callback may add a listener, and the push_back can move the
    // vector's storage.
    for (size_t i = 0; i < listeners_.size(); ++i)
        if (listeners_[i]) f(*listeners_[i]);
    // An inner Notify must leave the emptied slots alone, since the outer loop still holds an
    // index into the list.
    if (--notifying_ == 0 && listenersDirty_) {
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
        listenersDirty_ = false;
    }
}

// The counts live in the transports, so the sum falls again when a link is closed or replaced;
// take differences with care.
uint64_t Client::BytesReceived() const {
    return (transport_ ? transport_->BytesReceived() : 0) + (lobbyLink_ ? lobbyLink_->BytesReceived() : 0);
}

// --- connection ------------------------------------------------------------------------------

bool Client::Connect(const ClientSettings& settings) {
    // True means that a connection is being opened; success or failure comes later through Service
    // and the listeners. On false the reason is in connectError_, and the first check that fails
    // sets it. Lengths are measured in bytes, not characters.
    connectError_.clear();
    if (offline_) connectError_ = "offline mode is on";
    else if (state_ != ClientState::Disconnected) connectError_ = "already connected";
    else if (!factory_) connectError_ = "no network";
    else if (settings.appId.size() > limits::kMaxNameBytes || settings.gameVersion.size() > limits::kMaxNameBytes ||
             settings.userId.size() > limits::kMaxNameBytes || settings.nickname.size() > limits::kMaxNicknameBytes ||
             !IsValidUtf8(settings.nickname) || !IsValidUtf8(settings.userId))
        connectError_ = "an id, version or nickname is too long or not UTF-8";
    if (!connectError_.empty()) return false;
    std::string error;
    // Nothing but connectError_ changes before Open succeeds, so after a refusal the client is
    // still disconnected and a saved rejoin ticket is still there for another try.
    auto t = factory_->Open(settings.address, settings.keepAliveTimeout, error);
    if (!t) {
        log_(LogLevel::Warn, fmt::format("connect to '{}' refused: {}", EscapeForLog(settings.address), EscapeForLog(error)));
        connectError_ = error.empty() ? "cannot open a connection" : error;
        return false;
    }
    transport_ = std::move(t);
    // Kept for later: the hello, the timeouts and Rejoin read this copy.
    settings_ = settings;
    nickname_ = settings.nickname;
    state_ = ClientState::Connecting;
    connectStarted_ = clock_.Now();
    // Until the first pong ServerTime returns lastServerTime_, which is zero from here on.
    synced_ = false;
    samples_.clear();
    lastServerTime_ = 0;
    heldQueue_.clear();
    return true;
}

// Ends whichever mode is running with one OnDisconnected. On a client that is already disconnected
// it notifies nobody and gives up the saved room instead.
void Client::Disconnect() {
    if (offline_) {
        // Offline mode ends before the listeners are told, so a callback finds the client
        // disconnected and may connect again.
        SetOfflineMode(false);
        Notify([](ClientListener& l) { l.OnDisconnected(DisconnectCause::ClientRequest, ErrorCode::Ok, {}); });
        return;
    }
    if (state_ == ClientState::Disconnected) {
        rejoin_ = {};
        return;
    }
    Fail(DisconnectCause::ClientRequest, ErrorCode::Ok, "");
}

// Opens an ordinary connection and marks the ticket as pending. OnWelcome sees the mark and sends
// the join itself, in place of reporting OnConnectedToMaster.
bool Client::Rejoin() {
    if (!CanRejoin()) return false;
    Rejoining ticket = rejoin_;
    if (!Connect(settings_)) return false;
    rejoin_ = ticket;
    rejoin_.pending = true;
    return true;
}

// Cuts the connection as if it had been lost. In a room this keeps the ticket, so Rejoin can
// follow; a Disconnect would discard it.
void Client::DropLink() {
    if (offline_ || !transport_) return;
    Fail(DisconnectCause::ConnectionLost, ErrorCode::Ok, "the link was cut");
}

// The common way down for a live connection. The order matters: links close first, the rejoin
// decision reads the old state_, then state and room are reset, and listeners come last so that a
// callback may connect anew. On a client that is already disconnected it cleans up without a
// second OnDisconnected.
void Client::Fail(DisconnectCause cause, ErrorCode code, const std::string& message) {
    if (transport_) {
        // Sends what is still batched before the link closes, such as a LeaveRoom queued just
        // before.
        Flush();
        // Going on purpose: the room lets this member go at once.
        if (cause == DisconnectCause::ClientRequest) transport_->Leave();
        else transport_->Disconnect();
        transport_->Flush();
        transport_.reset();
    }
    if (lobbyLink_) {
        lobbyLink_->Disconnect();
        lobbyLink_->Flush();
        lobbyLink_.reset();
    }
    hop_ = Hop::None;
    bool wasConnected = state_ != ClientState::Disconnected;
    // Only a lost link may come back into its room; a goodbye, a refusal or our own leave may not.
    bool lostInRoom = (cause == DisconnectCause::ConnectionLost && state_ == ClientState::InRoom) ||
                      (rejoin_.pending && (cause == DisconnectCause::ConnectionLost || cause == DisconnectCause::ConnectFailed));
    // A link lost in a room keeps room name and ticket with pending off, ready for Rejoin. If that
    // attempt then times out, the cause is ConnectFailed with pending on, so the ticket survives
    // for one more try. With the other causes it is cleared.
    if (lostInRoom && !rejoin_.room.empty()) rejoin_.pending = false;
    else rejoin_ = {};
    state_ = ClientState::Disconnected;
    // Comes after the decision above and before the callbacks: a listener that asks for actors or
    // properties in OnDisconnected finds an empty room.
    ResetRoom();
    roomList_.clear();
    // Messages held from this connection must not be applied to the next one.
    heldQueue_.clear();
    synced_ = false;
    packet_[0].clear();
    packet_[1].clear();
    if (wasConnected) {
        // The message is the server's own text.
        log_(LogLevel::Info, fmt::format("disconnected: {} {}", DisconnectCauseName(cause), EscapeForLog(message)));
        Notify([&](ClientListener& l) { l.OnDisconnected(cause, code, message); });
    }
}

// Starts a message in the shared buffer msg_, with the type as its first byte. The returned writer
// appends to that same buffer, so one message must go through SendMsg before the next Begin, or it
// is overwritten.
ByteWriter Client::Begin(MsgType type) {
    msg_.clear();
    msg_.push_back(static_cast<uint8_t>(type));
    return ByteWriter(msg_);
}

// Adds the message in msg_ to its channel's packet; it leaves with the next Flush or when the
// packet is full. Without a transport it is dropped silently, so callers check transport_ first.
void Client::SendMsg(Channel ch) {
    if (!transport_) return;
    auto& buf = packet_[static_cast<int>(ch)];
    size_t cap = ch == Channel::Reliable ? limits::kMaxPacketBytes : 1200;
    // With 1190 unreliable bytes waiting and a message of 20, 1190 + 20 + 5 is 1215, over 1200, so
    // the waiting bytes go out first and the message starts a new packet. A message too big for
    // the cap by itself still goes into an empty packet whole.
    if (!buf.empty() && buf.size() + msg_.size() + 5 > cap) {
        transport_->Send(ch, buf.data(), buf.size());
        buf.clear();
    }
    AppendFrame(buf, msg_.data(), msg_.size());
}

// Hands both channels' packets to the transport. The lobby's link is flushed too, because
// OnJoinedRoom may have queued a LeaveLobby on it.
void Client::Flush() {
    if (!transport_) return;
    for (int c = 0; c < 2; ++c) {
        if (packet_[c].empty()) continue;
        transport_->Send(static_cast<Channel>(c), packet_[c].data(), packet_[c].size());
        packet_[c].clear();
    }
    transport_->Flush();
    if (lobbyLink_) lobbyLink_->Flush();
}

// The pump, to be called regularly: without it nothing is received, timed out or pinged. Held
// messages go first, then sending, receiving, timeouts and pings. Listeners run inside this call
// and may close or replace transport_, so it is tested again after each step that can reach them.
void Client::Service() {
    if (!held_) {
        // Held messages are older than whatever the transport still has, so they go first. held_
        // is read again on each round because a callback may hold the dispatch anew.
        while (!heldQueue_.empty() && !held_) {
            // Moved out before Apply runs: a handler can end in Fail, which clears the queue and
            // would free the message while it is being read.
            Held h = std::move(heldQueue_.front());
            heldQueue_.pop_front();
            Apply(h.channel, h.msg.data(), h.msg.size());
        }
    }
    Flush();
    while (transport_ && transport_->Poll(ev_)) {
        switch (ev_.type) {
            case TransportEventType::Connected:
                // During a redirect state_ stays Joining and hop_ tells the progress, so the two
                // kinds of new connection cannot be confused.
                if (state_ == ClientState::Connecting) {
                    state_ = ClientState::Authenticating;
                    SendHello();
                    Notify([](ClientListener& l) { l.OnConnected(); });
                } else if (hop_ == Hop::Connecting) {
                    hop_ = Hop::Authenticating;
                    SendHello();
                }
                break;
            case TransportEventType::Disconnected: {
                // Released first, so that a Fail further on finds no transport and does not try to
                // send on a closed link.
                transport_.reset();
                // Just the room's server is gone here. The lobby's link still stands, so the join
                // fails and not the whole connection.
                if (hop_ == Hop::Connecting || hop_ == Hop::Authenticating) {
                    HopFailed(ErrorCode::Ok, "the room's server could not be reached");
                    break;
                }
                // A close with a reason code is the server cutting us without a message: it threw
                // away what was still queued for us (see Transport::Drop).
                auto cause = ev_.code != 0 ? DisconnectCause::ServerClosed
                                           : state_ == ClientState::Connecting ? DisconnectCause::ConnectFailed
                                                                               : DisconnectCause::ConnectionLost;
                // The close travels as a message so that held messages are applied before it. The
                // code is split low byte first: 515 becomes 3 and 2, and Apply puts it together
                // again as 3 + 2 * 256.
                uint8_t lost[4] = {kTransportLost, static_cast<uint8_t>(cause), static_cast<uint8_t>(ev_.code & 0xFF),
                                   static_cast<uint8_t>(ev_.code >> 8)};
                Deliver(Channel::Reliable, lost, 4);
                break;
            }
            case TransportEventType::Received: OnPacket(ev_.channel, ev_.data); break;
            case TransportEventType::None: break;
        }
    }
    // The lobby's link only has to stay open while this client is in a room elsewhere.
    while (lobbyLink_ && lobbyLink_->Poll(ev_)) {
        // Other events from the lobby are read and thrown away. Once the link is reset the loop
        // ends, and a later HopBack reports that there is nothing to go back to.
        if (ev_.type != TransportEventType::Disconnected) continue;
        log_(LogLevel::Info, "the lobby's connection closed while in a room on another server");
        lobbyLink_.reset();
    }
    double now = clock_.Now();
    // connectStarted_ is set when the connection opens and not again at the hello, so one timeout
    // covers both. With 10 s allowed, a link that took 7 s to open leaves 3 s for the welcome.
    if (transport_ && (state_ == ClientState::Connecting || state_ == ClientState::Authenticating) &&
        now - connectStarted_ > settings_.connectTimeout) {
        Fail(DisconnectCause::ConnectFailed, ErrorCode::Ok, "no answer from the server");
        return;
    }
    // A redirect has its own start time, set in OnRedirect, and running out of it leads back to
    // the lobby's server.
    if ((hop_ == Hop::Connecting || hop_ == Hop::Authenticating) && now - connectStarted_ > settings_.connectTimeout) {
        HopFailed(ErrorCode::Ok, "no answer from the room's server");
        if (!transport_) return;
    }
    if (transport_ && IsConnected()) {
        // lastPing_ is far in the past after a welcome, so the first ping of a burst goes out at
        // once.
        double interval = burstPings_ > 0 ? 0.05 : settings_.pingInterval;
        if (now - lastPing_ >= interval) SendPing();
    }
    // Sends what handlers and listeners queued during this call, so that answers need not wait for
    // the next one.
    Flush();
}

// Used on the first connection and again on the room's server after a redirect; both get the same
// identity.
void Client::SendHello() {
    lastReceived_ = clock_.Now();
    auto w = Begin(MsgType::Hello);
    w.U16(kProtocolVersion);
    w.Str(settings_.appId);
    w.Str(settings_.gameVersion);
    w.Str(settings_.userId);
    w.Str(settings_.nickname);
    SendMsg();
    Flush();
}

// The ping carries our own send time and the pong brings it back, so no list of outstanding pings
// is needed. The caller must have checked transport_.
void Client::SendPing() {
    lastPing_ = clock_.Now();
    if (burstPings_ > 0) --burstPings_;
    auto w = Begin(MsgType::Ping);
    w.F64(lastPing_);
    // Alone and at once: a ping that waits in a batch skews the clock estimate.
    std::vector<uint8_t> pkt;
    AppendFrame(pkt, msg_.data(), msg_.size());
    transport_->Send(Channel::Unreliable, pkt.data(), pkt.size());
}

// Estimates the offset between the server's clock and ours from one round trip. False means a
// payload that does not decode; a pong that is merely unusable is ignored and returns true.
bool Client::OnPong(ByteReader& r) {
    double sent = r.F64();
    double serverTime = r.F64();
    if (!r.Ok() || !r.AtEnd()) return false;
    double now = clock_.Now();
    double rtt = now - sent;
    // Written as a negated range so that a NaN round trip is refused as well; the second test
    // catches a NaN server time, the one value that differs from itself.
    if (!(rtt >= 0 && rtt < 30) || serverTime != serverTime) return true;  // not ours, or stale
    // Takes both legs as equally long. Sent at 10.00, received at 10.10 with server time 50.00:
    // the round trip is 0.10, the server should now be at 50.05, and the offset is 39.95.
    samples_.push_back({rtt, serverTime + rtt / 2 - now});
    if (samples_.size() > kClockSamples) samples_.pop_front();
    // The fastest round trip had the least room for queueing on either leg.
    auto best = std::min_element(samples_.begin(), samples_.end(),
                                 [](const Sample& a, const Sample& b) { return a.rtt < b.rtt; });
    offset_ = best->offset;
    // The offset comes from the best sample, while the reported round trip is a running average:
    // 0.100 followed by a sample of 0.200 gives 0.125. The first sample is taken as it is.
    rtt_ = synced_ ? rtt_ * 0.75 + rtt * 0.25 : rtt;
    synced_ = true;
    return true;
}

// Does not run backwards within one clock's life. If 100.0 was returned and a new offset puts the
// time at 99.8, callers keep getting 100.0 until the estimate has caught up. Changing to another
// server's clock therefore has to reset lastServerTime_, or time would stand still.
double Client::ServerTime() const {
    double t;
    if (offline_) t = clock_.Now() - offlineStart_;
    else if (!synced_) return lastServerTime_;
    else t = clock_.Now() + offset_;
    lastServerTime_ = std::max(lastServerTime_, t);
    return lastServerTime_;
}

void Client::OnPacket(Channel ch, const std::vector<uint8_t>& data) {
    lastReceived_ = clock_.Now();
    FrameReader frames(data.data(), data.size(), limits::kMaxServerPacketBytes);
    const uint8_t* m;
    size_t n;
    auto* t = transport_.get();
    // A frame's handler may close the link or swap it for another. The frames left in this packet
    // belong to the old link, so reading stops as soon as transport_ is no longer the one it came
    // from.
    while (transport_.get() == t && t && frames.Next(m, n)) {
        // Pongs skip a held dispatch: the clock wants them at once.
        if (m[0] == static_cast<uint8_t>(MsgType::Pong)) {
            Apply(ch, m, n);
            continue;
        }
        Deliver(ch, m, n);
    }
    // Frames that were read before the damage have already been handled; what follows it is given
    // up, and the connection stays open.
    if (frames.Malformed()) log_(LogLevel::Warn, "malformed packet from the server dropped");
}

// The gate for incoming messages, from the wire or made offline. With nothing held or waiting the
// message is applied right here, inside the caller, so offline operations may run their callbacks
// before they return.
void Client::Deliver(Channel ch, const uint8_t* m, size_t n) {
    if (held_ || !heldQueue_.empty()) {
        // Too long a hold ends the connection. Leaving out single messages instead would put room_
        // out of step with the server.
        if (heldQueue_.size() >= maxHeld_) {
            Fail(DisconnectCause::Backlog, ErrorCode::LimitReached, "too many messages held");
            return;
        }
        // Copied, because m points into the packet being read, which will be gone by the time the
        // queue is worked off.
        heldQueue_.push_back(Held{ch, std::vector<uint8_t>(m, m + n)});
        if (!held_) {
            // Something is still waiting from an earlier hold: keep the order.
            while (!heldQueue_.empty() && !held_) {
                Held h = std::move(heldQueue_.front());
                heldQueue_.pop_front();
                Apply(h.channel, h.msg.data(), h.msg.size());
            }
        }
        return;
    }
    Apply(ch, m, n);
}

// While on, messages other than pongs wait in heldQueue_. Turning it off applies them in order
// inside this call, so listeners run before it returns; one of them may turn the hold on again,
// and the loop stops there with the rest still queued.
void Client::HoldDispatch(bool hold) {
    held_ = hold;
    while (!held_ && !heldQueue_.empty()) {
        Held h = std::move(heldQueue_.front());
        heldQueue_.pop_front();
        Apply(h.channel, h.msg.data(), h.msg.size());
    }
}

// Checks before it decodes: first the internal mark for a lost transport, then whether the server
// may send this type on this channel, then whether it fits the present state. A message that fails
// is dropped and the connection stays.
void Client::Apply(Channel ch, const uint8_t* m, size_t n) {
    if (m[0] == kTransportLost) {
        auto code = n > 3 ? static_cast<ErrorCode>(m[2] | (m[3] << 8)) : ErrorCode::Ok;
        if (code != ErrorCode::Ok) {
            Fail(DisconnectCause::ServerClosed, code, fmt::format("the server closed the connection: {}", ErrorCodeName(code)));
            return;
        }
        Fail(n > 1 ? static_cast<DisconnectCause>(m[1]) : DisconnectCause::ConnectionLost, ErrorCode::Ok,
             "the connection to the server was lost");
        return;
    }
    const MessageRule* rule = FindMessageRule(m[0]);
    if (!rule || rule->from != Sender::Server || !rule->Allows(ch)) {
        log_(LogLevel::Warn, fmt::format("unexpected message {} on channel {} from the server dropped", m[0],
                                         static_cast<int>(ch)));
        return;
    }
    // Out of state is no fault of ours or the server's: a room's traffic still in flight after we
    // left it, say.
    if (!rule->AllowsIn(ReceiveState())) {
        // Asked first to save the formatting when debug logging is off, as such messages are
        // ordinary after leaving a room.
        if (log_.Enabled(LogLevel::Debug))
            log_(LogLevel::Debug, fmt::format("{} while {} dropped", rule->name, ClientStateName(state_)));
        return;
    }
    // Skips the type byte, so handlers read from the first field.
    ByteReader r(m + 1, n - 1);
    if (!Handle(ch, rule->type, r)) log_(LogLevel::Warn, fmt::format("malformed {} from the server dropped", rule->name));
}

// The phase that message rules are tested against. hop_ goes first: during a redirect state_ says
// Joining, yet the new link is still shaking hands. Joining on the room's server and Leaving both
// count as outside, so room traffic that arrives after LeaveRoom is dropped.
uint8_t Client::ReceiveState() const {
    if (hop_ == Hop::Connecting || hop_ == Hop::Authenticating) return when::kHandshake;
    switch (state_) {
        case ClientState::Disconnected: return 0;
        case ClientState::Connecting:
        case ClientState::Authenticating: return when::kHandshake;
        case ClientState::InRoom: return when::kInRoom;
        default: return when::kOutside;
    }
}

// Empties the mirror and the numbering that belongs to one room. callByNumber_ keeps one
// placeholder at index 0, so its size is the next number to be given, starting at 1. Call ids
// survive, and game code can keep using the ones it holds.
void Client::ResetRoom() {
    room_ = RoomMirror{};
    nextViewSlot_ = 1;
    // Numbers are the room's; the ids stay.
    callByNumber_.assign(1, 0);
    numberByCall_.clear();
}

// Returns false when the payload does not decode, which Apply logs. The channel is unused here
// because Apply has already checked it.
bool Client::Handle(Channel, MsgType type, ByteReader& r) {
    switch (type) {
        case MsgType::Welcome: return OnWelcome(r);
        case MsgType::Refused: return OnGoodbye(r, DisconnectCause::Refused);
        case MsgType::Disconnecting: return OnGoodbye(r, DisconnectCause::ServerClosed);
        case MsgType::Pong: return OnPong(r);
        case MsgType::LobbyJoined: return OnLobbyJoined(r);
        case MsgType::LobbyLeft: return OnLobbyLeft(r);
        case MsgType::RoomList: return OnRoomList(r);
        case MsgType::LobbyStats: return OnLobbyStats(r);
        case MsgType::OpFailed: return OnOpFailed(r);
        case MsgType::JoinedRoom: return OnJoinedRoom(r);
        case MsgType::ActorJoined: return OnActorJoined(r);
        case MsgType::ActorLeft: return OnActorLeft(r);
        case MsgType::MasterChanged: return OnMasterChanged(r);
        case MsgType::PropsChanged: return OnPropsChanged(r);
        case MsgType::NicknameChanged: return OnNicknameChanged(r);
        case MsgType::Created: return OnCreated(r);
        case MsgType::Destroyed: return OnDestroyed(r);
        case MsgType::OwnerChanged: return OnOwnerChanged(r);
        case MsgType::OwnershipRequested: return OnOwnershipRequested(r);
        case MsgType::CallName: return OnCallName(r);
        case MsgType::ServerDraining: return OnServerDraining(r);
        case MsgType::RpcIn: return OnRpcIn(r);
        case MsgType::StateIn: return OnStateIn(r);
        case MsgType::LeftRoom: return OnLeftRoom(r);
        case MsgType::Redirect: return OnRedirect(r);
        default: return false;
    }
}

// Ends the handshake in one of three ways: on a room's server it sends the redirected join, with a
// rejoin pending it asks for the old room, and otherwise it reports OnConnectedToMaster.
bool Client::OnWelcome(ByteReader& r) {
    r.F64();  // server time: the pings that follow set the clock
    std::string user = r.Str(limits::kMaxNameBytes);
    uint32_t maxViews = r.VarU32();
    if (!r.Ok()) return false;
    userId_ = user;
    // The server may allow fewer views but not more than kViewsPerActor, since AllocateViewId has
    // no further slots to hand out.
    maxViews_ = std::min<uint32_t>(maxViews, limits::kViewsPerActor);
    burstPings_ = kBurstPings;
    lastPing_ = -1e9;
    if (hop_ == Hop::Authenticating) {
        // On the room's server: its clock is the one the room plays by, so start it afresh.
        hop_ = Hop::OnRoomServer;
        samples_.clear();
        synced_ = false;
        lastServerTime_ = 0;
        // The complete join as the redirect supplied it, type byte included. state_ is still
        // Joining, so the answer is handled like that of a direct join.
        msg_ = hopOp_;
        SendMsg();
        Flush();
        return true;
    }
    state_ = ClientState::ConnectedToMaster;
    if (rejoin_.pending) {
        // Straight back into the room, as the same actor.
        auto w = Begin(MsgType::JoinRoom);
        w.Str(rejoin_.room);
        w.Bytes(rejoin_.ticket.data(), rejoin_.ticket.size());
        SendMsg();
        // state_ was set to ConnectedToMaster just above, so a refused return leaves the client
        // there and not in Joining.
        beforeJoin_ = state_;
        state_ = ClientState::Joining;
        pendingOp_ = MsgType::JoinRoom;
        return true;
    }
    Notify([](ClientListener& l) { l.OnConnectedToMaster(); });
    return true;
}

// Refused and Disconnecting share this layout and differ in the cause that listeners see.
bool Client::OnGoodbye(ByteReader& r, DisconnectCause cause) {
    auto code = static_cast<ErrorCode>(r.U16());
    std::string message = r.Str(limits::kMaxStringBytes);
    if (!r.Ok()) return false;
    // The room's server turning us away fails the join; the lobby's link is still there.
    if (hop_ == Hop::Connecting || hop_ == Hop::Authenticating) HopFailed(code, message);
    else Fail(cause, code, message);
    return true;
}

bool Client::OnRedirect(ByteReader& r) {
    std::string address = r.Str(limits::kMaxStringBytes);
    size_t n = 0;
    const uint8_t* op = r.Bytes(limits::kMaxMessageBytes, n);
    if (!r.Ok() || !r.AtEnd() || n == 0) return false;
    // Valid just once per join: a join must be waiting, no redirect may be under way, and the
    // enclosed message must be of the type we asked with. Otherwise it is well formed but
    // unwanted, hence the true.
    if (state_ != ClientState::Joining || hop_ != Hop::None || op[0] != static_cast<uint8_t>(pendingOp_)) {
        log_(LogLevel::Warn, "a redirect that answers no join of ours dropped");
        return true;
    }
    std::string error;
    auto t = factory_->Open(address, settings_.keepAliveTimeout, error);
    if (!t) {
        // Nothing has been moved yet, so the lobby's link carries on and the state from before the
        // join returns.
        state_ = beforeJoin_;
        NotifyJoinFailed(pendingOp_, ErrorCode::Ok,
                         fmt::format("the room's server '{}' cannot be reached: {}", EscapeForLog(address), EscapeForLog(error)));
        return true;
    }
    // packet_ is shared by both links. What was queued for the lobby's server has to leave before
    // transport_ changes, or it would go to the room's server.
    Flush();
    lobbyLink_ = std::move(transport_);
    transport_ = std::move(t);
    hop_ = Hop::Connecting;
    // Copied, as op points into the message being read and is needed once the new server has sent
    // its welcome.
    hopOp_.assign(op, op + n);
    connectStarted_ = clock_.Now();
    if (log_.Enabled(LogLevel::Debug)) log_(LogLevel::Debug, fmt::format("joining on {}", EscapeForLog(address)));
    return true;
}

// Closes the room server's link and makes the lobby's link transport_ again. False means that the
// lobby's link closed in the meantime; the client then has no connection and the caller must go
// through Fail.
bool Client::HopBack() {
    if (transport_) {
        Flush();
        transport_->Disconnect();
        transport_->Flush();
        transport_.reset();
    }
    // When the room's link was already gone, Flush did not run, and its leftovers would otherwise
    // be sent to the lobby's server.
    packet_[0].clear();
    packet_[1].clear();
    hop_ = Hop::None;
    transport_ = std::move(lobbyLink_);
    // The lobby's clock again.
    samples_.clear();
    synced_ = false;
    lastServerTime_ = 0;
    burstPings_ = kBurstPings;
    lastPing_ = -1e9;
    return transport_ != nullptr;
}

// Restores the state before telling listeners, so a callback can start another join right away.
void Client::HopFailed(ErrorCode code, const std::string& message) {
    if (!HopBack()) {
        Fail(DisconnectCause::ConnectionLost, ErrorCode::Ok, "the connection to the server was lost");
        return;
    }
    state_ = beforeJoin_;
    NotifyJoinFailed(pendingOp_, code, message);
}

void Client::NotifyJoinFailed(MsgType op, ErrorCode code, const std::string& message) {
    rejoin_ = {};  // a refused return is final: the room let the member go, or it is gone
    if (op == MsgType::CreateRoom) Notify([&](ClientListener& l) { l.OnCreateRoomFailed(code, message); });
    else if (op == MsgType::JoinRoom) Notify([&](ClientListener& l) { l.OnJoinRoomFailed(code, message); });
    else Notify([&](ClientListener& l) { l.OnJoinRandomFailed(code, message); });
}

bool Client::OnLobbyJoined(ByteReader&) {
    state_ = ClientState::InLobby;
    roomList_.clear();
    Notify([](ClientListener& l) { l.OnJoinedLobby(); });
    return true;
}

bool Client::OnLobbyLeft(ByteReader&) {
    // A join sent in the meantime has moved the state to Joining, and that must stand.
    if (state_ == ClientState::InLobby) state_ = ClientState::ConnectedToMaster;
    roomList_.clear();
    Notify([](ClientListener& l) { l.OnLeftLobby(); });
    return true;
}

// Decodes into a separate list first, so a truncated message leaves roomList_ as it was. Listeners
// get the changes, including removed rooms, and not the whole list.
bool Client::OnRoomList(ByteReader& r) {
    size_t budget = kValueBudget;
    bool replace = r.Bool();
    uint32_t count = r.VarU32();
    // An entry takes at least one byte, so a count above the bytes left cannot be true; this stops
    // a long loop before it begins.
    if (!r.Ok() || count > r.Remaining()) return false;
    std::vector<RoomInfo> changed;
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        RoomInfo info;
        info.name = r.Str(limits::kMaxNameBytes);
        info.playerCount = r.U8();
        info.maxPlayers = r.U8();
        info.open = r.Bool();
        info.properties = r.Props(budget, limits::kMaxDictEntries);
        changed.push_back(std::move(info));
    }
    if (!r.Ok()) return false;
    // With replace set the message stands for the full list; without it, it updates the one we
    // have.
    if (replace) roomList_.clear();
    for (auto& info : changed) {
        if (info.Removed()) roomList_.erase(info.name);
        else roomList_[info.name] = info;
    }
    Notify([&](ClientListener& l) { l.OnRoomListUpdate(changed); });
    return true;
}

bool Client::OnLobbyStats(ByteReader& r) {
    uint32_t rooms = r.VarU32(), players = r.VarU32();
    if (!r.Ok()) return false;
    // The wire value is unsigned and may not fit an int: 3,000,000,000 becomes 2,147,483,647 and
    // not a negative count.
    lobbyRooms_ = static_cast<int>(std::min<uint32_t>(rooms, INT32_MAX));
    lobbyPlayers_ = static_cast<int>(std::min<uint32_t>(players, INT32_MAX));
    Notify([&](ClientListener& l) { l.OnLobbyStatistics(lobbyRooms_, lobbyPlayers_); });
    return true;
}

bool Client::OnServerDraining(ByteReader& r) {
    double left = r.F64();
    std::string message = r.Str(limits::kMaxStringBytes);
    // The negated comparison refuses NaN along with negative times.
    if (!r.Ok() || !r.AtEnd() || !(left >= 0)) return false;
    log_(LogLevel::Info, fmt::format("the server is going away within {:.0f} s: {}", left, EscapeForLog(message)));
    Notify([&](ClientListener& l) { l.OnServerDraining(left, message); });
    return true;
}

bool Client::OnOpFailed(ByteReader& r) {
    auto op = static_cast<MsgType>(r.U8());
    auto code = static_cast<ErrorCode>(r.U16());
    std::string message = r.Str(limits::kMaxStringBytes);
    if (!r.Ok()) return false;
    bool joinOp = op == MsgType::CreateRoom || op == MsgType::JoinRoom || op == MsgType::JoinRandom;
    // Just a failed join changes the state. If the refusal came from a room's server, the client
    // returns to the lobby's link first, so that a callback can send its next join there.
    if (joinOp && state_ == ClientState::Joining) {
        if (hop_ == Hop::OnRoomServer && !HopBack()) {
            Fail(DisconnectCause::ConnectionLost, ErrorCode::Ok, "the connection to the server was lost");
            return true;
        }
        state_ = beforeJoin_;
    }
    if (op == MsgType::CreateRoom) Notify([&](ClientListener& l) { l.OnCreateRoomFailed(code, message); });
    else if (op == MsgType::JoinRoom) Notify([&](ClientListener& l) { l.OnJoinRoomFailed(code, message); });
    else if (op == MsgType::JoinRandom) Notify([&](ClientListener& l) { l.OnJoinRandomFailed(code, message); });
    else Notify([&](ClientListener& l) { l.OnOperationFailed(op, code, message); });
    return true;
}

// Builds the new room in rm and puts it in place after decoding, so a truncated message does not
// disturb the current one. The field order must match what CreateRoom writes offline.
bool Client::OnJoinedRoom(ByteReader& r) {
    size_t budget = kValueBudget;
    RoomMirror rm;
    bool created = r.Bool();
    rm.name = r.Str(limits::kMaxNameBytes);
    rm.me = static_cast<int>(r.VarU32());
    rm.master = static_cast<int>(r.VarU32());
    rm.maxPlayers = r.U8();
    rm.open = r.Bool();
    rm.visible = r.Bool();
    rm.props = r.Props(budget, 1 << 16);
    rm.lobbyKeys = r.StrList(1 << 16, limits::kMaxKeyBytes);
    uint32_t count = r.VarU32();
    if (!r.Ok() || count > r.Remaining()) return false;
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        ActorInfo a;
        a.number = static_cast<int>(r.VarU32());
        a.userId = r.Str(limits::kMaxNameBytes);
        a.nickname = r.Str(limits::kMaxNicknameBytes);
        a.inactive = r.Bool();
        rm.actors.push_back(std::move(a));
    }
    auto calls = r.StrList(limits::kMaxCallNamesPerRoom, limits::kMaxNameBytes);
    // The sender's time, read just to get to the ticket behind it; pongs set the clock.
    r.F64();
    size_t ticketLen = 0;
    const uint8_t* ticket = r.Bytes(kRejoinTicketBytes, ticketLen);
    // The copy below takes a fixed number of bytes, so another length must not get through.
    if (!r.Ok() || ticketLen != kRejoinTicketBytes) return false;
    rejoin_ = {};
    rejoin_.room = rm.name;
    std::memcpy(rejoin_.ticket.data(), ticket, kRejoinTicketBytes);
    // Has to come before the names are numbered, since it brings callByNumber_ back to its
    // placeholder and the first name to number 1, and before room_ is filled, since it empties it.
    ResetRoom();
    for (auto& name : calls)
        if (!NumberCall(static_cast<uint32_t>(callByNumber_.size()), name)) return false;
    room_ = std::move(rm);
    state_ = ClientState::InRoom;
    if (hop_ == Hop::OnRoomServer && lobbyLink_ && beforeJoin_ == ClientState::InLobby) {
        // As a join on one server does: the lobby stops sending this client its list.
        std::vector<uint8_t> leave, pkt;
        leave.push_back(static_cast<uint8_t>(MsgType::LeaveLobby));
        AppendFrame(pkt, leave.data(), leave.size());
        // Sent on the lobby's link directly, because packet_ now belongs to the room's server. The
        // next Flush pushes it out.
        lobbyLink_->Send(Channel::Reliable, pkt.data(), pkt.size());
    }
    if (created) Notify([](ClientListener& l) { l.OnCreatedRoom(); });
    Notify([](ClientListener& l) { l.OnJoinedRoom(); });
    return true;
}

bool Client::OnActorJoined(ByteReader& r) {
    ActorInfo a;
    a.number = static_cast<int>(r.VarU32());
    a.userId = r.Str(limits::kMaxNameBytes);
    a.nickname = r.Str(limits::kMaxNicknameBytes);
    if (!r.Ok()) return false;
    // A member whose link dropped comes back under its own number.
    auto it = std::find_if(room_.actors.begin(), room_.actors.end(), [&](const ActorInfo& x) { return x.number == a.number; });
    // A number already in the list is replaced in place, so a returning member does not appear
    // twice.
    if (it != room_.actors.end()) *it = a;
    else room_.actors.push_back(a);
    Notify([&](ClientListener& l) { l.OnPlayerEntered(a); });
    return true;
}

bool Client::OnActorLeft(ByteReader& r) {
    int number = static_cast<int>(r.VarU32());
    bool inactive = r.Bool();
    if (!r.Ok()) return false;
    auto it = std::find_if(room_.actors.begin(), room_.actors.end(), [&](const ActorInfo& a) { return a.number == number; });
    // An unknown number has nothing to remove, and listeners are not told.
    if (it == room_.actors.end()) return true;
    // Copied before the erase below, which would leave the iterator dangling while listeners still
    // need the data.
    ActorInfo info = *it;
    info.inactive = inactive;
    // An inactive member stays listed and may return under its number. Meanwhile OwnerOf reports
    // its views as unowned.
    if (inactive) it->inactive = true;
    else room_.actors.erase(it);
    Notify([&](ClientListener& l) { l.OnPlayerLeft(info, inactive); });
    return true;
}

bool Client::OnMasterChanged(ByteReader& r) {
    int master = static_cast<int>(r.VarU32());
    if (!r.Ok()) return false;
    room_.master = master;
    Notify([&](ClientListener& l) { l.OnMasterClientSwitched(master); });
    return true;
}

// The message carries the current maximum, open and visible values whether they changed or not,
// and flags tells which did. With just kPropOpen set, listeners see a value in c.open alone, while
// room_ takes over all three.
bool Client::OnPropsChanged(ByteReader& r) {
    size_t budget = kValueBudget;
    PropertyChange c;
    c.sender = static_cast<int>(r.VarU32());
    uint8_t flags = r.U8();
    uint8_t maxPlayers = r.U8();
    bool open = r.Bool();
    bool visible = r.Bool();
    c.changed = r.Props(budget, 1 << 16);
    if (!r.Ok()) return false;
    if (flags & kPropMaxPlayers) c.maxPlayers = maxPlayers;
    if (flags & kPropOpen) c.open = open;
    if (flags & kPropVisible) c.visible = visible;
    room_.maxPlayers = maxPlayers;
    room_.open = open;
    room_.visible = visible;
    for (auto& [k, v] : c.changed) {
        // A null value means that the key is removed.
        if (v.IsNull()) room_.props.erase(k);
        else room_.props[k] = v;
    }
    Notify([&](ClientListener& l) { l.OnRoomPropertiesChanged(c); });
    return true;
}

bool Client::OnNicknameChanged(ByteReader& r) {
    int number = static_cast<int>(r.VarU32());
    std::string nick = r.Str(limits::kMaxNicknameBytes);
    if (!r.Ok()) return false;
    for (auto& a : room_.actors) {
        if (a.number != number) continue;
        a.nickname = nick;
        // A callback may leave the room and empty the actor list, which would invalidate a and the
        // loop's iterators. Hence the copy for listeners and the break right after.
        ActorInfo info = a;
        Notify([&](ClientListener& l) { l.OnNicknameChanged(info); });
        break;
    }
    return true;
}

bool Client::OnCreated(ByteReader& r) {
    size_t budget = kValueBudget;
    Creation c;
    c.creator = static_cast<int>(r.VarU32());
    c.viewId = static_cast<int>(r.VarU32());
    c.templateName = r.Str(limits::kMaxNameBytes);
    c.position = r.Vector3();
    c.rotation = r.Quaternion();
    c.group = r.U8();
    c.mode = static_cast<OwnershipMode>(r.U8());
    c.data = r.Array(budget);
    if (!r.Ok()) return false;
    // The creator is also the first owner. Entered before the notification, so listeners can
    // already ask about the view.
    room_.views[c.viewId] = ViewInfo{c.creator, c.creator};
    Notify([&](ClientListener& l) { l.OnInstantiate(c); });
    return true;
}

bool Client::OnDestroyed(ByteReader& r) {
    int by = static_cast<int>(r.VarU32());
    int viewId = static_cast<int>(r.VarU32());
    if (!r.Ok()) return false;
    // Erasing an id without an entry does nothing, which suits scene views, as they need not have
    // one. Listeners are told either way.
    room_.views.erase(viewId);
    Notify([&](ClientListener& l) { l.OnDestroy(viewId, by); });
    return true;
}

bool Client::OnOwnerChanged(ByteReader& r) {
    int viewId = static_cast<int>(r.VarU32());
    int owner = static_cast<int>(r.VarU32());
    int prev = static_cast<int>(r.VarU32());
    if (!r.Ok()) return false;
    // A scene view gets its entry here on its first change of owner, with creator 0. Another
    // unknown id is not added, though listeners still hear of the transfer.
    auto it = room_.views.find(viewId);
    if (it != room_.views.end()) it->second.owner = owner;
    else if (IsSceneView(viewId)) room_.views[viewId] = ViewInfo{0, owner};
    Notify([&](ClientListener& l) { l.OnOwnershipTransferred(viewId, owner, prev); });
    return true;
}

bool Client::OnOwnershipRequested(ByteReader& r) {
    int viewId = static_cast<int>(r.VarU32());
    int requester = static_cast<int>(r.VarU32());
    if (!r.Ok()) return false;
    // Nothing changes here; ownership moves when an OwnerChanged message arrives.
    Notify([&](ClientListener& l) { l.OnOwnershipRequest(viewId, requester); });
    return true;
}

// The server numbers a room's call names 1, 2, 3... in the order it first relays them.
bool Client::NumberCall(uint32_t number, const std::string& name) {
    // Numbers must come without gaps. With the placeholder and two names the size is 3, so 3 is
    // the one number accepted next.
    if (number != callByNumber_.size() || number > limits::kMaxCallNamesPerRoom || name.empty()) return false;
    uint32_t id = CallId(name);
    // Stored even when the id is 0, so that later numbers still land at their own index.
    callByNumber_.push_back(id);
    if (id == 0) {
        // Our own table is full: calls by this name are dropped, the rest still arrive.
        log_(LogLevel::Warn, fmt::format("no room for call name '{}'", EscapeForLog(name)));
        return true;
    }
    // The reverse table, for sending. A 0 in it means that the room has no number for this call
    // yet, and Rpc then sends the name.
    if (numberByCall_.size() <= id) numberByCall_.resize(id + 1, 0);
    numberByCall_[id] = number;
    return true;
}

bool Client::OnCallName(ByteReader& r) {
    uint32_t number = r.VarU32();
    std::string name = r.Str(limits::kMaxNameBytes);
    return r.Ok() && NumberCall(number, name);
}

// Turns the room's number into our own id: if number 2 was given to the call we know as 7,
// callByNumber_[2] is 7 and the name is callNames_[6]. A number that was not announced before is
// treated as malformed.
bool Client::OnRpcIn(ByteReader& r) {
    size_t budget = kValueBudget;
    RpcCall call;
    call.sender = static_cast<int>(r.VarU32());
    call.viewId = static_cast<int>(r.VarU32());
    uint32_t number = r.VarU32();
    call.args = r.Array(budget);
    if (!r.Ok() || number == 0 || number >= callByNumber_.size()) return false;
    call.call = callByNumber_[number];
    if (call.call == 0) return true;  // a name we had no room for (logged when it came)
    call.name = CallName(call.call);
    // Judged when the message is applied, by the master known at that moment.
    call.senderIsMaster = call.sender == room_.master;
    Notify([&](ClientListener& l) { l.OnRpc(call); });
    return true;
}

bool Client::OnStateIn(ByteReader& r) {
    int viewId = static_cast<int>(r.VarU32());
    size_t len = 0;
    const uint8_t* data = r.Bytes(limits::kMaxStateBytes, len);
    if (!r.Ok()) return false;
    int owner = OwnerOf(viewId);
    // data points into the message being read, so a listener must copy what it wants to keep. The
    // owner is 0 when the view is unknown or its owner is away.
    Notify([&](ClientListener& l) { l.OnState(viewId, owner, data, len); });
    return true;
}

// Also ends an offline room. After a room on another server the client first returns to the
// lobby's link. The state becomes ConnectedToMaster even if the room was joined from the lobby.
bool Client::OnLeftRoom(ByteReader&) {
    ResetRoom();
    if (hop_ == Hop::OnRoomServer && !HopBack()) {
        Fail(DisconnectCause::ConnectionLost, ErrorCode::Ok, "the connection to the server was lost");
        return true;
    }
    if (state_ == ClientState::InRoom || state_ == ClientState::Leaving) state_ = ClientState::ConnectedToMaster;
    Notify([](ClientListener& l) { l.OnLeftRoom(); });
    // Tested again because a listener may have disconnected or started another join in OnLeftRoom.
    if (state_ == ClientState::ConnectedToMaster) Notify([](ClientListener& l) { l.OnConnectedToMaster(); });
    return true;
}


// --- offline ---------------------------------------------------------------------------------

bool Client::SetOfflineMode(bool on) {
    if (on == offline_) return true;
    if (on) {
        // Offline mode cannot replace a live connection; disconnect first.
        if (state_ != ClientState::Disconnected) return false;
        offline_ = true;
        offlineStart_ = clock_.Now();
        lastServerTime_ = 0;
        userId_ = settings_.userId.empty() ? "offline" : settings_.userId;
        state_ = ClientState::ConnectedToMaster;
        Notify([](ClientListener& l) { l.OnConnectedToMaster(); });
        return true;
    }
    // Leaving offline mode notifies nobody; Disconnect sends OnDisconnected itself when it takes
    // this way.
    offline_ = false;
    ResetRoom();
    heldQueue_.clear();
    state_ = ClientState::Disconnected;
    lastServerTime_ = 0;
    return true;
}

// --- lobby and rooms ---------------------------------------------------------------------------

bool Client::JoinLobby() {
    // Joining again while in the lobby is allowed. The state changes when LobbyJoined arrives, not
    // here.
    if (offline_ || !transport_ || (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby)) return false;
    Begin(MsgType::JoinLobby);
    SendMsg();
    return true;
}

bool Client::LeaveLobby() {
    if (offline_ || !transport_ || state_ != ClientState::InLobby) return false;
    Begin(MsgType::LeaveLobby);
    SendMsg();
    return true;
}

// False means that nothing was sent and no callback follows. True means that the outcome comes
// through OnCreatedRoom and OnJoinedRoom, or OnCreateRoomFailed.
bool Client::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby) return false;
    if (!RoomNameProblem(name).empty()) return false;
    if (options.customProperties.size() > limits::kMaxDictEntries || options.lobbyProperties.size() > limits::kMaxLobbyKeys)
        return false;
    // Writes the JoinedRoom message a server would send and delivers it, so offline rooms go
    // through OnJoinedRoom too. The fields must stay in the order read there. The player is actor
    // 1 and also the master.
    if (offline_) {
        std::vector<uint8_t> m;
        m.push_back(static_cast<uint8_t>(MsgType::JoinedRoom));
        ByteWriter w(m);
        w.Bool(true);
        w.Str(name.empty() ? "offline" : name);
        w.VarU32(1);
        w.VarU32(1);
        w.U8(options.maxPlayers);
        w.Bool(options.open);
        w.Bool(options.visible);
        // Null stands for removal in a property change, so null entries are not stored in a new
        // room.
        Properties props;
        for (auto& [k, v] : options.customProperties)
            if (!v.IsNull()) props[k] = v;
        w.Props(props);
        w.StrList(options.lobbyProperties);
        w.VarU32(1);
        w.VarU32(1);
        w.Str(userId_);
        w.Str(nickname_);
        w.Bool(false);
        w.StrList({});  // call numbers: offline, calls never go on the wire
        w.F64(ServerTime());
        const std::array<uint8_t, kRejoinTicketBytes> noTicket{};  // nothing to come back to offline
        w.Bytes(noTicket.data(), noTicket.size());
        Deliver(Channel::Reliable, m.data(), m.size());
        return true;
    }
    if (!transport_) return false;
    auto w = Begin(MsgType::CreateRoom);
    w.Str(name);
    w.U8(options.maxPlayers);
    w.Bool(options.open);
    w.Bool(options.visible);
    w.Bool(options.cleanupCacheOnLeave);
    w.Props(options.customProperties);
    w.StrList(options.lobbyProperties);
    // The encoded size is known only after writing. Giving up here is harmless, since msg_ is
    // scratch space and nothing has been queued.
    if (msg_.size() > limits::kMaxMessageBytes) return false;
    SendMsg();
    // Saved before state_ is overwritten, as a failed join returns to it. pendingOp_ is what
    // OnRedirect compares with. While Joining, the check at the top refuses a second join.
    beforeJoin_ = state_;
    state_ = ClientState::Joining;
    pendingOp_ = MsgType::CreateRoom;
    return true;
}

bool Client::JoinRoom(const std::string& name) {
    if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby) return false;
    if (!RoomNameProblem(name).empty()) return false;
    // The refusal is delivered as a message, so the caller gets true and learns of the failure
    // through OnJoinRoomFailed, as it would online.
    if (offline_) {
        std::vector<uint8_t> m;
        m.push_back(static_cast<uint8_t>(MsgType::OpFailed));
        ByteWriter w(m);
        w.U8(static_cast<uint8_t>(MsgType::JoinRoom));
        w.U16(static_cast<uint16_t>(ErrorCode::RoomNotFound));
        w.Str("offline mode has no rooms to join");
        Deliver(Channel::Reliable, m.data(), m.size());
        return true;
    }
    if (!transport_) return false;
    auto w = Begin(MsgType::JoinRoom);
    w.Str(name);
    SendMsg();
    beforeJoin_ = state_;
    state_ = ClientState::Joining;
    pendingOp_ = MsgType::JoinRoom;
    return true;
}

bool Client::JoinRandomRoom(const Properties& expected, uint8_t expectedMaxPlayers) {
    if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby) return false;
    if (expected.size() > limits::kMaxDictEntries) return false;
    // As in JoinRoom: accepted here, then answered through OnJoinRandomFailed.
    if (offline_) {
        std::vector<uint8_t> m;
        m.push_back(static_cast<uint8_t>(MsgType::OpFailed));
        ByteWriter w(m);
        w.U8(static_cast<uint8_t>(MsgType::JoinRandom));
        w.U16(static_cast<uint16_t>(ErrorCode::NoMatchFound));
        w.Str("offline mode has no rooms to join");
        Deliver(Channel::Reliable, m.data(), m.size());
        return true;
    }
    if (!transport_) return false;
    auto w = Begin(MsgType::JoinRandom);
    w.Props(expected);
    w.U8(expectedMaxPlayers);
    if (msg_.size() > limits::kMaxMessageBytes) return false;
    SendMsg();
    beforeJoin_ = state_;
    state_ = ClientState::Joining;
    pendingOp_ = MsgType::JoinRandom;
    return true;
}

bool Client::LeaveRoom(bool becomeInactive) {
    if (state_ != ClientState::InRoom) return false;
    if (offline_) {
        uint8_t m = static_cast<uint8_t>(MsgType::LeftRoom);
        Deliver(Channel::Reliable, &m, 1);
        return true;
    }
    if (!transport_) return false;
    // Leaving on purpose gives up the way back, even when the member stays behind as inactive.
    rejoin_ = {};
    auto w = Begin(MsgType::LeaveRoom);
    w.Bool(becomeInactive);
    SendMsg();
    // From here on room traffic is dropped as out of state until LeftRoom arrives.
    state_ = ClientState::Leaving;
    return true;
}

// The pointer leads into room_ and holds until that property or the room goes away; do not keep it
// across callbacks. Null means that the key is not set.
const Value* Client::RoomProperty(const std::string& key) const {
    auto it = room_.props.find(key);
    return it == room_.props.end() ? nullptr : &it->second;
}

bool Client::SetRoomProperties(const Properties& props) {
    PropertyUpdate u;
    u.set = props;
    return SetRoomProperties(u);
}

// Leaves room_ alone: the change appears when PropsChanged comes back, or OnOperationFailed tells
// that it was refused.
bool Client::SetRoomProperties(const PropertyUpdate& u) {
    if (state_ != ClientState::InRoom) return false;
    uint8_t flags = (u.maxPlayers ? kPropMaxPlayers : 0) | (u.open ? kPropOpen : 0) | (u.visible ? kPropVisible : 0);
    if (offline_) {
        std::vector<uint8_t> m;
        ByteWriter w(m);
        bool ok = true;
        for (auto& [k, v] : u.expected) {
            auto it = room_.props.find(k);
            if (it == room_.props.end() || !(it->second == v)) ok = false;
        }
        for (auto& k : u.expectAbsent)
            if (room_.props.count(k)) ok = false;
        if (!ok) {
            w.U8(static_cast<uint8_t>(MsgType::OpFailed));
            w.U8(static_cast<uint8_t>(MsgType::SetRoomProps));
            w.U16(static_cast<uint16_t>(ErrorCode::PropertyCheckFailed));
            w.Str("a property does not hold the expected value");
        } else {
            w.U8(static_cast<uint8_t>(MsgType::PropsChanged));
            w.VarU32(static_cast<uint32_t>(room_.me));
            w.U8(flags);
            // Options that were not given repeat the current value, because OnPropsChanged copies
            // all three into room_.
            w.U8(u.maxPlayers.value_or(room_.maxPlayers));
            w.Bool(u.open.value_or(room_.open));
            w.Bool(u.visible.value_or(room_.visible));
            w.Props(u.set);
        }
        Deliver(Channel::Reliable, m.data(), m.size());
        return true;
    }
    if (!transport_) return false;
    auto w = Begin(MsgType::SetRoomProps);
    w.U8(flags);
    // Fillers keep the layout fixed when an option was not given; flags marks the ones that count.
    w.U8(u.maxPlayers.value_or(0));
    w.Bool(u.open.value_or(false));
    w.Bool(u.visible.value_or(false));
    w.Props(u.set);
    w.Props(u.expected);
    w.StrList(u.expectAbsent);
    if (msg_.size() > limits::kMaxMessageBytes) return false;
    SendMsg();
    return true;
}

bool Client::SetNickname(const std::string& nick) {
    if (nick.size() > limits::kMaxNicknameBytes || !IsValidUtf8(nick)) return false;
    nickname_ = nick;
    if (offline_) {
        if (InRoom()) {
            std::vector<uint8_t> m;
            m.push_back(static_cast<uint8_t>(MsgType::NicknameChanged));
            ByteWriter w(m);
            w.VarU32(static_cast<uint32_t>(room_.me));
            w.Str(nick);
            Deliver(Channel::Reliable, m.data(), m.size());
        }
        return true;
    }
    if (!transport_ || !IsConnected()) return true;  // sent with the next Hello
    // The hello to a room's server and the one sent by Rejoin read this copy, so the new name has
    // to be there too.
    settings_.nickname = nick;
    auto w = Begin(MsgType::SetNickname);
    w.Str(nick);
    SendMsg();
    return true;
}

// Finds inactive members as well. The pointer leads into the actor list and is invalid once that
// changes.
const ActorInfo* Client::FindActor(int number) const {
    for (auto& a : room_.actors)
        if (a.number == number) return &a;
    return nullptr;
}

// A copy, so a caller can walk it while callbacks change the room.
std::vector<ActorInfo> Client::Actors() const { return room_.actors; }

// --- views ---------------------------------------------------------------------------------

int Client::AllocateViewId() {
    // An id is the actor number times 1000 plus a slot, so actor 3 with slot 1 gets 3001. Clients
    // can pick ids without asking the server, and they do not collide as long as kViewsPerActor
    // stays below 1000. Returns 0 when no id is to be had.
    if (room_.me <= 0 || room_.me > limits::kMaxActorNumber) return 0;
    // Counts by creator and not by owner: a view given away still uses up its creator's allowance.
    uint32_t mine = 0;
    for (auto& [id, v] : room_.views)
        if (v.creator == room_.me) ++mine;
    if (mine >= maxViews_) return 0;
    for (int i = 0; i < limits::kViewsPerActor; ++i) {
        int slot = nextViewSlot_;
        // Slots run from 1 to kViewsPerActor and then start over. Going on from the last one,
        // instead of taking the lowest free, keeps a destroyed view's id out of use for a while,
        // so late messages about it do not hit a new view.
        nextViewSlot_ = nextViewSlot_ % limits::kViewsPerActor + 1;
        int id = room_.me * 1000 + slot;
        if (!room_.views.count(id)) return id;
    }
    return 0;
}

// Creates the view here at once, without waiting for the server, and returns its id. 0 means
// failure, with nothing sent and no callback.
int Client::Instantiate(const std::string& templateName, Vec3 pos, Quat rot, uint8_t group, ValueArray data,
                        OwnershipMode mode) {
    if (state_ != ClientState::InRoom || templateName.empty() || templateName.size() > limits::kMaxNameBytes ||
        !IsValidUtf8(templateName) || data.size() > limits::kMaxArrayItems)
        return 0;
    int id = AllocateViewId();
    if (id == 0) return 0;
    if (!offline_) {
        if (!transport_) return 0;
        auto w = Begin(MsgType::Instantiate);
        w.VarU32(static_cast<uint32_t>(id));
        w.Str(templateName);
        w.Vector3(pos);
        w.Quaternion(rot);
        w.U8(group);
        w.U8(static_cast<uint8_t>(mode));
        w.Array(data);
        if (msg_.size() > limits::kMaxMessageBytes) return 0;
        SendMsg();
    }
    // Registered before the callback, so that IsMine already holds for the new view inside
    // OnInstantiate.
    room_.views[id] = ViewInfo{room_.me, room_.me};
    Creation c;
    c.viewId = id;
    c.creator = room_.me;
    c.templateName = templateName;
    c.position = pos;
    c.rotation = rot;
    c.group = group;
    c.mode = mode;
    c.data = std::move(data);
    Notify([&](ClientListener& l) { l.OnInstantiate(c); });
    return id;
}

bool Client::Destroy(int viewId) {
    if (state_ != ClientState::InRoom || viewId <= 0) return false;
    auto it = room_.views.find(viewId);
    if (it == room_.views.end() && !IsSceneView(viewId)) return false;
    int owner = it == room_.views.end() ? 0 : it->second.owner;
    // Nobody is left to destroy the view if it has no owner or its owner is gone or inactive; the
    // master may do it then. If actor 3 drops out, the master can remove 3001, but not while actor
    // 3 is active.
    bool orphan = owner == 0 || !FindActor(owner) || FindActor(owner)->inactive;
    if (!IsMine(viewId) && !(IsMasterClient() && orphan)) return false;
    if (!offline_) {
        if (!transport_) return false;
        auto w = Begin(MsgType::Destroy);
        w.VarU32(static_cast<uint32_t>(viewId));
        SendMsg();
    }
    if (it != room_.views.end()) room_.views.erase(it);
    // Copied, as a listener may leave the room and reset room_ while others are still to be told.
    int me = room_.me;
    Notify([&](ClientListener& l) { l.OnDestroy(viewId, me); });
    return true;
}

// True means that the request was sent, not granted; the view changes hands when OwnerChanged
// arrives.
bool Client::RequestOwnership(int viewId) {
    if (state_ != ClientState::InRoom || viewId <= 0) return false;
    if (offline_) return true;  // everything is already ours
    if (!transport_) return false;
    auto w = Begin(MsgType::RequestOwnership);
    w.VarU32(static_cast<uint32_t>(viewId));
    SendMsg();
    return true;
}

bool Client::TransferOwnership(int viewId, int actor) {
    // Actor 0 passes, as it is the value for no owner.
    if (state_ != ClientState::InRoom || viewId <= 0 || actor < 0) return false;
    if (offline_) return actor == room_.me;
    if (!transport_) return false;
    auto w = Begin(MsgType::TransferOwnership);
    w.VarU32(static_cast<uint32_t>(viewId));
    w.VarU32(static_cast<uint32_t>(actor));
    SendMsg();
    return true;
}

// The owner as far as it is present: 0 for an unknown view and for an owner who is gone or
// inactive. The stored number is left alone, so a member who returns owns its views again.
int Client::OwnerOf(int viewId) const {
    auto it = room_.views.find(viewId);
    if (it == room_.views.end()) return 0;
    const ActorInfo* a = FindActor(it->second.owner);
    return a && !a->inactive ? it->second.owner : 0;
}

int Client::CreatorOf(int viewId) const {
    auto it = room_.views.find(viewId);
    return it == room_.views.end() ? 0 : it->second.creator;
}

bool Client::KnowsView(int viewId) const { return IsSceneView(viewId) || room_.views.count(viewId) > 0; }

bool Client::IsMine(int viewId) const {
    if (!InRoom()) return false;
    // Offline there is nobody else, so a known view is ours.
    if (offline_) return KnowsView(viewId);
    auto it = room_.views.find(viewId);
    int owner = it == room_.views.end() ? 0 : it->second.owner;
    if (it == room_.views.end() && !IsSceneView(viewId)) return false;
    // A scene view without an owner belongs to the master: view 5 with no entry is the master's
    // and no other client's. Other views with owner 0 are nobody's.
    return owner == room_.me || (owner == 0 && IsSceneView(viewId) && IsMasterClient());
}

// Gives a call name a lasting local id, the same on each request. The first name gets 1, as ids
// are positions in callNames_ plus one, which leaves 0 for failure. Ids outlive rooms and
// connections; the room's own numbers are mapped to them in NumberCall.
uint32_t Client::CallId(std::string_view name) {
    auto it = callIds_.find(name);
    if (it != callIds_.end()) return it->second;
    if (name.empty() || name.size() > limits::kMaxNameBytes || !IsValidUtf8(name) || callNames_.size() >= kMaxCallIds)
        return 0;
    callNames_.emplace_back(name);
    auto id = static_cast<uint32_t>(callNames_.size());
    callIds_.emplace(callNames_.back(), id);
    return id;
}

// An empty view for an unknown id, 0 included.
std::string_view Client::CallName(uint32_t call) const {
    return call >= 1 && call <= callNames_.size() ? std::string_view(callNames_[call - 1]) : std::string_view();
}

// Sends the call and, for some targets, also runs it here. False means that neither happened: the
// checks and the size test come before both.
bool Client::Rpc(int viewId, uint32_t call, RpcTarget target, const ValueArray& args, int targetActor) {
    if (state_ != ClientState::InRoom || viewId <= 0 || call == 0 || call > callNames_.size() ||
        args.size() > limits::kMaxArrayItems)
        return false;
    if (!offline_) {
        if (!transport_) return false;
        auto w = Begin(MsgType::Rpc);
        w.VarU32(static_cast<uint32_t>(viewId));
        w.U8(static_cast<uint8_t>(target));
        // A negative actor is sent as 0; cast directly, -1 would turn into 4294967295.
        if (target == RpcTarget::Actor) w.VarU32(static_cast<uint32_t>(std::max(targetActor, 0)));
        // By name until the room's number for it arrives, then by number.
        uint32_t number = call < numberByCall_.size() ? numberByCall_[call] : 0;
        // The rooms' numbers start at 1, so 0 is free to announce that the name follows.
        w.VarU32(number);
        if (number == 0) w.Str(callNames_[call - 1]);
        w.Array(args);
        if (msg_.size() > limits::kMaxMessageBytes) return false;
        SendMsg();
    }
    bool local = target == RpcTarget::All || (offline_ && target == RpcTarget::Actor && targetActor == room_.me);
    if (local) {
        // Runs here, inside the call: game code relies on the immediate local run.
        RpcCall rc;
        rc.sender = room_.me;
        rc.senderIsMaster = IsMasterClient();
        rc.viewId = viewId;
        rc.call = call;
        rc.name = callNames_[call - 1];
        rc.args = args;
        Notify([&](ClientListener& l) { l.OnRpc(rc); });
    }
    return true;
}

// Refused unless the view is ours by the local mirror. Offline it succeeds without doing anything,
// as there is nobody to send to.
bool Client::SendState(int viewId, const uint8_t* data, size_t n, bool reliable) {
    if (state_ != ClientState::InRoom || n > limits::kMaxStateBytes || !IsMine(viewId)) return false;
    if (offline_) return true;
    if (!transport_) return false;
    auto w = Begin(MsgType::State);
    w.VarU32(static_cast<uint32_t>(viewId));
    w.Bytes(data, n);
    SendMsg(reliable ? Channel::Reliable : Channel::Unreliable);
    return true;
}

}  // namespace net
