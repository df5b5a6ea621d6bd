/*
 * Turns transport events into lobby, room and object-ownership state and relays messages between
 * room members. Service is one tick: it polls events, runs timers, updates the room list,
 * publishes to the directory and sends what was batched. A packet passes the rate limits in
 * OnPacket and the message table in Handle, then reaches a handler that builds answers in the
 * shared buffer msg_ and queues them per peer. With a directory, an instance either hosts rooms
 * or, as a lobby, redirects clients to servers that do. The state has no locks, so calls must not
 * overlap.
 */
#include "net/Server.h"

#include "net/Directory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace net {

namespace {

// A rate limit that refills steadily up to burst. With rate 10 and burst 20, an empty bucket holds
// 5 tokens after half a second; a request for 6 then fails and leaves the 5 in place. The time
// passed in must not run backwards, as a negative step would take tokens away.
struct TokenBucket {
    double tokens = 0, rate = 0, burst = 0, last = 0;
    void Init(double r, double b, double now) { rate = r; burst = b; tokens = b; last = now; }
    bool Take(double now, double n = 1.0) {
        tokens = std::min(burst, tokens + (now - last) * rate);
        last = now;
        if (tokens < n) return false;
        tokens -= n;
        return true;
    }
};

struct Room;

// The state of one connection, owned by peers_. Room::members and Actor::peer point at it, so
// RemoveActor has to run before it is destroyed.
struct Peer {
    PeerId id = 0;
    std::string address;
    double connectedAt = 0;
    bool authed = false;
    // Set by Goodbye once the reason is queued. OnPacket then stops reading, and the peer lives on
    // until ClosePeer.
    bool closing = false;
    std::string userId, nickname;
    // State messages draw on states and the rest on ops; bytes is charged for whole packets.
    // Joining the lobby and creating or joining a room cost a token from joins on top of the one
    // from ops.
    TokenBucket ops, states, bytes, joins;
    double faults = 0, lastDecay = 0;
    bool inLobby = false;
    bool dirty = false;
    Room* room = nullptr;
    int actor = 0;
    std::vector<uint8_t> out[2];
    // State batches that wait while the transport holds more than the cap for this peer.
    std::deque<std::vector<uint8_t>> statesWaiting;
    size_t statesWaitingBytes = 0;
    // -1 while the backlog is within the cap, otherwise the clock time at which Timers first saw
    // it above.
    double overCapSince = -1;
    bool tooSlow = false;
};

// Who made a networked object and who controls it. The default value describes an untouched scene
// view: made by nobody, owned by the room and free to take over.
struct ViewRec {
    int creator = 0;  // 0 for scene views
    int owner = 0;    // 0: the room
    OwnershipMode mode = OwnershipMode::Takeover;
};

// Kept for an instantiated view while it lives and replayed by SendRoom, so that a late joiner
// gets the objects made before it came.
struct Cached {
    int viewId = 0;
    std::vector<uint8_t> msg;  // the Created message as sent
};

// A member's place in the room, which can outlast its connection. An inactive actor stays in the
// list until it comes back, times out or the room closes.
struct Actor {
    int number = 0;
    Peer* peer = nullptr;  // null while inactive
    std::string userId, nickname;
    double inactiveSince = 0;
    // Views this actor instantiated that still exist, whoever owns them now; OnInstantiate holds
    // the count against maxViewsPerActor.
    int liveViews = 0;
    // What a member whose link dropped shows to come back as this actor; handed only to it.
    std::array<uint8_t, kRejoinTicketBytes> ticket{};
    bool dropped = false;        // inactive because its link went, not by its own leave
    std::vector<int> heldViews;  // what it owned when its link went, given back on its return
};

// members holds the connected part of actors, and the room closes when members runs empty even if
// inactive actors remain. JoinRoom and RemoveActor change the actors vector, so an Actor pointer
// must not be kept across them.
struct Room {
    std::string name;
    size_t cacheBytes = 0;
    uint64_t order = 0;
    uint8_t maxPlayers = 10;
    bool open = true, visible = true, cleanup = true;
    Properties props;
    size_t propBytes = 0;
    std::vector<std::string> lobbyKeys;
    std::vector<std::string> masterKeys;  // only the master may change these (see ServerConfig)
    std::vector<Actor> actors;   // active and inactive
    std::vector<Peer*> members;  // active, in join order
    int master = 0;
    // Counts up and is not reused, so a number stands for one member as long as the room exists,
    // and the view ids built from it do not clash with those of somebody who left.
    int nextActor = 1;
    // Holds instantiated views, plus scene views that got a record through TrackView. A scene view
    // missing here is still live unless it is in destroyedSceneViews.
    std::unordered_map<int, ViewRec> views;
    std::vector<Cached> cache;
    std::vector<int> destroyedSceneViews;
    // Call names by number (number - 1 is the position), and back.
    std::vector<std::string> callNames;
    std::unordered_map<std::string, uint32_t> callNumbers;
    bool listed = false;  // what the lobby last saw: present or removed

    Actor* FindActor(int n) {
        for (auto& a : actors)
            if (a.number == n) return &a;
        return nullptr;
    }
    bool IsActive(int n) {
        auto* a = FindActor(n);
        return a && a->peer;
    }
    uint32_t ActiveCount() const { return static_cast<uint32_t>(members.size()); }
};

bool IsSceneView(int id) { return id > 0 && id < limits::kSceneViewLimit; }

}  // namespace

class Server::Impl {
public:
    Impl(ServerTransport& t, const Clock& c, ServerConfig cfg, Logger* logger, LogLevel level)
        : transport_(t), clock_(c), cfg_(std::move(cfg)), log_(logger, level), start_(c.Now()) {
        // Brings the settings into the range the rest of the code relies on. An actor limit of 0
        // becomes 1 and 1000 becomes 255, since a room's maximum is kept and sent in one byte.
        cfg_.maxViewsPerActor = std::min<uint32_t>(cfg_.maxViewsPerActor, limits::kViewsPerActor);
        cfg_.maxActorsPerRoom = std::clamp<uint32_t>(cfg_.maxActorsPerRoom, 1, 255);
        cfg_.maxCallNamesPerRoom = std::min<uint32_t>(cfg_.maxCallNamesPerRoom, limits::kMaxCallNamesPerRoom);
        lastList_ = lastTimers_ = c.Now();
        if (cfg_.directory) nameToken_ = std::random_device{}() & 0xFFFFFF;
    }

    void Service();
    // Seconds since this object was built, which is the time clients are given. drainUntil_ is on
    // this scale, while the timestamps of peers and actors use the raw clock.
    double Time() const { return clock_.Now() - start_; }

    ServerTransport& transport_;
    const Clock& clock_;
    ServerConfig cfg_;
    LogSink log_;
    double start_;
    ServerStats stats_;
    std::unordered_map<PeerId, std::unique_ptr<Peer>> peers_;
    std::vector<Peer*> dirty_;  // peers with something batched; a closing peer leaves it first
    std::map<std::string, std::unique_ptr<Room>> rooms_;
    // Rooms in the order they were created. Lists and random joins walk this and not rooms_, which
    // is sorted by name.
    std::vector<Room*> roomOrder_;
    uint64_t roomCounter_ = 0;
    std::unordered_set<PeerId> lobby_;
    std::vector<std::string> listDirty_;  // rooms whose lobby entry changed (names; a room may be gone)
    bool statsDirty_ = false;
    std::unordered_map<std::string, TokenBucket> connects_;
    std::unordered_map<std::string, uint32_t> unauthed_;  // per address
    std::deque<PeerId> unauthedOrder_;                      // oldest first; may hold stale ids
    size_t unauthedTotal_ = 0;
    std::vector<Peer*> waiting_;  // peers with state batches waiting
    std::vector<PeerId> slow_;    // peers to cut for their backlog once this tick's output is out
    double lastList_ = 0, lastTimers_ = 0;
    // Begin clears it, so a message must be queued before the next one is begun. Queue copies the
    // bytes into the peer's batch, so the same message can go to many peers.
    std::vector<uint8_t> msg_;  // scratch for one message
    std::vector<uint8_t> pong_;
    TransportEvent ev_;
    bool shuttingDown_ = false;
    std::string shutdownReason_;
    bool draining_ = false;
    double drainUntil_ = 0;  // server time
    std::string drainReason_;

    // --- the lobby and the rooms apart (cfg_.directory) --------------------------------------
    bool Directed() const { return cfg_.directory != nullptr; }
    bool LobbyOnly() const { return cfg_.directory && cfg_.lobbyOnly; }
    // publishDirty_ waits for the room list interval, while publishNow_ goes out in the same tick;
    // the latter is for a room opened or closed and for the start of a drain.
    bool publishDirty_ = false, publishNow_ = false;
    // Far in the past, so the first tick counts as overdue and publishes.
    double lastPublish_ = -1e9;
    void Publish();
    // Lobby only: what the room list showed last, entry by entry, and the summaries behind it.
    std::map<std::string, std::vector<uint8_t>> shown_;
    std::vector<ServerSummary> servers_;
    // A random value of 24 bits, drawn when there is a directory and written as six hex digits
    // into generated room names.
    uint64_t nameToken_ = 0;
    // Points into the packet being read, so it is valid during one Handle call. The lobby uses it
    // to send a client's own request on with a redirect.
    const uint8_t* curMsg_ = nullptr;  // the message being handled, whole
    size_t curLen_ = 0;  // makes generated room names unique across lobbies
    // Every read of the summaries settles the placements they now show.
    void RefreshServers() {
        servers_ = cfg_.directory->Servers();
        PrunePlacements();
    }
    // Creates sent on whose rooms the servers' summaries do not show yet: they count towards a
    // server's load, so a burst of creates inside one summary interval still spreads.
    struct Placement {
        std::string address, room;
        double at = 0;
    };
    std::vector<Placement> placed_;
    uint32_t PendingOn(const std::string& address) const;
    void PrunePlacements();
    void Redirect(Peer& p, const std::string& address, const std::vector<uint8_t>& op);
    bool LobbyCreate(Peer& p, std::string name, const uint8_t* m, size_t n);
    void LobbyJoin(Peer& p, const std::string& name, const uint8_t* m, size_t n);
    void LobbyJoinRandom(Peer& p, const Properties& expected, uint8_t expectedMax, const uint8_t* m, size_t n);
    void SendDirectoryList(Peer& p);
    void DirectoryListTick();

