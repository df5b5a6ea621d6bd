// The game executable from the outside: headless runs, the JSON summary, the prefs command, and
// what the first starts leave in the data folder.
#include <array>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <chrono>
#include <signal.h>
#include <spawn.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"

namespace {

using Result = apptest::GameRun;
using apptest::RunGame;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tt-cli-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string D() const { return "--data-dir '" + dir.string() + "' "; }
    std::filesystem::path dir;
};

TEST_F(CliTest, PrefsSetThenGet) {
    EXPECT_EQ(RunGame(D() + "prefs set Currency int 30").exitCode, 0);
    Result got = RunGame(D() + "prefs get Currency");
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out, "30\n");
}

TEST_F(CliTest, HeadlessRunPrintsOneJsonSummaryAndGoesToTheMenu) {
    // The start scene waits a tenth of a second for the catalog, then goes on to the menu.
    Result r = RunGame(D() + "--headless --frames 10 --fixed-dt 0.02");
    ASSERT_EQ(r.exitCode, 0);
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["scene"], "MainMenu");
    EXPECT_EQ(j["frames"], 10);
    EXPECT_NEAR(j["seconds"].get<double>(), 0.2, 1e-9);
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.db"));
    EXPECT_TRUE(std::filesystem::exists(dir / "tumbletown.log"));
}

TEST_F(CliTest, SettingsSurviveAGameRun) {
    ASSERT_EQ(RunGame(D() + "prefs set PlayerName string 'Мария \"M\"'").exitCode, 0);
    ASSERT_EQ(RunGame(D() + "--headless --frames 3 --fixed-dt 0.02").exitCode, 0);
    EXPECT_EQ(RunGame(D() + "prefs get PlayerName").out, "Мария \"M\"\n");
}

// The prefs dump as {key: value}.
nlohmann::json DumpValues(const Result& r) {
    nlohmann::json out = nlohmann::json::object();
    if (r.exitCode != 0) return out;
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (!j.is_object()) return out;
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = it.value()["value"];
    return out;
}

int CountLines(const std::filesystem::path& file, const std::string& eventName) {
    std::ifstream in(file);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("name", "") == eventName) ++n;
    }
    return n;
}

TEST_F(CliTest, FreshDataFolderGetsTheFirstStartState) {
    ASSERT_EQ(RunGame(D() + "--headless --seconds 2").exitCode, 0);
    nlohmann::json v = DumpValues(RunGame(D() + "prefs dump"));
    EXPECT_EQ(v["Currency"], 30);
    EXPECT_EQ(v["PlayerExp"], 1);
    EXPECT_EQ(v["IsVibroAllowed"], 1);
    EXPECT_EQ(v["SelectedArenaId"], "Location1");
    EXPECT_EQ(v["isFirstLaunch"], -1);

    ASSERT_EQ(RunGame(D() + "--headless --seconds 1 --fixed-dt 0.05").exitCode, 0);
    v = DumpValues(RunGame(D() + "prefs dump"));
    EXPECT_EQ(v["Currency"], 30);
    EXPECT_EQ(v["PlayerExp"], 1);
    // One "Currency" event per menu start.
    EXPECT_EQ(CountLines(dir / "analytics.jsonl", "Currency"), 2);
}

TEST_F(CliTest, DevBuildAddsItsBonusOnEveryRun) {
    ASSERT_EQ(RunGame(D() + "--headless --seconds 1 --fixed-dt 0.05 --dev-build").exitCode, 0);
    nlohmann::json v = DumpValues(RunGame(D() + "prefs dump"));
    EXPECT_EQ(v["Currency"], 30 + 2099);
    EXPECT_EQ(v["PlayerExp"], 1 + 9000);
    ASSERT_EQ(RunGame(D() + "--headless --seconds 1 --fixed-dt 0.05 --dev-build").exitCode, 0);
    v = DumpValues(RunGame(D() + "prefs dump"));
    EXPECT_EQ(v["Currency"], 30 + 2 * 2099);
    EXPECT_EQ(v["PlayerExp"], 1 + 2 * 9000);
    // Without the flag the bonus stops.
    ASSERT_EQ(RunGame(D() + "--headless --seconds 1 --fixed-dt 0.05").exitCode, 0);
    EXPECT_EQ(DumpValues(RunGame(D() + "prefs dump"))["Currency"], 30 + 2 * 2099);
}

