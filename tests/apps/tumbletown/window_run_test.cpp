// The game in a real window: a private X server (Xvfb), the game on it through SDL's X11 driver
// with a GL 3.3 context, and real mouse clicks (xdotool) through the X server into the menu.
// Skipped where Xvfb (or, for the clicks, xdotool) is not installed; tools/install-deps has both.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/render/Image.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// This process's environment with the display variables replaced by `display` (none when
// empty), so a developer's own screen or compositor is never touched.
std::vector<std::string> EnvironmentFor(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool drop = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XAUTHORITY="})
            if (v.rfind(name, 0) == 0) drop = true;
        if (!drop) env.push_back(v);
    }
    if (!display.empty()) {
        env.push_back("DISPLAY=" + display);
        env.push_back("SDL_VIDEODRIVER=x11");
    }
    return env;
}

// A child process that is stopped and reaped when this goes out of scope, and killed by the
// kernel when the test program dies first: a failing test leaves nothing running.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    // stdout and stderr go to the files; `passFd` (when >= 0) stays open in the child.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outFile,
               const std::string& errFile, int passFd = -1) {
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) ::_exit(127);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (passFd >= 0) ::fcntl(passFd, F_SETFD, 0);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        return true;
    }

    // The exit code once the child ends within `timeout` (-1 when a signal ended it); nothing
    // while it still runs.
    std::optional<int> Wait(Clock::duration timeout) {
        if (exitCode_) return exitCode_;
        if (pid_ <= 0) return std::nullopt;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exitCode_;
            }
            if (r < 0 || Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }

    bool running() { return !Wait(0s) && pid_ > 0; }
    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // SIGTERM first, so Xvfb removes its socket and lock file; SIGKILL when that is not enough.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (Wait(3s)) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Xvfb on a display number it picks itself (-displayfd), 1280 x 720 like the game's window.
class XServer {
public:
    // Empty on success, else why not.
    std::string Start(const std::string& xvfb, const std::filesystem::path& dir) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
        errFile_ = dir / "xvfb.err";
        const bool started = child_.Start({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24",
                                           "-nolisten", "tcp", "-noreset"},
                                          EnvironmentFor(""), (dir / "xvfb.out").string(), errFile_.string(), fds[1]);
        ::close(fds[1]);
        if (!started) {
            ::close(fds[0]);
            return "cannot start Xvfb";
        }
        // Xvfb writes the number once it accepts connections.
        std::string number;
        const auto deadline = Clock::now() + 15s;
        while (Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1) break;  // Xvfb died
            if (c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) return "Xvfb gave no display number:\n" + ReadAll(errFile_);
        display_ = ":" + number;
        return "";
    }
    const std::string& display() const { return display_; }

private:
    Child child_;
    std::filesystem::path errFile_;
    std::string display_;
};

class WindowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tt-window-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        game.Stop();
        std::filesystem::remove_all(dir);
    }

    // Starts Xvfb, or skips the test when it is not installed.
    void StartXServer() {
        const std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (tools/install-deps installs xvfb)";
        const std::string error = xserver.Start(xvfb, dir);
        ASSERT_EQ(error, "");
    }

    void StartGame(const std::vector<std::string>& args, const std::string& display) {
        std::vector<std::string> argv{TUMBLETOWN_BIN, "--data-dir", dir.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(game.Start(argv, EnvironmentFor(display), (dir / "game.out").string(), (dir / "game.err").string()));
    }

    std::string Log() const { return ReadAll(dir / "tumbletown.log"); }
    // Everything a failure needs to be understood.
    std::string Report() const {
        return "\n--- log\n" + Log() + "--- stderr\n" + ReadAll(dir / "game.err") + "--- stdout\n" + ReadAll(dir / "game.out");
    }
    nlohmann::json Summary() const { return nlohmann::json::parse(ReadAll(dir / "game.out"), nullptr, false); }

    // True once the game's log holds `text`; false at the deadline or when the game has ended.
    bool WaitForLog(const std::string& text, Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (Log().find(text) != std::string::npos) return true;
            if (!game.running()) return Log().find(text) != std::string::npos;
            std::this_thread::sleep_for(30ms);
        }
        return false;
    }

    std::filesystem::path dir;
    XServer xserver;
    Child game;
};