    // --- output ---------------------------------------------------------------------------
    ByteWriter Begin(MsgType type) {
        msg_.clear();
        msg_.push_back(static_cast<uint8_t>(type));
        return ByteWriter(msg_);
    }
    // Adds a framed message to the peer's batch and sends the batch first if the message would
    // take it past the cap. With a cap of 1200, a batch of 1000 and a message of 200 come to 1205,
    // counting the 5 bytes allowed for framing, so the 1000 go out first. A message larger than
    // the cap is still sent, in a batch of its own.
    void Queue(Peer& p, Channel ch, const uint8_t* m, size_t n) {
        auto& buf = p.out[static_cast<int>(ch)];
        size_t cap = ch == Channel::Reliable ? cfg_.maxReliableBatch : cfg_.maxUnreliableBatch;
        if (!buf.empty() && buf.size() + n + 5 > cap) FlushPeer(p, ch);
        AppendFrame(buf, m, n);
        ++stats_.messagesOut;
        if (!p.dirty) {
            p.dirty = true;
            dirty_.push_back(&p);
        }
    }
    void Queue(Peer& p, Channel ch = Channel::Reliable) { Queue(p, ch, msg_.data(), msg_.size()); }
    void ToMembers(Room& r, const Peer* except, Channel ch = Channel::Reliable) {
        for (Peer* m : r.members)
            if (m != except) Queue(*m, ch, msg_.data(), msg_.size());
    }
    // Reliable batches go straight to the transport, since leaving one out would break the stream;
    // a backlog above twice the cap then marks the peer as slow. An unreliable batch goes out
    // directly if none is waiting and the transport is below the cap, otherwise it lines up behind
    // the waiting ones and does not overtake them.
    void FlushPeer(Peer& p, Channel ch) {
        auto& buf = p.out[static_cast<int>(ch)];
        if (buf.empty()) return;
        if (ch == Channel::Unreliable) {
            if (p.statesWaiting.empty()) p.statesWaitingBytes = 0;
            if (p.statesWaiting.empty() && transport_.Queued(p.id) < cfg_.maxQueuedBytesPerPeer) {
                SendBatch(p, ch, buf);
            } else {
                WaitState(p, std::move(buf));
            }
            // Also needed after the move above, which leaves the vector in an unspecified state.
            buf.clear();
            return;
        }
        SendBatch(p, ch, buf);
        buf.clear();
        if (!p.tooSlow && transport_.Queued(p.id) > 2 * cfg_.maxQueuedBytesPerPeer) MarkSlow(p);
    }
    void SendBatch(Peer& p, Channel ch, const std::vector<uint8_t>& batch) {
        transport_.Send(p.id, ch, batch.data(), batch.size());
        ++stats_.packetsOut;
        stats_.bytesOut += batch.size();
    }
    // A peer over its cap: newer states are worth more than older ones, so the oldest go first.
    void WaitState(Peer& p, std::vector<uint8_t> batch) {
        if (p.statesWaiting.empty()) waiting_.push_back(&p);
        p.statesWaitingBytes += batch.size();
        p.statesWaiting.push_back(std::move(batch));
        // The newest batch stays even if it is larger than the limit by itself, so a slow peer
        // still gets the latest states.
        while (p.statesWaitingBytes > cfg_.maxQueuedStateBytes && p.statesWaiting.size() > 1) {
            p.statesWaitingBytes -= p.statesWaiting.front().size();
            p.statesWaiting.pop_front();
            ++stats_.statesDropped;
        }
    }
    // Sends the oldest batches first while the transport has room. A peer with nothing left is
    // replaced by the last one in the list and i stays where it is, so the one moved in is looked
    // at next.
    void SendWaitingStates() {
        for (size_t i = 0; i < waiting_.size();) {
            Peer& p = *waiting_[i];
            while (!p.statesWaiting.empty() && transport_.Queued(p.id) < cfg_.maxQueuedBytesPerPeer) {
                SendBatch(p, Channel::Unreliable, p.statesWaiting.front());
                p.statesWaitingBytes -= p.statesWaiting.front().size();
                p.statesWaiting.pop_front();
            }
            if (p.statesWaiting.empty()) {
                waiting_[i] = waiting_.back();
                waiting_.pop_back();
            } else {
                ++i;
            }
        }
    }
    // Notes the id and does not close the peer here, because this runs inside Queue and FlushAll,
    // whose callers may be walking a room's members or dirty_.
    void MarkSlow(Peer& p) {
        p.tooSlow = true;
        slow_.push_back(p.id);
    }
    // A reliable backlog cannot be thinned, only cut: what waits is thrown away with the peer.
    void CutSlowPeers() {
        for (PeerId id : slow_) {
            auto it = peers_.find(id);
            if (it == peers_.end()) continue;
            Peer& p = *it->second;
            log_(LogLevel::Info, fmt::format("cutting peer {} ({}): too slow, {} KiB waiting to be sent", p.id, p.address,
                                             transport_.Queued(p.id) / 1024));
            ++stats_.slowPeersCut;
            ++stats_.peersCut;
            ClosePeer(id, false, ErrorCode::TooSlow);
        }
        slow_.clear();
    }
    void FlushAll() {
        for (Peer* pp : dirty_) {
            Peer& p = *pp;
            p.dirty = false;
            // The reliable batch goes first, so room changes are handed over ahead of the states
            // gathered in the same tick.
            FlushPeer(p, Channel::Reliable);
            FlushPeer(p, Channel::Unreliable);
        }
        dirty_.clear();
        transport_.Flush();
    }
    void CountRefusal(ErrorCode code) {
        auto i = static_cast<size_t>(code);
        if (i < stats_.refusals.size()) ++stats_.refusals[i];
    }
    // Answers a refused operation without counting it towards a cut; a handler that wants both
    // calls this and returns false. It builds the answer in msg_, so an unfinished message there
    // would be lost.
    void OpFailed(Peer& p, MsgType op, ErrorCode code, std::string_view message) {
        ++stats_.opsRefused;
        CountRefusal(code);
        auto w = Begin(MsgType::OpFailed);
        w.U8(static_cast<uint8_t>(op));
        w.U16(static_cast<uint16_t>(code));
        w.Str(message);
        Queue(p);
    }

    // --- peers ----------------------------------------------------------------------------
    void OnConnected(PeerId id, const std::string& address);
    void OnDisconnected(PeerId id, bool left);
    void OnPacket(Peer& p, Channel ch, const uint8_t* data, size_t n);
    bool Handle(Peer& p, Channel ch, const uint8_t* m, size_t n);
    // Adds one point and cuts the peer at faultLimit. Points fade by one per faultDecaySeconds:
    // with a setting of 10, a peer at 3 points that errs again 15 seconds later drops to 1.5 and
    // then stands at 2.5. A setting of zero or less turns the fading off.
    void Fault(Peer& p, std::string_view why) {
        ++stats_.faults;
        double now = clock_.Now();
        if (cfg_.faultDecaySeconds > 0) {
            p.faults = std::max(0.0, p.faults - (now - p.lastDecay) / cfg_.faultDecaySeconds);
        }
        p.lastDecay = now;
        p.faults += 1;
        if (log_.Enabled(LogLevel::Debug))
            log_(LogLevel::Debug, fmt::format("peer {} ({}): {}", p.id, EscapeForLog(p.address), EscapeForLog(why)));
        if (p.faults >= cfg_.faultLimit) Cut(p, ErrorCode::Faulty, "too many malformed or refused messages");
    }
    // Queues the reason and marks the peer but leaves it alive, so a handler may go on using its
    // reference. ClosePeer has to follow.
    void Cut(Peer& p, ErrorCode code, std::string_view message) {
        if (p.closing) return;
        // The message may quote what the peer sent (its application id, its game version).
        log_(LogLevel::Info, fmt::format("cutting peer {} ({}): {}", p.id, EscapeForLog(p.address), EscapeForLog(message)));
        Goodbye(p, code, message);
        ++stats_.peersCut;
    }
    // Tells the peer why it is let go; the caller closes it.
    void Goodbye(Peer& p, ErrorCode code, std::string_view message) {
        if (!p.authed) CountRefusal(code);
        // The message type depends on how far the peer got: Refused before the handshake is done,
        // Disconnecting afterwards.
        auto w = Begin(p.authed ? MsgType::Disconnecting : MsgType::Refused);
        w.U16(static_cast<uint16_t>(code));
        w.Str(message);
        Queue(p);
        p.closing = true;
    }
    void Shutdown(std::string_view reason) {
        if (shuttingDown_) return;
        shuttingDown_ = true;
        shutdownReason_ = std::string(reason.substr(0, std::min(reason.size(), limits::kMaxStringBytes)));
        // The ids are copied because ClosePeer erases from peers_.
        std::vector<PeerId> ids;
        ids.reserve(peers_.size());
        for (auto& [id, peer] : peers_) ids.push_back(id);
        size_t told = 0;
        // Everyone hears the goodbye first, before the departures it causes.
        for (PeerId id : ids) {
            Peer& p = *peers_.at(id);
            if (p.closing) continue;
            Goodbye(p, ErrorCode::ServerShutdown, shutdownReason_);
            ++told;
        }
        for (PeerId id : ids) ClosePeer(id, false);
        transport_.Flush();
        if (Directed() && !cfg_.lobbyOnly) cfg_.directory->Withdraw(cfg_.publicAddress);
        log_(LogLevel::Info, fmt::format("shutting down: {} peers told", told));
    }
    // Tells the peers, refuses new rooms and joins from then on and has the new state published in
    // the next tick. Rooms that are running go on. A second call changes nothing, so the first
    // deadline and reason stand.
    void BeginDrain(double seconds, std::string_view reason) {
        if (draining_ || shuttingDown_) return;
        draining_ = true;
        publishNow_ = true;
        drainUntil_ = Time() + std::max(0.0, seconds);
        drainReason_ = std::string(reason.substr(0, std::min(reason.size(), limits::kMaxStringBytes)));
        size_t told = 0;
        for (auto& [id, p] : peers_) {
            if (!p->authed || p->closing) continue;
            TellDraining(*p);
            ++told;
        }
        FlushAll();
        log_(LogLevel::Info, fmt::format("draining for up to {:.0f} s: {} peers told, {} rooms running", seconds, told,
                                         rooms_.size()));
    }
    void TellDraining(Peer& p) {
        auto w = Begin(MsgType::ServerDraining);
        // Sent as time left and not as a point in time, and it stays at 0 once the deadline has
        // passed.
        w.F64(std::max(0.0, drainUntil_ - Time()));
        w.Str(drainReason_);
        Queue(p);
    }
    // True (the operation answered) when a drain refuses it.
    bool RefusedByDrain(Peer& p, MsgType op) {
        if (!draining_) return false;
        OpFailed(p, op, ErrorCode::Draining, "the server is going away; no new rooms or joins");
        return true;
    }
    // dropCode: close at once with that reason, throwing away what still waits for the peer.
    // linkLost: the transport went without the client saying it leaves; its member may come back.
    void ClosePeer(PeerId id, bool transportGone, ErrorCode dropCode = ErrorCode::Ok, bool linkLost = false) {
        auto it = peers_.find(id);
        if (it == peers_.end()) return;
        // The order of the steps matters. RemoveActor comes first and takes the peer out of its
        // room, so the others hear of it; the last batch is flushed before the transport closes;
        // and the object is erased at the end because the steps before still use it.
        Peer& p = *it->second;
        // A link that went by itself keeps the member for its time to come back; a peer the
        // server let go (cut, shut down) leaves for good.
        if (p.room) RemoveActor(*p.room, p.actor, linkLost && !p.closing && cfg_.inactiveTimeout > 0, true);
        if (p.inLobby) {
            lobby_.erase(p.id);
            statsDirty_ = true;
        }
        if (!p.authed) Authed(p);  // leaves the handshake counts
        if (!transportGone) {
            if (dropCode != ErrorCode::Ok) {
                transport_.Drop(p.id, static_cast<uint16_t>(dropCode));
            } else {
                // An orderly close delivers the goodbye that Cut or Shutdown queued. Drop skips
                // the batches and gives the code to the transport instead.
                FlushPeer(p, Channel::Reliable);
                p.statesWaiting.clear();
                FlushPeer(p, Channel::Unreliable);
                transport_.Disconnect(p.id);
            }
        }
        // dirty_ holds raw pointers, so this must happen before the erase below, and after the
        // room was left and the batches were flushed.
        if (p.dirty) dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), &p), dirty_.end());
        if (!p.statesWaiting.empty()) waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), &p), waiting_.end());
        peers_.erase(it);
        statsDirty_ = true;
    }

    // --- lobby ----------------------------------------------------------------------------
    bool Listable(const Room& r) const { return r.visible && r.maxPlayers > 0; }
    void MarkListDirty(Room& r) {
        listDirty_.push_back(r.name);
        publishDirty_ = true;
    }
    // A room that is gone or not listable is written with a maximum of 0, which no listed room
    // has, so the entry reads as a removal. A listed room shows just those properties that are
    // named in lobbyKeys and set.
    void WriteEntry(ByteWriter& w, const Room* r, const std::string& name) {
        w.Str(name);
        if (!r || !Listable(*r)) {
            w.U8(0);
            w.U8(0);
            w.Bool(false);
            w.VarU32(0);
            return;
        }
        w.U8(static_cast<uint8_t>(std::min<uint32_t>(r->ActiveCount(), 255)));
        w.U8(r->maxPlayers);
        w.Bool(r->open);
        Properties shown;
        for (auto& k : r->lobbyKeys) {
            auto it = r->props.find(k);
            if (it != r->props.end()) shown.emplace(k, it->second);
        }
        w.Props(shown);
    }
    void SendFullList(Peer& p) {
        size_t i = 0;
        std::vector<Room*> visible;
        for (Room* r : roomOrder_)
            if (Listable(*r)) visible.push_back(r);
        // Runs at least once, so an empty lobby still gets a first chunk that clears the client's
        // list. With 250 rooms and 100 entries per message the chunks would hold 100, 100 and 50.
        do {
            auto w = Begin(MsgType::RoomList);
            size_t n = std::min(limits::kMaxRoomListEntriesPerMessage, visible.size() - i);
            w.Bool(i == 0);  // first chunk replaces whatever the client had
            w.VarU32(static_cast<uint32_t>(n));
            for (size_t k = 0; k < n; ++k, ++i) WriteEntry(w, visible[i], visible[i]->name);
            Queue(p);
        } while (i < visible.size());
    }
    // A lobby-only instance has no rooms of its own and adds up those in the summaries. The peer
    // count is this server's own in both cases.
    void SendStats(Peer& p) {
        auto w = Begin(MsgType::LobbyStats);
        size_t rooms = rooms_.size();
        if (LobbyOnly()) {
            rooms = 0;
            for (auto& s : servers_) rooms += s.rooms.size();
        }
        w.VarU32(static_cast<uint32_t>(rooms));
        w.VarU32(static_cast<uint32_t>(peers_.size()));
        Queue(p);
    }
    void LobbyTick();

    // --- rooms ----------------------------------------------------------------------------
    Room* FindRoom(const std::string& name) {
        auto it = rooms_.find(name);
        return it == rooms_.end() ? nullptr : it->second.get();
    }
    // The server's limit wins over the room's: a room set to 20 on a server that allows 16 takes
    // 16. A maximum of 0, which SetRoomProps can set, lets nobody join.
    uint32_t Capacity(const Room& r) const {
        return r.maxPlayers == 0 ? 0 : std::min<uint32_t>(r.maxPlayers, cfg_.maxActorsPerRoom);
    }
    ErrorCode CanJoin(const Room& r) const {
        if (!r.open) return ErrorCode::RoomClosed;
        if (r.ActiveCount() >= Capacity(r)) return ErrorCode::RoomFull;
        // Numbers are not reused, so a room with many comings and goings can run out of them while
        // it has free places; it then reports that it is full.
        if (r.nextActor > limits::kMaxActorNumber) return ErrorCode::RoomFull;
        return ErrorCode::Ok;
    }
    void JoinRoom(Peer& p, Room& r, bool created);
    void RemoveActor(Room& r, int actor, bool becomeInactive, bool dropped = false);
    bool Rejoin(Peer& p, Room& r, const uint8_t* ticket);
    void SendRoom(Peer& p, Room& r, bool created);
    void NewTicket(Actor& a);
    std::random_device tickets_;
    void CloseRoom(Room& r);
    void PickMaster(Room& r);
    void PassOwnedViews(Room& r, int from);
    // Goes to every member, the one that asked included, for whom it is the confirmation.
    void BroadcastOwner(Room& r, int viewId, int owner, int prev) {
        auto w = Begin(MsgType::OwnerChanged);
        w.VarU32(static_cast<uint32_t>(viewId));
        w.VarU32(static_cast<uint32_t>(owner));
        w.VarU32(static_cast<uint32_t>(prev));
        ToMembers(r, nullptr);
    }
    // Keeps cacheBytes in step with the list, because OnInstantiate checks it against the room's
    // limit. An id without an entry changes nothing.
    void DropCached(Room& r, int viewId) {
        auto it = std::find_if(r.cache.begin(), r.cache.end(), [&](const Cached& c) { return c.viewId == viewId; });
        if (it == r.cache.end()) return;
        r.cacheBytes -= it->msg.size();
        r.cache.erase(it);
    }
    // An address is erased when its count reaches zero, so the map does not go on holding
    // addresses that have nobody in the handshake.
    void Authed(Peer& p) {
        auto it = unauthed_.find(p.address);
        if (it != unauthed_.end() && --it->second == 0) unauthed_.erase(it);
        --unauthedTotal_;
    }
    bool MasterKey(const Room& r, const std::string& k) const {
        return std::find(r.masterKeys.begin(), r.masterKeys.end(), k) != r.masterKeys.end();
    }
    // The master stands in where no active member owns the view: for the room's own (owner 0) and
    // for those of an inactive actor. A view with an active owner is out of its reach.
    bool MayActOnOrphan(Room& r, const Peer& p, const ViewRec& v) {
        return p.actor == r.master && (v.owner == 0 || !r.IsActive(v.owner));
    }
    // The view id of a room operation: 1..INT32_MAX, anything else fails the reader.
    static int ReadViewId(ByteReader& r) {
        uint32_t id = r.VarU32();
        // Failing the reader lets the handlers cover a bad id and a short message with one test of
        // r.Ok().
        if (id == 0 || id > INT32_MAX) r.Fail();
        return r.Ok() ? static_cast<int>(id) : 0;
    }
    static bool SceneViewDestroyed(const Room& r, int id) {
        return std::find(r.destroyedSceneViews.begin(), r.destroyedSceneViews.end(), id) != r.destroyedSceneViews.end();
    }
    // A live view: one the room holds, or a scene view not destroyed yet (owned by the room
    // until somebody takes it). Nothing for an id that is gone or never was.
    static std::optional<ViewRec> PeekView(Room& r, int id) {
        // Returns a copy, so a caller may erase the view and still read who owned it. Nothing is
        // added to the room, so asking about many scene views does not make the map grow.
        auto it = r.views.find(id);
        if (it != r.views.end()) return it->second;
        if (IsSceneView(id) && !SceneViewDestroyed(r, id)) return ViewRec{};
        return std::nullopt;
    }
    // The same, kept in the room so its owner can change.
    static ViewRec* TrackView(Room& r, int id) {
        auto it = r.views.find(id);
        if (it != r.views.end()) return &it->second;
        if (!IsSceneView(id) || SceneViewDestroyed(r, id)) return nullptr;
        // The pointer survives later inserts, since an unordered_map does not move its elements,
        // but not an erase of this id.
        return &r.views.emplace(id, ViewRec{}).first->second;
    }
    // The room's number for a call name, given out (and told to every member) on first use;
    // 0 when the room has as many names as it may.
    uint32_t CallNumber(Room& rm, const std::string& name);

    // One handler per message; false when it is malformed (a fault). Room operations get the
    // sender's room: the message table keeps them from anyone outside one.
    bool OnHello(Peer& p, ByteReader& r);
    bool OnPing(Peer& p, ByteReader& r);
    bool OnJoinLobby(Peer& p, ByteReader& r);
    bool OnLeaveLobby(Peer& p, ByteReader& r);
    bool OnCreate(Peer& p, ByteReader& r);
    bool OnJoin(Peer& p, ByteReader& r);
    bool OnJoinRandom(Peer& p, ByteReader& r);
    bool OnLeaveRoom(Peer& p, ByteReader& r);
    bool OnSetNickname(Peer& p, ByteReader& r);
    bool OnSetProps(Peer& p, Room& rm, ByteReader& r);
    bool OnInstantiate(Peer& p, Room& rm, ByteReader& r);
    bool OnDestroy(Peer& p, Room& rm, ByteReader& r);
    bool OnRequestOwnership(Peer& p, Room& rm, ByteReader& r);
    bool OnTransferOwnership(Peer& p, Room& rm, ByteReader& r);
    bool OnRpc(Peer& p, Room& rm, ByteReader& r);
    bool OnState(Peer& p, Room& rm, Channel ch, ByteReader& r);
    void Timers();
};

