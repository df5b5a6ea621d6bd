/*
 * Encodes and decodes the binary messages, and holds the table that says which side may send each
 * message type, on which channel and in which state. ByteWriter appends to a byte vector and
 * ByteReader walks the same layout back, so a change to one side needs the matching change on the
 * other. A bad read marks the reader as failed instead of throwing, and the container readers then
 * return empty results. AppendFrame puts length-prefixed messages back to back in one packet, and
 * FrameReader splits them again.
 */
#include "net/Wire.h"

#include <array>
#include <cstring>
#include <iterator>

namespace net {

namespace {
using when::kAny, when::kHandshake, when::kInRoom, when::kOutside, when::kWelcomed;
constexpr uint8_t R = on::kReliable, U = on::kUnreliable, E = on::kEither;
constexpr Sender C = Sender::Client, S = Sender::Server;

// Room operations that arrive after their sender left are races, dropped unread; pings may come
// on either channel; state records too, when their view wants reliable delivery.
constexpr MessageRule kRules[] = {
    {MsgType::Hello, C, R, kHandshake, "Hello"},
    {MsgType::Ping, C, E, kWelcomed, "Ping"},
    {MsgType::JoinLobby, C, R, kWelcomed, "JoinLobby"},
    {MsgType::LeaveLobby, C, R, kWelcomed, "LeaveLobby"},
    {MsgType::CreateRoom, C, R, kWelcomed, "CreateRoom"},
    {MsgType::JoinRoom, C, R, kWelcomed, "JoinRoom"},
    {MsgType::JoinRandom, C, R, kWelcomed, "JoinRandom"},
    {MsgType::LeaveRoom, C, R, kInRoom, "LeaveRoom"},
    {MsgType::SetRoomProps, C, R, kInRoom, "SetRoomProps"},
    {MsgType::SetNickname, C, R, kWelcomed, "SetNickname"},
    {MsgType::Instantiate, C, R, kInRoom, "Instantiate"},
    {MsgType::Destroy, C, R, kInRoom, "Destroy"},
    {MsgType::RequestOwnership, C, R, kInRoom, "RequestOwnership"},
    {MsgType::TransferOwnership, C, R, kInRoom, "TransferOwnership"},
    {MsgType::Rpc, C, R, kInRoom, "Rpc"},
    {MsgType::State, C, E, kInRoom, "State"},

    {MsgType::Welcome, S, R, kHandshake, "Welcome"},
    {MsgType::Refused, S, R, kAny, "Refused"},
    {MsgType::Pong, S, U, kWelcomed, "Pong"},
    {MsgType::LobbyJoined, S, R, kOutside, "LobbyJoined"},
    {MsgType::LobbyLeft, S, R, kOutside, "LobbyLeft"},
    {MsgType::RoomList, S, R, kOutside, "RoomList"},
    {MsgType::LobbyStats, S, R, kOutside, "LobbyStats"},
    {MsgType::OpFailed, S, R, kWelcomed, "OpFailed"},
    {MsgType::JoinedRoom, S, R, kOutside, "JoinedRoom"},
    {MsgType::ActorJoined, S, R, kInRoom, "ActorJoined"},
    {MsgType::ActorLeft, S, R, kInRoom, "ActorLeft"},
    {MsgType::MasterChanged, S, R, kInRoom, "MasterChanged"},
    {MsgType::PropsChanged, S, R, kInRoom, "PropsChanged"},
    {MsgType::NicknameChanged, S, R, kInRoom, "NicknameChanged"},
    {MsgType::Created, S, R, kInRoom, "Created"},
    {MsgType::Destroyed, S, R, kInRoom, "Destroyed"},
    {MsgType::OwnerChanged, S, R, kInRoom, "OwnerChanged"},
    {MsgType::OwnershipRequested, S, R, kInRoom, "OwnershipRequested"},
    {MsgType::RpcIn, S, R, kInRoom, "RpcIn"},
    {MsgType::StateIn, S, E, kInRoom, "StateIn"},
    {MsgType::LeftRoom, S, R, kWelcomed, "LeftRoom"},
    {MsgType::Disconnecting, S, R, kAny, "Disconnecting"},
    {MsgType::CallName, S, R, kInRoom, "CallName"},
    {MsgType::ServerDraining, S, R, kWelcomed, "ServerDraining"},
    {MsgType::Redirect, S, R, kOutside, "Redirect"},
};

// Type byte -> position in kRules, -1 for none: one lookup per message.
constexpr std::array<int8_t, 256> IndexRules() {
    // Positions are stored as int8_t, so the table may grow to 128 rows at most; a later position
    // would turn negative and read as no rule. If two rows shared a type, the later one would win.
    std::array<int8_t, 256> index{};
    index.fill(-1);
    for (size_t i = 0; i < std::size(kRules); ++i) index[static_cast<uint8_t>(kRules[i].type)] = static_cast<int8_t>(i);
    return index;
}
// Built at compile time, so there is no start-up order to care about.
constexpr std::array<int8_t, 256> kRuleIndex = IndexRules();
}  // namespace

// The index has an entry for all 256 byte values, so a raw byte from the network needs no range
// check first. The pointer refers to static data and stays valid; nullptr means an unknown type.
const MessageRule* FindMessageRule(uint8_t type) {
    int8_t i = kRuleIndex[type];
    return i < 0 ? nullptr : &kRules[i];
}

const char* ErrorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::Ok: return "ok";
        case ErrorCode::InvalidOperation: return "invalid operation";
        case ErrorCode::InvalidArgument: return "invalid argument";
        case ErrorCode::RoomNameTaken: return "room name taken";
        case ErrorCode::RoomNotFound: return "room not found";
        case ErrorCode::RoomFull: return "room full";
        case ErrorCode::RoomClosed: return "room closed";
        case ErrorCode::NoMatchFound: return "no match found";
        case ErrorCode::ServerFull: return "server full";
        case ErrorCode::PropertyCheckFailed: return "property check failed";
        case ErrorCode::NotAllowed: return "not allowed";
        case ErrorCode::RateLimited: return "rate limited";
        case ErrorCode::ProtocolMismatch: return "protocol mismatch";
        case ErrorCode::AppIdMismatch: return "app id mismatch";
        case ErrorCode::GameVersionMismatch: return "game version mismatch";
        case ErrorCode::LimitReached: return "limit reached";
        case ErrorCode::Faulty: return "too many faults";
        case ErrorCode::HandshakeTimeout: return "handshake timeout";
        case ErrorCode::ServerShutdown: return "server shut down";
        case ErrorCode::TooSlow: return "too slow";
        case ErrorCode::Draining: return "server draining";
    }
    return "unknown error";
}