TEST_F(CliTest, WeakDeviceFlagRunsTheSameFlow) {
    Result r = RunGame(D() + "--headless --frames 10 --fixed-dt 0.02 --weak-device");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out)["scene"], "MainMenu");
    std::ifstream log(dir / "tumbletown.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("weak device"), std::string::npos);
}

// The device language picks the text table: a named locale wins over the environment, and a
// language the game has no texts for reads English.
TEST_F(CliTest, LanguageFollowsTheLocale) {
    struct Case {
        const char* env;
        const char* flag;
        const char* expected;
    } cases[] = {
        {"LANG=ru_RU.UTF-8", "", "Russian device, texts in Russian"},
        {"LANG=de_DE.UTF-8", "", "German device, texts in English"},
        {"LANG=ru_RU.UTF-8", "--language en_GB", "English device, texts in English"},
        {"LANG=C", "--language ru", "Russian device, texts in Russian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " " + c.flag);
        std::filesystem::remove(dir / "tumbletown.log");
        const std::string cmd = std::string("env -u LC_ALL -u LC_MESSAGES ") + c.env + " '" + TUMBLETOWN_BIN + "' " +
                                D() + "--headless --frames 3 " + c.flag + " >/dev/null 2>&1 </dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream log(dir / "tumbletown.log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

TEST_F(CliTest, BadArgumentsFailClearly) {
    const char* cases[] = {"--frames abc", "--fixed-dt 0", "--log-level loud", "--no-such-flag", "prefs frobnicate",
                           "--dev-build=maybe", "--dev-buy revolver", "--headless --dev-build --dev-buy nothing"};
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        EXPECT_NE(RunGame(D() + args).exitCode, 0);
    }
}

// A game left running for a test, ended by its pid when the test is done.
class BackgroundGame {
public:
    explicit BackgroundGame(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {TUMBLETOWN_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> ptrs;
        for (auto& a : argv) ptrs.push_back(a.data());
        ptrs.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, TUMBLETOWN_BIN, &actions, nullptr, ptrs.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundGame() { Kill(); }
    BackgroundGame(const BackgroundGame&) = delete;
    BackgroundGame& operator=(const BackgroundGame&) = delete;

    pid_t pid() const { return pid_; }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Waits (at most 20 s) for the condition.
template <class F>
bool WaitFor(F done) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20); std::chrono::steady_clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string FileText(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two games on one data folder would each save their own copy of the coins over the other's:
// the second is refused and says why. Reading the settings meanwhile shows what the running game
// saved (while it runs, not only after it); writing them is refused. A killed game frees the folder.
TEST_F(CliTest, OneGameAtATimeOnADataFolder) {
    BackgroundGame first({"--data-dir", dir.string(), "--headless", "--dev-build", "--seconds", "60"});
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return FileText(dir / "tumbletown.lock") == std::to_string(first.pid()) + "\n"; }));
    ASSERT_TRUE(WaitFor([&] { return RunGame(D() + "prefs get Currency").out == "2129\n"; }))
        << "the running game's first-start coins and bonus reach the disk while it runs";

    Result second = RunGame(D() + "--headless --dev-build --frames 30 --fixed-dt 0.02", true);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.out.find("in use by another running game (process " + std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.out;
    Result set = RunGame(D() + "prefs set Currency int 5", true);
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.out.find("in use"), std::string::npos) << set.out;
    EXPECT_EQ(RunGame(D() + "prefs dump").exitCode, 0);

    first.Kill();
    ASSERT_EQ(RunGame(D() + "--headless --dev-build --frames 30 --fixed-dt 0.02").exitCode, 0);
    EXPECT_EQ(RunGame(D() + "prefs get Currency").out, "4228\n") << "both bonuses, neither lost";
}

TEST_F(CliTest, PrefsReadsFailWhenTheStoreCannotBeRead) {
    std::filesystem::create_directories(dir / "settings.db");
    for (const char* verb : {"prefs dump", "prefs get Currency"}) {
        SCOPED_TRACE(verb);
        Result r = RunGame(D() + verb, true);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("cannot read the settings store"), std::string::npos) << r.out;
    }
}

// Flags that parse but cannot run are refused before the game starts, saying what is wrong.
// Each case is bounded by --frames: without the check it would run (and exit 0) instead.
TEST_F(CliTest, UnusableFlagsAreRefusedWithAReason) {
    const std::string room65(65, 'r');
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"--seconds nan", "--seconds: \"nan\" is not a finite number"},
        {"--seconds inf", "--seconds: \"inf\" is not a finite number"},
        {"--seconds 1e999", "--seconds: \"1e999\" is not a finite number"},
        {"--fixed-dt nan", "--fixed-dt: \"nan\" is not a finite number"},
        {"--fixed-dt -inf", "--fixed-dt: \"-inf\" is not a finite number"},
        {"--offline --server 127.0.0.1:7350", "--server and --offline contradict each other"},
        {"--mode PvP", "--mode needs --offline or --server"},
        {"--map City", "--map needs --offline or --server"},
        {"--room fun", "--room needs --offline or --server"},
        {"--offline --room fun", "--room names an online room"},
        {"--period-seconds 30", "--period-seconds needs --offline"},
        {"--server 127.0.0.1:7350 --period-seconds 30", "--period-seconds needs --offline"},
        {"--offline --period-seconds 0", "--period-seconds: Value 0 not in range"},
        {"--offline --period-seconds nan", "--period-seconds: \"nan\" is not a finite number"},
        {"--server junk:port", "--server \"junk:port\": the port \"port\" is not a number"},
        {"--server junk", "no port"},
        {"--server 127.0.0.1:0", "the port 0 is out of range (1 to 65535)"},
        {"--server 127.0.0.1:99999", "the port 99999 is out of range"},
        {"--server 127.0.0.1:7350 --room " + room65, "--room: the room name is 65 bytes long; the limit is 64 bytes"},
        {"--server 127.0.0.1:7350 --room \"$(printf 'fun\\377')\"", "--room: the room name is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = RunGame(D() + "--headless --frames 3 " + c.args, /*withStderr=*/true);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "settings.db")) << "refused before the game touched its data folder";
    }
}

}  // namespace