// ---------------------------------------------------------------------------------------------

void Server::Impl::Service() {
    // Bound one tick's work so batches still go out under a flood.
    for (int i = 0; i < 8192 && transport_.Poll(ev_); ++i) {
        switch (ev_.type) {
            case TransportEventType::Connected: OnConnected(ev_.peer, ev_.address); break;
            case TransportEventType::Disconnected: OnDisconnected(ev_.peer, ev_.code == kClientLeft); break;
            case TransportEventType::Received: {
                auto it = peers_.find(ev_.peer);
                // An id that is not in the table belongs to a peer already closed, so its data is
                // ignored.
                if (it == peers_.end()) break;
                Peer& p = *it->second;
                OnPacket(p, ev_.channel, ev_.data.data(), ev_.data.size());
                // Done here and not in the handlers, because ClosePeer destroys p, which OnPacket
                // and the handler are still using until they return.
                if (p.closing) ClosePeer(p.id, false);
                break;
            }
            case TransportEventType::None: break;
        }
    }
    double now = clock_.Now();
    // Timers walks every peer and every actor, so it runs at most twice a second. A timeout can
    // therefore be noticed about half a second late.
    if (now - lastTimers_ >= 0.5) {
        lastTimers_ = now;
        Timers();
    }
    if (now - lastList_ >= cfg_.roomListInterval) {
        lastList_ = now;
        if (LobbyOnly()) DirectoryListTick();
        else LobbyTick();
    }
    // Rooms opened or closed are published at once, other changes wait for the list interval, and
    // without any change republishInterval still renews the entry. That interval must be shorter
    // than the time a directory keeps a summary, or a quiet server would drop out.
    if (Directed() && !cfg_.lobbyOnly &&
        (publishNow_ || (publishDirty_ && now - lastPublish_ >= cfg_.roomListInterval) ||
         now - lastPublish_ >= cfg_.republishInterval))
        Publish();
    FlushAll();
    // Comes after the fresh batches, which have lined up behind those already waiting, so one pass
    // sends both in order as far as the transport has room.
    SendWaitingStates();
    if (!slow_.empty()) {
        CutSlowPeers();
        FlushAll();  // the others hear that the slow peer left
    }
}

// Enters the peer into the table before the checks, so that a refused one can be sent its reason
// and go through ClosePeer like the others. The counts below include the newcomer: with maxPeers
// at 100, the 101st connection is the one refused.
void Server::Impl::OnConnected(PeerId id, const std::string& address) {
    double now = clock_.Now();
    auto peer = std::make_unique<Peer>();
    peer->id = id;
    peer->address = address;
    peer->connectedAt = now;
    peer->lastDecay = now;
    peer->ops.Init(cfg_.opsPerSecond, cfg_.opsBurst, now);
    peer->states.Init(cfg_.statesPerSecond, cfg_.statesBurst, now);
    peer->bytes.Init(cfg_.bytesPerSecond, cfg_.bytesBurst, now);
    peer->joins.Init(cfg_.joinsPerSecond, cfg_.joinsBurst, now);
    Peer& p = *peer;
    peers_[id] = std::move(peer);
    statsDirty_ = true;
    if (shuttingDown_) {
        ++stats_.refusedConnects;
        Goodbye(p, ErrorCode::ServerShutdown, shutdownReason_);
        ClosePeer(id, false);
        return;
    }

    if (connects_.size() >= cfg_.maxTrackedAddresses) {
        // Forget addresses whose bucket has refilled; they would start full anyway.
        for (auto it = connects_.begin(); it != connects_.end();) {
            // A cost of 0 takes nothing and just brings the bucket up to the present, so the
            // comparison below sees its real level.
            it->second.Take(now, 0);
            it = it->second.tokens >= it->second.burst ? connects_.erase(it) : std::next(it);
        }
        if (connects_.size() >= cfg_.maxTrackedAddresses) connects_.clear();
    }
    auto [it, fresh] = connects_.try_emplace(address);
    // An address not tracked yet starts with a full burst. The Take below charges this attempt
    // even if it is then refused on another count.
    if (fresh) it->second.Init(cfg_.connectsPerSecond, cfg_.connectsBurst, now);
    uint32_t& handshaking = unauthed_[address];
    ++handshaking;
    ++unauthedTotal_;
    unauthedOrder_.push_back(id);
    // The tests stop at the first that fails, so a refused peer gets one reason and is counted
    // once.
    if (!it->second.Take(now)) {
        ++stats_.refusedConnects;
        Cut(p, ErrorCode::RateLimited, "too many connection attempts from this address; try again later");
    } else if (handshaking > cfg_.maxUnauthedPerAddress) {
        ++stats_.refusedConnects;
        Cut(p, ErrorCode::RateLimited, "too many connections from this address have not said hello yet");
    } else if (peers_.size() > cfg_.maxPeers) {
        ++stats_.refusedConnects;
        Cut(p, ErrorCode::ServerFull, "the server is full; try again later");
    }
    if (p.closing) {
        ClosePeer(id, false);
        return;
    }
    // Too many in the handshake at once: the oldest goes. A real client says hello within one
    // round trip, so only peers that never will are at the front.
    while (unauthedTotal_ > cfg_.maxUnauthed && !unauthedOrder_.empty()) {
        PeerId old = unauthedOrder_.front();
        unauthedOrder_.pop_front();
        auto o = peers_.find(old);
        if (o == peers_.end() || o->second->authed || old == id) continue;
        ++stats_.handshakesEvicted;
        Cut(*o->second, ErrorCode::HandshakeTimeout, "the server is busy; try again");
        ClosePeer(old, false);
    }
    // With maxUnauthed at 100 the queue is rebuilt once it passes 264 entries. The slack spreads
    // the cost of the walk over many connections.
    if (unauthedOrder_.size() > 2 * cfg_.maxUnauthed + 64) {
        // Drop ids that have since said hello or gone, so the queue stays as short as the count.
        std::deque<PeerId> keep;
        for (PeerId q : unauthedOrder_) {
            auto o = peers_.find(q);
            if (o != peers_.end() && !o->second->authed) keep.push_back(q);
        }
        unauthedOrder_.swap(keep);
    }
}

