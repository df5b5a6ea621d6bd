// The room server as an orchestrator sees it: its lifecycle on /readyz, its figures on /metrics,
// the remote-configuration document on /config, and a SIGTERM that drains it: no new rooms or
// joins, the running match plays on, and the players end in the menu told why.
#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/EnetTransport.h"
#include "tests/net/NetTestUtil.h"
#include "tests/net/ProcessUtil.h"
#include "tests/net/RedisProcess.h"
#include "net/RedisDirectory.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one GET. When the transfer fails, status stays 0 and type stays empty, so a check
// on status fails plainly and a polling caller can simply try again.
struct Reply {
    long status = 0;  // 0: no answer
    std::string type, body;
};

// Makes one blocking request on a fresh curl handle, so no connection or option carries over
// between calls.
Reply Get(int port, const std::string& path) {
    Reply r;
    CURL* curl = curl_easy_init();
    if (!curl) return r;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Limits the whole transfer to 3 seconds. A WaitFor whose predicate calls this can overrun its
    // own limit by about that much, since the time is checked only between calls.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning anything other than size * n would make curl abort the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(p, size * n);
        return size * n;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        char* type = nullptr;
        // The string belongs to the handle, so it has to be copied before the cleanup below. It
        // stays null when the reply has no Content-Type.
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        if (type) r.type = type;
    }
    curl_easy_cleanup(curl);
    return r;
}

// Parses the Prometheus text format strictly enough to catch a malformed line: every sample
// belongs to a family declared by # TYPE, names and labels are well formed, values are numbers.
// Samples come back keyed by their name and labels as written.
bool ParseMetrics(const std::string& text, std::map<std::string, double>& out, std::string& error) {
    // Group 1 is the name, group 2 the whole label block with its braces and group 4 the value;
    // group 3 only serves the repetition. A timestamp after the value is refused, because the
    // value must run to the end of the line.
    static const std::regex kSample(
        R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*"(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*")*\})? (\S+)$)");
    static const std::regex kType(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$)");
    std::map<std::string, std::string> families;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("# TYPE ", 0) == 0) {
            // The comma expression stores the message and then returns false.
            if (!std::regex_match(line, m, kType)) return error = "bad TYPE line: " + line, false;
            families[m[1]] = m[2];
            continue;
        }
        if (line.rfind("# HELP ", 0) == 0 || line.empty()) continue;
        if (!std::regex_match(line, m, kSample)) return error = "bad sample line: " + line, false;
        std::string name = m[1];
        std::string family = name;
        // Histogram and summary samples carry a suffix that their TYPE line lacks:
        // tumbletown_tick_seconds_count is looked up first as it stands, and if undeclared, as
        // tumbletown_tick_seconds. A name declared in its own right is therefore never shortened.
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string s = suffix;
            if (!families.count(family) && name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
                family = name.substr(0, name.size() - s.size());
        }
        if (!families.count(family)) return error = "sample without a TYPE: " + line, false;
        const std::string value = m[4];
        char* end = nullptr;
        double v = value == "+Inf" ? INFINITY : std::strtod(value.c_str(), &end);
        // The number must use up the whole text: "12x" leaves end at the x and is refused. For
        // "+Inf" strtod is not called and end is still null, so that case must be excluded before
        // end is read.
        if (value != "+Inf" && (end == value.c_str() || *end)) return error = "bad value: " + line, false;
        // Without labels group 2 is unmatched and converts to an empty string, so the key is the
        // bare name. A repeated sample overwrites the earlier one.
        out[name + std::string(m[2])] = v;
    }
    return true;
}

// A room-service series summed over the lobby and every game worker; labels are the ones after
// the worker's, as written.
double Total(const std::map<std::string, double>& m, const std::string& name, const std::string& labels = "") {
    // For a key such as name{worker="1",direction="in"} group 2 is direction="in", without the
    // comma; with no further label it is empty and equals the default argument. A series with no
    // worker label does not match, so tumbletown_state is looked up directly instead. If nothing
    // matches the sum is 0, so an expected 0 does not show that the series exists.
    static const std::regex kKey(R"(^([a-z_]+)\{worker="[a-z0-9]+"(?:,(.*))?\}$)");
    double sum = 0;
    std::smatch k;
    for (auto& [key, v] : m)
        if (std::regex_match(key, k, kKey) && k[1] == name && k[2] == labels) sum += v;
    return sum;
}

