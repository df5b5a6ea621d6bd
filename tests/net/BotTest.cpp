// The load bot against the real server: a full run of 10 rooms x 10 players ends without errors.
#include <nlohmann/json.hpp>

#include "tests/net/ProcessUtil.h"

namespace {

TEST(NetBot, TenRoomsOfTenAgainstTheServerEndWithoutErrors) {
    nettest::Child server;
    int port = nettest::StartServer(server);
    ASSERT_GT(port, 0);
    nettest::Child bot;
    ASSERT_TRUE(bot.Start(TT_BOT_BINARY, {"--server", "127.0.0.1:" + std::to_string(port), "--rooms", "10",
                                          "--players-per-room", "10", "--seconds", "5", "--rate", "10"}));
    std::string line;
    ASSERT_TRUE(bot.ReadLine(line, 40000)) << "no report from the bot";
    EXPECT_EQ(bot.Wait(5000), 0);
    EXPECT_EQ(server.Stop(), 0);

    auto j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    EXPECT_EQ(j["players"], 100) << line;
    EXPECT_EQ(j["errors"], 0) << line;
    uint64_t sent = j["sent"], received = j["received"];
    EXPECT_GT(sent, 4000u) << line;
    // Every state goes to the nine others; loopback loses next to nothing.
    EXPECT_GT(received, sent * 9 * 95 / 100) << line;
    EXPECT_GT(j["latency_ms"]["p99"].get<double>(), 0.0);
    EXPECT_LT(j["downlink_bytes_per_player_per_s"].get<double>(), 4096.0) << line;
}

// A number the range checks let through (nan compares false) is refused before any bot starts.
TEST(NetBot, NonFiniteNumbersAreRefused) {
    for (const char* flag : {"--seconds", "--rate", "--calls"}) {
        for (const char* value : {"nan", "inf"}) {
            SCOPED_TRACE(std::string(flag) + " " + value);
            nettest::Child bot;
            ASSERT_TRUE(bot.Start(TT_BOT_BINARY, {"--server", "127.0.0.1:1", "--rooms", "1", flag, value}));
            // Without a server a bot that started would still be waiting for its rooms here.
            EXPECT_GT(bot.Wait(5000), 0) << "refused at once with a non-zero exit";
        }
    }
}

}  // namespace