// The transport has already gone, so nothing is sent. Unless the client closed with its leaving
// code, this counts as a lost link and the member may be kept as inactive.
void Server::Impl::OnDisconnected(PeerId id, bool left) { ClosePeer(id, true, ErrorCode::Ok, !left); }

void Server::Impl::OnPacket(Peer& p, Channel ch, const uint8_t* data, size_t n) {
    ++stats_.packetsIn;
    stats_.bytesIn += n;
    double now = clock_.Now();
    if (n == 0 || n > limits::kMaxPacketBytes) {
        Fault(p, n == 0 ? "empty packet" : "oversized packet");
        return;
    }
    // The whole packet is charged before it is parsed, and if it does not pass, none of its
    // messages run. A packet larger than bytesBurst can never pass, as the bucket does not hold
    // more than that.
    if (!p.bytes.Take(now, static_cast<double>(n))) {
        ++stats_.rateLimited;
        Fault(p, "byte rate exceeded");
        return;
    }
    FrameReader frames(data, n, limits::kMaxMessageBytes);
    const uint8_t* m;
    size_t len;
    bool limited = false;
    // Ends as soon as a handler marks the peer as closing, so messages behind a refused Hello in
    // the same packet are not run.
    while (!p.closing && frames.Next(m, len)) {
        ++stats_.messagesIn;
        auto type = static_cast<MsgType>(m[0]);
        TokenBucket& bucket = type == MsgType::State ? p.states : p.ops;
        bool join = type == MsgType::JoinLobby || type == MsgType::CreateRoom || type == MsgType::JoinRoom ||
                    type == MsgType::JoinRandom;
        // A join needs a token from both buckets, and the one from ops is spent even when joins is
        // empty. Messages over the limit are dropped one by one, but the fault is raised once per
        // packet, after the loop.
        if (!bucket.Take(now) || (join && !p.joins.Take(now))) {
            ++stats_.rateLimited;
            limited = true;
            continue;
        }
        if (!Handle(p, ch, m, len)) Fault(p, fmt::format("malformed or unexpected message type {}", m[0]));
    }
    if (frames.Malformed() && !p.closing) Fault(p, "malformed framing");
    if (limited && !p.closing) Fault(p, "operation rate exceeded");
}

bool Server::Impl::Handle(Peer& p, Channel ch, const uint8_t* m, size_t n) {
    const MessageRule* rule = FindMessageRule(m[0]);
    if (!rule || rule->from != Sender::Client || !rule->Allows(ch)) return false;
    // The switch below dereferences p.room without a test. It relies on this state and the message
    // table to keep room operations out when the pointer is null.
    uint8_t state = !p.authed ? when::kHandshake : p.room ? when::kInRoom : when::kOutside;
    if (!rule->AllowsIn(state)) {
        // Anything but Hello before the handshake, or Hello again, is a fault; a room operation
        // from outside a room is the race of one sent just before leaving: dropped unread.
        return state != when::kHandshake && !rule->AllowsIn(when::kHandshake);
    }
    ByteReader r(m + 1, n - 1);
    curMsg_ = m;
    curLen_ = n;
    switch (rule->type) {
        case MsgType::Hello: return OnHello(p, r);
        case MsgType::Ping: return OnPing(p, r);
        case MsgType::JoinLobby: return OnJoinLobby(p, r);
        case MsgType::LeaveLobby: return OnLeaveLobby(p, r);
        case MsgType::CreateRoom: return OnCreate(p, r);
        case MsgType::JoinRoom: return OnJoin(p, r);
        case MsgType::JoinRandom: return OnJoinRandom(p, r);
        case MsgType::LeaveRoom: return OnLeaveRoom(p, r);
        case MsgType::SetRoomProps: return OnSetProps(p, *p.room, r);
        case MsgType::SetNickname: return OnSetNickname(p, r);
        case MsgType::Instantiate: return OnInstantiate(p, *p.room, r);
        case MsgType::Destroy: return OnDestroy(p, *p.room, r);
        case MsgType::RequestOwnership: return OnRequestOwnership(p, *p.room, r);
        case MsgType::TransferOwnership: return OnTransferOwnership(p, *p.room, r);
        case MsgType::Rpc: return OnRpc(p, *p.room, r);
        case MsgType::State: return OnState(p, *p.room, ch, r);
        default: return false;
    }
}

// Returns the client's own time unchanged beside the server's, from which the client can work out
// the round trip and the difference between the clocks.
bool Server::Impl::OnPing(Peer& p, ByteReader& r) {
    double t = r.F64();
    if (!r.Ok() || !r.AtEnd()) return false;
    auto w = Begin(MsgType::Pong);
    w.F64(t);
    w.F64(Time());
    // Straight out, not batched: the clock estimate wants the least delay.
    pong_.clear();
    AppendFrame(pong_, msg_.data(), msg_.size());
    transport_.Send(p.id, Channel::Unreliable, pong_.data(), pong_.size());
    ++stats_.packetsOut;
    stats_.bytesOut += pong_.size();
    return true;
}

bool Server::Impl::OnJoinLobby(Peer& p, ByteReader& r) {
    if (!r.AtEnd()) return false;
    if (p.room) {
        OpFailed(p, MsgType::JoinLobby, ErrorCode::InvalidOperation, "leave the room before joining the lobby");
        return true;
    }
    if (p.inLobby) return true;  // the list it has is kept current
    if (LobbyOnly()) DirectoryListTick();  // the others hear what changed; this one gets it all
    p.inLobby = true;
    lobby_.insert(p.id);
    statsDirty_ = true;
    // Begin alone makes a complete message when there is nothing to say beyond the type.
    Begin(MsgType::LobbyJoined);
    Queue(p);
    if (LobbyOnly()) SendDirectoryList(p);
    else SendFullList(p);
    SendStats(p);
    return true;
}

bool Server::Impl::OnLeaveLobby(Peer& p, ByteReader& r) {
    if (!r.AtEnd()) return false;
    if (p.inLobby) {
        p.inLobby = false;
        lobby_.erase(p.id);
        Begin(MsgType::LobbyLeft);
        Queue(p);
    }
    return true;
}

bool Server::Impl::OnLeaveRoom(Peer& p, ByteReader& r) {
    bool inactive = r.Bool();
    if (!r.Ok() || !r.AtEnd()) return false;
    // Clears p.room and may destroy the room, so nothing of it is used afterwards. The actor is
    // not marked as dropped, so one that leaves as inactive by its own wish cannot return through
    // Rejoin.
    RemoveActor(*p.room, p.actor, inactive);
    Begin(MsgType::LeftRoom);
    Queue(p);
    return true;
}

bool Server::Impl::OnSetNickname(Peer& p, ByteReader& r) {
    std::string nick = r.Str(limits::kMaxNicknameBytes);
    if (!r.Ok() || !r.AtEnd()) return false;
    // Kept on the peer for rooms it joins later, and copied to its actor, from which late joiners
    // are told the name.
    p.nickname = nick;
    if (p.room) {
        if (auto* a = p.room->FindActor(p.actor)) a->nickname = nick;
        auto w = Begin(MsgType::NicknameChanged);
        w.VarU32(static_cast<uint32_t>(p.actor));
        w.Str(nick);
        ToMembers(*p.room, nullptr);
    }
    return true;
}

bool Server::Impl::OnHello(Peer& p, ByteReader& r) {
    uint16_t proto = r.U16();
    // Checked before the rest is read, because another protocol version may lay out the following
    // fields differently and would then look malformed instead of outdated.
    if (r.Ok() && proto != kProtocolVersion) {
        Cut(p, ErrorCode::ProtocolMismatch,
            fmt::format("protocol version {} is not spoken here (server speaks {}); update the game", proto,
                        kProtocolVersion));
        return true;
    }
    std::string app = r.Str(limits::kMaxNameBytes);
    std::string version = r.Str(limits::kMaxNameBytes);
    std::string user = r.Str(limits::kMaxNameBytes);
    std::string nick = r.Str(limits::kMaxNicknameBytes);
    if (!r.Ok() || !r.AtEnd()) return false;
    if (app != cfg_.appId) {
        Cut(p, ErrorCode::AppIdMismatch, fmt::format("this server does not serve application '{}'", app));
        return true;
    }
    if (version != cfg_.gameVersion) {
        Cut(p, ErrorCode::GameVersionMismatch,
            fmt::format("game version '{}' does not match the server's '{}'", version, cfg_.gameVersion));
        return true;
    }
    // The counts go down and the flag goes up together; ClosePeer looks at the flag and so does
    // not take this peer off the counts a second time.
    Authed(p);
    p.authed = true;
    // A client that gives no user id gets one made from its peer id, such as user-7, and learns it
    // from the Welcome.
    p.userId = user.empty() ? fmt::format("user-{}", p.id) : user;
    p.nickname = nick;
    auto w = Begin(MsgType::Welcome);
    w.F64(Time());
    w.Str(p.userId);
    w.VarU32(cfg_.maxViewsPerActor);
    Queue(p);
    if (draining_) TellDraining(p);
    return true;
}

