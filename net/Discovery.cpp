/*
 * Encodes and checks the two discovery datagrams and runs both ends over non-blocking IPv4 UDP
 * sockets. The probe sends a request with a random nonce and remembers it; the responder checks
 * the request, spends a token and echoes the nonce with its game port and name; the probe then
 * accepts answers whose nonce it still remembers. Neither side waits or uses a thread, so results
 * arrive only when the owner calls Poll again.
 */
#include "net/Discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace net {

namespace {

constexpr uint8_t kRequestMagic[4] = {'T', 'T', 'D', 'Q'};
constexpr uint8_t kAnswerMagic[4] = {'T', 'T', 'D', 'A'};
// Answers a second, and how many may go at once.
constexpr double kAnswersPerSecond = 20;
constexpr double kAnswerBurst = 40;
// Datagrams read in one poll, so a flood cannot hold the server's loop.
constexpr int kMaxReadsPerPoll = 64;
// An answer to a request older than the last eight no longer matches and is skipped.
constexpr size_t kNoncesKept = 8;

// Writes the high byte first whatever the machine's byte order: 7349 (0x1CB5) becomes 0x1C, 0xB5.
// Get16 reverses it.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v & 0xff);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool AllZero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Takes dotted addresses and the word "localhost" only. Other host names fail here instead of
// starting a lookup that could block.
bool ParseIPv4(const std::string& host, in_addr& out) {
    if (host == "localhost") return inet_pton(AF_INET, "127.0.0.1", &out) == 1;
    return inet_pton(AF_INET, host.c_str(), &out) == 1;
}

int OpenUdp(const std::string& bindHost, uint16_t port, bool broadcast, std::string& error) {
    in_addr ip{};
    if (!ParseIPv4(bindHost, ip)) {
        error = "not an IPv4 address: " + bindHost;
        return -1;
    }
    // Non-blocking matters: both Poll loops read until recvfrom fails, and on a blocking socket
    // they would hang once the queue was empty.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // The system refuses sends to a broadcast address without this option. Only the probe asks for
    // it, as the responder replies to single senders.
    if (broadcast) {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr = ip;
    addr.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // The message is built before close, which may overwrite errno.
        error = "cannot bind " + bindHost + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Layout: magic in bytes 0-3, version in 4, zero in 5, nonce in 6-7, zeros up to 48. The array
// must start zeroed because the decoder refuses a request with anything else in the padding.
std::array<uint8_t, kDiscoveryRequestSize> EncodeDiscoveryRequest(uint16_t nonce) {
    std::array<uint8_t, kDiscoveryRequestSize> d{};
    std::memcpy(d.data(), kRequestMagic, 4);
    d[4] = kDiscoveryVersion;
    Put16(&d[6], nonce);
    return d;
}

std::optional<uint16_t> DecodeDiscoveryRequest(const uint8_t* data, size_t size) {
    if (!data || size != kDiscoveryRequestSize) return std::nullopt;
    if (std::memcmp(data, kRequestMagic, 4) != 0 || data[4] != kDiscoveryVersion || data[5] != 0) return std::nullopt;
    if (!AllZero(data + 8, kDiscoveryRequestSize - 8)) return std::nullopt;
    return Get16(data + 6);
}

std::vector<uint8_t> EncodeDiscoveryAnswer(const DiscoveryAnswer& a) {
    std::string name = a.name.substr(0, kDiscoveryNameMax);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    // The name is already cut to 32 bytes, so the answer is at most 16 + 32 = 48 bytes, the size
    // of a request. Bytes 12-15 stay zero, as the decoder demands.
    std::vector<uint8_t> d(kDiscoveryAnswerHeader + name.size(), 0);
    std::memcpy(d.data(), kAnswerMagic, 4);
    d[4] = kDiscoveryVersion;
    d[5] = static_cast<uint8_t>(name.size());
    Put16(&d[6], a.nonce);
    Put16(&d[8], a.gamePort);
    d[10] = a.rooms;
    d[11] = a.players;
    std::memcpy(d.data() + kDiscoveryAnswerHeader, name.data(), name.size());
    return d;
}

std::optional<DiscoveryAnswer> DecodeDiscoveryAnswer(const uint8_t* data, size_t size) {
    // The request size serves as the upper bound because the longest answer is equally long. The
    // header must be complete before any field is read.
    if (!data || size < kDiscoveryAnswerHeader || size > kDiscoveryRequestSize) return std::nullopt;
    if (std::memcmp(data, kAnswerMagic, 4) != 0 || data[4] != kDiscoveryVersion) return std::nullopt;
    const size_t n = data[5];
    // The length must match exactly: a name length of 5 is accepted only in a 21-byte datagram.
    if (n > kDiscoveryNameMax || size != kDiscoveryAnswerHeader + n || !AllZero(data + 12, 4)) return std::nullopt;
    DiscoveryAnswer a;
    a.nonce = Get16(data + 6);
    a.gamePort = Get16(data + 8);
    if (a.gamePort == 0) return std::nullopt;
    a.rooms = data[10];
    a.players = data[11];
    a.name.assign(reinterpret_cast<const char*>(data + kDiscoveryAnswerHeader), n);
    // Cleaned again on receipt, since the sender need not have used the encoder above.
    for (char& c : a.name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return a;
}

// ---- responder

std::unique_ptr<DiscoveryResponder> DiscoveryResponder::Open(const std::string& bindHost, uint16_t port, std::string& error) {
    const int fd = OpenUdp(bindHost, port, false, error);
    if (fd < 0) return nullptr;
    std::unique_ptr<DiscoveryResponder> r(new DiscoveryResponder());
    r->fd_ = fd;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // Asks the socket for its real port, because with port 0 the system picks one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    r->port_ = ntohs(addr.sin_port);
    r->tokens_ = kAnswerBurst;
    return r;
}

DiscoveryResponder::~DiscoveryResponder() {
    if (fd_ >= 0) close(fd_);
}

int DiscoveryResponder::Poll(const DiscoveryAnswer& about, double now) {
    // The first call only sets the starting time. Callers may therefore use any zero point for
    // their clock, as only differences count.
    if (!started_) {
        started_ = true;
        lastRefill_ = now;
    }
    // With 10 tokens left, half a second adds 0.5 * 20 and gives 20; two seconds would give 50,
    // capped at 40. A clock that steps back adds nothing and takes nothing away.
    tokens_ = std::min(kAnswerBurst, tokens_ + std::max(0.0, now - lastRefill_) * kAnswersPerSecond);
    lastRefill_ = now;
    int sent = 0;
    uint8_t buf[kDiscoveryRequestSize + 1];
    for (int i = 0; i < kMaxReadsPerPoll; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // One byte more than a request, so a longer datagram shows as too long.
        const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Normally this means the queue is empty; any other receive error also ends this round.
        if (n < 0) break;
        const auto nonce = DecodeDiscoveryRequest(buf, static_cast<size_t>(n));
        // Requests over the rate are read and thrown away too, so they do not wait in the queue to
        // be answered late.
        if (!nonce || len != sizeof from || from.sin_port == 0 || tokens_ < 1) {
            ++dropped_;
            continue;
        }
        // Spent before sending, so a failed send still costs a token but is not counted as sent.
        tokens_ -= 1;
        DiscoveryAnswer a = about;
        a.nonce = *nonce;
        const std::vector<uint8_t> d = EncodeDiscoveryAnswer(a);
        if (sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from) ==
            static_cast<ssize_t>(d.size()))
            ++sent;
    }
    return sent;
}

// ---- probe

std::unique_ptr<DiscoveryProbe> DiscoveryProbe::Open(const std::string& bindHost, std::string& error) {
    // Port 0 lets the system choose a free port; answers come back to it because it is the source
    // of the requests.
    const int fd = OpenUdp(bindHost, 0, true, error);
    if (fd < 0) return nullptr;
    std::unique_ptr<DiscoveryProbe> p(new DiscoveryProbe());
    p->fd_ = fd;
    return p;
}

DiscoveryProbe::~DiscoveryProbe() {
    if (fd_ >= 0) close(fd_);
}

bool DiscoveryProbe::Send(const std::string& host, uint16_t port) {
    in_addr ip{};
    if (port == 0 || !ParseIPv4(host, ip)) return false;
    const uint16_t nonce = static_cast<uint16_t>(random_() & 0xffff);
    // Remembered before the send. The ninth nonce pushes out the first.
    nonces_.push_back(nonce);
    if (nonces_.size() > kNoncesKept) nonces_.erase(nonces_.begin());
    const auto d = EncodeDiscoveryRequest(nonce);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = ip;
    to.sin_port = htons(port);
    return sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(d.size());
}

// A matching nonce is kept, not used up, because one broadcast can draw answers from many servers.
// A server that answers two requests is therefore appended twice, and merging duplicates is left
// to the caller.
void DiscoveryProbe::Poll(std::vector<Found>& out) {
    uint8_t buf[kDiscoveryRequestSize + 1];
    for (int i = 0; i < kMaxReadsPerPoll; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        const auto a = DecodeDiscoveryAnswer(buf, static_cast<size_t>(n));
        if (!a || len != sizeof from) continue;
        if (std::find(nonces_.begin(), nonces_.end(), a->nonce) == nonces_.end()) continue;
        char ip[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip)) continue;
        Found f;
        // Joins the sender's IP to the game port inside the answer. The datagram's own source port
        // belongs to the discovery socket, not to the game.
        f.address = std::string(ip) + ":" + std::to_string(a->gamePort);
        f.name = a->name;
        f.rooms = a->rooms;
        f.players = a->players;
        out.push_back(std::move(f));
    }
}

}  // namespace net
