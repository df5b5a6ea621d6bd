// Finding room servers on the network: the two datagrams, junk refused, and a request answered
// over loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "net/Discovery.h"
#include "tests/net/ProcessUtil.h"

namespace {

// The valid request has to decode first, under ASSERT, since the refusals below would prove
// nothing if the decoder turned everything away. Each case then spoils one thing in a fresh copy
// of it.
TEST(DiscoveryTest, OnlyTheExactRequestIsAccepted) {
    // The two bytes of 0xBEEF differ, so an encoder and decoder that disagreed on byte order would
    // give 0xEFBE.
    const auto good = net::EncodeDiscoveryRequest(0xBEEF);
    ASSERT_EQ(net::DecodeDiscoveryRequest(good.data(), good.size()), 0xBEEF);

    struct Case {
        const char* what;
        size_t at;      // byte to change (or size to cut to, when `cut`)
        uint8_t value;
        // With `cut` set, `value` is ignored and no byte changes.
        bool cut;
    };
    const Case cases[] = {
        {"wrong magic", 0, 'X', false},
        {"another version", 4, 2, false},
        {"reserved byte set", 5, 1, false},
        {"padding not zero", 40, 7, false},
        {"too short", 47, 0, true},
        {"only the header", 8, 0, true},
        {"empty", 0, 0, true},
    };
    for (const Case& c : cases) {
        auto d = good;
        size_t size = d.size();
        // A cut only lowers the size handed over; the bytes behind it stay intact, so the decoder
        // must go by the size and not by what it finds in memory.
        if (c.cut) size = c.at;
        else d[c.at] = c.value;
        EXPECT_FALSE(net::DecodeDiscoveryRequest(d.data(), size)) << c.what;
    }
    std::vector<uint8_t> longer(good.begin(), good.end());
    // The added byte is zero, just like valid padding, so nothing but a check of the total length
    // can refuse it.
    longer.push_back(0);
    EXPECT_FALSE(net::DecodeDiscoveryRequest(longer.data(), longer.size())) << "too long";
}

TEST(DiscoveryTest, AnswersCarryPortAndNameAndRefuseJunk) {
    net::DiscoveryAnswer a;
    a.nonce = 7;
    a.gamePort = 40123;
    a.rooms = 3;
    a.players = 5;
    // One name tests two rules: the newline must be replaced and the excess length cut off.
    // Neither makes the encoder fail.
    a.name = std::string("Bob\n's game, with a name far too long to fit");
    const auto d = net::EncodeDiscoveryAnswer(a);
    // With this bound a responder never sends back more bytes than a request brought in.
    EXPECT_LE(d.size(), net::kDiscoveryRequestSize) << "never larger than the request";
    auto back = net::DecodeDiscoveryAnswer(d.data(), d.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->nonce, 7);
    EXPECT_EQ(back->gamePort, 40123);
    EXPECT_EQ(back->rooms, 3);
    EXPECT_EQ(back->players, 5);
    EXPECT_EQ(back->name.size(), net::kDiscoveryNameMax);
    EXPECT_EQ(back->name.substr(0, 6), "Bob 's") << "control bytes become spaces";

    // Returns true when the decoder refuses the changed datagram. Every call edits its own copy of
    // `d`, so the changes don't add up and each refusal has a single cause.
    auto bad = [&](auto change) {
        auto x = d;
        change(x);
        return !net::DecodeDiscoveryAnswer(x.data(), x.size());
    };
    EXPECT_TRUE(bad([](auto& x) { x[0] = 'Q'; })) << "wrong magic";
    EXPECT_TRUE(bad([](auto& x) { x[4] = 9; })) << "another version";
    // Byte 5 holds the length of the name. One more than the true length points one byte past the
    // datagram's end.
    EXPECT_TRUE(bad([](auto& x) { x[5] = static_cast<uint8_t>(x[5] + 1); })) << "name length past the end";
    // The opposite mismatch: the length byte stays right while the last byte of the name is gone.
    EXPECT_TRUE(bad([](auto& x) { x.pop_back(); })) << "cut short";
    // The port sits in bytes 8 and 9. 40123 is 0x9CBB, with neither byte zero, so both must be
    // cleared to get port 0.
    EXPECT_TRUE(bad([](auto& x) { x[8] = 0; x[9] = 0; })) << "no game port";
    EXPECT_TRUE(bad([](auto& x) { x[13] = 1; })) << "reserved bytes set";
    EXPECT_TRUE(bad([](auto& x) { x.resize(net::kDiscoveryRequestSize + 1); })) << "too long";
}

// Random mutations of both datagrams: whatever the decoders accept is exactly a datagram the
// encoders write (nothing read past the end, no junk let through).
TEST(DiscoveryTest, MutatedDatagramsAreAcceptedOnlyWhenExact) {
    // A fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    net::DiscoveryAnswer a;
    a.nonce = 99;
    a.gamePort = 7000;
    a.name = "lan";
    const auto request = net::EncodeDiscoveryRequest(42);
    const auto answer = net::EncodeDiscoveryAnswer(a);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> d = (i % 2) ? std::vector<uint8_t>(request.begin(), request.end()) : answer;
        // With so few edits some inputs stay valid or become valid again, for example when a byte
        // is pushed and then popped. The checks on accepted datagrams therefore do get exercised.
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 3) {
                case 0: if (!d.empty()) d[rng() % d.size()] = static_cast<uint8_t>(rng()); break;
                case 1: d.push_back(static_cast<uint8_t>(rng())); break;
                case 2: if (!d.empty()) d.pop_back(); break;
            }
        }
        // Changed nonce bytes are still a valid request. Encoding the decoded nonce again must
        // give the same bytes, so a change the decoder overlooked anywhere else shows up as a
        // difference.
        if (auto nonce = net::DecodeDiscoveryRequest(d.data(), d.size())) {
            const auto again = net::EncodeDiscoveryRequest(*nonce);
            ASSERT_EQ(std::vector<uint8_t>(again.begin(), again.end()), d);
        }
        // Both decoders see every input, whichever datagram it started from. Here the size must be
        // exactly header plus name, which rules out unread bytes at the end.
        if (auto back = net::DecodeDiscoveryAnswer(d.data(), d.size())) {
            ASSERT_EQ(d.size(), net::kDiscoveryAnswerHeader + back->name.size());
            ASSERT_NE(back->gamePort, 0);
            ASSERT_LE(d.size(), net::kDiscoveryRequestSize);
        }
    }
}