bool Server::Impl::OnCreate(Peer& p, ByteReader& r) {
    size_t budget = limits::kMaxValuesPerMessage;
    std::string name = r.Str(limits::kMaxNameBytes);
    // Marks where the name ends. A lobby may have to replace an empty name and then sends on the
    // bytes from here unchanged.
    const uint8_t* afterName = r.Cursor();
    uint8_t maxPlayers = r.U8();
    bool open = r.Bool();
    bool visible = r.Bool();
    bool cleanup = r.Bool();
    Properties props = r.Props(budget, cfg_.maxRoomProperties);
    auto keys = r.StrList(limits::kMaxLobbyKeys, limits::kMaxKeyBytes);
    if (!r.Ok() || !r.AtEnd()) return false;
    if (p.room) { OpFailed(p, MsgType::CreateRoom, ErrorCode::InvalidOperation, "already in a room"); return true; }
    if (RefusedByDrain(p, MsgType::CreateRoom)) return true;
    if (LobbyOnly()) return LobbyCreate(p, std::move(name), afterName, static_cast<size_t>(curMsg_ + curLen_ - afterName));
    if (rooms_.size() >= cfg_.maxRooms) {
        OpFailed(p, MsgType::CreateRoom, ErrorCode::ServerFull, "the server has no room for another room");
        return true;
    }
    // The same counter also gives the room its order below, so on a fresh server without a
    // directory an unnamed room is called room-1 and has order 2. The loop steps over generated
    // names that a player has already picked by hand.
    if (name.empty()) {
        // Names from a shared directory carry this server's token, so other servers' do not collide.
        do name = Directed() ? fmt::format("room-{:06x}-{}", nameToken_, ++roomCounter_) : fmt::format("room-{}", ++roomCounter_);
        while (rooms_.count(name));
    } else if (rooms_.count(name)) {
        OpFailed(p, MsgType::CreateRoom, ErrorCode::RoomNameTaken, fmt::format("a room named '{}' exists", name));
        return true;
    }
    size_t bytes = 0;
    for (auto it = props.begin(); it != props.end();) {
        // A null stands for a key that is not set, so it is left out here and does not count
        // towards the size.
        if (it->second.IsNull()) { it = props.erase(it); continue; }
        bytes += it->first.size() + ValueWireSize(it->second);
        ++it;
    }
    if (bytes > cfg_.maxRoomPropertyBytes) {
        OpFailed(p, MsgType::CreateRoom, ErrorCode::LimitReached, "room properties too large");
        return true;
    }
    // Last of the checks: a claim that succeeds is only given back when the room closes.
    if (Directed() && !cfg_.directory->Claim(name, cfg_.publicAddress)) {
        OpFailed(p, MsgType::CreateRoom, ErrorCode::RoomNameTaken, fmt::format("a room named '{}' exists", name));
        return true;
    }
    publishNow_ = true;
    auto room = std::make_unique<Room>();
    Room& rm = *room;
    rm.name = name;
    rm.order = ++roomCounter_;
    // 0 asks for the server's maximum. The constructor has brought that into 1 to 255, so the cast
    // loses nothing.
    rm.maxPlayers = maxPlayers == 0 ? static_cast<uint8_t>(cfg_.maxActorsPerRoom)
                                    : static_cast<uint8_t>(std::min<uint32_t>(maxPlayers, cfg_.maxActorsPerRoom));
    rm.open = open;
    rm.visible = visible;
    rm.cleanup = cleanup;
    // The keys a room starts with and those the lobby shows are what members and the room list
    // rely on; only the master may change them afterwards.
    for (auto& [k, v] : props) rm.masterKeys.push_back(k);
    for (auto& k : keys) rm.masterKeys.push_back(k);
    for (auto& k : cfg_.masterOnlyKeys) rm.masterKeys.push_back(k);
    // unique removes just neighbouring repeats, hence the sort. A key can be both an initial
    // property and a lobby key.
    std::sort(rm.masterKeys.begin(), rm.masterKeys.end());
    rm.masterKeys.erase(std::unique(rm.masterKeys.begin(), rm.masterKeys.end()), rm.masterKeys.end());
    rm.props = std::move(props);
    rm.propBytes = bytes;
    rm.lobbyKeys = std::move(keys);
    // rm stays valid after the move, because it refers to the object on the heap and the map
    // merely takes over owning it.
    rooms_[name] = std::move(room);
    roomOrder_.push_back(&rm);
    statsDirty_ = true;
    if (log_.Enabled(LogLevel::Debug))
        log_(LogLevel::Debug, fmt::format("room '{}' created by peer {}", EscapeForLog(name), p.id));
    // The creator does not go through CanJoin, so a room created as closed still takes the one who
    // made it.
    JoinRoom(p, rm, true);
    return true;
}

bool Server::Impl::OnJoin(Peer& p, ByteReader& r) {
    std::string name = r.Str(limits::kMaxNameBytes);
    const uint8_t* ticket = nullptr;
    // The ticket is optional and comes last: bytes left after the name have to be one, and a wrong
    // length makes the message malformed.
    if (r.Ok() && !r.AtEnd()) {  // coming back after a dropped link
        size_t n = 0;
        ticket = r.Bytes(kRejoinTicketBytes, n);
        if (n != kRejoinTicketBytes) return false;
    }
    if (!r.Ok() || !r.AtEnd()) return false;
    if (p.room) { OpFailed(p, MsgType::JoinRoom, ErrorCode::InvalidOperation, "already in a room"); return true; }
    // Coming back into a running room is no new join: a drain lets it in.
    if (!ticket && RefusedByDrain(p, MsgType::JoinRoom)) return true;
    if (LobbyOnly()) {
        // The message goes on whole, with the ticket if there is one, so the game server can
        // decide about the return itself.
        LobbyJoin(p, name, curMsg_, curLen_);
        return true;
    }
    Room* rm = FindRoom(name);
    if (!rm) {
        OpFailed(p, MsgType::JoinRoom, ErrorCode::RoomNotFound, fmt::format("no room named '{}'", name));
        return true;
    }
    // A ticket goes around CanJoin, because Rejoin has its own rules: a closed room, or one that
    // filled up in the meantime, can still take its member back.
    if (ticket) {
        if (!Rejoin(p, *rm, ticket))
            OpFailed(p, MsgType::JoinRoom, ErrorCode::NotAllowed,
                     fmt::format("no member of room '{}' may come back with that ticket", name));
        return true;
    }
    ErrorCode code = CanJoin(*rm);
    if (code != ErrorCode::Ok) {
        OpFailed(p, MsgType::JoinRoom, code,
                 fmt::format("room '{}' is {}", name, code == ErrorCode::RoomClosed ? "closed" : "full"));
        return true;
    }
    JoinRoom(p, *rm, false);
    return true;
}

bool Server::Impl::OnJoinRandom(Peer& p, ByteReader& r) {
    size_t budget = limits::kMaxValuesPerMessage;
    Properties expected = r.Props(budget, limits::kMaxDictEntries);
    uint8_t expectedMax = r.U8();
    if (!r.Ok() || !r.AtEnd()) return false;
    if (p.room) { OpFailed(p, MsgType::JoinRandom, ErrorCode::InvalidOperation, "already in a room"); return true; }
    if (RefusedByDrain(p, MsgType::JoinRandom)) return true;
    if (LobbyOnly()) {
        LobbyJoinRandom(p, expected, expectedMax, curMsg_, curLen_);
        return true;
    }
    // Walks the rooms oldest first, so older rooms fill up before newer ones. Each expected
    // property has to be present and match, and an expected maximum of 0 accepts a room of any
    // size.
    for (Room* rm : roomOrder_) {
        if (!rm->visible || CanJoin(*rm) != ErrorCode::Ok) continue;
        if (expectedMax != 0 && rm->maxPlayers != expectedMax) continue;
        bool match = true;
        for (auto& [k, v] : expected) {
            auto it = rm->props.find(k);
            if (it == rm->props.end() || !FilterEquals(v, it->second)) { match = false; break; }
        }
        if (!match) continue;
        JoinRoom(p, *rm, false);
        return true;
    }
    OpFailed(p, MsgType::JoinRandom, ErrorCode::NoMatchFound, "no open room matches");
    return true;
}

// Gives the peer a new actor and tells both sides: the others get ActorJoined, the newcomer gets
// the whole room. Whatever is queued for the room afterwards reaches the newcomer behind that
// snapshot on the reliable channel.
void Server::Impl::JoinRoom(Peer& p, Room& r, bool created) {
    if (p.inLobby) {
        p.inLobby = false;
        lobby_.erase(p.id);
    }
    Actor a;
    a.number = r.nextActor++;
    a.peer = &p;
    a.userId = p.userId;
    a.nickname = p.nickname;
    NewTicket(a);
    // A copy goes into the vector, which may move its elements as it grows, so SendRoom finds the
    // actor again by its number.
    r.actors.push_back(a);
    r.members.push_back(&p);
    p.room = &r;
    p.actor = a.number;
    // In a new room master is 0, so the creator, who is actor 1, becomes master. JoinedRoom
    // carries the number, so no MasterChanged is needed.
    if (r.master == 0 || !r.IsActive(r.master)) r.master = a.number;
    MarkListDirty(r);
    statsDirty_ = true;

    {
        auto w = Begin(MsgType::ActorJoined);
        w.VarU32(static_cast<uint32_t>(a.number));
        w.Str(a.userId);
        w.Str(a.nickname);
        ToMembers(r, &p);
    }
    SendRoom(p, r, created);
}

// Sends a snapshot and then the corrections to it, for new and returning members alike. The order
// matters: a change of owner makes sense to the client after the Created message for that view.
void Server::Impl::SendRoom(Peer& p, Room& r, bool created) {
    const Actor& a = *r.FindActor(p.actor);
    auto w = Begin(MsgType::JoinedRoom);
    w.Bool(created);
    w.Str(r.name);
    w.VarU32(static_cast<uint32_t>(a.number));
    w.VarU32(static_cast<uint32_t>(r.master));
    w.U8(r.maxPlayers);
    w.Bool(r.open);
    w.Bool(r.visible);
    w.Props(r.props);
    w.StrList(r.lobbyKeys);
    w.VarU32(static_cast<uint32_t>(r.actors.size()));
    for (auto& x : r.actors) {
        w.VarU32(static_cast<uint32_t>(x.number));
        w.Str(x.userId);
        w.Str(x.nickname);
        w.Bool(x.peer == nullptr);
    }
    w.StrList(r.callNames);
    w.F64(Time());
    w.Bytes(a.ticket.data(), a.ticket.size());
    Queue(p);
    // Late joiner: the room's history, in order, before anything live.
    for (auto& c : r.cache) Queue(p, Channel::Reliable, c.msg.data(), c.msg.size());
    // Scene views are not in the cache, so a late joiner has to be told which of them are gone.
    // Actor 0 is given because the room does not keep who destroyed them.
    for (int id : r.destroyedSceneViews) {
        auto d = Begin(MsgType::Destroyed);
        d.VarU32(0);
        d.VarU32(static_cast<uint32_t>(id));
        Queue(p);
    }
    for (auto& [id, v] : r.views) {
        // A created view starts out owned by its creator, so just the differences are sent. View
        // 2001, made by actor 2 and now held by 3, gives 2001, 3, 2; an untouched scene view has 0
        // for both and is skipped.
        if (v.owner == v.creator) continue;
        auto o = Begin(MsgType::OwnerChanged);
        o.VarU32(static_cast<uint32_t>(id));
        o.VarU32(static_cast<uint32_t>(v.owner));
        o.VarU32(static_cast<uint32_t>(v.creator));
        Queue(p);
    }
}

// Writes four bytes per draw, so the ticket's size must be a multiple of four or the last copy
// would run past its end.
void Server::Impl::NewTicket(Actor& a) {
    for (size_t i = 0; i < a.ticket.size(); i += 4) {
        uint32_t x = tickets_();
        std::memcpy(a.ticket.data() + i, &x, 4);
    }
}

// Puts a new connection into an old actor's place, with the same number, user id and nickname. The
// actor must have no peer, must have lost its link and not left by itself, and its ticket must be
// equal in every byte. False leaves the room and the peer as they were.
bool Server::Impl::Rejoin(Peer& p, Room& r, const uint8_t* ticket) {
    Actor* a = nullptr;
    for (auto& x : r.actors)
        if (!x.peer && x.dropped && std::equal(x.ticket.begin(), x.ticket.end(), ticket)) a = &x;
    // Its place was kept, so a room that filled up since still takes it, up to the hard cap.
    if (!a || r.members.size() >= cfg_.maxActorsPerRoom) return false;
    if (p.inLobby) {
        p.inLobby = false;
        lobby_.erase(p.id);
    }
    a->peer = &p;
    a->dropped = false;
    NewTicket(*a);  // a ticket is good for one return
    r.members.push_back(&p);
    p.room = &r;
    p.actor = a->number;
    const int number = a->number;
    std::vector<int> held = std::move(a->heldViews);
    a->heldViews.clear();
    MarkListDirty(r);
    statsDirty_ = true;
    {
        auto w = Begin(MsgType::ActorJoined);
        w.VarU32(static_cast<uint32_t>(number));
        w.Str(a->userId);
        w.Str(a->nickname);
        ToMembers(r, &p);
    }
    // The snapshot shows the owners as they are at this moment. The broadcasts below then put them
    // right for all members, the returning one included, so they have to come after it.
    SendRoom(p, r, false);
    // What it held comes back to it unless a member took it over while it was away.
    for (int id : held) {
        auto it = r.views.find(id);
        if (it == r.views.end() || it->second.owner == number) continue;
        int now = it->second.owner;
        // A view that went to the room or the master during the absence comes back, one that
        // another active member has taken stays. If 3001 of actor 3 passed to master 1, it
        // returns; if actor 2 took it over since, actor 2 keeps it.
        if (now != 0 && now != r.master && r.IsActive(now)) continue;
        it->second.owner = number;
        BroadcastOwner(r, id, number, now);
    }
    if (log_.Enabled(LogLevel::Debug))
        log_(LogLevel::Debug, fmt::format("actor {} came back into room '{}' (peer {})", number, EscapeForLog(r.name), p.id));
    return true;
}

