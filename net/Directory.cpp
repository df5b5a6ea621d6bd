/*
 * Packs a server's summary into bytes and back, and keeps the in-process directory. Encoder and
 * decoder walk the same field order, so a change to one needs the same change in the other and a
 * new version number. Claims and summaries sit in separate maps under one mutex: publishing a
 * summary claims no names, and Withdraw is the one call that changes both.
 */
#include "net/Directory.h"

#include "net/Wire.h"

namespace net {

namespace {
constexpr uint8_t kSummaryVersion = 1;
constexpr size_t kMaxRoomsPerSummary = 1 << 20;
}  // namespace

std::vector<uint8_t> EncodeSummary(const ServerSummary& s) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.U8(kSummaryVersion);
    w.Str(s.address);
    w.U32(s.peers);
    w.U32(s.members);
    w.U32(s.maxRooms);
    w.Bool(s.draining);
    w.U32(static_cast<uint32_t>(s.rooms.size()));
    for (auto& r : s.rooms) {
        w.Str(r.name);
        // The order travels as two 32-bit halves, high first: 0x100000002 goes out as 1, then 2.
        w.U32(static_cast<uint32_t>(r.order >> 32));
        w.U32(static_cast<uint32_t>(r.order));
        w.U8(r.players);
        w.U8(r.maxPlayers);
        w.Bool(r.open);
        w.Bool(r.visible);
        w.Props(r.props);
        w.StrList(r.lobbyKeys);
    }
    return out;
}

bool DecodeSummary(const uint8_t* data, size_t n, ServerSummary& out) {
    ByteReader r(data, n);
    if (r.U8() != kSummaryVersion) return false;
    ServerSummary s;
    s.address = r.Str(256);
    s.peers = r.U32();
    s.members = r.U32();
    s.maxRooms = r.U32();
    s.draining = r.Bool();
    uint32_t count = r.U32();
    // An encoded room takes more than one byte, so a count above the bytes left is false. Checking
    // before reserve keeps a tiny message from forcing a huge allocation.
    if (!r.Ok() || count > kMaxRoomsPerSummary || count > r.Remaining()) return false;
    s.rooms.reserve(count);
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        RoomSummary rs;
        size_t budget = 1 << 16;
        rs.name = r.Str(limits::kMaxNameBytes);
        // Read in its own statement because C++ does not fix which operand of | is evaluated
        // first.
        uint64_t hi = r.U32();
        rs.order = hi << 32 | r.U32();
        rs.players = r.U8();
        rs.maxPlayers = r.U8();
        rs.open = r.Bool();
        rs.visible = r.Bool();
        rs.props = r.Props(budget, 4096);
        rs.lobbyKeys = r.StrList(limits::kMaxLobbyKeys, limits::kMaxKeyBytes);
        s.rooms.push_back(std::move(rs));
    }
    // Leftover bytes also fail. The caller's summary is assigned only after this check, so a
    // failed decode leaves it as it was.
    if (!r.Ok() || !r.AtEnd()) return false;
    out = std::move(s);
    return true;
}

bool LocalDirectory::Claim(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    // emplace leaves an existing entry alone, so a repeated claim returns false even for the
    // address that already holds the name.
    return claims_.emplace(name, address).second;
}

void LocalDirectory::Release(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = claims_.find(name);
    // The address check stops a late release by one server from freeing a name another has since
    // claimed.
    if (it != claims_.end() && it->second == address) claims_.erase(it);
}

std::string LocalDirectory::Locate(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = claims_.find(name);
    return it == claims_.end() ? std::string() : it->second;
}

void LocalDirectory::Publish(const ServerSummary& s) {
    std::lock_guard lock(mutex_);
    servers_[s.address] = s;
}

void LocalDirectory::Withdraw(const std::string& address) {
    std::lock_guard lock(mutex_);
    servers_.erase(address);
    for (auto it = claims_.begin(); it != claims_.end();) {
        if (it->second == address) it = claims_.erase(it);
        else ++it;
    }
}

// Returns copies made under the lock, so callers work on a snapshot that later publishes do not
// change.
std::vector<ServerSummary> LocalDirectory::Servers() {
    std::lock_guard lock(mutex_);
    std::vector<ServerSummary> out;
    out.reserve(servers_.size());
    for (auto& [address, s] : servers_) out.push_back(s);
    return out;
}

}  // namespace net
