// The game executable from the outside: headless runs, the JSON summary, the prefs command.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct Result {
    int exitCode = -1;
    std::string out;
};

// Runs the game with the arguments (already shell-quoted where needed); stderr is dropped.
Result RunGame(const std::string& args) {
    std::string cmd = std::string("'") + TUMBLETOWN_BIN + "' " + args + " 2>/dev/null </dev/null";
    Result r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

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
    Result r = RunGame(D() + "--headless --frames 5 --fixed-dt 0.02");
    ASSERT_EQ(r.exitCode, 0);
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["scene"], "MainMenu");
    EXPECT_EQ(j["frames"], 5);
    EXPECT_NEAR(j["seconds"].get<double>(), 0.1, 1e-9);
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.db"));
    EXPECT_TRUE(std::filesystem::exists(dir / "tumbletown.log"));
}

TEST_F(CliTest, SettingsSurviveAGameRun) {
    ASSERT_EQ(RunGame(D() + "prefs set PlayerName string 'Мария \"M\"'").exitCode, 0);
    ASSERT_EQ(RunGame(D() + "--headless --frames 3 --fixed-dt 0.02").exitCode, 0);
    EXPECT_EQ(RunGame(D() + "prefs get PlayerName").out, "Мария \"M\"\n");
}

TEST_F(CliTest, BadArgumentsFailClearly) {
    const char* cases[] = {"--frames abc", "--fixed-dt 0", "--log-level loud", "--no-such-flag", "prefs frobnicate"};
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        EXPECT_NE(RunGame(D() + args).exitCode, 0);
    }
}

}  // namespace