// Chooses the connected actor with the lowest number: with 2 and 5 left after master 1 has gone,
// it is 2. Nothing is sent if the master stays the same or nobody is connected.
void Server::Impl::PickMaster(Room& r) {
    int best = 0;
    for (auto& a : r.actors)
        if (a.peer && (best == 0 || a.number < best)) best = a.number;
    if (best == r.master) return;
    r.master = best;
    if (best == 0) return;
    auto w = Begin(MsgType::MasterChanged);
    w.VarU32(static_cast<uint32_t>(best));
    ToMembers(r, nullptr);
}

void Server::Impl::PassOwnedViews(Room& r, int from) {
    // Sorted so every member sees the same order of changes.
    std::vector<int> ids;
    for (auto& [id, v] : r.views)
        if (v.owner == from) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        auto& v = r.views[id];
        // A scene view falls back to the room and a member's object goes to the master, so it has
        // an owner who is there. When the master itself leaves, PickMaster must have run before,
        // or its views would be handed back to it.
        int to = IsSceneView(id) ? 0 : r.master;
        v.owner = to;
        BroadcastOwner(r, id, to, from);
    }
}

// Takes an actor out for good or parks it as inactive. One that is already inactive can just be
// removed for good, which is how Timers ends the wait. The room may close here and r be destroyed,
// so callers must not use it afterwards.
void Server::Impl::RemoveActor(Room& r, int actor, bool becomeInactive, bool dropped) {
    Actor* a = r.FindActor(actor);
    if (!a) return;
    Peer* peer = a->peer;
    // Recorded now because PassOwnedViews overwrites the owner further down. Rejoin uses the list
    // to give the views back.
    if (becomeInactive && peer) {
        a->dropped = dropped;
        a->heldViews.clear();
        for (auto& [id, v] : r.views)
            if (v.owner == actor) a->heldViews.push_back(id);
    }
    if (peer) {
        // Out of members before anything is sent, so the one who leaves does not get its own
        // ActorLeft.
        r.members.erase(std::remove(r.members.begin(), r.members.end(), peer), r.members.end());
        peer->room = nullptr;
        peer->actor = 0;
    }
    bool wasActive = peer != nullptr;
    a->peer = nullptr;
    if (becomeInactive && wasActive) a->inactiveSince = clock_.Now();
    bool final = !becomeInactive || !wasActive;
    if (wasActive) {
        auto w = Begin(MsgType::ActorLeft);
        w.VarU32(static_cast<uint32_t>(actor));
        // True says that the actor stays in the room as inactive, false that it is gone for good.
        w.Bool(!final);
        ToMembers(r, nullptr);
    } else if (final) {
        auto w = Begin(MsgType::ActorLeft);
        w.VarU32(static_cast<uint32_t>(actor));
        w.Bool(false);
        ToMembers(r, nullptr);
    }
    // Inactive actors do not keep a room open. CloseRoom destroys r, so nothing may follow it
    // here.
    if (r.members.empty()) {
        CloseRoom(r);
        return;
    }
    if (actor == r.master) PickMaster(r);
    if (final) {
        // With cleanup a member's objects go when it does, even those that somebody else owns by
        // now. Without it they stay, and the ones it still owned pass on below. The sort gives a
        // steady order, which the unordered map does not have.
        if (r.cleanup) {
            std::vector<int> created;
            for (auto& [id, v] : r.views)
                if (v.creator == actor) created.push_back(id);
            std::sort(created.begin(), created.end());
            for (int id : created) {
                r.views.erase(id);
                DropCached(r, id);
                auto w = Begin(MsgType::Destroyed);
                w.VarU32(static_cast<uint32_t>(actor));
                w.VarU32(static_cast<uint32_t>(id));
                ToMembers(r, nullptr);
            }
        }
        PassOwnedViews(r, actor);
        r.actors.erase(std::remove_if(r.actors.begin(), r.actors.end(), [&](const Actor& x) { return x.number == actor; }),
                       r.actors.end());
    } else {
        // An inactive actor keeps its place but not its views, which would otherwise have an owner
        // who cannot send their states.
        PassOwnedViews(r, actor);
    }
    MarkListDirty(r);
    statsDirty_ = true;
}

void Server::Impl::CloseRoom(Room& r) {
    // Copied because the room and its string are destroyed below, while the name is still needed
    // for the directory and the log.
    std::string name = r.name;
    listDirty_.push_back(name);
    roomOrder_.erase(std::remove(roomOrder_.begin(), roomOrder_.end(), &r), roomOrder_.end());
    rooms_.erase(name);  // r is gone from here on
    statsDirty_ = true;
    if (Directed()) {
        cfg_.directory->Release(name, cfg_.publicAddress);
        publishNow_ = true;
    }
    if (log_.Enabled(LogLevel::Debug)) log_(LogLevel::Debug, fmt::format("room '{}' closed", EscapeForLog(name)));
}

// Checks rights, expected values, keys that must be absent and the size limits before it changes
// anything, so an update is applied as a whole or refused as a whole. A client can use the
// expected values for a compare-and-set.
bool Server::Impl::OnSetProps(Peer& p, Room& rm, ByteReader& r) {
    size_t budget = limits::kMaxValuesPerMessage;
    uint8_t flags = r.U8();
    uint8_t maxPlayers = r.U8();
    bool open = r.Bool();
    bool visible = r.Bool();
    Properties set = r.Props(budget, limits::kMaxDictEntries);
    Properties expected = r.Props(budget, limits::kMaxDictEntries);
    auto absent = r.StrList(limits::kMaxDictEntries, limits::kMaxKeyBytes);
    // Bits beyond these three make the message malformed, so a new flag has to be added here too.
    if (!r.Ok() || !r.AtEnd() || (flags & ~(kPropMaxPlayers | kPropOpen | kPropVisible))) return false;
    if (p.actor != rm.master) {
        if (flags != 0) {
            OpFailed(p, MsgType::SetRoomProps, ErrorCode::NotAllowed,
                     "only the master client may change the room's size, open or visible flag");
            return true;
        }
        for (auto& [k, v] : set) {
            // Keys outside masterKeys may be written by any member of the room.
            if (!MasterKey(rm, k)) continue;
            // A protected key that nobody has set yet goes to the first writer that expects it absent.
            bool firstWrite = !v.IsNull() && !rm.props.count(k) &&
                              std::find(absent.begin(), absent.end(), k) != absent.end();
            // If two members race to set the same protected key and both expect it absent, the
            // first write goes through and the second stops here, because the key is there by
            // then.
            if (!firstWrite) {
                OpFailed(p, MsgType::SetRoomProps, ErrorCode::NotAllowed,
                         fmt::format("only the master client may change room property '{}'", k));
                return true;
            }
        }
    }
    for (auto& [k, v] : expected) {
        auto it = rm.props.find(k);
        if (it == rm.props.end() || !(it->second == v)) {
            OpFailed(p, MsgType::SetRoomProps, ErrorCode::PropertyCheckFailed,
                     fmt::format("property '{}' does not hold the expected value", k));
            return true;
        }
    }
    for (auto& k : absent) {
        if (rm.props.count(k)) {
            OpFailed(p, MsgType::SetRoomProps, ErrorCode::PropertyCheckFailed,
                     fmt::format("property '{}' is already set", k));
            return true;
        }
    }
    // Check the limits on a copy so a refused update changes nothing.
    Properties next = rm.props;
    for (auto& [k, v] : set) {
        // A null value is how a client deletes a key.
        if (v.IsNull()) next.erase(k);
        else next[k] = v;
    }
    size_t bytes = 0;
    for (auto& [k, v] : next) bytes += k.size() + ValueWireSize(v);
    if (next.size() > cfg_.maxRoomProperties || bytes > cfg_.maxRoomPropertyBytes) {
        OpFailed(p, MsgType::SetRoomProps, ErrorCode::LimitReached, "room properties too large");
        return true;
    }
    rm.props = std::move(next);
    rm.propBytes = bytes;
    if (flags & kPropMaxPlayers) rm.maxPlayers = maxPlayers;
    if (flags & kPropOpen) rm.open = open;
    if (flags & kPropVisible) rm.visible = visible;
    // The lobby shows the size, the flags and the lobby keys, so a change to other properties
    // causes neither a list update nor an early publish.
    bool listed = flags != 0;
    for (auto& [k, v] : set)
        if (std::find(rm.lobbyKeys.begin(), rm.lobbyKeys.end(), k) != rm.lobbyKeys.end()) listed = true;
    if (listed) MarkListDirty(rm);
    auto w = Begin(MsgType::PropsChanged);
    w.VarU32(static_cast<uint32_t>(p.actor));
    w.U8(flags);
    w.U8(rm.maxPlayers);
    w.Bool(rm.open);
    w.Bool(rm.visible);
    // Carries the keys that were written, with nulls for the deleted ones, so members can apply
    // the same change. The three settings are sent with their current values each time, and flags
    // says which of them were set.
    w.Props(set);
    ToMembers(rm, nullptr);
    return true;
}

bool Server::Impl::OnInstantiate(Peer& p, Room& rm, ByteReader& r) {
    size_t budget = limits::kMaxValuesPerMessage;
    // Marks the start of the body, which is relayed and cached byte for byte and not written anew.
    const uint8_t* start = r.Cursor();
    uint32_t viewId = r.VarU32();
    std::string tmpl = r.Str(limits::kMaxNameBytes);
    Vec3 pos = r.Vector3();
    Quat rot = r.Quaternion();
    r.U8();  // group: relayed as is
    uint8_t mode = r.U8();
    r.Array(budget);
    if (!r.Ok() || !r.AtEnd() || tmpl.empty() || mode > 2) return false;
    // NaN or infinity would otherwise reach the members and be replayed from the cache to each
    // late joiner.
    if (!r.Finite(pos.x) || !r.Finite(pos.y) || !r.Finite(pos.z) || !r.Finite(rot.x) || !r.Finite(rot.y) ||
        !r.Finite(rot.z) || !r.Finite(rot.w))
        return false;
    // Ids come from the creator's own block so they never collide across members. A correct
    // client never sends either of these, so they count as faults too.
    if (static_cast<int>(viewId / 1000) != p.actor || viewId % 1000 == 0) {
        // Actor 3 may use 3001 to 3999: 4001 belongs to actor 4, and 3000 is refused because its
        // remainder is 0.
        OpFailed(p, MsgType::Instantiate, ErrorCode::InvalidArgument,
                 fmt::format("view id {} is outside this member's block", viewId));
        return false;
    }
    int id = static_cast<int>(viewId);
    if (rm.views.count(id)) {
        OpFailed(p, MsgType::Instantiate, ErrorCode::InvalidArgument, fmt::format("view id {} is in use", viewId));
        return false;
    }
    // Not null here, since a peer in a room has an actor until RemoveActor clears both.
    Actor* a = rm.FindActor(p.actor);
    if (a->liveViews >= static_cast<int>(cfg_.maxViewsPerActor)) {
        OpFailed(p, MsgType::Instantiate, ErrorCode::LimitReached, "too many networked objects");
        return true;
    }
    // The extra 6 bytes allow for the type and the actor number that are put in front of the body.
    size_t msgBytes = static_cast<size_t>(r.Cursor() - start) + 6;
    if (rm.cache.size() >= cfg_.maxCachedEventsPerRoom || rm.cacheBytes + msgBytes > cfg_.maxCachedBytesPerRoom) {
        OpFailed(p, MsgType::Instantiate, ErrorCode::LimitReached, "the room holds too many networked objects");
        return true;
    }
    rm.views[id] = ViewRec{p.actor, p.actor, static_cast<OwnershipMode>(mode)};
    ++a->liveViews;
    Cached c;
    c.viewId = id;
    c.msg.push_back(static_cast<uint8_t>(MsgType::Created));
    // Written into the cache entry and not into msg_, so what members get now and what late
    // joiners get later are the same bytes.
    ByteWriter w(c.msg);
    w.VarU32(static_cast<uint32_t>(p.actor));
    w.RawBytes(start, static_cast<size_t>(r.Cursor() - start));
    for (Peer* m : rm.members)
        if (m != &p) Queue(*m, Channel::Reliable, c.msg.data(), c.msg.size());
    // Adds the real size and not the estimate from the check, because DropCached takes off the
    // real size as well.
    rm.cacheBytes += c.msg.size();
    rm.cache.push_back(std::move(c));
    return true;
}