// Decodes each sequence to its code point, since the bit patterns alone do not rule out forbidden
// values. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9, which is accepted; C0 80 gives 0, which two
// bytes may not encode. An empty string is valid.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { ++i; continue; }
        size_t len;
        uint32_t cp;
        // The leading bits give the length, and the mask keeps the payload bits. A stray
        // continuation byte (80 to BF) or a lead byte from F8 up matches none of the patterns and
        // is refused.
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        // Needed because four bytes can carry values up to 0x1FFFFF.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// An empty result means the name is acceptable, and an empty name is. The limit counts bytes, not
// characters, so a name in a non-Latin script reaches it with fewer letters.
std::string RoomNameProblem(std::string_view name) {
    if (name.size() > limits::kMaxNameBytes)
        return "the room name is " + std::to_string(name.size()) + " bytes long; the limit is " +
               std::to_string(limits::kMaxNameBytes) + " bytes";
    if (!IsValidUtf8(name)) return "the room name is not valid UTF-8";
    return {};
}

// Numbers go out low byte first whatever the machine's own order: 0x1234 becomes 34 12.
void ByteWriter::U16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
}
void ByteWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies the bit pattern, so negative zero and NaN payloads are written as they are; memcpy avoids
// the undefined behaviour of reading a float through an integer pointer.
void ByteWriter::F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
}
void ByteWriter::F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
// Seven bits per byte, lowest group first, with the top bit set while more follow. 300 becomes AC
// 02: the low bits 0x2C with 0x80 added, then 300 >> 7 = 2. Values below 128 take one byte, the
// largest take five.
void ByteWriter::VarU32(uint32_t v) {
    while (v >= 0x80) {
        out_.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(v));
}
// Zigzag form keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. The left shift
// is done unsigned so that large values cannot overflow a signed type, and v >> 31 is all ones for
// a negative number, which flips the bits.
void ByteWriter::VarI32(int32_t v) {
    VarU32((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
}
// The prefix counts bytes. Nothing is checked here, but ByteReader::Str refuses text that is over
// its cap or not UTF-8, so callers have to stay within both.
void ByteWriter::Str(std::string_view s) {
    VarU32(static_cast<uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
}
void ByteWriter::Bytes(const uint8_t* data, size_t n) {
    VarU32(static_cast<uint32_t>(n));
    out_.insert(out_.end(), data, data + n);
}
// The tag is the variant's index, and the payload has to match the case for that tag in
// ByteReader::Val. Null is a tag with no payload.
void ByteWriter::Val(const Value& v) {
    U8(static_cast<uint8_t>(v.Type()));
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, bool>) Bool(x);
            else if constexpr (std::is_same_v<T, uint8_t>) U8(x);
            else if constexpr (std::is_same_v<T, int16_t>) I16(x);
            else if constexpr (std::is_same_v<T, int32_t>) I32(x);
            else if constexpr (std::is_same_v<T, float>) F32(x);
            else if constexpr (std::is_same_v<T, double>) F64(x);
            else if constexpr (std::is_same_v<T, std::string>) Str(x);
            else if constexpr (std::is_same_v<T, Vec3>) Vector3(x);
            else if constexpr (std::is_same_v<T, Quat>) Quaternion(x);
            else if constexpr (std::is_same_v<T, ValueArray>) Array(x);
            else if constexpr (std::is_same_v<T, StringDict>) {
                VarU32(static_cast<uint32_t>(x.size()));
                for (auto& [k, e] : x) { Str(k); Val(e); }
            } else {
                // Same layout as the string dictionary, except that a key is one bare byte with no
                // length.
                VarU32(static_cast<uint32_t>(x.size()));
                for (auto& [k, e] : x) { U8(k); Val(e); }
            }
        },
        v.Raw());
}
// Writes no type tag of its own, only the count and the tagged elements. Val puts the Array tag in
// front when the array is itself a value; otherwise ByteReader::Array reads this form directly.
void ByteWriter::Array(const ValueArray& a) {
    VarU32(static_cast<uint32_t>(a.size()));
    for (auto& e : a) Val(e);
}
// The map iterates in key order, so equal property sets produce equal bytes.
void ByteWriter::Props(const Properties& p) {
    VarU32(static_cast<uint32_t>(p.size()));
    for (auto& [k, v] : p) { Str(k); Val(v); }
}
void ByteWriter::StrList(const std::vector<std::string>& list) {
    VarU32(static_cast<uint32_t>(list.size()));
    for (auto& s : list) Str(s);
}