TEST_F(WindowRunTest, OpensAWindowAtTheMainMenuAndDrawsIt) {
    ASSERT_NO_FATAL_FAILURE(StartXServer());
    if (IsSkipped()) return;
    const std::string shot = (dir / "menu.png").string();
    ASSERT_NO_FATAL_FAILURE(StartGame({"--window", "--screenshot", shot, "--frames", "40"}, xserver.display()));
    const std::optional<int> code = game.Wait(60s);
    ASSERT_EQ(code, 0) << Report();
    EXPECT_NE(Log().find("window: SDL window (x11)"), std::string::npos) << Report();
    const nlohmann::json j = Summary();
    ASSERT_TRUE(j.is_object()) << Report();
    EXPECT_EQ(j["scene"], "MainMenu");
    EXPECT_EQ(j["frames"], 40);

    // The window's own picture: a drawn menu, not a cleared screen.
    engine::Image image;
    std::string error;
    ASSERT_TRUE(engine::Image::Load(shot, image, &error)) << error;
    EXPECT_EQ(image.width, 1280);
    EXPECT_EQ(image.height, 720);
    std::unordered_set<uint32_t> colours;
    for (int y = 0; y < image.height; y += 2)
        for (int x = 0; x < image.width; x += 2) {
            engine::Color32 c = image.At(x, y);
            colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
    EXPECT_GE(colours.size(), 16u);
    // The Single game button stands out from the background behind it.
    const engine::Color32 button = image.At(490, 280), background = image.At(40, 600);
    const int difference = std::abs(button.r - background.r) + std::abs(button.g - background.g) +
                           std::abs(button.b - background.b);
    EXPECT_GE(difference, 60);
}

// With a display set that nobody serves, SDL would fall back to its invisible offscreen driver;
// the game must fail clearly instead of running in a window nobody can see.
TEST_F(WindowRunTest, UnreachableDisplayFailsInsteadOfAnInvisibleWindow) {
    int n = 500;
    while (n < 600 && std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
    std::vector<std::string> argv{TUMBLETOWN_BIN, "--data-dir", dir.string(), "--window", "--frames", "2"};
    // No Wayland either: SDL would try the default compositor socket in the runtime folder.
    std::vector<std::string> env;
    for (auto& e : EnvironmentFor(""))
        if (e.rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(e);
    env.push_back("DISPLAY=:" + std::to_string(n));
    env.push_back("XDG_RUNTIME_DIR=" + dir.string());
    ASSERT_TRUE(game.Start(argv, env, (dir / "game.out").string(), (dir / "game.err").string()));
    const std::optional<int> code = game.Wait(30s);
    EXPECT_EQ(code, 2) << Report();
    EXPECT_NE(ReadAll(dir / "game.err").find("no window"), std::string::npos) << Report();
    EXPECT_EQ(Log().find("window: "), std::string::npos) << Report();
}

// Real clicks, as a player makes them: Single game, the map Empty field, Play; then W walks the
// character. The game ends on SIGTERM (SDL turns it into a quit) and its summary shows the game
// it went into.
TEST_F(WindowRunTest, ClicksGoThroughTheMenuIntoAGame) {
    const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed (tools/install-deps installs it)";
    ASSERT_NO_FATAL_FAILURE(StartXServer());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartGame({"--window", "--seconds", "60"}, xserver.display()));
    ASSERT_TRUE(WaitForLog("scene \"MainMenu\" loaded", 30s)) << Report();

    const std::vector<std::string> env = EnvironmentFor(xserver.display());
    auto runTool = [&](std::vector<std::string> args) -> std::string {
        args.insert(args.begin(), xdotool);
        Child tool;
        const std::string out = (dir / "xdotool.out").string();
        if (!tool.Start(args, env, out, (dir / "xdotool.err").string())) return "";
        if (tool.Wait(10s) != 0) return "";
        return ReadAll(out);
    };
    std::string window = runTool({"search", "--name", "^Tumbletown$"});
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty()) << "no Tumbletown window on " << xserver.display() << Report();
    // Window pixels from the top-left; the same buttons as first_playable.json, whose y counts
    // from the bottom. Press and release land in different frames, as a hand's would.
    auto click = [&](int px, int py) {
        runTool({"mousemove", "--window", window, std::to_string(px), std::to_string(py), "mousedown", "1", "sleep",
                 "0.15", "mouseup", "1", "sleep", "0.15"});
    };
    click(640, 300);  // Single game
    ASSERT_TRUE(WaitForLog("menu: SingleModeGameScreen shown", 10s)) << Report();
    click(539, 301);  // Empty field
    click(640, 636);  // Play
    ASSERT_TRUE(WaitForLog("scene \"Empty\" loaded", 30s)) << Report();
    // The keyboard too: W held while the match creates the character and after.
    runTool({"windowfocus", window});
    runTool({"keydown", "w"});
    std::this_thread::sleep_for(3s);
    runTool({"keyup", "w"});

    game.Signal(SIGTERM);
    ASSERT_EQ(game.Wait(20s), 0) << Report();
    const nlohmann::json j = Summary();
    ASSERT_TRUE(j.is_object()) << Report();
    EXPECT_EQ(j["scene"], "Empty") << Report();
    EXPECT_EQ(j["mode"], "Sandbox") << Report();
    EXPECT_EQ(j["members"], 1) << Report();
    ASSERT_TRUE(j.contains("player")) << Report();
    const auto& p = j["player"];
    const double dx = p["pos"][0].get<double>() - p["spawn"][0].get<double>();
    const double dz = p["pos"][2].get<double>() - p["spawn"][2].get<double>();
    EXPECT_GE(std::sqrt(dx * dx + dz * dz), 2.0) << Report();
}

}  // namespace