bool Server::Impl::OnDestroy(Peer& p, Room& rm, ByteReader& r) {
    int id = ReadViewId(r);
    if (!r.Ok() || !r.AtEnd()) return false;
    std::optional<ViewRec> v = PeekView(rm, id);
    if (!v) return true;  // already gone: a race, not a fault
    // v is a copy made by PeekView, so an untouched scene view counts here as owned by the room,
    // and the master may destroy it.
    if (v->owner != p.actor && !MayActOnOrphan(rm, p, *v)) {
        OpFailed(p, MsgType::Destroy, ErrorCode::NotAllowed, "only the owner or the master may destroy this view");
        return true;
    }
    // A destroyed scene view has to be remembered, or it would count as live again. For an
    // instantiated view it is enough to forget it, and its creator gets the slot back, whoever
    // destroys it.
    if (IsSceneView(id)) {
        if (rm.destroyedSceneViews.size() >= cfg_.maxDestroyedSceneViews) return true;
        rm.destroyedSceneViews.push_back(id);
    } else {
        if (Actor* creator = rm.FindActor(v->creator)) --creator->liveViews;
        DropCached(rm, id);
    }
    rm.views.erase(id);
    auto w = Begin(MsgType::Destroyed);
    w.VarU32(static_cast<uint32_t>(p.actor));
    w.VarU32(static_cast<uint32_t>(id));
    // The one who asked gets no message and has to remove its own copy itself.
    ToMembers(rm, &p);
    return true;
}

bool Server::Impl::OnRequestOwnership(Peer& p, Room& rm, ByteReader& r) {
    int id = ReadViewId(r);
    if (!r.Ok() || !r.AtEnd()) return false;
    // Needs TrackView and not PeekView, because the owner is changed in place and a scene view may
    // not have a record yet.
    ViewRec* tracked = TrackView(rm, id);
    if (!tracked) return true;
    ViewRec& v = *tracked;
    if (v.owner == p.actor) return true;
    switch (v.mode) {
        case OwnershipMode::Fixed:
            OpFailed(p, MsgType::RequestOwnership, ErrorCode::NotAllowed, "this view's ownership is fixed");
            return true;
        // Granted at once without asking the present owner. If two members ask for the same view,
        // both succeed in turn and the later one ends up with it.
        case OwnershipMode::Takeover: {
            int prev = v.owner;
            v.owner = p.actor;
            BroadcastOwner(rm, id, p.actor, prev);
            return true;
        }
        case OwnershipMode::Request: {
            // The owner decides if it is active, otherwise the master. Nothing changes at this
            // point: the one asked agrees by sending TransferOwnership, and without that the view
            // stays where it is.
            int decider = (v.owner != 0 && rm.IsActive(v.owner)) ? v.owner : rm.master;
            Actor* a = rm.FindActor(decider);
            if (!a || !a->peer) return true;
            auto w = Begin(MsgType::OwnershipRequested);
            w.VarU32(static_cast<uint32_t>(id));
            w.VarU32(static_cast<uint32_t>(p.actor));
            Queue(*a->peer);
            return true;
        }
    }
    return true;
}

bool Server::Impl::OnTransferOwnership(Peer& p, Room& rm, ByteReader& r) {
    int id = ReadViewId(r);
    uint32_t target = r.VarU32();
    if (!r.Ok() || !r.AtEnd() || target > INT32_MAX) return false;
    ViewRec* tracked = TrackView(rm, id);
    if (!tracked) return true;
    ViewRec& v = *tracked;
    if (v.owner != p.actor && !MayActOnOrphan(rm, p, v)) {
        OpFailed(p, MsgType::TransferOwnership, ErrorCode::NotAllowed, "only the owner may hand this view on");
        return true;
    }
    int to = static_cast<int>(target);
    // The new owner has to be connected. 0 gives a scene view back to the room but is refused for
    // an instantiated view.
    if (!rm.IsActive(to) && !(to == 0 && IsSceneView(id))) {
        OpFailed(p, MsgType::TransferOwnership, ErrorCode::InvalidArgument, "no such member in the room");
        return true;
    }
    if (v.owner == to) return true;
    int prev = v.owner;
    v.owner = to;
    BroadcastOwner(rm, id, to, prev);
    return true;
}

// Gives a name its position in callNames plus one, so the third name gets 3 and 0 stays free to
// mean that there is no number. Names are not removed, so a number stays valid as long as the room
// exists.
uint32_t Server::Impl::CallNumber(Room& rm, const std::string& name) {
    auto it = rm.callNumbers.find(name);
    if (it != rm.callNumbers.end()) return it->second;
    if (rm.callNames.size() >= cfg_.maxCallNamesPerRoom) return 0;
    rm.callNames.push_back(name);
    auto number = static_cast<uint32_t>(rm.callNames.size());
    rm.callNumbers.emplace(name, number);
    // Every member learns it before the first call that uses it: one reliable ordered channel.
    auto w = Begin(MsgType::CallName);
    w.VarU32(number);
    w.Str(name);
    ToMembers(rm, nullptr);
    return number;
}

bool Server::Impl::OnRpc(Peer& p, Room& rm, ByteReader& r) {
    size_t budget = limits::kMaxValuesPerMessage;
    int id = ReadViewId(r);
    uint8_t target = r.U8();
    // Two fields are there just in some cases: the actor number for a call to one actor, and the
    // name when the number is 0, which is how a client sends a name it has no number for yet.
    uint32_t targetActor = target == static_cast<uint8_t>(RpcTarget::Actor) ? r.VarU32() : 0;
    uint32_t number = r.VarU32();
    std::string name = number == 0 ? r.Str(limits::kMaxNameBytes) : std::string();
    const uint8_t* args = r.Cursor();
    r.Array(budget);
    if (!r.Ok() || !r.AtEnd() || target > 2) return false;
    // A number this room never gave out is no race: clients only use the numbers they were told.
    if (number == 0 ? name.empty() : number > rm.callNames.size()) return false;
    if (!PeekView(rm, id)) return true;  // the view is gone; drop quietly
    // Must run before the Begin below, since giving out a number builds a CallName message in the
    // same buffer.
    if (number == 0 && (number = CallNumber(rm, name)) == 0) {
        OpFailed(p, MsgType::Rpc, ErrorCode::LimitReached, "the room has too many call names");
        return true;
    }
    auto w = Begin(MsgType::RpcIn);
    w.VarU32(static_cast<uint32_t>(p.actor));
    w.VarU32(static_cast<uint32_t>(id));
    w.VarU32(number);
    w.RawBytes(args, static_cast<size_t>(r.Cursor() - args));
    if (target == static_cast<uint8_t>(RpcTarget::Actor)) {
        Actor* a = targetActor <= INT32_MAX ? rm.FindActor(static_cast<int>(targetActor)) : nullptr;
        // A call to an actor that is unknown or inactive is dropped without an answer.
        if (a && a->peer) Queue(*a->peer);
        return true;
    }
    ToMembers(rm, &p);  // a call to all already ran on the sender
    return true;
}

bool Server::Impl::OnState(Peer& p, Room& rm, Channel ch, ByteReader& r) {
    int id = ReadViewId(r);
    size_t len = 0;
    const uint8_t* data = r.Bytes(limits::kMaxStateBytes, len);
    if (!r.Ok() || !r.AtEnd()) return false;
    std::optional<ViewRec> v = PeekView(rm, id);
    // The owner may send states, and the master may do so for a view the room owns. A view held by
    // another member is refused even to the master.
    if (!v || (v->owner != p.actor && !(v->owner == 0 && p.actor == rm.master))) {
        // Often a race with a change of owner in flight; refused, but not a fault.
        ++stats_.statesRefused;
        return true;
    }
    auto w = Begin(MsgType::StateIn);
    w.VarU32(static_cast<uint32_t>(id));
    w.Bytes(data, len);
    for (Peer* m : rm.members) {
        if (m == &p) continue;
        // Relayed on the channel it came in on, so the sender's choice between reliable and
        // unreliable holds for the whole way.
        Queue(*m, ch, msg_.data(), msg_.size());
        ++stats_.statesRelayed;
    }
    return true;
}

void Server::Impl::LobbyTick() {
    if (!listDirty_.empty()) {
        // A room that changed several times since the last tick is named once and sent with its
        // present state.
        std::sort(listDirty_.begin(), listDirty_.end());
        listDirty_.erase(std::unique(listDirty_.begin(), listDirty_.end()), listDirty_.end());
        std::vector<std::string> changed;
        for (auto& name : listDirty_) {
            Room* r = FindRoom(name);
            bool shown = r && Listable(*r);
            if (!shown && r && !r->listed) continue;  // never shown, nothing to take back
            if (r) r->listed = shown;
            changed.push_back(name);
        }
        listDirty_.clear();
        for (size_t i = 0; i < changed.size();) {
            auto w = Begin(MsgType::RoomList);
            size_t n = std::min(limits::kMaxRoomListEntriesPerMessage, changed.size() - i);
            // False means that these entries amend the client's list and do not replace it.
            w.Bool(false);
            w.VarU32(static_cast<uint32_t>(n));
            for (size_t k = 0; k < n; ++k, ++i) WriteEntry(w, FindRoom(changed[i]), changed[i]);
            std::vector<uint8_t> copy = msg_;
            for (PeerId id : lobby_) {
                auto it = peers_.find(id);
                if (it != peers_.end()) Queue(*it->second, Channel::Reliable, copy.data(), copy.size());
            }
        }
    }
    if (statsDirty_) {
        statsDirty_ = false;
        for (PeerId id : lobby_) {
            auto it = peers_.find(id);
            if (it != peers_.end()) SendStats(*it->second);
        }
    }
}

void Server::Impl::Timers() {
    double now = clock_.Now();
    // Collected first and closed afterwards, because ClosePeer erases from the map being walked.
    std::vector<PeerId> late;
    for (auto& [id, p] : peers_)
        if (!p->authed && now - p->connectedAt > cfg_.handshakeTimeout) late.push_back(id);
    for (PeerId id : late) {
        Peer& p = *peers_[id];
        Cut(p, ErrorCode::HandshakeTimeout, "no handshake in time");
        ClosePeer(id, false);
    }
    for (auto& [id, p] : peers_) {
        // The backlog has to be above the cap at every check for slowPeerGrace seconds; one check
        // at or below it starts the wait again. This finds peers that are steadily behind, while
        // FlushPeer marks one whose backlog jumps past twice the cap.
        if (transport_.Queued(id) <= cfg_.maxQueuedBytesPerPeer) {
            p->overCapSince = -1;
        } else if (p->overCapSince < 0) {
            p->overCapSince = now;
        } else if (now - p->overCapSince >= cfg_.slowPeerGrace && !p->tooSlow) {
            MarkSlow(*p);
        }
    }
    std::vector<std::pair<std::string, int>> expired;
    for (auto& [name, r] : rooms_)
        for (auto& a : r->actors)
            if (!a.peer && now - a.inactiveSince > cfg_.inactiveTimeout) expired.emplace_back(name, a.number);
    // The list holds names and numbers instead of pointers, since RemoveActor shifts the elements
    // of the actors vector.
    for (auto& [name, actor] : expired)
        if (Room* r = FindRoom(name)) RemoveActor(*r, actor, false);
}

// --- the lobby and the rooms apart ----------------------------------------------------------