namespace {

class GameRunTest : public CliTest {};

// A single game straight from the command line, with the character driven headless.
TEST_F(GameRunTest, OfflineSandboxRunDrivesTheCharacterAcrossTheMap) {
    Result r = RunGame(D() + "--headless --offline --mode Sandbox --map Empty --seconds 4 --fixed-dt 0.0166667 --drive forward");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["scene"], "Empty");
    EXPECT_EQ(j["mode"], "Sandbox");
    EXPECT_EQ(j["room"], "offline");
    EXPECT_EQ(j["members"], 1);
    EXPECT_TRUE(j["st"].is_number());
    ASSERT_TRUE(j.contains("player")) << r.out;
    const auto& p = j["player"];
    EXPECT_TRUE(p["grounded"].get<bool>());
    const double dx = p["pos"][0].get<double>() - p["spawn"][0].get<double>();
    const double dz = p["pos"][2].get<double>() - p["spawn"][2].get<double>();
    EXPECT_GE(std::sqrt(dx * dx + dz * dz), 15.0) << r.out;
}

TEST_F(GameRunTest, TouchRunBuildsTheControlsAndStillPlays) {
    Result r = RunGame(D() + "--headless --offline --mode Sandbox --map Empty --frames 150 --fixed-dt 0.02 --touch");
    ASSERT_EQ(r.exitCode, 0);
    auto j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.contains("player")) << r.out;
    EXPECT_TRUE(j["player"]["grounded"].get<bool>());
}

