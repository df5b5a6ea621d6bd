#pragma once
// The wire format: byte order, varints, strings, typed values, message types, framing and every
// limit. docs/protocol.md describes the same thing for people.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/Value.h"

namespace net {

inline constexpr uint16_t kProtocolVersion = 4;

// Limits. The server enforces all of them; the client refuses to send what the server would drop.
namespace limits {
inline constexpr size_t kMaxPacketBytes = 16 * 1024;       // one transport packet from a client
inline constexpr size_t kMaxMessageBytes = 8 * 1024;       // one framed message inside it
inline constexpr size_t kMaxServerPacketBytes = 64 * 1024; // one packet from the server
inline constexpr size_t kMaxNameBytes = 64;                // room names, template names, call names, user ids, app id, version
inline constexpr size_t kMaxNicknameBytes = 32;
inline constexpr size_t kMaxKeyBytes = 32;                 // property keys
inline constexpr size_t kMaxStringBytes = 1024;            // string values
inline constexpr size_t kMaxArrayItems = 64;
inline constexpr size_t kMaxDictEntries = 64;
inline constexpr int kMaxValueDepth = 4;                   // arrays/dicts nested at most this deep
inline constexpr size_t kMaxValuesPerMessage = 256;        // total values in one message, nested ones included
inline constexpr size_t kMaxStateBytes = 256;              // one state-stream record
inline constexpr size_t kMaxLobbyKeys = 16;
inline constexpr size_t kMaxRoomListEntriesPerMessage = 64;
inline constexpr int kSceneViewLimit = 1000;               // ids 1..999 are scene views, owned by the room
inline constexpr int kViewsPerActor = 999;                 // an actor's ids are actor*1000 + 1..999
inline constexpr int kMaxActorNumber = 2'000'000;          // keeps actor*1000+999 inside int32
inline constexpr size_t kMaxCallNamesPerRoom = 1024;       // numbered call names one room may announce
}  // namespace limits

enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

enum class MsgType : uint8_t {
    // client -> server
    Hello = 1,
    Ping = 2,
    JoinLobby = 3,
    LeaveLobby = 4,
    CreateRoom = 5,
    JoinRoom = 6,
    JoinRandom = 7,
    LeaveRoom = 8,
    SetRoomProps = 9,
    SetNickname = 10,
    Instantiate = 11,
    Destroy = 12,
    RequestOwnership = 13,
    TransferOwnership = 14,
    Rpc = 15,
    State = 16,
    // server -> client
    Welcome = 64,
    Refused = 65,
    Pong = 66,
    LobbyJoined = 67,
    LobbyLeft = 68,
    RoomList = 69,
    LobbyStats = 70,
    OpFailed = 71,
    JoinedRoom = 72,
    ActorJoined = 73,
    ActorLeft = 74,
    MasterChanged = 75,
    PropsChanged = 76,
    NicknameChanged = 77,
    Created = 78,
    Destroyed = 79,
    OwnerChanged = 80,
    OwnershipRequested = 81,
    RpcIn = 82,
    StateIn = 83,
    LeftRoom = 84,
    Disconnecting = 85,
    CallName = 86,
    ServerDraining = 87,
    // The room asked for lives on another server: connect there and send it the operation carried.
    Redirect = 88,
};

// Who sends a message, on which channels it may travel and in which states of the receiving end
// it is taken. Both ends check everything they receive against this one table.
enum class Sender : uint8_t { Client, Server };

namespace when {
inline constexpr uint8_t kHandshake = 1;  // connected, not welcomed yet
inline constexpr uint8_t kOutside = 2;    // welcomed, in no room (the client also while joining or leaving one)
inline constexpr uint8_t kInRoom = 4;
inline constexpr uint8_t kWelcomed = kOutside | kInRoom;
inline constexpr uint8_t kAny = kHandshake | kOutside | kInRoom;
}  // namespace when

namespace on {
inline constexpr uint8_t kReliable = 1;
inline constexpr uint8_t kUnreliable = 2;
inline constexpr uint8_t kEither = kReliable | kUnreliable;
}  // namespace on

struct MessageRule {
    MsgType type;
    Sender from;
    uint8_t channels;  // on::
    uint8_t states;    // when::, as the receiving end sees itself
    const char* name;
    bool Allows(Channel ch) const { return channels & (ch == Channel::Reliable ? on::kReliable : on::kUnreliable); }
    bool AllowsIn(uint8_t state) const { return (states & state) != 0; }
};

// The rule for a message type byte; null for a byte no message has.
const MessageRule* FindMessageRule(uint8_t type);

enum class ErrorCode : uint16_t {
    Ok = 0,
    InvalidOperation = 1,
    InvalidArgument = 2,
    RoomNameTaken = 3,
    RoomNotFound = 4,
    RoomFull = 5,
    RoomClosed = 6,
    NoMatchFound = 7,
    ServerFull = 8,
    PropertyCheckFailed = 9,
    NotAllowed = 10,
    RateLimited = 11,
    ProtocolMismatch = 12,
    AppIdMismatch = 13,
    GameVersionMismatch = 14,
    LimitReached = 15,
    Faulty = 16,
    HandshakeTimeout = 17,
    ServerShutdown = 18,  // the server is stopping: not a fault of the client, not a lost link
    TooSlow = 19,  // the peer read too slowly: its backlog stayed over the cap
    Draining = 20,  // the server is going away: no new rooms or joins, running rooms go on
};

// Error codes run 0..kErrorCodeCount - 1 (counters by code are arrays of this size).
inline constexpr size_t kErrorCodeCount = 21;

const char* ErrorCodeName(ErrorCode code);

enum class RpcTarget : uint8_t { All = 0, Others = 1, Actor = 2 };

enum class OwnershipMode : uint8_t { Fixed = 0, Takeover = 1, Request = 2 };

// Property-update flags for the built-in room options.
inline constexpr uint8_t kPropMaxPlayers = 1;
inline constexpr uint8_t kPropOpen = 2;
inline constexpr uint8_t kPropVisible = 4;

bool IsValidUtf8(std::string_view s);

// Why the server would refuse this room name ("" when it takes it): at most kMaxNameBytes bytes
// of valid UTF-8. The client checks it before sending; the game checks names from the player
// or the command line with it, so the refusal can say why.
std::string RoomNameProblem(std::string_view name);

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void Bool(bool v) { out_.push_back(v ? 1 : 0); }
    void U16(uint16_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v);
    void F64(double v);
    void VarU32(uint32_t v);
    void VarI32(int32_t v);  // zig-zag
    void Str(std::string_view s);
    void Bytes(const uint8_t* data, size_t n);
    void RawBytes(const uint8_t* data, size_t n) { out_.insert(out_.end(), data, data + n); }
    void Vector3(const Vec3& v) { F32(v.x); F32(v.y); F32(v.z); }
    void Quaternion(const Quat& q) { F32(q.x); F32(q.y); F32(q.z); F32(q.w); }
    void Val(const Value& v);
    void Array(const ValueArray& a);
    void Props(const Properties& p);
    void StrList(const std::vector<std::string>& list);
    std::vector<uint8_t>& Buffer() { return out_; }

private:
    std::vector<uint8_t>& out_;
};