// Fetches and parses the figures, checking status, content type and format each time. These are
// EXPECTs, so a bad reply during polling fails the test even if a later poll succeeds.
std::map<std::string, double> Metrics(int httpPort) {
    Reply r = Get(httpPort, "/metrics");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.type.rfind("text/plain; version=0.0.4", 0), 0u) << r.type;
    std::map<std::string, double> m;
    std::string error;
    EXPECT_TRUE(ParseMetrics(r.body, m, error)) << error;
    return m;
}

// Polls about every 20 ms until the predicate holds or time runs out. The predicate may run many
// times, and callers use that to keep the latest sample in a captured variable.
template <class Pred>
bool WaitFor(Pred pred, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last try catches a condition that came true during the final sleep.
    return pred();
}

// A file that cannot be opened reads as an empty string, so a search for a message in it fails and
// does not throw.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The ports a server announced. An http of 0 means the start failed, which is what callers assert
// on.
struct Ports {
    int game = 0, http = 0;
    std::vector<int> workers;
};

// tumbletown-server on free ports of 127.0.0.1 with its HTTP endpoints.
Ports StartFleetServer(nettest::Child& c, std::vector<std::string> extra, const std::string& stderrPath) {
    std::vector<std::string> args{"--bind", "127.0.0.1", "--port", "0", "--http-port", "0", "--log-level", "info"};
    args.insert(args.end(), extra.begin(), extra.end());
    Ports p;
    if (!c.Start(TT_SERVER_BINARY, args, stderrPath)) return p;
    // "listening on", a line per worker, then "http on".
    std::string line;
    // The http line ends the loop, so it has to be the last one printed; a worker line after it
    // would go unread. Five seconds of silence, a line with no colon or an unknown line gives back
    // empty Ports.
    while (p.http == 0) {
        if (!c.ReadLine(line, 5000)) return Ports{};
        auto colon = line.rfind(':');
        if (colon == std::string::npos) return Ports{};
        const int port = std::stoi(line.substr(colon + 1));
        if (line.rfind("listening on ", 0) == 0) p.game = port;
        else if (line.rfind("http on ", 0) == 0) p.http = port;
        else if (line.rfind("worker ", 0) == 0) p.workers.push_back(port);
        else return Ports{};
    }
    return p;
}

