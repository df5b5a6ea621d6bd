#pragma once
// Transports behind one interface: ENet for real play, an in-memory network for tests.
// Both deliver whole packets on two channels: Reliable (ordered, never lost) and Unreliable
// (sequenced: late packets are dropped, none is delivered twice).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/Wire.h"

namespace net {

using PeerId = uint32_t;

inline constexpr uint16_t kClientLeft = 1;

enum class TransportEventType : uint8_t { None, Connected, Disconnected, Received };

struct TransportEvent {
    TransportEventType type = TransportEventType::None;
    PeerId peer = 0;
    Channel channel = Channel::Reliable;
    std::vector<uint8_t> data;  // reused between polls to avoid allocation
    std::string address;        // remote host (no port) on Connected: what connection limits key on
    // On Disconnected at a client: the server's reason (an ErrorCode), 0 if none. At the server:
    // kClientLeft when the client went on purpose, 0 when the link was lost.
    uint16_t code = 0;
};

class ServerTransport {
public:
    virtual ~ServerTransport() = default;
    // Non-blocking; false when nothing is ready.
    virtual bool Poll(TransportEvent& out) = 0;
    virtual void Send(PeerId peer, Channel channel, const uint8_t* data, size_t n) = 0;
    // Sends what was queued for the peer, then closes; no further events for it.
    virtual void Disconnect(PeerId peer) = 0;
    // Closes at once, throwing away what still waits to be sent; the reason code (an ErrorCode)
    // travels with the close. No further events for the peer.
    virtual void Drop(PeerId peer, uint16_t /*code*/) { Disconnect(peer); }
    // Bytes handed to Send for the peer that the transport still holds: not yet sent, or sent
    // reliably and not yet acknowledged. What a slow reader piles up.
    virtual size_t Queued(PeerId /*peer*/) const { return 0; }
    virtual void Flush() {}
    // Blocks until input may be ready or the timeout passes; in-memory transports return at once.
    virtual void Wait(int /*timeoutMs*/) {}
};

class ClientTransport {
public:
    virtual ~ClientTransport() = default;
    virtual bool Poll(TransportEvent& out) = 0;
    virtual void Send(Channel channel, const uint8_t* data, size_t n) = 0;
    virtual void Disconnect() = 0;
    // A disconnect that tells the server this end goes on purpose (not a lost link), so the
    // room lets its member go at once instead of keeping its place for a return.
    virtual void Leave() { Disconnect(); }
    virtual void Flush() {}
    // Bytes received at the transport level, for bandwidth figures.
    virtual uint64_t BytesReceived() const { return 0; }
};

// Makes client transports from an address text; the client owns what it gets.
class TransportFactory {
public:
    virtual ~TransportFactory() = default;
    // nullptr and an error text when the address is unusable (the connect is refused at once).
    // keepAliveSeconds: how long a silent link is kept before it counts as lost.
    virtual std::unique_ptr<ClientTransport> Open(const std::string& address, double keepAliveSeconds,
                                                  std::string& error) = 0;
};

}  // namespace net