// A 0 may be real data or the result of a failed read; callers tell them apart by the reader's
// state, as VarU32 does with ok_.
uint8_t ByteReader::U8() {
    if (!Need(1)) return 0;
    return *p_++;
}
// Only 0 and 1 are accepted, so a bool has a single encoding.
bool ByteReader::Bool() {
    uint8_t b = U8();
    if (b > 1) Fail();
    return b == 1;
}
uint16_t ByteReader::U16() {
    if (!Need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return v;
}
uint32_t ByteReader::U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p_[i]) << (8 * i);
    p_ += 4;
    return v;
}
float ByteReader::F32() {
    uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
double ByteReader::F64() {
    if (!Need(8)) return 0;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p_[i]) << (8 * i);
    p_ += 8;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
// Reverses the writer: AC 02 gives 0x2C | (2 << 7) = 44 + 256 = 300. Any failure returns 0 with
// the reader marked as failed.
uint32_t ByteReader::VarU32() {
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b = U8();
        if (!ok_) return 0;
        // Four groups already hold 28 bits, so the fifth byte may add only 4. This also refuses a
        // continuation bit there, which would ask for a sixth byte.
        if (i == 4 && b > 0x0F) { Fail(); return 0; }
        v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            // One canonical form only: a trailing zero group is an overlong encoding.
            if (i > 0 && b == 0) { Fail(); return 0; }
            return v;
        }
    }
    Fail();
    return 0;
}
// Undoes the zigzag: ~(u & 1) + 1 is 0 for even u and all ones for odd u. For u = 3 that is 1 ^
// 0xFFFFFFFF, which is -2.
int32_t ByteReader::VarI32() {
    uint32_t u = VarU32();
    return static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1));
}
std::string ByteReader::Str(size_t maxBytes) {
    uint32_t n = VarU32();
    // The claimed length is checked against the cap and the bytes present before the string is
    // allocated, so a huge prefix on a short packet costs nothing.
    if (!ok_ || n > maxBytes || !Need(n)) { Fail(); return {}; }
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    if (!IsValidUtf8(s)) { Fail(); return {}; }
    return s;
}
// Returns a pointer into the packet instead of a copy, so the packet buffer must outlive its use.
// n is 0 both for an empty block and on failure; the reader's state tells which it was.
const uint8_t* ByteReader::Bytes(size_t maxBytes, size_t& n) {
    uint32_t len = VarU32();
    if (!ok_ || len > maxBytes || !Need(len)) { Fail(); n = 0; return nullptr; }
    const uint8_t* start = p_;
    p_ += len;
    n = len;
    return start;
}
Vec3 ByteReader::Vector3() {
    Vec3 v;
    v.x = F32(); v.y = F32(); v.z = F32();
    return v;
}
Quat ByteReader::Quaternion() {
    Quat q;
    q.x = F32(); q.y = F32(); q.z = F32(); q.w = F32();
    return q;
}
// The budget is passed by reference and shared by the whole tree, so it limits the total number of
// values however they are nested, while depth limits the recursion and thus the stack. Scalar
// cases may return a zero value after a failed read, so the caller has to check the reader before
// using the result.
Value ByteReader::Val(size_t& budget, int depth) {
    if (budget == 0) { Fail(); return {}; }
    --budget;
    uint8_t tag = U8();
    if (!ok_) return {};
    switch (static_cast<ValueType>(tag)) {
        case ValueType::Null: return {};
        case ValueType::Bool: return Value(Bool());
        case ValueType::UInt8: return Value(U8());
        case ValueType::Int16: return Value(I16());
        case ValueType::Int32: return Value(I32());
        case ValueType::Float: return Value(F32());
        case ValueType::Double: return Value(F64());
        case ValueType::String: return Value(Str(limits::kMaxStringBytes));
        case ValueType::Vector3: return Value(Vector3());
        case ValueType::Quaternion: return Value(Quaternion());
        case ValueType::Array: {
            if (depth >= limits::kMaxValueDepth) { Fail(); return {}; }
            uint32_t n = VarU32();
            // Every element takes at least its tag byte, so a count above the bytes left cannot be
            // honest. Testing it before reserve keeps a few bytes claiming many elements from
            // allocating memory for them.
            if (!ok_ || n > limits::kMaxArrayItems || n > budget || n > Remaining()) { Fail(); return {}; }
            ValueArray a;
            a.reserve(n);
            for (uint32_t i = 0; i < n && ok_; ++i) a.push_back(Val(budget, depth + 1));
            // A partly read container is thrown away and comes back as null.
            return ok_ ? Value(std::move(a)) : Value();
        }
        case ValueType::StringDict: {
            if (depth >= limits::kMaxValueDepth) { Fail(); return {}; }
            uint32_t n = VarU32();
            if (!ok_ || n > limits::kMaxDictEntries || n > budget || n > Remaining()) { Fail(); return {}; }
            StringDict d;
            d.reserve(n);
            for (uint32_t i = 0; i < n && ok_; ++i) {
                std::string k = Str(limits::kMaxKeyBytes);
                Value v = Val(budget, depth + 1);
                // A linear scan is enough because the entry cap bounds it. After a duplicate the
                // pair is still appended, but the failed state ends the loop and the dictionary is
                // discarded.
                for (auto& e : d)
                    if (e.first == k) Fail();
                d.emplace_back(std::move(k), std::move(v));
            }
            return ok_ ? Value(std::move(d)) : Value();
        }
        case ValueType::ByteDict: {
            if (depth >= limits::kMaxValueDepth) { Fail(); return {}; }
            uint32_t n = VarU32();
            if (!ok_ || n > limits::kMaxDictEntries || n > budget || n > Remaining()) { Fail(); return {}; }
            ByteDict d;
            d.reserve(n);
            for (uint32_t i = 0; i < n && ok_; ++i) {
                uint8_t k = U8();
                Value v = Val(budget, depth + 1);
                for (auto& e : d)
                    if (e.first == k) Fail();
                d.emplace_back(k, std::move(v));
            }
            return ok_ ? Value(std::move(d)) : Value();
        }
    }
    // Reached by a tag that names no known type. Its payload length is unknown, so the rest of the
    // data cannot be read either.
    Fail();
    return {};
}
// Elements start at depth 1, just as if a Val at depth 0 had held the array, so both routes allow
// the same nesting. The caller's budget is reduced, and can be passed on to the next read to cover
// a whole message.
ValueArray ByteReader::Array(size_t& budget) {
    uint32_t n = VarU32();
    if (!ok_ || n > limits::kMaxArrayItems || n > budget || n > Remaining()) { Fail(); return {}; }
    ValueArray a;
    a.reserve(n);
    for (uint32_t i = 0; i < n && ok_; ++i) a.push_back(Val(budget, 1));
    if (!ok_) a.clear();
    return a;
}
Properties ByteReader::Props(size_t& budget, size_t maxEntries) {
    uint32_t n = VarU32();
    Properties p;
    if (!ok_ || n > maxEntries || n > budget || n > Remaining()) { Fail(); return p; }
    for (uint32_t i = 0; i < n && ok_; ++i) {
        std::string k = Str(limits::kMaxKeyBytes);
        Value v = Val(budget, 1);
        // Stops before a half-read key or value can enter the map.
        if (!ok_) break;
        // Empty and repeated keys are refused. The sender's order does not matter, since the map
        // sorts.
        if (k.empty() || !p.emplace(std::move(k), std::move(v)).second) Fail();
    }
    if (!ok_) p.clear();
    return p;
}
// Each string needs at least its length byte, hence the test against the bytes left. Empty and
// repeated strings are allowed here, unlike property keys.
std::vector<std::string> ByteReader::StrList(size_t maxItems, size_t maxBytes) {
    uint32_t n = VarU32();
    std::vector<std::string> out;
    if (!ok_ || n > maxItems || n > Remaining()) { Fail(); return out; }
    for (uint32_t i = 0; i < n && ok_; ++i) out.push_back(Str(maxBytes));
    if (!ok_) out.clear();
    return out;
}

// The message must not be empty, because FrameReader treats a zero length as malformed.
void AppendFrame(std::vector<uint8_t>& packet, const uint8_t* msg, size_t n) {
    ByteWriter w(packet);
    w.VarU32(static_cast<uint32_t>(n));
    w.RawBytes(msg, n);
}

// 02 AA BB 01 CC yields a two-byte message, then a one-byte one, then false. False means either a
// clean end or a malformed packet, so the caller has to check which. The message points into the
// packet and is not copied.
bool FrameReader::Next(const uint8_t*& msg, size_t& n) {
    if (malformed_ || r_.AtEnd()) return false;
    uint32_t len = r_.VarU32();
    if (!r_.Ok() || len == 0 || len > max_ || len > r_.Remaining()) {
        // The flag stays set, because after a bad length there is no way to find where the next
        // message starts. Messages returned earlier have already been handed out.
        malformed_ = true;
        return false;
    }
    msg = r_.Cursor();
    n = len;
    r_.Skip(len);
    return true;
}

}  // namespace net
