// tumbletown: the game. `tumbletown --help` lists the options; `tumbletown prefs ...` looks at
// and edits the stored settings.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/tumbletown/GameApp.h"
#include "apps/tumbletown/PrefsCommand.h"
#include "engine/core/Log.h"
#include "engine/platform/DataDir.h"
#include "engine/store/SettingsStore.h"

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int RunPrefs(const std::string& dataDirFlag, const std::vector<std::string>& words, engine::LogLevel level) {
    const std::string dir = engine::ResolveDataDir(dataDirFlag);
    std::string error;
    if (!engine::EnsureDirectory(dir, error)) {
        std::cerr << "tumbletown: cannot use the data folder " << dir << ": " << error << "\n";
        return 1;
    }
    engine::Log log;
    log.SetLevel(level);
    auto store = engine::SettingsStore::Open(dir + "/settings.db", log);
    return engine_app::RunPrefsCommand(*store, words, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tumbletown: a cartoon action game"};
    tumbletown::GameOptions options;
    std::string logLevel = "info";
    app.add_flag("--headless", options.headless, "Run without a window (the default when there is no display)");
    app.add_option("--frames", options.frames, "Stop after N frames")->check(CLI::NonNegativeNumber);
    app.add_option("--seconds", options.seconds, "Stop after S seconds")->check(CLI::NonNegativeNumber);
    app.add_option("--fixed-dt", options.fixedDt, "Step a virtual clock by exactly DT seconds per frame")
        ->check(CLI::Range(1e-6, 1.0));
    app.add_option("--seed", options.seed, "Seed of the game's random numbers");
    app.add_option("--data-dir", options.dataDir, "Folder for settings, logs and saved data");
    app.add_flag("--weak-device", options.weakDevice, "Behave as a phone with little memory (lighter scenes)");
    app.add_flag("--dev-build", options.devBuild, "Developer conveniences: coin and experience bonus per menu visit, frame counter");
    app.add_flag("--offline", options.offline, "Play a single game at once (an offline room of one)");
    app.add_option("--server", options.server, "Join a game on this room server (HOST:PORT) at once");
    app.add_option("--mode", options.mode, "Mode of that game: PvP, TeamFight, Sandbox, ZombieSurvival, FunPhysics");
    app.add_option("--map", options.map, "Map of that game, e.g. City");
    app.add_option("--room", options.room, "Online: the room to create when none matches");
    app.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}));

    std::vector<std::string> prefsWords;
    CLI::App* prefs = app.add_subcommand("prefs", "Look at or edit the stored settings: dump | get KEY | "
                                                  "set KEY int|float|string VALUE | delete KEY");
    prefs->add_option("words", prefsWords)->expected(0, -1);
    prefs->allow_extras(false);

    CLI11_PARSE(app, argc, argv);
    engine::ParseLogLevel(logLevel, options.logLevel);

    if (prefs->parsed()) return RunPrefs(options.dataDir, prefsWords, engine::LogLevel::Warn);

    if (!options.headless) {
        // The window backend has not landed yet; every run is headless for now.
        std::cerr << (HasDisplay() ? "tumbletown: no window backend in this build yet; running headless\n"
                                   : "tumbletown: no display found; running headless\n");
        options.headless = true;
    }
    if (options.headless && options.frames < 0 && options.seconds < 0) options.seconds = 3;

    tumbletown::GameApp game(options);
    if (!game.Init()) return 1;
    tumbletown::RunSummary summary = game.Run();
    std::cout << tumbletown::SummaryJson(summary) << std::endl;
    return 0;
}