TEST_F(GameRunTest, StartsInAChosenScene) {
    Result r = RunGame(D() + "--headless --scene UIDemo --frames 3 --fixed-dt 0.02");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out)["scene"], "UIDemo");
}

TEST_F(GameRunTest, BadGameChoicesFailClearly) {
    for (const char* args : {"--offline --mode Chess", "--offline --map Atlantis", "--offline --drive sideways",
                             "--scene Nowhere", "--offline --weapon laser_cannon", "--offline --camera overhead",
                             "--offline --stop-at-frags 0", "--lan-bind localhost", "--discovery-address lan.example"}) {
        SCOPED_TRACE(args);
        EXPECT_NE(RunGame(D() + "--headless --frames 2 " + args).exitCode, 0);
    }
}

}  // namespace

namespace {

// The shipped scripts live beside the tests' sources.
std::string TestData(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "../../data" / name).lexically_normal().string();
}

// The player's first path, by touches on the real menu buttons: Single game, the map Empty, Play;
// then W for 3 s, a jump and a mouse turn.
TEST_F(GameRunTest, FirstPlayableScriptReachesEmptyAndWalks) {
    Result r = RunGame(D() + "--headless --input-script '" + TestData("first_playable.json") +
                       "' --seconds 12 --fixed-dt 0.0166667");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["scene"], "Empty");
    EXPECT_EQ(j["mode"], "Sandbox");
    EXPECT_EQ(j["members"], 1);
    ASSERT_TRUE(j.contains("player")) << r.out;
    const auto& p = j["player"];
    EXPECT_TRUE(p["grounded"].get<bool>()) << r.out;
    EXPECT_EQ(p["state"], "Grounded");
    const double dx = p["pos"][0].get<double>() - p["spawn"][0].get<double>();
    const double dz = p["pos"][2].get<double>() - p["spawn"][2].get<double>();
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 20.0, 4.0) << r.out;
    // The 240-pixel mouse drag turns the character in first person by 240/1280 x 350 x 0.65
    // degrees (the smoothing delays the turn but loses none of it).
    EXPECT_NEAR(p["yaw"].get<double>() - p["spawnYaw"].get<double>(), 240.0 / 1280 * 350 * 0.65, 2.0) << r.out;
}

// In City: a few steps back to the car parked behind the spawn, E, 5 s of throttle, a turn,
// the brake held into reverse, the hand brake, E again: the character stands far from where the
// car was parked, and the car has gone to sleep 4 s after it was left.
TEST_F(GameRunTest, CarScriptDrivesAParkedCarAndLeavesItAsleep) {
    Result r = RunGame(D() + "--headless --offline --mode Sandbox --map City --seed 1 --input-script '" +
                       TestData("car_drive.json") + "' --seconds 21 --fixed-dt 0.02");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.contains("player")) << r.out;
    const auto& p = j["player"];
    EXPECT_EQ(p["state"], "Grounded") << r.out;
    EXPECT_TRUE(p["vehicle"].is_null()) << r.out;
    ASSERT_TRUE(p["lastVehicle"].is_object()) << "it sat in a car: " << r.out;
    const auto& car = p["lastVehicle"];
    auto dist = [](const nlohmann::json& a, const nlohmann::json& b) {
        const double dx = a[0].get<double>() - b[0].get<double>(), dz = a[2].get<double>() - b[2].get<double>();
        return std::sqrt(dx * dx + dz * dz);
    };
    EXPECT_GT(dist(p["pos"], car["start"]), 30) << r.out;
    EXPECT_GT(dist(car["pos"], car["start"]), 30) << "the car was driven: " << r.out;
    EXPECT_TRUE(car["asleep"].get<bool>()) << r.out;
}