// A room-service member of our own, serviced from the test's thread.
struct Probe {
    net::SteadyClock clock;
    net::EnetClientFactory factory;
    // Built from the clock and the factory, so it must be declared after them; it is also
    // destroyed before them.
    nettest::Member member{clock, &factory};
    // Waits while servicing the client. Use this and not WaitFor for anything the client has to
    // send or receive, because WaitFor only sleeps and the connection would stand still.
    template <class Pred>
    bool Pump(Pred pred, double seconds) {
        const double end = clock.Now() + seconds;
        while (clock.Now() < end && !pred()) {
            member.client.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pred();
    }
    // Starts the connection and pumps for up to 5 seconds until the lobby has accepted it. If the
    // client refuses the settings at once, the wait is skipped.
    bool Connect(int port) {
        net::ClientSettings s;
        s.address = "127.0.0.1:" + std::to_string(port);
        return member.client.Connect(s) &&
               Pump([&] { return member.client.State() == net::ClientState::ConnectedToMaster; }, 5);
    }
};

// Gives each test its own directory, named by pid and test name, so that logs searched for
// messages cannot come from another test.
class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tt-fleet-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Two games play one PvP room: the server goes ready -> allocated, its figures move while they
// play; SIGTERM drains it: /readyz says so, a newcomer cannot join or create, the match runs on
// until the drain's time is up; then both games are back in the menu with "server shut down"
// and the server exits 0.
TEST_F(FleetTest, DrainLetsTheRunningMatchFinishAndSendsThePlayersToTheMenu) {
    nettest::Child server;
    // Four seconds must hold every check made between SIGTERM and the end of the match, while
    // still letting the test see the drain run out.
    const Ports ports = StartFleetServer(server, {"--drain-seconds", "4"}, (dir / "server.err").string());
    ASSERT_GT(ports.http, 0);
    Reply health = Get(ports.http, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    Reply ready = Get(ports.http, "/readyz");
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body, "ready\n");
    auto before = Metrics(ports.http);
    // Reading with operator[] gives 0 for a missing key, so an absent state fails here just as a
    // wrong one does.
    EXPECT_EQ(before["tumbletown_state{state=\"ready\"}"], 1);
    EXPECT_EQ(Total(before, "tumbletown_rooms"), 0);

    nettest::Child games[2];
    for (int i = 0; i < 2; ++i) {
        // The 60 seconds outlast the rest of the test, so the games end because the server goes
        // away and not by their own limit.
        ASSERT_TRUE(games[i].Start(TUMBLETOWN_BIN,
                                   {"--headless", "--data-dir", (dir / ("game" + std::to_string(i))).string(), "--server",
                                    "127.0.0.1:" + std::to_string(ports.game), "--mode", "PvP", "--map", "City", "--room",
                                    "fleet", "--seconds", "60", "--log-level", "info"},
                                   (dir / ("game" + std::to_string(i) + ".err")).string()));
    }
    std::map<std::string, double> playing;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Kept outside the lambda so that the sample that satisfied the wait becomes the
            // baseline for the comparisons below.
            playing = Metrics(ports.http);
            return Total(playing, "tumbletown_members") == 2;
        },
        30))
        << "both games in the room";
    EXPECT_EQ(Get(ports.http, "/readyz").body, "allocated\n");
    EXPECT_EQ(playing["tumbletown_state{state=\"allocated\"}"], 1);
    EXPECT_EQ(Total(playing, "tumbletown_rooms"), 1);
    // Figures move as the two play: what each sends is relayed to the other.
    std::map<std::string, double> later;
    ASSERT_TRUE(WaitFor(
        [&] {
            later = Metrics(ports.http);
            return Total(later, "tumbletown_states_relayed_total") >
                   Total(playing, "tumbletown_states_relayed_total") + 10;
        },
        10));
    const std::pair<const char*, const char*> moving[] = {{"tumbletown_messages_total", R"(direction="in")"},
                                                          {"tumbletown_messages_total", R"(direction="out")"},
                                                          {"tumbletown_bytes_total", R"(direction="in")"},
                                                          {"tumbletown_bytes_total", R"(direction="out")"},
                                                          {"tumbletown_tick_seconds_count", ""}};
    for (auto& [name, labels] : moving) EXPECT_GT(Total(later, name, labels), Total(playing, name, labels)) << name << labels;
    // Histogram buckets are cumulative, so the +Inf bucket counts every observation and must equal
    // the count. Both come from the same sample, or ticks in between would make them differ.
    EXPECT_EQ(Total(later, "tumbletown_tick_seconds_bucket", R"(le="+Inf")"), Total(later, "tumbletown_tick_seconds_count"));
    EXPECT_GT(Total(later, "tumbletown_redirects_total"), 0) << "the games came through the lobby";

    // The drain's clock starts here, so slow steps added before the relay check further down would
    // eat into its 4 seconds.
    ASSERT_EQ(kill(server.pid, SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return Get(ports.http, "/readyz").body == "draining\n"; }, 3));
    // Readiness fails so that no new players are sent here, while /healthz stays at 200 so that
    // the process is not restarted in the middle of a match.
    EXPECT_EQ(Get(ports.http, "/readyz").status, 503);
    EXPECT_EQ(Get(ports.http, "/healthz").status, 200) << "draining is healthy";

    Probe newcomer;
    // Connecting still works during a drain; it is joining and creating that are refused.
    ASSERT_TRUE(newcomer.Connect(ports.game));
    ASSERT_TRUE(newcomer.member.client.JoinRoom("fleet"));
    ASSERT_TRUE(newcomer.Pump([&] { return !newcomer.member.rec.failures.empty(); }, 5));
    EXPECT_EQ(newcomer.member.rec.failures[0].first, net::ErrorCode::Draining);
    // Sent only after the join's refusal was recorded, which fixes the order: failures[0] is the
    // join and failures[1] the create.
    ASSERT_TRUE(newcomer.member.client.CreateRoom("another", {}));
    ASSERT_TRUE(newcomer.Pump([&] { return newcomer.member.rec.failures.size() == 2; }, 5));
    EXPECT_EQ(newcomer.member.rec.failures[1].first, net::ErrorCode::Draining);
    EXPECT_EQ(newcomer.member.rec.Count("draining"), 1u) << "told on arrival";

    // The match goes on meanwhile.
    auto draining = Metrics(ports.http);
    EXPECT_EQ(Total(draining, "tumbletown_members"), 2);
    // The newcomer's join and create account for the two refusals.
    EXPECT_GE(Total(draining, "tumbletown_refusals_total", R"(reason="server_draining")"), 2);
    // Compares against the sample taken during the drain, so the increase can only come from
    // states relayed after SIGTERM.
    ASSERT_TRUE(WaitFor(
        [&] {
            auto m = Metrics(ports.http);
            return Total(m, "tumbletown_states_relayed_total") >
                   Total(draining, "tumbletown_states_relayed_total") + 10;
        },
        3));

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("game " + std::to_string(i));
        std::string line;
        // The wait covers what is left of the drain and the game's own way back to the menu and
        // out.
        ASSERT_TRUE(games[i].ReadLine(line, 20000)) << "the game ended with a summary";
        auto summary = nlohmann::json::parse(line, nullptr, false);
        EXPECT_EQ(summary.value("scene", ""), "MainMenu") << line;
        EXPECT_EQ(summary.value("failure", "").rfind("server shut down", 0), 0u) << line;
        // Not the 0 a game returns when it is ended by SIGTERM, as in the two-server test below.
        EXPECT_EQ(games[i].Wait(10000), 4);
        const std::string log = ReadFile(dir / ("game" + std::to_string(i)) / "tumbletown.log");
        EXPECT_NE(log.find("the server is going away within"), std::string::npos) << "told before the end";
    }
    EXPECT_EQ(server.Wait(10000), 0);
    const std::string err = ReadFile(dir / "server.err");
    // Shows that the timer ended the drain, not the room becoming empty.
    EXPECT_NE(err.find("drain time is up"), std::string::npos) << err;
}

