#pragma once
// Builds a running game from its options: data folder, log, settings store, content, scenes, and the
// frame loop (headless for now; the window backend plugs in here).
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Log.h"

namespace engine { class Context; }

namespace tumbletown {

struct GameOptions {
    bool headless = false;
    int64_t frames = -1;      // stop after this many frames (-1: no limit)
    double seconds = -1;      // stop after this much game time (-1: no limit)
    double fixedDt = 0;       // > 0: virtual clock stepping exactly this much per frame
    uint64_t seed = 0;
    std::string dataDir;      // empty: the user's data folder
    bool weakDevice = false;  // behave as a small phone
    bool devBuild = false;    // developer conveniences (coin and experience bonus, frame counter)
    engine::LogLevel logLevel = engine::LogLevel::Info;
    // Straight into a game (see QuickPlay): offline, or online at `server`.
    bool offline = false;
    std::string server;       // "host:port"
    std::string mode;         // a GameMode name; "" keeps the default
    std::string map;          // a MapID name
    std::string room;         // the online room to create when none matches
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
};

class GameApp {
public:
    explicit GameApp(GameOptions options);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // Data folder, log file, settings store, scenes. False (with a message on stderr) when the
    // game cannot start at all.
    bool Init();
    // Runs until the frame or time limit; returns what it saw.
    RunSummary Run();
    engine::Context& context() { return *context_; }
    const std::string& dataDir() const { return dataDir_; }
    // The game's content folder (data/ of the source tree or next to the executable).
    const std::string& dataRoot() const { return dataRoot_; }

private:
    GameOptions options_;
    std::string dataDir_;
    std::string dataRoot_;
    std::unique_ptr<engine::Context> context_;
};

// One JSON line for scripts and tests.
std::string SummaryJson(const RunSummary& summary);

}  // namespace tumbletown
