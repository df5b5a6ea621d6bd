// The load bot against the real server: a full run of 10 rooms x 10 players ends without errors.
#include <nlohmann/json.hpp>

#include "tests/net/ProcessUtil.h"

namespace {

TEST(NetBot, TenRoomsOfTenAgainstTheServerEndWithoutErrors) {
    nettest::Child server;
    int port = nettest::StartServer(server, nettest::LoadRunLimits());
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
    // Every state goes to the nine others; loopback loses next to nothing, and what was still on
    // its way when the sending stopped is waited for, not counted as lost.
    EXPECT_GE(received, sent * 9 * 99 / 100) << line;
    EXPECT_GT(j["latency_ms"]["p99"].get<double>(), 0.0);
    EXPECT_LT(j["downlink_bytes_per_player_per_s"].get<double>(), 4096.0) << line;
}

// A bad address is refused at once; a server that does not answer is given up on, with a
// message and a non-zero exit, within the connect timeout rather than minutes.
TEST(NetBot, BadAddressesAndDeadServersEndTheRunWithAnError) {
    struct Case { const char* server; int within; };
    for (Case c : {Case{"127.0.0.1", 2000}, Case{"127.0.0.1:0", 2000}, Case{"127.0.0.1:99999", 2000},
                   Case{"no-such-host.invalid:7777", 5000}, Case{"127.0.0.1:9", 15000}}) {
        SCOPED_TRACE(c.server);
        nettest::Child bot;
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        ASSERT_TRUE(bot.Start(TT_BOT_BINARY, {"--server", c.server, "--seconds", "1"}, err[1]));
        close(err[1]);
        int rc = bot.Wait(c.within);
        EXPECT_GT(rc, 0);  // -1: still running when the bound ran out
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(err[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        close(err[0]);
        EXPECT_FALSE(text.empty());
    }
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