// The drain ends early when the last room empties, or at once on a second signal; an idle server
// stops at the first.
TEST_F(FleetTest, TheDrainEndsWhenTheLastRoomEmptiesOrOnASecondSignal) {
    // One way for a drain to end early. secondSignal is read only when room is true, and says is
    // the text the server's stderr must contain.
    struct Case {
        const char* what;
        bool room;
        bool secondSignal;
        const char* says;
    };
    const Case cases[] = {
        {"the room empties", true, false, "drained: no room is running"},
        {"a second signal", true, true, "SIGINT: shutting down"},
        {"no room at all", false, false, "drained: no room is running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nettest::Child server;
        const std::string errPath = (dir / "server.err").string();
        // A drain of 60 seconds is far longer than the 10 allowed below, so a quick exit cannot be
        // the timer's doing.
        const Ports ports = StartFleetServer(server, {"--drain-seconds", "60"}, errPath);
        ASSERT_GT(ports.http, 0);
        Probe member;
        // The probe connects in every case. With no room it stays in the lobby, which does not
        // hold the server up.
        ASSERT_TRUE(member.Connect(ports.game));
        if (c.room) {
            ASSERT_TRUE(member.member.client.CreateRoom("mine", {}));
            ASSERT_TRUE(member.Pump([&] { return member.member.client.InRoom(); }, 5));
        }
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(server.pid, SIGTERM), 0);
        if (c.room) {
            // Waiting for the notice makes sure that the next step, the signal or the leaving,
            // happens during the drain and not before it.
            ASSERT_TRUE(member.Pump([&] { return member.member.rec.Count("draining") == 1; }, 5));
            // The notice carries the time left, close to the full 60 seconds this early.
            EXPECT_GT(member.member.rec.drainSeconds, 50);
            EXPECT_EQ(Get(ports.http, "/readyz").body, "draining\n");
            // SIGINT is used so that the log line tells the second signal from the first.
            // Otherwise the only member leaves, and the empty room ends the drain.
            if (c.secondSignal) ASSERT_EQ(kill(server.pid, SIGINT), 0);
            else ASSERT_TRUE(member.member.client.LeaveRoom());
        }
        // The result is not checked here; what matters is that the client is serviced until it has
        // received the reason, which the next line checks.
        member.Pump([&] { return member.member.client.State() == net::ClientState::Disconnected; }, 5);
        EXPECT_EQ(member.member.rec.causeCode, net::ErrorCode::ServerShutdown);
        EXPECT_EQ(server.Wait(10000), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not at the drain's end";
        const std::string err = ReadFile(errPath);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

// /config serves the document as it was read, as JSON; SIGHUP reads it again, keeping the last
// good one when the file went bad; a bad file at start fails the start.
TEST_F(FleetTest, ConfigServesTheDocumentAndABadFileFailsTheStart) {
    const fs::path path = dir / "remote.json";
    const std::string doc = R"({"IsAdsActive": true, "Apps": [{"Id": "tumbletown", "Name": "Tumbletown"}]})";
    // The temporary stream closes at the end of the statement, so the server never starts on a
    // half-written file. The same holds for the rewrites before each SIGHUP.
    std::ofstream(path) << doc;
    nettest::Child server;
    const Ports ports = StartFleetServer(server, {"--config", path.string()}, (dir / "server.err").string());
    ASSERT_GT(ports.http, 0);
    Reply r = Get(ports.http, "/config");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.type, "application/json");
    // Compared byte for byte, so a server that parsed the document and wrote it out again with
    // other spacing would fail.
    EXPECT_EQ(r.body, doc);

    const std::string next = R"({"IsAdsActive": false})";
    std::ofstream(path) << next;
    ASSERT_EQ(kill(server.pid, SIGHUP), 0);
    // The signal is handled some time after kill returns, so the new document has to be polled
    // for.
    EXPECT_TRUE(WaitFor([&] { return Get(ports.http, "/config").body == next; }, 3));
    std::ofstream(path) << "{\"IsAdsActive\": ";
    ASSERT_EQ(kill(server.pid, SIGHUP), 0);
    // The message must be seen before the body is checked; otherwise the old document might be
    // served only because the reload had not happened yet.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(dir / "server.err").find("keeping the configuration") != std::string::npos; }, 3));
    EXPECT_EQ(Get(ports.http, "/config").body, next);
    EXPECT_EQ(server.Stop(), 0);

    // One unusable document. With exists false no file is written and text is not used.
    struct Bad {
        const char* what;
        bool exists;
        std::string text;
        const char* says;
    };
    const Bad bad[] = {
        {"cut short", true, "{\"IsAdsActive\": ", "is not valid JSON"},
        {"not an object", true, "[1, 2]", "not an object"},
        {"missing", false, "", "cannot read"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const fs::path file = dir / "bad.json";
        // Removes the previous case's file, without which the last case would find one where none
        // should be.
        fs::remove(file);
        if (b.exists) std::ofstream(file) << b.text;
        nettest::Child failing;
        const std::string errPath = (dir / "bad.err").string();
        // Started directly and not through StartFleetServer, because this process is expected to
        // exit with 1 and not to announce its ports.
        ASSERT_TRUE(failing.Start(TT_SERVER_BINARY, {"--bind", "127.0.0.1", "--port", "0", "--http-port", "0", "--config",
                                                     file.string()},
                                  errPath));
        EXPECT_EQ(failing.Wait(5000), 1);
        EXPECT_NE(ReadFile(errPath).find(b.says), std::string::npos) << ReadFile(errPath);
    }

    // Without --config there is nothing to serve.
    nettest::Child plain;
    const Ports p2 = StartFleetServer(plain, {}, (dir / "plain.err").string());
    // The HTTP side must be up, so that the 404 below is a real answer and not a failed request,
    // which would give 0.
    ASSERT_GT(p2.http, 0);
    EXPECT_EQ(Get(p2.http, "/config").status, 404);
    EXPECT_EQ(plain.Stop(), 0);
}

// Two machines behind one Redis, as far as one machine can show it: a game on server A makes a
// PvP room, a game that asks server B is sent to A's worker and plays in the same room; A's
// figures move as they play, B's lobby counts the redirect and holds nobody.
TEST_F(FleetTest, TwoGamesOnTwoServersBehindRedisShareOneRoom) {
    bool mustHave = false;
    const std::string missing = nettest::RedisMissing(mustHave);
    // Without Redis the test is skipped, unless RedisMissing set mustHave, in which case its
    // absence is a failure.
    if (!missing.empty()) {
        if (mustHave) FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    nettest::RedisProcess redis;
    ASSERT_TRUE(redis.Start(dir / "redis"));
    net::RedisOptions ro;
    ro.port = static_cast<uint16_t>(redis.port);
    net::RedisDirectory probe(ro);
    std::string error;
    // The Redis process may not accept connections at once, so the test retries until it does and
    // starts the servers only then. On failure the message shows the error of the last try.
    ASSERT_TRUE(WaitFor([&] { return probe.Connect(error); }, 5)) << error;

    nettest::Child servers[2];
    Ports ports[2];
    for (int i = 0; i < 2; ++i) {
        // One worker each, so a room on A has only one place to be. The drain of 0 seconds lets
        // the closing SIGTERM end the servers without a wait.
        ports[i] = StartFleetServer(servers[i], {"--workers", "1", "--redis", redis.Address(), "--redis-ttl", "2",
                                                 "--drain-seconds", "0"},
                                    (dir / ("server" + std::to_string(i) + ".err")).string());
        ASSERT_GT(ports[i].http, 0) << "server " << i;
    }
    nettest::Child games[2];
    // Game i asks server i, while the mode, map and room name are the same for both.
    auto startGame = [&](int i) {
        return games[i].Start(TUMBLETOWN_BIN,
                              {"--headless", "--data-dir", (dir / ("game" + std::to_string(i))).string(), "--server",
                               "127.0.0.1:" + std::to_string(ports[i].game), "--mode", "PvP", "--map", "City", "--room",
                               "across", "--seconds", "60", "--log-level", "info"},
                              (dir / ("game" + std::to_string(i) + ".err")).string());
    };
    // The first game's room is in the shared list before the second asks for it.
    ASSERT_TRUE(startGame(0));
    ASSERT_TRUE(WaitFor([&] { return Total(Metrics(ports[0].http), "tumbletown_members") == 1; }, 30)) << "game 0 in its room";
    ASSERT_TRUE(startGame(1));
    std::map<std::string, double> onA;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Both members must show up on A, although game 1 was given only B's address.
            onA = Metrics(ports[0].http);
            return Total(onA, "tumbletown_members") == 2;
        },
        30))
        << "both games in the room on A";
    EXPECT_EQ(Total(onA, "tumbletown_rooms"), 1);
    // Read after both games are in the room, so the redirect from B has already been counted.
    std::map<std::string, double> onB = Metrics(ports[1].http);
    EXPECT_EQ(Total(onB, "tumbletown_members"), 0) << "B only sent the game on";
    EXPECT_GT(Total(onB, "tumbletown_redirects_total"), 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            // onA is the sample in which the second member first showed, so the increase is
            // traffic from when both were present.
            return Total(Metrics(ports[0].http), "tumbletown_states_relayed_total") >
                   Total(onA, "tumbletown_states_relayed_total") + 10;
        },
        10))
        << "what each sends reaches the other";

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("game " + std::to_string(i));
        // The servers are still running here, so each game is ended while in the room and its
        // summary can still name it.
        ASSERT_EQ(kill(games[i].pid, SIGTERM), 0);
        std::string line;
        ASSERT_TRUE(games[i].ReadLine(line, 20000)) << "the game ended with a summary";
        auto summary = nlohmann::json::parse(line, nullptr, false);
        EXPECT_EQ(summary.value("room", ""), "across") << line;
        EXPECT_EQ(games[i].Wait(10000), 0);
    }
    // Both servers are stopped and waited for before Redis, so they never lose the directory they
    // run on.
    for (auto& server : servers) {
        ASSERT_EQ(kill(server.pid, SIGTERM), 0);
        EXPECT_EQ(server.Wait(10000), 0);
    }
    redis.Stop();
}

}  // namespace
