#include "apps/tumbletown/Options.h"

#include <arpa/inet.h>

#include <cstdint>

#include "net/EnetTransport.h"
#include "net/Wire.h"

namespace tumbletown {

std::string CheckOptions(const GameOptions& o) {
    const bool online = !o.server.empty();
    if (online && o.offline) return "--server and --offline contradict each other: choose one";
    if (!online && !o.offline) {
        // These only choose the game that --offline or --server starts; alone they would be dropped.
        const struct {
            const char* flag;
            const std::string& value;
        } choices[] = {{"--mode", o.mode}, {"--map", o.map}, {"--room", o.room}, {"--bot-difficulty", o.botDifficulty}};
        for (const auto& c : choices)
            if (!c.value.empty()) return std::string(c.flag) + " needs --offline or --server";
        if (o.bots) return "--bots needs --offline or --server";
    }
    // Online the members of a room cut the shared clock into periods alike; one member alone cannot change it.
    if (o.periodSeconds && !o.offline) return "--period-seconds needs --offline (an online room's period is the room's)";
    if (o.offline && !o.room.empty()) return "--room names an online room: it needs --server, not --offline";
    if (online) {
        std::string host, why;
        uint16_t port = 0;
        if (!net::SplitHostPort(o.server, host, port, &why)) return "--server \"" + o.server + "\": " + why;
        if (std::string problem = net::RoomNameProblem(o.room); !problem.empty()) return "--room: " + problem;
    }
    // Discovery sockets take IPv4 addresses only; a name would be dropped later without a word.
    for (const auto& [flag, value] : {std::pair<const char*, const std::string&>{"--lan-bind", o.lanBind},
                                      std::pair<const char*, const std::string&>{"--discovery-address", o.discoveryAddress}}) {
        in_addr ip{};
        if (!value.empty() && inet_pton(AF_INET, value.c_str(), &ip) != 1)
            return std::string(flag) + " \"" + value + "\": not an IPv4 address such as 127.0.0.1";
    }
    return {};
}

}  // namespace tumbletown
