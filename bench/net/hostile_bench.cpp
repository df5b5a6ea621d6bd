// What hostile load costs the real server binary (not a timed test: prints one JSON line each).
//   hostile_bench slow-reader SERVER [SECONDS] [PEER_QUEUE_KIB]
//     4 members send 7 KiB calls at their byte limit to a room where 4 others read 5 ms a second;
//     reports the server's resident memory and CPU over the run, and how many were cut.
//   hostile_bench connect-flood SERVER [SECONDS]
//     forged CONNECT datagrams from 127.0.0.2..5 as fast as 4 threads send them; reports how many
//     the server refused per second of its own CPU time.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/Client.h"
#include "net/EnetTransport.h"

// Both cases start the given server on loopback through Proc, read its CPU time from /proc, apply
// load, read the CPU time again and only then stop it. SlowReader drives eight clients from one
// thread, so a client sends or receives only when the loop services it. ConnectFlood skips the
// client code and writes raw datagrams from four threads, taking its result from what the server
// printed to stderr by the time it ended. main picks the case and returns 1 when the server did
// not start, 2 for bad usage.
extern char** environ;

namespace {

// Holds the child's pid, the read ends of its stdout and stderr pipes, and its port. Nothing runs
// on destruction: StopAndReadErr ends and reaps the child, so it comes after the last /proc
// reading.
struct Proc {
    pid_t pid = -1;
    int out = -1, err = -1;
    int port = 0;
    // Returns true only after the server has printed a first line ending in its port, so a caller
    // can connect straight away. With "--port 0" that line is the only way to learn the port.
    bool Start(const std::string& path, std::vector<std::string> args) {
        int o[2], e[2];
        if (pipe(o) != 0 || pipe(e) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        args.insert(args.begin(), path);
        // These pointers refer into the strings of args, so args must not change between here and
        // the spawn. posix_spawn needs the closing null.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent gives up its write ends so that end of file arrives when the child exits;
        // with them open, the read loop in StopAndReadErr would never finish.
        close(o[1]);
        close(e[1]);
        out = o[0];
        err = e[0];
        if (rc != 0) return false;
        std::string line;
        char c;
        // Reading single bytes stops exactly at the newline. The 5 s limit applies to the wait for
        // each byte, not to the whole line.
        pollfd p{out, POLLIN, 0};
        while (poll(&p, 1, 5000) > 0 && read(out, &c, 1) == 1 && c != '\n') line += c;
        auto colon = line.rfind(':');
        if (colon == std::string::npos) return false;
        port = std::stoi(line.substr(colon + 1));
        return true;
    }
    // Resident KiB and CPU seconds from /proc.
    long RssKiB() const {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        std::string k;
        long v = 0;
        while (f >> k) {
            if (k == "VmRSS:") {
                f >> v;
                return v;
            }
        }
        // Reached when the status file can't be read or has no VmRSS entry, so 0 means no reading.
        return 0;
    }
    double CpuSeconds() const {
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The command name, field 2, is in parentheses and may hold spaces, so counting starts
        // after the last ')'. Skipping two characters lands on field 3, which lets i match the
        // field numbers of /proc: 14 is user time, 15 is system time.
        std::istringstream in(s.substr(s.rfind(')') + 2));
        std::string x;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15; ++i) {
            in >> x;
            if (i == 14) utime = std::stoull(x);
            if (i == 15) stime = std::stoull(x);
        }
        // Both times are in clock ticks: at 100 ticks a second, 250 + 50 ticks give 3.0 s.
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // Drains stderr to its end before waiting for the exit. The other order could hang, with the
    // server blocked on a full pipe and this process blocked in waitpid.
    std::string StopAndReadErr() {
        kill(pid, SIGTERM);
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = read(err, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        int st;
        waitpid(pid, &st, 0);
        return text;
    }
};

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int SlowReader(const std::string& server, double seconds, int queueKiB) {
    Proc p;
    std::vector<std::string> args{"--bind", "127.0.0.1", "--port", "0", "--log-level", "info", "--connects-burst", "100"};
    // A queue size of 0 leaves the flag out, so the server keeps its own default.
    if (queueKiB > 0) args.insert(args.end(), {"--peer-queue-kib", std::to_string(queueKiB)});
    if (!p.Start(server, args)) return 1;
    net::SteadyClock clock;
    net::EnetClientFactory factory;
    std::vector<std::unique_ptr<net::Client>> senders, readers;
    auto connect = [&](std::vector<std::unique_ptr<net::Client>>& into, int n) {
        for (int i = 0; i < n; ++i) {
            into.push_back(std::make_unique<net::Client>(clock, &factory));
            net::ClientSettings s;
            s.address = "127.0.0.1:" + std::to_string(p.port);
            into.back()->Connect(s);
        }
    };
    connect(senders, 4);
    connect(readers, 4);
    auto pumpAll = [&] {
        for (auto& c : senders) c->Service();
        for (auto& c : readers) c->Service();
    };
    // Services every client while it waits, since no reply is taken in otherwise. It gives up
    // after 10 s whether or not pred came true.
    auto until = [&](auto pred) {
        double end = Now() + 10;
        while (Now() < end && !pred()) {
            pumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    until([&] { return senders[0]->IsConnectedAndReady(); });
    senders[0]->CreateRoom("slow", {});
    until([&] { return senders[0]->InRoom(); });
    for (size_t i = 1; i < senders.size(); ++i) senders[i]->JoinRoom("slow");
    for (auto& r : readers) r->JoinRoom("slow");
    until([&] {
        for (auto& c : senders) if (!c->InRoom()) return false;
        for (auto& c : readers) if (!c->InRoom()) return false;
        return true;
    });
    // views[i] belongs to senders[i]; the calls below rely on the two lists having the same order.
    std::vector<int> views;
    for (auto& c : senders) views.push_back(c->Instantiate("PlayerPrefab", {}, {}, 0));
    long rss0 = p.RssKiB(), rssMax = rss0;
    double cpu0 = p.CpuSeconds(), start = Now(), nextCall = start, nextRead = start + 1, nextSample = start + 1;
    net::ValueArray big(7, net::Value(std::string(1000, 'x')));
    while (Now() - start < seconds) {
        double now = Now();
        if (now >= nextCall) {  // 36 calls of 7 KiB a second each: 252 KiB/s, under the 256 KiB/s limit
            // Stepping from the due time rather than from now keeps the average rate: a pass that
            // runs late does not push back the calls after it.
            nextCall += 1.0 / 36;
            for (size_t i = 0; i < senders.size(); ++i) senders[i]->Rpc(views[i], "Big", net::RpcTarget::Others, big);
        }
        for (auto& c : senders) c->Service();
        if (now >= nextRead) {  // the readers take in 5 ms a second
            nextRead += 1;
            double end = Now() + 0.005;
            while (Now() < end) for (auto& r : readers) r->Service();
        }
        // Memory is sampled once a second, so a shorter peak between two samples does not show in
        // the maximum.
        if (now >= nextSample) {
            nextSample += 1;
            rssMax = std::max(rssMax, p.RssKiB());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    double cpu = p.CpuSeconds() - cpu0, wall = Now() - start;
    long rssEnd = p.RssKiB();
    // Judged from the clients' own state: with 1 reader still connected, readers_cut is 3.
    size_t readersLeft = 0;
    for (auto& r : readers) readersLeft += r->IsConnected() ? 1 : 0;
    std::string log = p.StopAndReadErr();
    size_t cut = 0;
    for (size_t at = 0; (at = log.find("too slow", at)) != std::string::npos; ++at) ++cut;
    // cpu_percent is relative to one core: 3 s of CPU over 20 s of run prints 15.
    std::printf("{\"case\":\"slow-reader\",\"peer_queue_kib\":%d,\"seconds\":%.1f,\"rss_start_mib\":%.1f,\"rss_max_mib\":%.1f,"
                "\"rss_end_mib\":%.1f,\"cpu_percent\":%.0f,\"readers_cut\":%zu}\n",
                queueKiB, wall, rss0 / 1024.0, rssMax / 1024.0, rssEnd / 1024.0, 100 * cpu / wall, readersLeft < 4 ? 4 - readersLeft : 0);
    (void)cut;
    return 0;
}

int ConnectFlood(const std::string& server, double seconds) {
    Proc p;
    if (!p.Start(server, {"--bind", "127.0.0.1", "--port", "0", "--log-level", "info"})) return 1;
    std::atomic<uint64_t> sent{0};
    std::vector<std::thread> threads;
    // The threads share this start by reference, so all stop at the same moment; they are joined
    // before the locals go away.
    double cpu0 = p.CpuSeconds(), start = Now();
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in from{}, to{};
            from.sin_family = to.sin_family = AF_INET;
            inet_pton(AF_INET, ("127.0.0." + std::to_string(2 + t)).c_str(), &from.sin_addr);
            inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            to.sin_port = htons(static_cast<uint16_t>(p.port));
            bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
            std::mt19937 rng(static_cast<unsigned>(t));
            // Four bytes of ENet header, the peer id and the sent time, come before the connect
            // command. The sent-time flag below announces the second pair; without it the command
            // would be expected two bytes earlier.
            std::vector<uint8_t> d(4 + sizeof(ENetProtocolConnect), 0);
            // The maximum peer id is ENet's mark for a sender that has no peer yet, as a connect
            // requires.
            uint16_t peer = htons(static_cast<uint16_t>(int{ENET_PROTOCOL_MAXIMUM_PEER_ID} | int{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME}));
            std::memcpy(d.data(), &peer, 2);
            d[4] = static_cast<uint8_t>(int{ENET_PROTOCOL_COMMAND_CONNECT} | int{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE});
            uint64_t n = 0;
            while (Now() - start < seconds) {
                // The cookie travels in the connect's data field and changes with each datagram.
                // Seeding by thread number repeats the same sequence in every run.
                uint32_t cookie = rng();
                std::memcpy(d.data() + 4 + offsetof(ENetProtocolConnect, data), &cookie, 4);
                // Counts what the local socket accepted, which can exceed what the server
                // received, as UDP may drop datagrams. The count stays in the thread until the
                // end, keeping the shared atomic out of the loop.
                if (sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) ++n;
            }
            sent += n;
            close(fd);
        });
    }
    for (auto& th : threads) th.join();
    // Gives the server time to work on datagrams still queued in its socket before its CPU time is
    // read. The pause is part of the reported seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu = p.CpuSeconds() - cpu0, wall = Now() - start;
    std::string log = p.StopAndReadErr();
    // The server's own count, from its shutdown report.
    unsigned long long refused = 0;
    // Adds up the matches in the log; stepping 8 characters, the length of "refused ", moves past
    // the current one. A match with no number after it adds nothing.
    for (size_t at = 0; (at = log.find("refused ", at)) != std::string::npos; at += 8) {
        unsigned long long v = 0;
        if (std::sscanf(log.c_str() + at, "refused %llu connects without a valid cookie", &v) == 1) refused += v;
    }
    // For example, 3,000,000 refusals in 1.5 CPU seconds give 2,000,000. The rate is 0 when the
    // CPU time did not rise by even one tick.
    std::printf("{\"case\":\"connect-flood\",\"seconds\":%.1f,\"sent\":%llu,\"refused\":%llu,\"server_cpu_seconds\":%.2f,"
                "\"refused_per_cpu_second\":%.0f}\n",
                wall, static_cast<unsigned long long>(sent.load()), refused, cpu, cpu > 0 ? refused / cpu : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s slow-reader|connect-flood SERVER [SECONDS] [PEER_QUEUE_KIB]\n", argv[0]);
        return 2;
    }
    std::string what = argv[1], server = argv[2];
    double seconds = argc > 3 ? std::atof(argv[3]) : 20;
    if (what == "slow-reader") return SlowReader(server, seconds, argc > 4 ? std::atoi(argv[4]) : 0);
    if (what == "connect-flood") return ConnectFlood(server, seconds);
    std::fprintf(stderr, "unknown case %s\n", what.c_str());
    return 2;
}