// On Airport: back into the helicopter parked behind the spawn, E, engine-up for 2.6 s (31
// units up), forward for 9.5 s (114 units over the terminal), engine-down onto the ground, E: the
// character stands beside a helicopter that flew more than 100 units and came down.
TEST_F(GameRunTest, HeliScriptClimbsFliesLandsAndGetsOut) {
    const std::string run = D() + "--headless --offline --mode Sandbox --map Airport --seed 1 --input-script '" +
                            TestData("heli_flight.json") + "' --fixed-dt 0.02";
    Result up = RunGame(run + " --seconds 6.9");
    ASSERT_EQ(up.exitCode, 0) << up.out;
    auto j = nlohmann::json::parse(up.out);
    EXPECT_EQ(j["player"]["state"], "Seated") << up.out;
    EXPECT_EQ(j["player"]["vehicle"], "heli_rescue") << up.out;
    EXPECT_GT(j["player"]["lastVehicle"]["pos"][1].get<double>(), 30) << "climbed to 30 units: " << up.out;
    std::multiset<std::string> parked;
    for (const auto& v : j["vehicles"]) parked.insert(v["kind"].get<std::string>());
    EXPECT_EQ(parked, (std::multiset<std::string>{"heli_gunship", "heli_rescue", "plane_jet", "plane_prop"}))
        << "Airport's aircraft: " << up.out;

    Result down = RunGame(run + " --seconds 24");
    ASSERT_EQ(down.exitCode, 0) << down.out;
    j = nlohmann::json::parse(down.out);
    const auto& p = j["player"];
    EXPECT_NE(p["state"], "Seated") << "got out: " << down.out;
    EXPECT_TRUE(p["vehicle"].is_null()) << down.out;
    ASSERT_TRUE(p["lastVehicle"].is_object()) << down.out;
    const auto& heli = p["lastVehicle"];
    EXPECT_EQ(heli["kind"], "heli_rescue");
    const double dx = heli["pos"][0].get<double>() - heli["start"][0].get<double>();
    const double dz = heli["pos"][2].get<double>() - heli["start"][2].get<double>();
    EXPECT_GT(std::sqrt(dx * dx + dz * dz), 100) << "flew 100 units: " << down.out;
    EXPECT_LT(std::abs(heli["pos"][1].get<double>()), 0.2) << "landed: " << down.out;
    EXPECT_LT(p["pos"][1].get<double>(), 3) << "the pilot is out on the ground or the skids: " << down.out;
}

// On Airport: a step left to the parked propeller plane, E, the throttle held (Space): it rolls
// and takes off past its lift-off speed, then the side stick held banks it round a full circle.
TEST_F(GameRunTest, PlaneScriptTakesOffAndFliesACircle) {
    const std::string run = D() + "--headless --offline --mode Sandbox --map Airport --seed 8 --input-script '" +
                            TestData("plane_circle.json") + "' --fixed-dt 0.02";
    auto at = [&](const char* seconds) {
        Result r = RunGame(run + " --seconds " + seconds);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["player"]["state"], "Seated") << r.out;
        EXPECT_EQ(j["player"]["vehicle"], "plane_prop") << r.out;
        return j["player"];
    };
    auto flat = [](const nlohmann::json& a, const nlohmann::json& b) {
        const double dx = a[0].get<double>() - b[0].get<double>(), dz = a[2].get<double>() - b[2].get<double>();
        return std::sqrt(dx * dx + dz * dz);
    };
    const auto bank = at("14");  // airborne, the turn starts here
    EXPECT_GT(bank["pos"][1].get<double>(), 10) << "took off";
    EXPECT_GT(bank["speed"].get<double>(), 22) << "past its lift-off speed";
    const auto half = at("20.3");
    EXPECT_GT(flat(half["pos"], bank["pos"]), 100) << "across the circle";
    const auto round = at("26.6");
    EXPECT_LT(flat(round["pos"], bank["pos"]), 50) << "back where the turn began";
    EXPECT_GT(round["pos"][1].get<double>(), 10) << "still flying";
}

