#pragma once
// The room directory in Redis, for servers on several machines: a room name is claimed with
// SET NX EX and kept alive by its server's summaries, each server's summary lives under a key with
// a time-to-live, and names are given back with a compare-and-delete, so a server can only ever
// free what it holds. A server that dies drops out when its keys expire. Calls block on one
// connection (under a lock: the lobby and the workers share it); none runs per message.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/Directory.h"

struct redisContext;
struct redisReply;

namespace net {

struct RedisOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 6379;
    std::string prefix = "tumbletown:";  // every key starts with it, so games can share one Redis
    double ttlSeconds = 5;               // how long a server and its names outlive its last summary
    double timeoutSeconds = 1;           // connect and per-command
};

// "host:port" into the options; false (and why) on anything else.
bool ParseRedisAddress(const std::string& text, RedisOptions& out, std::string& error);

class RedisDirectory final : public RoomDirectory {
public:
    explicit RedisDirectory(RedisOptions options);
    ~RedisDirectory() override;
    RedisDirectory(const RedisDirectory&) = delete;
    RedisDirectory& operator=(const RedisDirectory&) = delete;

    // Connects and checks the server answers; false and the reason when it does not. The other
    // calls connect again by themselves after an error.
    bool Connect(std::string& error);
    // The last error, empty when the last call went through.
    std::string LastError() const;

    // A claim that cannot reach Redis fails: two servers must never both think they hold a name.
    bool Claim(const std::string& name, const std::string& address) override;
    void Release(const std::string& name, const std::string& address) override;
    std::string Locate(const std::string& name) override;
    // Also keeps the names of the summary's rooms alive.
    void Publish(const ServerSummary& s) override;
    void Withdraw(const std::string& address) override;
    std::vector<ServerSummary> Servers() override;

private:
    using Reply = std::unique_ptr<redisReply, void (*)(void*)>;
    Reply Command(const std::vector<std::string>& args);  // under mutex_
    void Pipeline(const std::vector<std::vector<std::string>>& commands);  // answers unread
    bool EnsureConnected();
    std::string RoomKey(const std::string& name) const { return options_.prefix + "room:" + name; }
    std::string ServerKey(const std::string& address) const { return options_.prefix + "server:" + address; }
    std::string ServersKey() const { return options_.prefix + "servers"; }
    std::string TtlText() const;

    RedisOptions options_;
    mutable std::mutex mutex_;
    redisContext* ctx_ = nullptr;
    std::string error_;
    std::map<std::string, std::vector<std::string>> published_;  // address -> its room names last said
};

}  // namespace net
