// Peer text in logs: the escaping helper, and the server's own lines when peers send names
// built to forge a log line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/Log.h"
#include "tests/net/NetTestUtil.h"

namespace {

TEST(EscapeForLog, ControlsBackslashesAndBrokenBytesBecomeEscapes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain room 7", "plain room 7"},
        {"Комната ☃ 😀", "Комната ☃ 😀"},                      // text in any script passes
        {"a\nb", "a\\nb"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"esc\x1b[2Jgone", "esc\\x1b[2Jgone"},                 // a terminal's clear-screen
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"back\\nslash", "back\\\\nslash"},                    // a literal backslash-n stays told apart
        {"c1\xc2\x85next", "c1\\u0085next"},                   // NEL, a C1 control
        {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},                  // the first character past the C1 block
        {"bad\xff\xfe", "bad\\xff\\xfe"},
        {"cut\xe2\x98", "cut\\xe2\\x98"},                      // a sequence cut short
        {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(net::EscapeForLog(c.in), c.out);
    }
}

struct Lines : net::Logger {
    std::vector<std::string> lines;
    void Log(net::LogLevel, std::string_view text) override { lines.emplace_back(text); }
};

TEST(ServerLog, PeerNamesCannotForgeALine) {
    nettest::World w;
    Lines log;
    w.server = std::make_unique<net::Server>(*w.listener, w.clock, net::ServerConfig{}, &log, net::LogLevel::Debug);
    const std::string forged = "x\n2030-01-01T00:00:00Z [info] shutting down";

    nettest::Member& a = w.Add("a");
    ASSERT_TRUE(a.client.CreateRoom("lobby" + forged, {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a.client.InRoom(); }));
    a.client.LeaveRoom();
    w.Pump(10);
    // A peer whose application id is the forged text is cut, and the reason quotes it.
    nettest::Member& b = w.Add("", false);
    net::ClientSettings s;
    s.address = "server";
    s.appId = "app" + forged.substr(0, 40);
    ASSERT_TRUE(b.client.Connect(s));
    ASSERT_TRUE(w.PumpUntil([&] { return b.client.State() == net::ClientState::Disconnected; }));

    int quoted = 0;
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        if (line.find("x\\n2030-01-01T00:00:00Z [info]") != std::string::npos) ++quoted;
    }
    EXPECT_GE(quoted, 3) << "room created, room closed, peer cut";
}

}  // namespace