// On a touch screen with fingers only: the joystick back to the helicopter, the get-in button,
// the flight panel's engine-up held for 2 s, then its own joystick pushed forward.
TEST_F(GameRunTest, FlightPanelTouchClimbsAndFliesAHelicopter) {
    const std::string run = D() + "--headless --offline --mode Sandbox --map Airport --seed 1 --touch --input-script '" +
                            TestData("heli_panel_touch.json") + "' --fixed-dt 0.02";
    Result up = RunGame(run + " --seconds 6.2");
    ASSERT_EQ(up.exitCode, 0) << up.out;
    auto j = nlohmann::json::parse(up.out);
    EXPECT_EQ(j["player"]["vehicle"], "heli_rescue") << up.out;
    const double height = j["player"]["lastVehicle"]["pos"][1].get<double>();
    EXPECT_GT(height, 20) << "the held engine-up button climbs: " << up.out;

    Result forward = RunGame(run + " --seconds 8.5");
    ASSERT_EQ(forward.exitCode, 0) << forward.out;
    j = nlohmann::json::parse(forward.out);
    const auto& heli = j["player"]["lastVehicle"];
    EXPECT_GT(heli["pos"][2].get<double>() - heli["start"][2].get<double>(), 15) << "the stick flies it forward: " << forward.out;
    EXPECT_NEAR(heli["pos"][1].get<double>(), height, 0.1) << "hovering at its height: " << forward.out;
}

// Farm's horses: walk up to the one ahead, get on, gallop across the farm with a turn, get off.
// Mid-ride the run ends seated on a horse at its full speed far from the start; at the end the
// rider stands on the ground beside the horse, which stands where it was left.
TEST_F(GameRunTest, HorseScriptRidesAcrossTheFarm) {
    const std::string run = D() + "--headless --offline --mode Sandbox --map Farm --seed 1 --input-script '" +
                            TestData("horse_ride.json") + "' --fixed-dt 0.02";
    auto flat = [](const nlohmann::json& a, const nlohmann::json& b) {
        const double dx = a[0].get<double>() - b[0].get<double>(), dz = a[2].get<double>() - b[2].get<double>();
        return std::sqrt(dx * dx + dz * dz);
    };
    Result riding = RunGame(run + " --seconds 8");
    ASSERT_EQ(riding.exitCode, 0) << riding.out;
    auto j = nlohmann::json::parse(riding.out);
    const auto& p = j["player"];
    EXPECT_EQ(p["state"], "Seated") << riding.out;
    EXPECT_EQ(p["vehicle"], "horse") << riding.out;
    EXPECT_NEAR(p["speed"].get<double>(), 11, 0.5) << "a full gallop: " << riding.out;
    EXPECT_GT(flat(p["pos"], p["spawn"]), 40) << riding.out;

    Result off = RunGame(run + " --seconds 11");
    ASSERT_EQ(off.exitCode, 0) << off.out;
    j = nlohmann::json::parse(off.out);
    const auto& q = j["player"];
    EXPECT_EQ(q["state"], "Grounded") << off.out;
    EXPECT_TRUE(q["vehicle"].is_null()) << off.out;
    const auto& horse = q["lastVehicle"];
    ASSERT_TRUE(horse.is_object()) << off.out;
    EXPECT_EQ(horse["kind"], "horse");
    EXPECT_GT(flat(horse["pos"], horse["start"]), 60) << "ridden across the farm: " << off.out;
    EXPECT_TRUE(horse["asleep"].get<bool>()) << "standing, nobody on it: " << off.out;
    EXPECT_LT(flat(q["pos"], horse["pos"]), 3) << "got off beside it";
    EXPECT_LT(q["pos"][1].get<double>(), 0.5) << "on the ground, not on its back: " << off.out;
}

