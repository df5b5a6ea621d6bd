// The remote configuration end to end: the game fetches the document from a real room server's
// /config, shows the banner and the other games it names, and with the server gone shows them from
// the copy it kept.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"
#include "tests/net/ProcessUtil.h"

namespace {

namespace fs = std::filesystem;
using apptest::RunGame;

// Fixture owning one scratch directory for the served document, the server's stderr and the game's
// data. Successive runs share the game's data directory, so the address and configuration stored
// by one run are there for the next.
class ConfigRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tt-config-run-" + std::to_string(::getpid()));
        // A reused pid could find the directory of a killed run, and an old kept copy in it would
        // spoil the offline check.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Quoted because RunGame takes the arguments as one string, and ended with a space so that
    // callers can append to it directly.
    std::string D() const { return "--data-dir '" + (dir / "game").string() + "' "; }

    // The summary's "config" after a headless run of `seconds` in the menu.
    nlohmann::json MenuRun(double seconds) {
        const apptest::GameRun r = RunGame(D() + "--headless --seconds " + std::to_string(seconds));
        EXPECT_EQ(r.exitCode, 0) << r.out;
        // The summary is the last line.
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        // With a single line of output rfind gives npos, and npos + 1 wraps to 0, so the whole
        // text is parsed. With exceptions off, bad JSON gives a discarded value, which the object
        // check below catches.
        const auto j = nlohmann::json::parse(out.substr(out.rfind('\n') + 1), nullptr, false);
        if (!j.is_object()) {
            ADD_FAILURE() << r.out;
            return nlohmann::json::object();
        }
        EXPECT_EQ(j.value("scene", ""), "MainMenu") << r.out;
        return j.contains("config") ? j["config"] : nlohmann::json::object();
    }
    fs::path dir;
};

TEST_F(ConfigRunTest, TheBannerComesFromTheServerAndThenFromTheKeptCopy) {
    const fs::path doc = dir / "remote.json";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // server reads it. The list names tumbletown itself to show that the game leaves out its own
    // entry: only boatrun is expected below.
    std::ofstream(doc) << R"({"NewGameBanner": {"IsActive": true, "Id": "skyrace", "gameTitle": "Sky Race",
                              "AndroidUrl": "https://store.example/skyrace"},
                              "IsAdsActive": true,
                              "Apps": [{"Id": "boatrun", "Name": "Boat Run", "UrlAndroid": "https://store.example/boat"},
                                       {"Id": "tumbletown", "Name": "Us", "UrlAndroid": "https://store.example/us"}]})";
    nettest::Child server;
    ASSERT_TRUE(server.Start(TT_SERVER_BINARY,
                             {"--bind", "127.0.0.1", "--port", "0", "--http-port", "0", "--workers", "0", "--config",
                              doc.string(), "--log-level", "warn"},
                             (dir / "server.err").string()));
    int http = 0;
    std::string line;
    while (http == 0 && server.ReadLine(line, 5000)) {
        // The port is whatever follows the last colon. If the line never comes, ReadLine fails,
        // http stays 0 and the assertion below stops the test.
        if (line.rfind("http on ", 0) == 0) http = std::stoi(line.substr(line.rfind(':') + 1));
    }
    ASSERT_GT(http, 0);
    ASSERT_EQ(RunGame(D() + "prefs set ConfigsUrl string http://127.0.0.1:" + std::to_string(http) + "/config").exitCode, 0);

    const nlohmann::json online = MenuRun(2);
    EXPECT_EQ(online.value("source", ""), "web") << online;
    EXPECT_EQ(online.value("banner", ""), "skyrace") << online;
    EXPECT_EQ(online.value("apps", nlohmann::json()), nlohmann::json::array({"boatrun"})) << online;

    // The server must be gone before the second run, or the source would be the web again.
    EXPECT_EQ(server.Stop(), 0);
    const nlohmann::json offline = MenuRun(1.5);
    EXPECT_EQ(offline.value("source", ""), "cache") << offline;
    EXPECT_EQ(offline.value("banner", ""), "skyrace") << offline;
    const std::string log = [&] {
        std::ifstream in(dir / "game" / "tumbletown.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Shows that the offline run did ask the server and failed. The text searched for has no
    // closing bracket, so anything may follow /config in the logged address.
    EXPECT_NE(log.find("error request [http://127.0.0.1:" + std::to_string(http) + "/config"), std::string::npos);
}

}  // namespace