// Reads with bounds checks everywhere; the first failure latches Ok() false and every later read
// fails too, so a decoder can read a whole message and check once.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t n) : p_(data), end_(data + n) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return p_ == end_; }
    size_t Remaining() const { return static_cast<size_t>(end_ - p_); }
    const uint8_t* Cursor() const { return p_; }
    void Fail() { ok_ = false; p_ = end_; }
    void Skip(size_t n) { if (Need(n)) p_ += n; }

    uint8_t U8();
    bool Bool();
    uint16_t U16();
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32();
    double F64();
    uint32_t VarU32();
    int32_t VarI32();
    // UTF-8 string of at most maxBytes.
    std::string Str(size_t maxBytes);
    // Raw byte run (length-prefixed) of at most maxBytes; returns a view into the packet.
    const uint8_t* Bytes(size_t maxBytes, size_t& n);
    Vec3 Vector3();
    Quat Quaternion();
    // Values count against a per-message budget so a nested bomb cannot allocate much.
    Value Val(size_t& budget, int depth = 0);
    ValueArray Array(size_t& budget);
    Properties Props(size_t& budget, size_t maxEntries);
    std::vector<std::string> StrList(size_t maxItems, size_t maxBytes);
    // Floats that must be finite (positions, rotations).
    bool Finite(float v) { if (v != v || v > 3.0e38f || v < -3.0e38f) Fail(); return ok_; }

private:
    bool Need(size_t n) {
        if (!ok_ || Remaining() < n) { Fail(); return false; }
        return true;
    }
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

// What a member gets on joining a room and shows to come back into it after its link dropped.
inline constexpr size_t kRejoinTicketBytes = 16;

// Framing: a packet is one or more frames, each a varint length followed by that many bytes;
// the first byte of a frame is its MsgType.
void AppendFrame(std::vector<uint8_t>& packet, const uint8_t* msg, size_t n);

class FrameReader {
public:
    FrameReader(const uint8_t* data, size_t n, size_t maxFrame) : r_(data, n), max_(maxFrame) {}
    // false at the end or on a malformed frame (then Malformed() is true).
    bool Next(const uint8_t*& msg, size_t& n);
    bool Malformed() const { return malformed_; }

private:
    ByteReader r_;
    size_t max_;
    bool malformed_ = false;
};

}  // namespace net