// A probe on loopback finds a responder on a free port; a datagram that is not the request gets
// no answer, and an answer to a request the probe never sent is ignored.
TEST(DiscoveryTest, AProbeFindsAResponderOnLoopback) {
    std::string error;
    // Port 0 lets the system pick a free port; Port() tells which one it was.
    auto responder = net::DiscoveryResponder::Open("127.0.0.1", 0, error);
    ASSERT_TRUE(responder) << error;
    auto probe = net::DiscoveryProbe::Open("127.0.0.1", error);
    ASSERT_TRUE(probe) << error;
    net::DiscoveryAnswer about;
    about.gamePort = 41000;
    about.rooms = 2;
    about.name = "Host";

    // Junk first: it is dropped unanswered.
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(responder->Port());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        const char junk[] = "hello, any servers?";
        // `sizeof junk` counts the closing zero byte, so 20 bytes are sent.
        sendto(fd, junk, sizeof junk, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        int answered = 0;
        // Delivery isn't immediate even on loopback, so polling goes on until the drop is counted
        // or 100 tries are used up.
        for (int i = 0; i < 100 && responder->dropped() == 0; ++i) {
            answered += responder->Poll(about, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(answered, 0);
        EXPECT_EQ(responder->dropped(), 1u);
        close(fd);
    }
    auto other = net::DiscoveryProbe::Open("127.0.0.1", error);
    ASSERT_TRUE(other);
    ASSERT_TRUE(probe->Send("127.0.0.1", responder->Port()));
    std::vector<net::DiscoveryProbe::Found> found;
    double now = 0;
    for (int i = 0; i < 200 && found.empty(); ++i) {
        // The responder's time is passed in by the caller; here it advances 0.01 a pass, whatever
        // the real clock says.
        responder->Poll(about, now += 0.01);
        probe->Poll(found);
        if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(found.size(), 1u);
    // The port is the advertised game port, 41000, and not the UDP port that the responder
    // answered from.
    EXPECT_EQ(found[0].address, "127.0.0.1:41000");
    EXPECT_EQ(found[0].name, "Host");
    EXPECT_EQ(found[0].rooms, 2);

    // `other` never sent a request, so an answer it receives is not its own: nothing is found.
    std::vector<net::DiscoveryProbe::Found> none;
    other->Poll(none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(probe->Send("not-an-address", responder->Port()));
    EXPECT_FALSE(probe->Send("127.0.0.1", 0));
}

// The standalone room server answers too when asked to, with its game port.
TEST(DiscoveryTest, TheRoomServerAnswersOnItsDiscoveryPort) {
    // A port that was free a moment ago.
    std::string error;
    int udp = 0;
    {
        // The responder lives only in this block, because the server started below must be able to
        // bind the same port.
        auto taken = net::DiscoveryResponder::Open("127.0.0.1", 0, error);
        ASSERT_TRUE(taken) << error;
        udp = taken->Port();
    }
    nettest::Child server;
    const int port = nettest::StartServer(server, {"--discovery-port", std::to_string(udp), "--discovery-name", "Lobby"});
    ASSERT_GT(port, 0) << "the room server did not start";
    auto probe = net::DiscoveryProbe::Open("127.0.0.1", error);
    ASSERT_TRUE(probe) << error;
    std::vector<net::DiscoveryProbe::Found> found;
    for (int i = 0; i < 100 && found.empty(); ++i) {
        // A datagram sent before the server listens is lost, so the request is repeated on passes
        // 0, 20, 40, 60 and 80, roughly every 400 ms.
        if (i % 20 == 0) probe->Send("127.0.0.1", static_cast<uint16_t>(udp));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        probe->Poll(found);
    }
    ASSERT_EQ(found.size(), 1u);
    // `udp` is where the request went, while `port` is the game port that StartServer returned;
    // the answer must name the latter.
    EXPECT_EQ(found[0].address, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(found[0].name, "Lobby");
}

}  // namespace
