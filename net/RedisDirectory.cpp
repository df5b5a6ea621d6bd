/*
 * Keeps room-name claims and server summaries as expiring Redis keys over one hiredis connection
 * guarded by a mutex. The public calls take the lock and go through Command or Pipeline, which
 * connect when needed, free the connection after an I/O error and record the reason in error_.
 * Claim writes a name if nobody holds it; after that Publish must come more often than the
 * time-to-live, as it renews the summary and the names. published_ remembers the room names last
 * reported for an address, so Withdraw can give them back.
 */
#include "net/RedisDirectory.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cmath>
#include <charconv>

namespace net {

namespace {
// Only the holder may touch a name: these run atomically inside Redis.
constexpr const char* kRefreshIfMine =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) end return 0";
// One script for the check and the delete closes the gap between a GET and a DEL, in which the
// name could expire and be claimed by another server.
constexpr const char* kDeleteIfMine =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end return 0";

// Splits into whole seconds and microseconds: 1.5 becomes 1 and 500000. Expects a value that is
// not negative.
timeval ToTimeval(double seconds) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(seconds);
    tv.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
    return tv;
}
}  // namespace

bool ParseRedisAddress(const std::string& text, RedisOptions& out, std::string& error) {
    // The last colon splits host and port, so a host with colons of its own stays whole: 'a:b:70'
    // gives host 'a:b' and port 70.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        error = "'" + text + "' is not HOST:PORT";
        return false;
    }
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, port);
    // The number must reach the end of the text, or '70x' would pass as 70. The options are
    // written after this check, so a failure leaves them as they were.
    if (ec != std::errc() || end != last || port == 0 || port > 65535) {
        error = "'" + text + "' has no valid port";
        return false;
    }
    out.host = text.substr(0, colon);
    out.port = static_cast<uint16_t>(port);
    return true;
}

RedisDirectory::RedisDirectory(RedisOptions options) : options_(std::move(options)) {}

RedisDirectory::~RedisDirectory() {
    if (ctx_) redisFree(ctx_);
}

// PX and PEXPIRE take whole milliseconds, so 5 seconds becomes '5000'. The floor of 1 avoids a
// zero expiry, which SET refuses.
std::string RedisDirectory::TtlText() const {
    return std::to_string(std::max<long long>(1, std::llround(options_.ttlSeconds * 1000)));
}

bool RedisDirectory::Connect(std::string& error) {
    std::lock_guard lock(mutex_);
    bool ok = EnsureConnected();
    if (ok) {
        // EnsureConnected is content with a context that exists, and that one may have died since
        // its last use; PING finds out.
        Reply pong = Command({"PING"});
        ok = pong && pong->type == REDIS_REPLY_STATUS;
    }
    error = error_;
    return ok;
}

std::string RedisDirectory::LastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Leaves ctx_ either null or connected, which is why a non-null pointer is enough to return early.
// hiredis can hand back a context that carries an error, and it has to be freed as well.
bool RedisDirectory::EnsureConnected() {
    if (ctx_) return true;
    ctx_ = redisConnectWithTimeout(options_.host.c_str(), options_.port, ToTimeval(options_.timeoutSeconds));
    if (!ctx_ || ctx_->err) {
        error_ = "cannot reach Redis at " + options_.host + ":" + std::to_string(options_.port) + ": " +
                 (ctx_ ? ctx_->errstr : "out of memory");
        if (ctx_) redisFree(ctx_);
        ctx_ = nullptr;
        return false;
    }
    redisSetTimeout(ctx_, ToTimeval(options_.timeoutSeconds));
    return true;
}

// Null means an I/O failure or an error reply, with the reason in error_; a nil answer is a real
// reply and not null. Arguments go as pointer and length, so an encoded summary may contain zero
// bytes.
RedisDirectory::Reply RedisDirectory::Command(const std::vector<std::string>& args) {
    Reply none(nullptr, freeReplyObject);
    if (!EnsureConnected()) return none;
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    auto* r = static_cast<redisReply*>(redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()));
    if (!r) {
        // The connection is unusable after an I/O error: start afresh on the next call.
        error_ = std::string("Redis: ") + ctx_->errstr;
        redisFree(ctx_);
        ctx_ = nullptr;
        return none;
    }
    Reply reply(r, freeReplyObject);
    if (r->type == REDIS_REPLY_ERROR) {
        error_ = std::string("Redis: ") + std::string(r->str, r->len);
        return none;
    }
    error_.clear();
    return reply;
}