void Server::Impl::Publish() {
    lastPublish_ = clock_.Now();
    publishDirty_ = publishNow_ = false;
    ServerSummary s;
    s.address = cfg_.publicAddress;
    s.peers = static_cast<uint32_t>(peers_.size());
    s.maxRooms = cfg_.maxRooms;
    s.draining = draining_ || shuttingDown_;
    s.rooms.reserve(roomOrder_.size());
    // Goes from the oldest room to the newest. LobbyJoinRandom relies on that when it stops at the
    // first match on a server.
    for (Room* r : roomOrder_) {
        RoomSummary rs;
        rs.name = r->name;
        rs.order = r->order;
        rs.players = static_cast<uint8_t>(std::min<uint32_t>(r->ActiveCount(), 255));
        rs.maxPlayers = r->maxPlayers;
        rs.open = r->open;
        rs.visible = r->visible;
        rs.props = r->props;
        rs.lobbyKeys = r->lobbyKeys;
        // members adds up those who are in rooms, while peers counts all connections, including
        // the same people.
        s.members += r->ActiveCount();
        s.rooms.push_back(std::move(rs));
    }
    cfg_.directory->Publish(s);
}

// op is the complete request the client is to make at that address. The lobby does not speak to
// the game server itself.
void Server::Impl::Redirect(Peer& p, const std::string& address, const std::vector<uint8_t>& op) {
    // The peer stays in the lobby's list until its client has joined there and says it leaves.
    auto w = Begin(MsgType::Redirect);
    w.Str(address);
    w.Bytes(op.data(), op.size());
    Queue(p);
    ++stats_.redirects;
}

// Chooses a server and sends the client there without reserving anything. Locate gives an early
// refusal for a name in use; if someone takes the name in between, the Claim on the chosen server
// refuses it.
bool Server::Impl::LobbyCreate(Peer& p, std::string name, const uint8_t* rest, size_t restLen) {
    RefreshServers();
    if (name.empty()) {
        do name = fmt::format("room-{:06x}-{}", nameToken_, ++roomCounter_);
        while (!cfg_.directory->Locate(name).empty());
    } else if (!cfg_.directory->Locate(name).empty()) {
        OpFailed(p, MsgType::CreateRoom, ErrorCode::RoomNameTaken, fmt::format("a room named '{}' exists", name));
        return true;
    }
    // The least busy server that takes rooms; it claims the name and checks the rest itself.
    const ServerSummary* best = nullptr;
    bool bestOwn = false;
    uint64_t bestLoad = 0;
    for (auto& s : servers_) {
        uint32_t pending = PendingOn(s.address);
        // Creates sent on but not listed yet use up places as well: with maxRooms at 10, a server
        // with 8 rooms and 2 pending is passed over.
        if (s.draining || s.rooms.size() + pending >= s.maxRooms) continue;
        const bool own = std::find(cfg_.ownServers.begin(), cfg_.ownServers.end(), s.address) != cfg_.ownServers.end();
        // A peer in a room is in both members and peers and so weighs twice as much as an idle
        // one. A server with 6 peers, 4 of them in rooms, and 1 pending create has a load of 11.
        uint64_t load = uint64_t{s.members} + s.peers + pending;
        // A server from ownServers beats one that is not, whatever their loads. Within the same
        // group the lower load wins, and on a tie the one that came first.
        if (!best || (own && !bestOwn) || (own == bestOwn && load < bestLoad)) {
            best = &s;
            bestOwn = own;
            bestLoad = load;
        }
    }
    if (!best) {
        OpFailed(p, MsgType::CreateRoom, ErrorCode::ServerFull, "no game server has room for another room");
        return true;
    }
    // Recorded under the final name, by which PrunePlacements later finds the room in the server's
    // summary.
    placed_.push_back({best->address, name, clock_.Now()});
    std::vector<uint8_t> op{static_cast<uint8_t>(MsgType::CreateRoom)};
    ByteWriter w(op);
    // The request is put together again with the name settled here, which may be a generated one,
    // followed by the client's own bytes.
    w.Str(name);
    w.RawBytes(rest, restLen);
    Redirect(p, best->address, op);
    return true;
}

uint32_t Server::Impl::PendingOn(const std::string& address) const {
    uint32_t n = 0;
    for (auto& pl : placed_) n += pl.address == address;
    return n;
}

void Server::Impl::PrunePlacements() {
    // A placement counts until its server lists the room, or for a few seconds when it never
    // does (the player gave up, the name was taken, or the room opened and closed between reads).
    constexpr double kPlacementHold = 3;
    const double now = clock_.Now();
    std::erase_if(placed_, [&](const Placement& pl) {
        if (now - pl.at > kPlacementHold) return true;
        for (auto& s : servers_) {
            // The room has to turn up on the server it was sent to; one with the same name
            // elsewhere does not settle the placement.
            if (s.address != pl.address) continue;
            for (auto& r : s.rooms)
                if (r.name == pl.room) return true;
            return false;
        }
        return true;  // the server is gone
    });
}

void Server::Impl::LobbyJoin(Peer& p, const std::string& name, const uint8_t* m, size_t n) {
    // Asks the directory and not the stored summaries, so a room whose name was claimed after the
    // last read is found too.
    std::string address = cfg_.directory->Locate(name);
    if (address.empty()) {
        OpFailed(p, MsgType::JoinRoom, ErrorCode::RoomNotFound, fmt::format("no room named '{}'", name));
        return;
    }
    Redirect(p, address, std::vector<uint8_t>(m, m + n));
}

void Server::Impl::LobbyJoinRandom(Peer& p, const Properties& expected, uint8_t expectedMax, const uint8_t* m, size_t n) {
    RefreshServers();
    // The oldest match on each server, then the server that has the oldest; that server runs the
    // random join again among its own rooms, with its own checks.
    const ServerSummary* best = nullptr;
    uint64_t bestOrder = 0;
    for (auto& s : servers_) {
        if (s.draining) continue;
        for (auto& r : s.rooms) {
            // Uses this lobby's own actor limit, so a game server with another setting may still
            // judge the room differently.
            uint32_t cap = std::min<uint32_t>(r.maxPlayers, cfg_.maxActorsPerRoom);
            if (!r.visible || !r.open || r.maxPlayers == 0 || r.players >= cap) continue;
            if (expectedMax != 0 && r.maxPlayers != expectedMax) continue;
            bool match = true;
            for (auto& [k, v] : expected) {
                auto it = r.props.find(k);
                if (it == r.props.end() || !FilterEquals(v, it->second)) { match = false; break; }
            }
            if (!match) continue;
            if (!best || r.order < bestOrder) { best = &s; bestOrder = r.order; }
            break;
        }
    }
    if (!best) {
        OpFailed(p, MsgType::JoinRandom, ErrorCode::NoMatchFound, "no open room matches");
        return;
    }
    Redirect(p, best->address, std::vector<uint8_t>(m, m + n));
}

namespace {
// Writes the same fields in the same order as WriteEntry. DirectoryListTick compares these bytes,
// so a change in the count, the settings or a shown property is noticed without comparing field by
// field.
std::vector<uint8_t> ListEntry(const RoomSummary& r) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.Str(r.name);
    w.U8(r.players);
    w.U8(r.maxPlayers);
    w.Bool(r.open);
    Properties shown;
    for (auto& k : r.lobbyKeys) {
        auto it = r.props.find(k);
        if (it != r.props.end()) shown.emplace(k, it->second);
    }
    w.Props(shown);
    return out;
}

// Must stay the same as what WriteEntry writes for a room that is gone, since clients get both in
// the same kind of message.
std::vector<uint8_t> RemovedEntry(const std::string& name) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.Str(name);
    w.U8(0);
    w.U8(0);
    w.Bool(false);
    w.VarU32(0);
    return out;
}
}  // namespace

// Sends what shown_ holds, which is the state the other peers in the lobby were last brought to,
// so the differences of the next tick fit this peer as well. One message goes out even without
// entries, to clear an old list.
void Server::Impl::SendDirectoryList(Peer& p) {
    std::vector<const std::vector<uint8_t>*> entries;
    for (auto& [name, e] : shown_) entries.push_back(&e);
    size_t i = 0;
    do {
        auto w = Begin(MsgType::RoomList);
        size_t n = std::min(limits::kMaxRoomListEntriesPerMessage, entries.size() - i);
        w.Bool(i == 0);
        w.VarU32(static_cast<uint32_t>(n));
        for (size_t k = 0; k < n; ++k, ++i) w.RawBytes(entries[i]->data(), entries[i]->size());
        Queue(p);
    } while (i < entries.size());
}

// Builds the list anew from fresh summaries and sends the lobby how it differs from shown_.
// OnJoinLobby also calls it before it adds the new peer, so that peer gets the full list and not
// the differences on top.
void Server::Impl::DirectoryListTick() {
    size_t roomsBefore = 0;
    for (auto& s : servers_) roomsBefore += s.rooms.size();
    RefreshServers();
    std::map<std::string, std::vector<uint8_t>> next;
    size_t rooms = 0;
    for (auto& s : servers_) {
        rooms += s.rooms.size();
        for (auto& r : s.rooms)
            if (r.visible && r.maxPlayers > 0) next.emplace(r.name, ListEntry(r));
    }
    // If A and B were shown, and now A has one more player, B is gone and C is new, this holds A,
    // C and a removal of B.
    std::vector<std::vector<uint8_t>> changed;
    for (auto& [name, e] : next) {
        auto it = shown_.find(name);
        if (it == shown_.end() || it->second != e) changed.push_back(e);
    }
    for (auto& [name, e] : shown_)
        if (!next.count(name)) changed.push_back(RemovedEntry(name));
    // Replaced after both comparisons, since they need the old list.
    shown_ = std::move(next);
    // Rooms on other servers raise no event here, so a changed total is what makes the statistics
    // go out again.
    if (rooms != roomsBefore) statsDirty_ = true;
    for (size_t i = 0; i < changed.size();) {
        auto w = Begin(MsgType::RoomList);
        size_t n = std::min(limits::kMaxRoomListEntriesPerMessage, changed.size() - i);
        w.Bool(false);
        w.VarU32(static_cast<uint32_t>(n));
        for (size_t k = 0; k < n; ++k, ++i) w.RawBytes(changed[i].data(), changed[i].size());
        std::vector<uint8_t> copy = msg_;
        for (PeerId id : lobby_) {
            auto it = peers_.find(id);
            if (it != peers_.end()) Queue(*it->second, Channel::Reliable, copy.data(), copy.size());
        }
    }
    if (statsDirty_) {
        statsDirty_ = false;
        for (PeerId id : lobby_) {
            auto it = peers_.find(id);
            if (it != peers_.end()) SendStats(*it->second);
        }
    }
}

// ---------------------------------------------------------------------------------------------

Server::Server(ServerTransport& transport, const Clock& clock, ServerConfig config, Logger* logger, LogLevel level)
    : impl_(std::make_unique<Impl>(transport, clock, std::move(config), logger, level)) {}
Server::~Server() {
    // A server that goes without a shutdown still leaves the directory.
    if (impl_->Directed() && !impl_->cfg_.lobbyOnly && !impl_->shuttingDown_)
        impl_->cfg_.directory->Withdraw(impl_->cfg_.publicAddress);
}
void Server::Service() { impl_->Service(); }
void Server::Shutdown(std::string_view reason) { impl_->Shutdown(reason); }
bool Server::ShuttingDown() const { return impl_->shuttingDown_; }
void Server::BeginDrain(double seconds, std::string_view reason) { impl_->BeginDrain(seconds, reason); }
bool Server::Draining() const { return impl_->draining_; }
const ServerConfig& Server::Config() const { return impl_->cfg_; }
double Server::Time() const { return impl_->Time(); }
// The counters are kept up as things happen, while peers, rooms and members are worked out from
// the live tables at the time of the call.
ServerStats Server::Stats() const {
    ServerStats s = impl_->stats_;
    s.peers = static_cast<uint32_t>(impl_->peers_.size());
    s.rooms = static_cast<uint32_t>(impl_->rooms_.size());
    for (auto& [name, r] : impl_->rooms_) s.members += r->ActiveCount();
    return s;
}

}  // namespace net