// On a touch screen with fingers only: walk back to the parked motorbike with the joystick, tap
// the get-in button, hold accelerate, tap "Get out".
TEST_F(GameRunTest, TouchPanelGetsInDrivesAndGetsOut) {
    const std::string run = D() + "--headless --offline --mode Sandbox --map City --seed 3 --touch --input-script '" +
                            TestData("car_panel_touch.json") + "' --fixed-dt 0.02";
    Result driving = RunGame(run + " --seconds 9");
    ASSERT_EQ(driving.exitCode, 0) << driving.out;
    auto j = nlohmann::json::parse(driving.out);
    EXPECT_EQ(j["player"]["state"], "Seated") << driving.out;
    EXPECT_FALSE(j["player"]["vehicle"].is_null()) << driving.out;
    EXPECT_GT(j["player"]["speed"].get<double>(), 5) << "the held accelerate button drives: " << driving.out;

    Result out = RunGame(run + " --seconds 14");
    ASSERT_EQ(out.exitCode, 0) << out.out;
    j = nlohmann::json::parse(out.out);
    EXPECT_EQ(j["player"]["state"], "Grounded") << "the get-out button: " << out.out;
    const auto& car = j["player"]["lastVehicle"];
    ASSERT_TRUE(car.is_object()) << out.out;
    const double dz = car["pos"][2].get<double>() - car["start"][2].get<double>();
    EXPECT_GT(std::abs(dz), 20) << out.out;
}

// Back from the single-game screen, in again, into a game, then Escape and the pause panel's
// Main menu button: the run ends in a working menu, with no character left.
TEST_F(GameRunTest, PausePanelMainMenuReturnsToTheMenu) {
    std::filesystem::create_directories(dir);
    const std::string script = (dir / "back_to_menu.json").string();
    {
        std::ofstream out(script);
        auto tap = [&](double t, int x, int y, bool last = false) {
            out << "{\"t\": " << t << ", \"touch\": {\"id\": 0, \"phase\": \"began\", \"x\": " << x << ", \"y\": " << y
                << "}},\n{\"t\": " << t + 0.1 << ", \"touch\": {\"id\": 0, \"phase\": \"ended\"}}" << (last ? "\n" : ",\n");
        };
        out << "[\n";
        tap(0.5, 640, 420);   // Single game
        tap(1.0, 60, 660);    // back
        tap(1.5, 640, 420);   // Single game again
        tap(2.0, 533, 416);   // Empty
        tap(2.5, 640, 82);    // Play
        out << "{\"t\": 5.0, \"key\": \"Escape\", \"down\": true},\n{\"t\": 5.1, \"key\": \"Escape\", \"down\": false},\n";
        tap(5.5, 640, 305, true);  // the pause panel's Main menu
        out << "]\n";
    }
    Result r = RunGame(D() + "--headless --input-script '" + script + "' --seconds 7 --fixed-dt 0.0166667");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["scene"], "MainMenu") << r.out;
    EXPECT_FALSE(j.contains("player")) << r.out;
    // The menu at the end is the one the game went back to, not one the taps never left.
    std::ifstream logFile(dir / "tumbletown.log");
    std::string log, line;
    while (std::getline(logFile, line)) log += line + "\n";
    const size_t map = log.find("scene \"Empty\" loaded");
    ASSERT_NE(map, std::string::npos) << log;
    const size_t menu = log.find("scene \"MainMenu\" loaded", map);
    ASSERT_NE(menu, std::string::npos) << log;
    // Once: leaving the room on the way out must not build the menu a second time.
    EXPECT_EQ(log.find("scene \"MainMenu\" loaded", menu + 1), std::string::npos) << log;
}

}  // namespace
