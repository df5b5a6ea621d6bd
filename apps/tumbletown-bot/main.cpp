// tumbletown-bot: a load generator. Creates rooms, fills them with bot players that stream
// 8-byte states and send calls, and prints one JSON line of what it measured.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "apps/FiniteNumber.h"
#include "apps/tumbletown-bot/BotLoad.h"
#include "net/EnetTransport.h"

#include <enet/enet.h>

namespace {
class StderrLogger final : public net::Logger {
public:
    // The length goes with the text because a string_view need not end in a zero byte. RunRooms
    // calls this from several threads, so each message is written by a single fprintf, which keeps
    // its line whole.
    void Log(net::LogLevel level, std::string_view text) override {
        std::fprintf(stderr, "[%s] %.*s\n", net::LogLevelName(level), static_cast<int>(text.size()), text.data());
    }
};
}  // namespace

// Exits with 0 for a run without errors, 1 when any were counted and 2 for an unusable address;
// CLI11 picks the code for bad flags and --help. Standard output gets only the JSON line from
// here, and messages go to stderr.
int main(int argc, char** argv) {
    CLI::App app{"Tumbletown load bots"};
    bot::LoadOptions o;
    const CLI::Validator finite = apps::FiniteNumber();
    app.add_option("--server", o.server, "Server HOST:PORT")->required();
    app.add_option("--rooms", o.rooms, "Rooms to create")->check(CLI::Range(1, 10000))->capture_default_str();
    // 255 is also the most that RunRooms can put into a room's 8-bit player limit.
    app.add_option("--players-per-room", o.playersPerRoom, "Players in each room")->check(CLI::Range(1, 255))->capture_default_str();
    app.add_option("--seconds", o.seconds, "Seconds of streaming")->check(finite)->check(CLI::Range(0.1, 3600.0))->capture_default_str();
    // 0 is allowed: RunRooms turns it into a very long period.
    app.add_option("--rate", o.rate, "States per second per player")->check(finite)->check(CLI::Range(0.0, 1000.0))->capture_default_str();
    app.add_option("--calls", o.callsPerSecond, "Calls per second per player")->check(finite)->check(CLI::Range(0.0, 100.0))->capture_default_str();
    app.add_option("--state-bytes", o.stateBytes, "Bytes per state record (the first 8 carry the send time)")
        ->check(CLI::Range(8, 1024))
        ->capture_default_str();
    app.add_option("--threads", o.threads, "Threads driving the bots")->check(CLI::Range(1, 64))->capture_default_str();
    app.add_option("--app-id", o.appId, "Application id")->capture_default_str();
    app.add_option("--game-version", o.gameVersion, "Game version")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // A bad address is said at once, not after minutes of waiting for players that never connect.
    std::string host;
    uint16_t port = 0;
    if (!net::SplitHostPort(o.server, host, port)) {
        std::fprintf(stderr, "tumbletown-bot: --server must be HOST:PORT with a port from 1 to 65535, got '%s'\n",
                     o.server.c_str());
        return 2;
    }
    ENetAddress resolved{};
    // The lookup serves only as a test; RunLoad gets the original string, and SharedFactory::Open
    // resolves it again for each transport.
    if (enet_initialize() != 0 || enet_address_set_host(&resolved, host.c_str()) != 0) {
        std::fprintf(stderr, "tumbletown-bot: cannot resolve host '%s'\n", host.c_str());
        return 2;
    }

    StderrLogger logger;
    bot::LoadResult r = bot::RunLoad(o, &logger);
    std::printf("%s\n", r.ToJson().c_str());
    return r.errors == 0 ? 0 : 1;
}
