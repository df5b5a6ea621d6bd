#pragma once
// Builds a running game from its options: data folder, log, settings store, content, scenes, the
// picture (a window, an offscreen surface for screenshots, the counting null renderer, or none)
// with its input, and the frame loop.
#include <csignal>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace engine {
class Context;
class DataDirLock;
class GLContext;
class InputSystem;
class RenderSystem;
class Window;
}  // namespace engine

namespace game { class QuickPlay; }

namespace tumbletown {

struct GameOptions {
    bool headless = false;
    int64_t frames = -1;      // stop after this many frames (-1: no limit)
    double seconds = -1;      // stop after this much game time (-1: no limit)
    double fixedDt = 0;       // > 0: virtual clock stepping exactly this much per frame
    int stopAtFrags = 0;      // > 0: stop once the local character has this many frags
    std::optional<uint64_t> seed;  // none: a new seed from the system each run
    std::string dataDir;      // empty: the user's data folder
    bool weakDevice = false;  // behave as a small phone
    std::string language;     // a locale such as "ru_RU"; empty: the system's
    bool devBuild = false;    // developer conveniences (coin and experience bonus, frame counter)
    std::string devBuy;       // with devBuild: a shop item bought on each menu visit
    engine::LogLevel logLevel = engine::LogLevel::Info;
    // Straight into a game (see QuickPlay): offline, or online at `server`.
    bool offline = false;
    std::string server;       // "host:port"
    std::string mode;         // a GameMode name; "" keeps the default
    std::string map;          // a MapID name
    std::string room;         // the online room to create when none matches
    std::optional<int> bots;  // offline: the bots of the single game; online: the created room's bot option
    std::string botDifficulty;  // easy, normal, hard ("" : normal)
    std::optional<double> periodSeconds;  // offline: the match period's length (none: the game's 200 s)
    std::string drive;        // headless steering of the local character (forward, circle, jump...)
    // The sandbox from the command line: objects to create one after another (a name, or
    // "throw" for the one in hand), the title to save the map under afterwards, a saved map to play.
    std::string build;
    std::string saveMap;
    std::string playMap;
    std::string weapon;       // a weapon id the local character takes in hand when it is armed
    std::string bodyguard;    // a bodyguard (shop id) the local character calls through its widget
    std::string camera;       // "fps" or "tps": the on-foot camera a match starts with ("" keeps the default)
    std::string scene;        // start in this scene instead of "LoadingScene" (e.g. "UIDemo")
    bool touch = false;       // behave as a touch device (on-screen controls, on-screen keyboard)
    // Pictures and input.
    int width = 1280, height = 720;
    std::string screenshot;   // render offscreen and write this PNG at the end of the run
    bool window = false;      // a window even with a screenshot (the PNG is then the window's picture)
    bool frameStats = false;  // report the last frame's draw calls and triangles
    std::string inputScript;  // replay this JSON input timeline instead of the devices
    bool freeCamera = false;  // a free-flying debug camera in every map
    // Sound.
    bool mute = false;         // silent for this run (the stored settings stay as they are)
    std::string audioCapture;  // write the final stereo mix to this 16-bit WAV
    // Hosting on this network and finding hosts: where a hosted server listens (and answers
    // come back), the discovery port, and where the connection screen asks ("" keeps the defaults:
    // every address, the fixed port, a broadcast).
    std::string lanBind;
    int discoveryPort = 0;
    std::string discoveryAddress;
    // > 0: this many seconds into the run, cut the link to the room server as a failing network
    // would (no leave), to rehearse getting back into the room.
    double dropLinkAt = -1;
};

// The seed of a run's random numbers: --seed's when given, else a fresh one from the system, so
// that the members of a room do not all draw the same numbers.
uint64_t ChooseSeed(const GameOptions& options);

// Where the frames go.
enum class Output {
    None,       // headless: no renderer at all
    Counting,   // headless with --frame-stats: the null renderer counts what would be drawn
    Window,     // an SDL window with GL
    Offscreen,  // --screenshot without --window: GL without a display
};
Output ChooseOutput(const GameOptions& options);

// What the process returns; main() passes the run's on.
enum ExitCode : int {
    kExitOk = 0,
    kExitStartFailed = 1,    // the game could not start (data folder, content, a bad choice)
    kExitGraphics = 2,       // no window or GL context
    kExitScreenshot = 3,     // --screenshot could not be written
    kExitNetwork = 4,        // the asked online game could not be reached, or its connection ended
    kExitMapRefused = 5,     // the asked map could not be loaded
    kExitAudioCapture = 6,   // --audio-capture could not be written
};

struct RunSummary {
    std::string scene;
    int64_t frames = 0;
    double seconds = 0;
    // The match, when the run reached one.
    std::string mode;
    std::string room;
    int members = 0;  // the most members the room had while this run was in it
    std::optional<double> st;
    int matchIndex = -1;
    int teamScores[2] = {0, 0};
    // The bots in the match and every character's line of the scores list (JSON array).
    int bots = 0;
    std::string scoresJson;
    // The stored coins and experience when the run ended, and the last result table shown
    // (JSON array of place, name, frags, reward).
    int coins = 0;
    int exp = 0;
    std::string resultsJson;
    // --frame-stats: the last frame's figures.
    std::optional<int> drawCalls, triangles;
    // The live sandbox objects and the saved maps' titles (JSON array) when the run ended.
    int objects = 0;
    std::string savedMapsJson;
    // Survival: the wave index and the zombies alive, spawned and killed as this member saw
    // them (JSON object, "" outside survival); the local character's bodyguard ("" when none).
    std::string zombiesJson;
    std::string bodyguard;
    // The local character as one JSON object ("" when there is none).
    std::string playerJson;
    std::string vehiclesJson;  // the scene's cars as this member shows them
    std::string configJson;    // the remote configuration: where it came from, what the menu shows of it
    // --screenshot: empty when the picture was written, else why not.
    std::string screenshotError;
    // Why the run did not do what it was asked, for stderr ("" when it did), and the exit code.
    std::string failure;
    int exitCode = kExitOk;
    // The signal that stopped the run (SIGTERM, SIGINT), 0 when none did.
    int stopSignal = 0;
    // The chat lines shown when the run ended (JSON array), this member's number in the room,
    // the returns after a dropped link, whether a master sent it out of a room, and the menu's
    // message when one was showing.
    std::string chatJson;
    int actor = 0;
    int reconnects = 0;
    bool kicked = false;
    std::string menuMessage;
};

class GameApp {
public:
    explicit GameApp(GameOptions options);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // Data folder (locked against a second game on it), log file, settings store, pictures,
    // scenes. False (with a message on stderr) when the game cannot start at all; graphicsFailed()
    // then tells whether the window or GL context was what could not be had.
    bool Init();
    bool graphicsFailed() const { return graphicsFailed_; }
    // Runs until the frame or time limit, until the window closes, or until the stop flag is set;
    // without a window also until the asked game fails. Returns what it saw.
    RunSummary Run();
    // A flag the process's signal handler sets (to the signal's number); Run() looks at it every
    // frame and then stops as at the end of the run: out of the room, summary, exit code 0.
    void SetStopFlag(const volatile std::sig_atomic_t* flag) { stopFlag_ = flag; }
    Output output() const { return output_; }
    engine::RenderSystem* render() { return render_.get(); }
    engine::Context& context() { return *context_; }
    const std::string& dataDir() const { return dataDir_; }
    // The game's content folder (data/ of the source tree or next to the executable).
    const std::string& dataRoot() const { return dataRoot_; }

private:
    bool InitGraphics();

    GameOptions options_;
    std::string dataDir_;
    std::string dataRoot_;
    Output output_ = Output::None;
    bool graphicsFailed_ = false;
    const volatile std::sig_atomic_t* stopFlag_ = nullptr;
    engine::Ref<game::QuickPlay> quickPlay_;
    // Held until the Context (and with it the settings store's last save) is gone.
    std::unique_ptr<engine::DataDirLock> dataLock_;
    // Destroyed in reverse: input and renderer before their surface, all before the Context.
    std::unique_ptr<engine::Context> context_;
    std::unique_ptr<engine::GLContext> offscreen_;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::RenderSystem> render_;
    std::unique_ptr<engine::InputSystem> input_;
};

// One JSON line for scripts and tests (draw_calls and triangles last, when present).
std::string SummaryJson(const RunSummary& summary);

}  // namespace tumbletown
