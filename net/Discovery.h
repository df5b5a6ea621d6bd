#pragma once
// Finding room servers on the local network: a game sends one small request datagram to the
// discovery port (broadcast, or one address), and every room server that listens there answers
// with its game port and name. Both datagrams are fixed in docs/protocol.md; anything else that
// arrives is dropped unanswered. The answer is never larger than the request, so a forged source
// address gains an attacker nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace net {

inline constexpr uint16_t kDiscoveryPort = 7349;
inline constexpr size_t kDiscoveryRequestSize = 48;
inline constexpr size_t kDiscoveryAnswerHeader = 16;
inline constexpr size_t kDiscoveryNameMax = kDiscoveryRequestSize - kDiscoveryAnswerHeader;  // 32
inline constexpr uint8_t kDiscoveryVersion = 1;

// What a server says about itself (the nonce echoes the request's).
struct DiscoveryAnswer {
    uint16_t nonce = 0;
    uint16_t gamePort = 0;
    uint8_t rooms = 0;
    uint8_t players = 0;
    std::string name;  // cut to kDiscoveryNameMax bytes; control bytes become spaces
};

std::array<uint8_t, kDiscoveryRequestSize> EncodeDiscoveryRequest(uint16_t nonce);
// The request's nonce, or none when the datagram is not exactly the documented request.
std::optional<uint16_t> DecodeDiscoveryRequest(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeDiscoveryAnswer(const DiscoveryAnswer& answer);
// None unless the datagram is exactly a documented answer with a game port.
std::optional<DiscoveryAnswer> DecodeDiscoveryAnswer(const uint8_t* data, size_t size);

// The server's side: a UDP socket on the discovery port. Poll it from the server's loop.
class DiscoveryResponder {
public:
    // Null and the reason when the port cannot be bound (another server of this machine may
    // hold it: the game then hosts without being found).
    static std::unique_ptr<DiscoveryResponder> Open(const std::string& bindHost, uint16_t port, std::string& error);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Answers the requests waiting now with `about` (its nonce is replaced by each request's).
    // `now` in seconds paces the answers: a flood gets a few answers a second, not one each.
    // Returns the answers sent.
    int Poll(const DiscoveryAnswer& about, double now);
    uint16_t Port() const { return port_; }
    uint64_t dropped() const { return dropped_; }

private:
    DiscoveryResponder() = default;
    int fd_ = -1;
    uint16_t port_ = 0;
    double tokens_ = 0;
    double lastRefill_ = 0;
    bool started_ = false;
    uint64_t dropped_ = 0;
};

// The game's side: sends requests and collects the answers.
class DiscoveryProbe {
public:
    struct Found {
        std::string address;  // "host:port" of the room server (the answer's source and game port)
        std::string name;
        int rooms = 0;
        int players = 0;
    };

    // `bindHost` is where answers come back ("0.0.0.0" for the network, "127.0.0.1" in tests).
    static std::unique_ptr<DiscoveryProbe> Open(const std::string& bindHost, std::string& error);
    ~DiscoveryProbe();
    DiscoveryProbe(const DiscoveryProbe&) = delete;
    DiscoveryProbe& operator=(const DiscoveryProbe&) = delete;

    // Sends a request to host:port ("255.255.255.255" broadcasts). False when it cannot be sent.
    bool Send(const std::string& host, uint16_t port);
    // Appends the answers that arrived to earlier requests; junk is dropped.
    void Poll(std::vector<Found>& out);

private:
    DiscoveryProbe() = default;
    int fd_ = -1;
    std::mt19937 random_{std::random_device{}()};
    std::vector<uint16_t> nonces_;  // the last few requests' nonces
};

}  // namespace net
