// tumbletown: the game. `tumbletown --help` lists the options; `tumbletown prefs ...` looks at
// and edits the stored settings.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/FiniteNumber.h"
#include "apps/tumbletown/GameApp.h"
#include "apps/tumbletown/MapsCommand.h"
#include "apps/tumbletown/Options.h"
#include "apps/tumbletown/PrefsCommand.h"
#include "apps/tumbletown/StopSignals.h"
#include "engine/core/Log.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Window.h"
#include "engine/store/SettingsStore.h"

namespace {

// Turns the command line into one GameOptions and then takes one of three ways: edit the stored
// settings, work on the saved maps, or play. Parsing and the checks across options come first and
// end the program on a bad value, so the three ways start from accepted options. For the game,
// main fills in what the flags left open (headless fallback, frame or time limit, fixed clock),
// and only then builds GameApp. From there the order is stop flag, Init, Run, and the summary goes
// to stdout as JSON while messages for people go to stderr.
int RunPrefs(const std::string& dataDirFlag, const std::vector<std::string>& words, engine::LogLevel level) {
    engine::Log log;
    log.SetLevel(level);
    return engine_app::RunPrefsInFolder(engine::ResolveDataDir(dataDirFlag), words, std::cout, std::cerr, log);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tumbletown: a cartoon action game"};
    app.footer("Desktop keys (without --touch): WASD or arrows walk, left button shoots and aims, right button looks,\n"
               "Space jumps, F or Shift jetpack, G grenade, R reload, 1-9 or the wheel pick a weapon, Z sniper view,\n"
               "V camera, E gets into a vehicle and out (W/S drive and brake, A/D steer, Space hand brake),\n"
               "Escape pauses (and goes back in the menu).");
    // The parser writes through references into this object. A flag that is not given leaves its
    // member at the initial value, and the tests further down (frames < 0, seconds < 0, fixedDt <=
    // 0) use that to tell "not asked for" from a real value.
    tumbletown::GameOptions options;
    // Kept as text so the parser can check it against the list of words; it becomes an
    // engine::LogLevel only after parsing.
    std::string logLevel = "info";
    // The option is kept because --window names it in excludes(). CLI11 records an exclusion on
    // both sides, so the pair is refused in either order.
    CLI::Option* headless =
        app.add_flag("--headless", options.headless, "Run without a window (the default when there is no display)");
    // Negative numbers are refused, so a negative options.frames later can only be the initial
    // value. --frames 0 counts as a given limit and is not replaced by a default.
    app.add_option("--frames", options.frames, "Stop after N frames")->check(CLI::NonNegativeNumber);
    // Used by the three floating-point options that also have a range: --seconds, --fixed-dt and
    // --period-seconds. A range test made of "less than" and "greater than" does not catch NaN,
    // since both comparisons are false for it.
    const CLI::Validator finite = apps::FiniteNumber();
    app.add_option("--seconds", options.seconds, "Stop after S seconds")->check(finite)->check(CLI::NonNegativeNumber);
    app.add_option("--stop-at-frags", options.stopAtFrags, "Stop once the local character has N frags (besides any other limit)")
        ->check(CLI::Range(1, 1000000));
    // The lower bound is above zero, so a fixedDt of zero or less after parsing means that the
    // flag was not used. The screenshot default below relies on this.
    app.add_option("--fixed-dt", options.fixedDt, "Step a virtual clock by exactly DT seconds per frame")
        ->check(finite)
        ->check(CLI::Range(1e-6, 1.0));
    app.add_option("--seed", options.seed, "Seed of the game's random numbers (default: a new one each run, shown in the log)");
    app.add_option("--data-dir", options.dataDir, "Folder for settings, logs and saved data");
    app.add_flag("--weak-device", options.weakDevice, "Behave as a phone with little memory (lighter scenes)");
    app.add_option("--language", options.language,
                   "The device's language as a locale (ru_RU, de_DE, en_US...); by default LC_ALL, LC_MESSAGES or LANG");
    // Kept for --dev-buy, which needs it: --dev-buy alone is a parse error, while --dev-build
    // alone is fine.
    CLI::Option* devBuild = app.add_flag("--dev-build", options.devBuild,
                                         "Developer conveniences: coin and experience bonus per menu visit, frame counter");
    app.add_option("--dev-buy", options.devBuy,
                   "With --dev-build: buy this shop item (e.g. revolver) half a second into each menu visit")
        ->needs(devBuild);
    app.add_flag("--offline", options.offline, "Play a single game at once (an offline room of one)");
    app.add_option("--server", options.server, "Join a game on this room server (HOST:PORT) at once");
    app.add_option("--mode", options.mode, "Mode of that game: PvP, TeamFight, Sandbox, ZombieSurvival, FunPhysics");
    app.add_option("--map", options.map, "Map of that game, e.g. City");
    app.add_option("--room", options.room, "Online: the room to create when none matches");
    app.add_option("--bots", options.bots,
                   "Computer players, 0-9: offline, in the single game (default 5 in PvP and TeamFight, else 0); "
                   "online, the most bots the created room fills its empty places with")
        ->check(CLI::Range(0, 9));
    app.add_option("--period-seconds", options.periodSeconds,
                   "Offline: the length of a match period in seconds, 10-3600 (default 200); each ends in the results")
        ->check(finite)
        ->check(CLI::Range(10.0, 3600.0));
    // The match is by exact case: "hard" passes and "Hard" is refused.
    app.add_option("--bot-difficulty", options.botDifficulty, "easy, normal or hard (default normal)")
        ->check(CLI::IsMember({"easy", "normal", "hard"}));
    app.add_flag("--touch", options.touch, "Behave as a touch device: on-screen controls and keyboard");
    app.add_option("--scene", options.scene, "Start in this scene instead of the start scene (UIDemo shows every widget)");
    app.add_option("--drive", options.drive,
                   "Headless: steer the local character (forward, back, left, right, circle, jump; shoot holds the "
                   "trigger; still stands; hunt goes after the nearest enemy and shoots it; grenade keeps a throw's "
                   "distance from it and lobs grenades)");
    app.add_option("--build", options.build,
                   "Sandbox: create these objects one after another in front of the character (names of the "
                   "inventory, comma-separated; \"throw\" throws the one in hand, \"hold\" keeps the last one in hand, "
                   "\"inventory\" opens the inventory panel)");
    app.add_option("--save-map", options.saveMap, "Sandbox: then save the map under this title (confirmed on stderr)");
    app.add_option("--play-map", options.playMap, "Play this saved map (offline unless --server)");
    app.add_option("--weapon", options.weapon, "Take this weapon (an id of the weapons catalog, e.g. revolver) in hand, if owned");
    app.add_option("--bodyguard", options.bodyguard,
                   "Call this bodyguard (a shop id, e.g. guard_bruno) through the game window's widget once the "
                   "character stands, as a tap would; only a bought one comes");
    app.add_option("--camera", options.camera, "The on-foot camera a match starts with: fps or tps")
        ->check(CLI::IsMember({"fps", "tps"}));
    app.add_option("--width", options.width, "Window or picture width in pixels")->check(CLI::Range(16, 8192));
    app.add_option("--height", options.height, "Window or picture height in pixels")->check(CLI::Range(16, 8192));
    app.add_option("--screenshot", options.screenshot,
                   "Render offscreen (no display needed; see --window) and write a PNG at the end (after --frames, 30 by default)");
    app.add_flag("--window", options.window,
                 "Always a window, failing when none can open; with --screenshot the PNG is the window's picture")
        ->excludes(headless);
    app.add_flag("--frame-stats", options.frameStats,
                 "Add draw_calls and triangles of the last frame to the summary line (headless: counted, not drawn)");
    app.add_option("--input-script", options.inputScript, "Replay a JSON input timeline instead of the devices");
    app.add_flag("--free-camera", options.freeCamera,
                 "A free-flying debug camera: WASD, Q/E, Shift; drag the mouse or hold the arrows to look");
    app.add_flag("--mute", options.mute, "No sound for this run (the sound settings stay as stored)");
    app.add_option("--audio-capture", options.audioCapture,
                   "Write the run's final stereo mix to this 16-bit WAV (headless and on the virtual clock too)");
    app.add_option("--lan-bind", options.lanBind,
                   "Hosting on this network: the IPv4 address the hosted server and discovery use (default every one)");
    app.add_option("--discovery-port", options.discoveryPort, "UDP port room servers are looked for on (default 7349)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--discovery-address", options.discoveryAddress,
                   "Where the connection screen looks for room servers (default: a broadcast on this network)");
    app.add_option("--drop-link-at", options.dropLinkAt,
                   "Cut the link to the room server this many seconds into the run, as a failing network would (no leave)");
    app.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}));

    // Filled by the parser through a reference, so it is declared out here, where it lives through
    // both the parse and the later call to RunPrefs.
    std::vector<std::string> prefsWords;
    CLI::App* prefs = app.add_subcommand("prefs", "Look at or edit the stored settings: dump | get KEY | "
                                                  "set KEY int|float|string VALUE | delete KEY");
    // From zero words up, with -1 for no upper limit. A bare `tumbletown prefs` therefore parses,
    // and RunPrefs receives an empty list.
    prefs->add_option("words", prefsWords)->expected(0, -1);
    prefs->allow_extras(false);

    std::vector<std::string> mapsWords;
    CLI::App* maps = app.add_subcommand("maps", "The saved maps: list | export TITLE FILE | import FILE");
    maps->add_option("words", mapsWords)->expected(0, -1);
    maps->allow_extras(false);

    // The macro returns from main on a parse error and also for --help, so what follows runs only
    // with a fully parsed command line.
    CLI11_PARSE(app, argc, argv);
    // IsMember has already limited the text to the six known words, and the default "info" is one
    // of them.
    engine::ParseLogLevel(logLevel, options.logLevel);
    // Refused like the flags' own checks: the same message form and exit code.
    if (std::string problem = tumbletown::CheckOptions(options); !problem.empty())
        return app.exit(CLI::ValidationError(problem));

    // Runs with a fixed level of Warn, so --log-level does not reach the prefs and maps commands.
    // CheckOptions has passed by now, which means that a refused combination of game options stops
    // these commands too.
    if (prefs->parsed()) return RunPrefs(options.dataDir, prefsWords, engine::LogLevel::Warn);
    if (maps->parsed()) {
        // No GameApp exists on this path, so the command gets a log of its own.
        engine::Log log;
        log.SetLevel(engine::LogLevel::Warn);
        return tumbletown::RunMapsInFolder(engine::ResolveDataDir(options.dataDir), mapsWords, std::cout, std::cerr, log);
    }

    const bool screenshot = !options.screenshot.empty();
    // The display is looked for only when nothing has settled the question. --headless needs none,
    // a screenshot renders offscreen, and --window must fail later rather than quietly fall back.
    if (!options.headless && !options.window && !screenshot && !engine::HasDisplay()) {
        std::cerr << "tumbletown: no display found; running headless\n";
        // This must come before the limits below. A plain `tumbletown` without a display becomes
        // headless here and then also gets the 3 second limit.
        options.headless = true;
    }
    // Tested before headless, so --headless with --screenshot gets the frame default and the fixed
    // clock, not the 3 seconds.
    if (screenshot) {
        // The same frames give the same picture: a fixed clock unless one was asked for.
        if (options.frames < 0 && options.seconds < 0) options.frames = 30;
        // With no limits given, the picture shows the game after 30 frames of 1/60 s, which is
        // half a second of game time.
        if (options.fixedDt <= 0) options.fixedDt = 1.0 / 60;
    } else if (options.headless && options.frames < 0 && options.seconds < 0) {
        // Without a window there is nothing to close, so an unlimited headless run gets an end.
        // --stop-at-frags does not count as a limit here: with that flag alone the 3 seconds still
        // apply.
        options.seconds = 3;
    }

    // The handlers go in before the game is built, and the flag is handed over before Init, so
    // startup and the run both have it.
    tumbletown::InstallStopSignals();
    // The options must be final by this point; the defaults above are filled in first for that
    // reason.
    tumbletown::GameApp game(options);
    game.SetStopFlag(tumbletown::StopSignalFlag());
    // When Init fails, Run is not called and no summary is printed. The exit code alone tells a
    // graphics failure from any other failed start.
    if (!game.Init()) return game.graphicsFailed() ? tumbletown::kExitGraphics : tumbletown::kExitStartFailed;
    tumbletown::RunSummary summary = game.Run();
    // Printed for a failed run as well. The failure text goes to stderr, so a script can read
    // stdout as JSON either way.
    std::cout << tumbletown::SummaryJson(summary) << std::endl;
    if (!summary.failure.empty()) std::cerr << "tumbletown: " << summary.failure << "\n";
    return summary.exitCode;
}
