// Hosting on this network: the server runs on a thread of the game, answers discovery with its
// own port, takes a client over ENet, and tells it why when hosting stops. Everything on
// 127.0.0.1 with free ports; each wait is bounded.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "game/multiplayer/LanHost.h"
#include "net/Client.h"
#include "net/Clock.h"
#include "net/EnetTransport.h"

namespace {

struct Watch : net::ClientListener {
    net::Client* client = nullptr;
    bool lobby = false;
    void OnConnectedToMaster() override { client->JoinLobby(); }
    bool gone = false;
    net::ErrorCode code = net::ErrorCode::Ok;
    void OnJoinedLobby() override { lobby = true; }
    void OnDisconnected(net::DisconnectCause, net::ErrorCode c, const std::string&) override {
        gone = true;
        code = c;
    }
};

template <class P> bool WaitFor(P pred, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

TEST(LanHostTest, IsFoundJoinedAndStopsTellingItsMembers) {
    game::LanSettings lan;
    lan.bindHost = "127.0.0.1";
    lan.discoveryPort = 0;  // any free one
    game::LanHost host;
    std::string error;
    ASSERT_TRUE(host.Start(lan, "Ann", error)) << error;
    ASSERT_TRUE(host.running());
    ASSERT_NE(host.discoveryPort(), 0) << host.discoveryError();
    EXPECT_EQ(host.localAddress(), "127.0.0.1:" + std::to_string(host.port()));

    auto probe = net::DiscoveryProbe::Open("127.0.0.1", error);
    ASSERT_TRUE(probe) << error;
    ASSERT_TRUE(probe->Send("127.0.0.1", host.discoveryPort()));
    std::vector<net::DiscoveryProbe::Found> found;
    ASSERT_TRUE(WaitFor([&] { probe->Poll(found); return !found.empty(); }, 5));
    EXPECT_EQ(found[0].address, host.localAddress());
    EXPECT_EQ(found[0].name, "Ann");

    net::SteadyClock clock;
    net::EnetClientFactory factory;
    net::Client client(clock, &factory);
    Watch watch;
    watch.client = &client;
    client.AddListener(&watch);
    net::ClientSettings s;
    s.address = found[0].address;
    ASSERT_TRUE(client.Connect(s)) << client.ConnectError();
    ASSERT_TRUE(WaitFor([&] { client.Service(); return watch.lobby; }, 10));

    // Stopping hosts joins the thread; the member hears it was a shutdown, not a lost link.
    std::thread stopper([&] { host.Stop(); });
    EXPECT_TRUE(WaitFor([&] { client.Service(); return watch.gone; }, 10));
    stopper.join();
    EXPECT_FALSE(host.running());
    EXPECT_EQ(watch.code, net::ErrorCode::ServerShutdown);
    client.RemoveListener(&watch);
}

// A second host on the same discovery port still hosts; it is only not found.
TEST(LanHostTest, ATakenDiscoveryPortStillHosts) {
    game::LanSettings lan;
    lan.bindHost = "127.0.0.1";
    lan.discoveryPort = 0;
    game::LanHost first, second;
    std::string error;
    ASSERT_TRUE(first.Start(lan, "one", error)) << error;
    lan.discoveryPort = first.discoveryPort();
    ASSERT_TRUE(second.Start(lan, "two", error)) << error;
    EXPECT_TRUE(second.running());
    EXPECT_EQ(second.discoveryPort(), 0);
    EXPECT_FALSE(second.discoveryError().empty());
}

}  // namespace