bool RedisDirectory::Claim(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    Reply r = Command({"SET", RoomKey(name), address, "NX", "PX", TtlText()});
    return r && r->type == REDIS_REPLY_STATUS;  // nil: someone holds it
}

void RedisDirectory::Release(const std::string& name, const std::string& address) {
    std::lock_guard lock(mutex_);
    Command({"EVAL", kDeleteIfMine, "1", RoomKey(name), address});
    auto it = published_.find(address);
    if (it != published_.end()) std::erase(it->second, name);
}

std::string RedisDirectory::Locate(const std::string& name) {
    std::lock_guard lock(mutex_);
    Reply r = Command({"GET", RoomKey(name)});
    if (!r || r->type != REDIS_REPLY_STRING) return {};
    return std::string(r->str, r->len);
}

void RedisDirectory::Publish(const ServerSummary& s) {
    std::lock_guard lock(mutex_);
    const std::vector<uint8_t> bytes = EncodeSummary(s);
    const std::string ttl = TtlText();
    if (!Command({"SET", ServerKey(s.address), std::string(bytes.begin(), bytes.end()), "PX", ttl})) return;
    // Comes after the summary is stored, because Servers removes an address from the set when it
    // finds no summary for it.
    Command({"SADD", ServersKey(), s.address});
    std::vector<std::string>& names = published_[s.address];
    // The list is replaced, so rooms that have closed drop out of what Withdraw gives back.
    names.clear();
    std::vector<std::vector<std::string>> refreshes;
    for (auto& room : s.rooms) {
        names.push_back(room.name);
        refreshes.push_back({"EVAL", kRefreshIfMine, "1", RoomKey(room.name), s.address, ttl});
    }
    Pipeline(refreshes);
}

// As many replies must be read as commands were appended, or the next Command would receive an
// answer meant for an earlier one.
void RedisDirectory::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    if (commands.empty() || !EnsureConnected()) return;
    // All sent at once, then all answers read: one round trip however many rooms there are.
    for (auto& args : commands) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data());
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        void* r = nullptr;
        // After a failed read the remaining answers are lost with the connection, so the loop ends
        // and the next call connects afresh.
        if (redisGetReply(ctx_, &r) != REDIS_OK || !r) {
            error_ = std::string("Redis: ") + ctx_->errstr;
            redisFree(ctx_);
            ctx_ = nullptr;
            return;
        }
        freeReplyObject(r);
    }
}

void RedisDirectory::Withdraw(const std::string& address) {
    std::lock_guard lock(mutex_);
    Command({"DEL", ServerKey(address)});
    Command({"SREM", ServersKey(), address});
    auto it = published_.find(address);
    if (it == published_.end()) return;
    // Compared with the address first, since a name may have expired and passed to another server
    // in the meantime.
    for (auto& name : it->second) Command({"EVAL", kDeleteIfMine, "1", RoomKey(name), address});
    published_.erase(it);
}

std::vector<ServerSummary> RedisDirectory::Servers() {
    std::lock_guard lock(mutex_);
    std::vector<ServerSummary> out;
    Reply members = Command({"SMEMBERS", ServersKey()});
    if (!members || members->type != REDIS_REPLY_ARRAY) return out;
    std::vector<std::string> addresses;
    for (size_t i = 0; i < members->elements; ++i) {
        const redisReply* e = members->element[i];
        if (e->type == REDIS_REPLY_STRING) addresses.emplace_back(e->str, e->len);
    }
    for (auto& address : addresses) {
        Reply r = Command({"GET", ServerKey(address)});
        // A null reply is an error and says nothing about the key, so the address stays in the
        // set.
        if (!r) continue;
        if (r->type != REDIS_REPLY_STRING) {
            // Its summary expired: the server is gone.
            Command({"SREM", ServersKey(), address});
            continue;
        }
        ServerSummary s;
        // Skips a summary that does not decode or that names an address other than the one in its
        // key.
        if (DecodeSummary(reinterpret_cast<const uint8_t*>(r->str), r->len, s) && s.address == address)
            out.push_back(std::move(s));
    }
    return out;
}

}  // namespace net
