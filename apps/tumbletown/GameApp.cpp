/*
 * Carries one run of the game from its parsed options to a summary that scripts can read. Init
 * claims the data folder, creates the context and installs graphics, input, audio, content and
 * scene hooks in it, then asks for the first scene. Run steps that context until a limit, a
 * signal, a closed window or a failed game ends the loop, then collects the results into a
 * RunSummary. SummaryJson turns that into one line of JSON. Init must have succeeded before Run,
 * which uses the context unchecked, and what goes wrong later is reported through the summary's
 * failure text and exit code.
 */
#include "apps/tumbletown/GameApp.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "game/zombies/Bodyguard.h"
#include "game/zombies/ZombieBot.h"
#include "game/zombies/ZombieManager.h"

#include "apps/tumbletown/FreeCamera.h"
#include "apps/tumbletown/GameAudio.h"
#include "engine/core/Context.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/GLContext.h"
#include "engine/platform/Window.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/platform/Browser.h"
#include "engine/platform/DataDir.h"
#include "engine/store/ContextStore.h"
#include "game/catalog/CatalogLoader.h"
#include "game/core/DataRoot.h"
#include "engine/network/NetworkService.h"
#include "game/content/AdsCanvas.h"
#include "game/content/MapLooks.h"
#include "game/content/MapScene.h"
#include "game/content/Templates.h"
#include "game/bots/BotManager.h"
#include "game/ui/BodyguardsWidget.h"
#include "game/character/CharacterMotor.h"
#include "game/match/GameController.h"
#include "game/core/MatchState.h"
#include "game/content/StartupScenes.h"
#include "engine/ui/demo/UIDemo.h"
#include "game/controls/GameInputController.h"
#include "game/controls/HeadlessDriver.h"
#include "game/ui/GameWindow.h"
#include "game/ui/MainMenu.h"
#include "game/multiplayer/ChatController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/catalog/DataModel.h"
#include "game/sandbox/GameSavingManager.h"
#include "game/sandbox/InventoryObject.h"
#include "game/sandbox/PlayerInventaryManager.h"
#include "game/ui/InventaryWidget.h"
#include "game/shop/LocalStore.h"
#include "game/cameras/PlayerCameras.h"
#include "game/content/MapNav.h"
#include "game/content/MapPhysics.h"
#include "game/localization/Localization.h"
#include "game/multiplayer/LanHost.h"
#include "game/multiplayer/QuickPlay.h"
#include "game/services/SystemLanguage.h"
#include "game/services/Device.h"
#include "game/services/ProfanityFilter.h"
#include "game/services/LoadSprite.h"
#include "game/services/NetworkManager.h"
#include "game/ui/PromoWidgets.h"
#include "engine/ui/Widgets.h"

namespace tumbletown {

namespace {

// Widening to double before the division keeps the JSON short: 12.34 becomes 123.4, then 123, then
// 12.3. Halves round away from zero, so -0.25 gives -0.3.
double Round1(float v) { return std::round(static_cast<double>(v) * 10) / 10; }

#ifdef TT_SOURCE_DATA_DIR
// Handed to FindDataRoot in Init along with the executable's own folder as a place to look for the
// content.
constexpr const char* kSourceDataDir = TT_SOURCE_DATA_DIR;
#else
constexpr const char* kSourceDataDir = "";
#endif
}  // namespace

// Tests whether a seed was given, not its value, so an explicit seed of 0 is used as it stands.
// Init logs the chosen seed, which lets a run on system entropy be repeated.
uint64_t ChooseSeed(const GameOptions& o) { return o.seed ? *o.seed : engine::EntropySeed(); }

// The order of the tests settles conflicting options. A screenshot without a window is taken
// offscreen even when headless is set; with a window asked for as well, the later tests decide, so
// screenshot, window and headless together give Counting or None.
Output ChooseOutput(const GameOptions& o) {
    if (!o.screenshot.empty() && !o.window) return Output::Offscreen;
    if (o.headless) return o.frameStats ? Output::Counting : Output::None;
    return Output::Window;
}

// ChooseOutput must read options_ and not the parameter, which has been moved from by then. That
// relies on options_ being declared before output_ in the class, since members are initialised in
// declaration order.
GameApp::GameApp(GameOptions options) : options_(std::move(options)), output_(ChooseOutput(options_)) {}
GameApp::~GameApp() = default;

// Makes the backend that output_ calls for, the RenderSystem on top of it and the input source. It
// needs context_ and fails with a message on stderr. graphicsFailed_ is set for graphics failures
// only; an unreadable input script returns false without it.
bool GameApp::InitGraphics() {
    engine::Context& ctx = *context_;
    std::string why;
    std::unique_ptr<engine::RenderBackend> backend;
    switch (output_) {
        // The one case that may leave backend null: the check after the switch lets it through,
        // and render_ then stays null for the whole run.
        case Output::None: break;
        // Draws to no surface, yet still gets a RenderSystem, so Run can read the last frame's
        // draw calls and triangles.
        case Output::Counting: backend = engine::CreateNullBackend(); break;
        case Output::Offscreen:
            offscreen_ = engine::CreateOffscreenGLContext(&why);
            if (!offscreen_) {
                std::cerr << "tumbletown: no GL context for --screenshot: " << why << "\n";
                graphicsFailed_ = true;
                return false;
            }
            backend = engine::CreateGLBackend({}, &why);
            break;
        case Output::Window:
            window_ = engine::Window::Create({.title = "Tumbletown", .width = options_.width, .height = options_.height}, &why);
            if (!window_) {
                std::cerr << "tumbletown: no window: " << why << "\n";
                graphicsFailed_ = true;
                return false;
            }
            // Phones resolve multisampling on chip; the weak tier still goes without.
            backend = engine::CreateGLBackend(
                {.presentToDefaultFramebuffer = true, .msaaSamples = options_.weakDevice ? 0 : 4}, &why);
            break;
    }
    // One check covers the three drawing outputs; why holds the reason when the GL backend gave
    // one.
    if (output_ != Output::None && !backend) {
        std::cerr << "tumbletown: the renderer cannot start: " << why << "\n";
        graphicsFailed_ = true;
        return false;
    }
    if (backend) {
        // Stays null for Counting, where there is neither a window nor an offscreen context.
        engine::GLContext* surface = window_ ? static_cast<engine::GLContext*>(window_.get()) : offscreen_.get();
        render_ = std::make_unique<engine::RenderSystem>(ctx, std::move(backend), surface);
        render_->SetScreenSize(options_.width, options_.height);
        if (window_) ctx.log().Info("window: {}", window_->description());
        else if (offscreen_) ctx.log().Info("offscreen: {}", offscreen_->description());
        // Maps get their pictures only when something draws them.
        game::EnableMapLooks(ctx);
        if (options_.freeCamera) {
            // Runs after each map is built, because the camera object belongs to the map's scene
            // and must be looked up afresh each time.
            ctx.Static<game::MapSceneHooks>().afterBuild.push_back([](engine::Context& c, const game::MapData&) {
                engine::GameObject* cam = c.FindWithTag("MainCamera");
                if (!cam) return;
                // The debug camera flies alone: the player cameras on this object would pull it back.
                for (auto& comp : cam->components()) {
                    if (dynamic_cast<game::BaseCamera*>(comp.get()) || dynamic_cast<game::CarOrPlayerSwitcher*>(comp.get())) {
                        comp->SetEnabled(false);
                        c.Destroy(comp.get());
                    }
                }
                // Added after the loop, so the component list is not extended while it is being
                // walked.
                cam->AddComponent<FreeCamera>();
            });
        }
    }

    std::unique_ptr<engine::InputBackend> input;
    // A script takes precedence over the window's own input, so a scripted run can be watched in a
    // window without the keyboard and mouse joining in. With neither a script nor a window input_
    // stays null.
    if (!options_.inputScript.empty()) {
        input = engine::ScriptedInput::Load(options_.inputScript, &why);
        if (!input) {
            std::cerr << "tumbletown: --input-script: " << why << "\n";
            return false;
        }
    } else if (window_) {
        input = engine::CreateSdlInput(*window_);
    }
    if (input) input_ = std::make_unique<engine::InputSystem>(ctx, std::move(input));
    return true;
}

// The order of the steps matters. The folder comes before its lock, log and settings, the context
// before what is installed in it, and the scenes and map hooks before the first scene is asked
// for. The first fatal problem returns false and leaves the later steps undone.
bool GameApp::Init() {
    dataDir_ = engine::ResolveDataDir(options_.dataDir);
    std::string error;
    if (!engine::EnsureDirectory(dataDir_, error)) {
        std::cerr << "tumbletown: cannot use the data folder " << dataDir_ << ": " << error << "\n";
        return false;
    }
    // A second game on the folder would save its own copy of the progress over this one's.
    dataLock_ = std::make_unique<engine::DataDirLock>(engine::DataDirLock::Acquire(dataDir_));
    // Only a folder known to be in use stops the start. A lock that could not be had for another
    // reason lets the game go on, with a warning further down once there is a log to write to.
    if (dataLock_->status() == engine::DataDirLock::Status::InUse) {
        std::cerr << "tumbletown: " << dataLock_->message() << "; close it first, or give this one another --data-dir\n";
        return false;
    }
    engine::Context::Options ctxOptions;
    ctxOptions.seed = ChooseSeed(options_);
    // Run reads the same option: above zero it means a virtual clock with that step, otherwise
    // real time.
    ctxOptions.virtualDt = options_.fixedDt;
    ctxOptions.dataDir = dataDir_;
    context_ = std::make_unique<engine::Context>(ctxOptions);
    // Stays open until Init returns, covering the calls below that take no context argument, such
    // as GetSavedGame and gameConfigData.
    engine::Context::Scope scope(*context_);
    auto& log = context_->log();
    log.SetLevel(options_.logLevel);
    log.OpenFile(dataDir_ + "/tumbletown.log");
    log.Info("Tumbletown starting; data folder {}", dataDir_);
    log.Info("random seed {}{}", ctxOptions.seed, options_.seed ? " (--seed)" : " (from the system; --seed repeats a run)");

    if (!dataLock_->held()) log.Warn("{}; another game on this folder would not be noticed", dataLock_->message());
    engine::AttachSettingsStore(*context_, engine::SettingsStore::Open(dataDir_ + "/settings.db", log));

    if (!InitGraphics()) {
        log.Error("the game's output could not start");
        return false;
    }
    // A phone may kill the app without another word once it is in the background.
    if (window_) window_->onSuspend.Subscribe([ctx = context_.get()] { engine::SaveSettingsStore(*ctx); });
    game::UseEngineWeb(*context_);
    // Without a window (tests, scripted and offscreen runs) a tapped link opens no browser.
    if (output_ != Output::Window)
        engine::SetUrlOpener(*context_, [ctx = context_.get()](const std::string& url) {
            // The lambda holds a plain pointer to the context, so it must not be called once the
            // context is gone.
            ctx->log().Info("browser: {} not opened (no window)", url);
            return false;
        });

    // Collects the places searched, so that the error can name each of them.
    std::vector<std::string> tried;
    dataRoot_ = game::FindDataRoot(game::ExecutableDir(), {kSourceDataDir}, &tried);
    if (dataRoot_.empty()) {
        std::string places;
        for (const auto& t : tried) places += "\n  " + t;
        std::cerr << "tumbletown: cannot find the game's data folder (a data/ folder holding catalog/); looked at:"
                  << places << "\n";
        log.Error("no data folder found");
        return false;
    }
    log.Info("content from {}", dataRoot_);
    if (!StartGameAudio(*context_, options_, output_ == Output::Window, dataRoot_)) return false;

    // The catalog stays local to Init: the weapon, bodyguard and dev-buy options are checked
    // against it, and it is moved into the startup config near the end. A check added after that
    // move would read emptied lists.
    game::CatalogLoadResult catalog = game::LoadCatalogDir(dataRoot_ + "/catalog");
    if (!catalog.ok()) {
        std::cerr << "tumbletown: the content catalog in " << dataRoot_ << "/catalog cannot be read:\n";
        for (const auto& e : catalog.errors) {
            // Errors go both to stderr, for whoever started the run, and to the log in the data
            // folder.
            std::cerr << "  " << e << "\n";
            log.Error("catalog: {}", e);
        }
        return false;
    }
    // A content fault is reported loudly but does not stop the game: the lookups fall back.
    for (const auto& e : game::ValidateCatalog(catalog.content)) {
        std::cerr << "tumbletown: content fault: " << e << "\n";
        log.Error("catalog: {}", e);
    }

    std::vector<std::string> wordErrors;
    auto words = game::LoadProfanityFilter(dataRoot_ + "/words", wordErrors);
    for (const auto& e : wordErrors) log.Warn("word lists: {}", e);
    // Word list errors only warn: the filter is installed with whatever LoadProfanityFilter
    // returned.
    game::SetProfanityFilter(*context_, std::move(words));

    if (options_.weakDevice) {
        game::Device::SimulateWeakDevice(*context_);
        log.Info("running as a weak device");
    }
    // The interface language follows the system's locale unless --language names one.
    game::SetSystemLanguage(*context_, options_.language.empty() ? game::SystemLanguageFromEnvironment()
                                                                 : game::SystemLanguageFromLocale(options_.language));
    game::SetLocalizationDataRoot(*context_, dataRoot_);
    game::LanSettings& lan = game::GetLanSettings(*context_);
    // One option sets both addresses, so hosting and probing for games are bound to the same
    // interface.
    if (!options_.lanBind.empty()) lan.bindHost = lan.probeBindHost = options_.lanBind;
    // Zero or a negative number leaves the port that the settings already hold.
    if (options_.discoveryPort > 0) lan.discoveryPort = static_cast<uint16_t>(options_.discoveryPort);
    if (!options_.discoveryAddress.empty()) lan.probeHost = options_.discoveryAddress;

    const int maps = game::RegisterMapScenes(*context_, dataRoot_ + "/maps");
    // Missing maps are logged but do not stop the start, since the other maps can still be played.
    if (maps != game::kMapIDCount) log.Error("only {} of {} map scenes could be built", maps, game::kMapIDCount);
    game::RegisterMapPhysics(*context_);
    game::RegisterMapNav(*context_);
    // After the walking mesh: the signs hang on walls and change nothing underfoot.
    game::EnableAdsBillboards(*context_, game::kHouseBillboardUrl);
    if (options_.touch) game::SetForceTouch(*context_, true);
    // The on-foot controls join every map, unless --drive steers the character instead.
    if (options_.drive.empty()) {
        // With a window or a scripted player someone taps through the match's screens; else they choose alone.
        const bool interactive = window_ != nullptr || !options_.inputScript.empty();
        // interactive is captured by value because the hook runs long after Init's locals are
        // gone. A window or an input script gives autoPlay false; a headless run with neither
        // gives true.
        context_->Static<game::MapSceneHooks>().afterBuild.push_back([interactive](engine::Context& c, const game::MapData&) {
            if (auto* window = c.FindObjectOfType<game::GameWindow>(true)) {
                // Set before BuildControls, so the controls are built with the choice already
                // made.
                window->autoPlay = !interactive;
                window->BuildControls();
                const game::GameMode mode = game::GetMatchState(c).gameType;
                // The mode is read when the map is built, not at start-up, because one run can
                // play several maps in different modes.
                if (mode == game::GameMode::Sandbox || mode == game::GameMode::FunPhysics) window->BuildSandboxControls();
            }
        });
    }
    game::RegisterGameTemplates(*context_, dataRoot_);
    if (!options_.drive.empty()) {
        auto mode = game::ParseDriveMode(options_.drive);
        if (!mode) {
            std::cerr << "tumbletown: unknown --drive \"" << options_.drive
                      << "\" (forward, back, left, right, circle, jump, shoot, still, hunt or grenade)\n";
            return false;
        }
        game::StartHeadlessDriver(*context_, *mode);
    }
    if (!options_.weapon.empty()) {
        const auto& weapons = catalog.content.Weapons;
        // The id must match a catalog entry exactly, including upper and lower case. A typing
        // error ends the start here rather than showing up later as a missing weapon.
        if (std::none_of(weapons.begin(), weapons.end(),
                         [&](const game::WeaponEntry& w) { return w.shopItem.id == options_.weapon; })) {
            std::cerr << "tumbletown: --weapon: no weapon \"" << options_.weapon << "\" in the catalog\n";
            return false;
        }
        game::StartWithWeapon(*context_, options_.weapon);
    }
    if (!options_.bodyguard.empty()) {
        const auto& guards = catalog.content.Bodyguards;
        if (std::none_of(guards.begin(), guards.end(),
                         [&](const game::CatalogEntry& g) { return g.shopItem.id == options_.bodyguard; })) {
            std::cerr << "tumbletown: --bodyguard: no bodyguard \"" << options_.bodyguard << "\" in the catalog\n";
            return false;
        }
        game::StartWithBodyguard(*context_, options_.bodyguard);
    }
    if (options_.camera == "tps") {
        context_->Static<game::MapSceneHooks>().afterBuild.push_back([](engine::Context& c, const game::MapData&) {
            // Applied from the map hook because there is no switcher to find until a map has been
            // built.
            if (auto* cameras = c.FindObjectOfType<game::CarOrPlayerSwitcher>(true)) cameras->startMode = game::CameraMode::TPS;
        });
    }

    if (!options_.playMap.empty()) {
        // A saved map: a single game on its map, rebuilt from its objects.
        std::string why;
        // On failure why explains the problem and Init stops, so the code below can rely on a
        // saved game being there.
        auto saved = game::GameSavingManager::GetSavedGame(options_.playMap, &why);
        if (!saved) {
            std::cerr << "tumbletown: cannot play the saved map: " << why << "\n";
            return false;
        }
        // Finds the map whose name equals the saved scene name regardless of case and puts the
        // catalogued spelling in options_.map. The lengths are compared first because std::equal
        // reads as many characters from the saved name as the map name has. The casts matter too:
        // tolower is undefined for negative char values. Without a match options_.map keeps what
        // it held.
        for (std::string_view name : game::kMapIDNames)
            if (name.size() == saved->sceneName.size() &&
                std::equal(name.begin(), name.end(), saved->sceneName.begin(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
                options_.map = std::string(name);
        // Rewriting the options sends the saved map through the quick play block below, which then
        // needs no case of its own for it. With a server named, the map is played in a room there
        // instead of offline.
        options_.offline = options_.server.empty();
        options_.mode = "Sandbox";
        // Moved only now, since the loop above still reads the saved scene name.
        game::GameController::gameConfigData().savedGame = std::move(*saved);
    }

    if (options_.offline || !options_.server.empty()) {
        game::QuickPlayRequest request;
        // A named server wins over the offline option: with both given, the request goes online.
        request.offline = options_.server.empty();
        request.server = options_.server;
        request.roomName = options_.room;
        if (!options_.mode.empty()) {
            auto mode = game::GameModeFromName(options_.mode);
            if (!mode) {
                std::cerr << "tumbletown: unknown mode \"" << options_.mode << "\"\n";
                return false;
            }
            // Without a mode or map option the request keeps its own defaults for them.
            request.mode = *mode;
        }
        if (!options_.map.empty()) {
            auto map = game::MapIDFromName(options_.map);
            if (!map) {
                std::cerr << "tumbletown: unknown map \"" << options_.map << "\"\n";
                return false;
            }
            request.map = *map;
        }
        // Bots: the single game's roster, or the bot option of the room this run creates.
        game::BotSettings& bots = game::GetBotSettings(*context_);
        // The offline setting receives the optional itself, so "not given" stays distinct from 0.
        // The online request further down has no such distinction and sends 0 when the option is
        // absent.
        bots.offlineCount = options_.bots;
        // No difficulty given means normal. A word that cannot be parsed leaves the difficulty
        // already in the settings, and the request is then given that same value.
        if (auto d = game::ParseBotDifficulty(options_.botDifficulty.empty() ? "normal" : options_.botDifficulty))
            bots.difficulty = *d;
        // The bots share the run's seed, so --seed fixes their choices along with the rest.
        bots.seed = ctxOptions.seed;
        request.bots = options_.bots.value_or(0);
        if (options_.periodSeconds) game::GameController::gameConfigData().levelDuration = *options_.periodSeconds;
        request.botDifficulty = static_cast<int>(bots.difficulty);
        // Run watches this component for a failure to start or continue the game; without quick
        // play the pointer stays empty and no such failure is seen.
        quickPlay_ = context_->CreateGameObject("QuickPlay")->AddComponent<game::QuickPlay>(request);
    }

    // Has to come before the catalog is moved into the config just below.
    if (!options_.devBuy.empty() && !game::FindShopItem(catalog.content, options_.devBuy)) {
        std::cerr << "tumbletown: --dev-buy: no shop item \"" << options_.devBuy << "\"\n";
        return false;
    }
    game::StartupConfig config;
    // Shared and const, so the startup scenes can hold on to the catalog after Init returns
    // without changing it.
    config.catalog = std::make_shared<const game::CatalogContent>(std::move(catalog.content));
    config.isDevelopmentBuild = options_.devBuild;
    config.devPurchaseId = options_.devBuy;
    game::RegisterStartupScenes(*context_, std::move(config));
    engine::ui::RegisterUIDemoScene(*context_);
    const std::string first = options_.scene.empty() ? std::string(game::kLoadingSceneName) : options_.scene;
    // Checked after the registrations above, so --scene can name any of the scenes they add, the
    // UI demo included.
    if (!context_->HasScene(first)) {
        std::cerr << "tumbletown: no scene named \"" << first << "\"\n";
        return false;
    }
    // The load itself happens at the end of the first frame in Run, so hooks registered in Init
    // are in place before any map is built.
    context_->LoadScene(first);
    return true;
}

namespace {

// --build and --save-map: once the local character stands in the map, every 15 frames the next
// object is created in front of it (the one in hand let go first) or the one in hand is thrown;
// half a second after the last, the map is saved and the save is confirmed on stderr.
struct SandboxSteps {
    // Splits the list at commas and drops empty entries: "a,,b" gives the two steps a and b. When
    // no comma is left, find returns npos, min clamps it to the list's end, and from then moves
    // past the end and stops the loop.
    SandboxSteps(const std::string& list, std::string title) : saveTitle(std::move(title)) {
        size_t from = 0;
        while (from < list.size()) {
            const size_t comma = std::min(list.find(',', from), list.size());
            if (comma > from) steps.push_back(list.substr(from, comma - from));
            from = comma + 1;
        }
        // Nothing to build: a saved map being played is rebuilt 1.5 s in; save what it rebuilt.
        if (steps.empty()) wait = 110;
    }
    // Called once a frame after the context has stepped. Each call does at most one thing, so
    // every object has frames to settle before the next one appears.
    void Step(engine::Context& ctx) {
        if (done || (steps.empty() && saveTitle.empty())) return;
        engine::Context::Scope scope(ctx);
        game::GameController* gc = game::GameController::instance();
        game::CharacterMotor* player = gc ? gc->OurPlayer.get() : nullptr;
        auto* hands = player ? player->GetComponent<game::PlayerInventaryManager>() : nullptr;
        // The test order matters: without a character the countdown is not touched, so it pauses
        // while the map loads or the character is missing. With wait at 15, the fifteenth frame
        // that has a character is the one that acts.
        if (!hands || --wait > 0) return;
        wait = 15;
        if (next < steps.size()) {
            // The index moves on before the step is tried, so an object that cannot be created is
            // logged and skipped, not tried again.
            const std::string& step = steps[next++];
            if (step == "throw") {
                hands->ThrowItem(0.5f);
            } else if (step == "hold") {
                // Takes up a step of its own but does nothing at once; it only stops the final
                // release, so the object is still in hand when the map is saved.
                holdAtEnd = true;
            } else if (step == "inventory") {
                // Shown only when closed; a window without an inventory widget is passed over.
                if (auto* w = ctx.FindObjectOfType<game::GameWindow>())
                    if (game::InventaryWidget* inv = w->inventaryWidget.get(); inv && !inv->opened()) inv->Show();
            } else {
                hands->DeselectCurrentItem();
                if (!hands->CreateItem(step)) ctx.log().Warn("--build: \"{}\" could not be created", step);
            }
            // Replaces the 15 set above after the last step: 30 frames, half a second at 60 a
            // second, let that object come to rest before the save.
            if (next == steps.size()) wait = 30;
            return;
        }
        if (!holdAtEnd) hands->DeselectCurrentItem();
        // Set before the save, so a failed save is reported once and not repeated on every later
        // frame.
        done = true;
        if (saveTitle.empty()) return;
        if (game::GameSavingManager::SaveCurrentGameWithName(saveTitle)) std::cerr << "tumbletown: saved map \"" << saveTitle << "\"" << std::endl;
        else std::cerr << "tumbletown: the map could not be saved" << std::endl;
    }
    std::vector<std::string> steps;
    std::string saveTitle;
    // Index of the next step to run; once it equals steps.size() the next due call finishes up.
    size_t next = 0;
    int wait = 15;  // the character's first frames: its hands start with it
    bool holdAtEnd = false;
    bool done = false;
};


// The remote configuration as the run ended: where the document came from ("web", "cache"; absent
// when none arrived), the banner's game, the other games listed, whether the rate prompt shows.
std::string ConfigSummary(engine::Context& ctx) {
    // May be null when no remote configuration state exists in this context, which leaves the
    // source out.
    const game::RemoteConfigState* state = ctx.FindStatic<game::RemoteConfigState>();
    nlohmann::json c = nlohmann::json::object();
    if (state && !state->source.empty()) c["source"] = state->source;
    const auto* banner = ctx.FindObjectOfType<game::NewGameBanner>(true);
    if (banner && !banner->shownId().empty()) c["banner"] = banner->shownId();
    if (const auto* list = ctx.FindObjectOfType<game::AdsWidget>(true)) {
        nlohmann::json apps = nlohmann::json::array();
        // The button objects are named with a fixed prefix that is cut off here, so
        // "OtherGame_abc" is listed as "abc". substr throws when the name is shorter than the
        // prefix, so every button's object must keep that naming.
        for (const auto& b : list->buttons())
            if (const auto* button = b.get()) apps.push_back(button->gameObject().name().substr(std::string_view("OtherGame_").size()));
        if (!apps.empty()) c["apps"] = apps;
    }
    if (const auto* review = ctx.FindObjectOfType<game::ReviewGameWidget>(true); review && review->shown())
        c["rate_prompt"] = true;
    // An empty string tells SummaryJson to leave the config field out altogether.
    return c.empty() ? std::string() : c.dump();
}

}  // namespace

RunSummary GameApp::Run() {
    engine::Context& ctx = *context_;
    // A window's vsync paces the frames; without one, hold real-time runs near 60 frames a second.
    // Some drivers (a virtual X server, a desktop with vsync forced off) ignore the swap interval
    // and would spin the CPU: windowed frames never come faster than 120 a second.
    const bool realTime = options_.fixedDt <= 0 && !window_;
    // At most one of the three pacing flags is true. With a fixed step and no server none is, and
    // frames run as fast as the machine allows, which suits offline test runs.
    const bool capWindow = options_.fixedDt <= 0 && window_;
    // Online, a virtual clock must not run ahead of the wall clock: the server and the other
    // members live in real time, and the connect timeout alone would expire before the handshake.
    const bool paceVirtual = options_.fixedDt > 0 && !options_.server.empty();
    // A fixed step of 0.02 gives a budget of 20 ms, so one virtual second takes at least one real
    // second.
    const auto virtualBudget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options_.fixedDt));
    const auto frameBudget = std::chrono::microseconds(16667);
    const auto windowFloor = std::chrono::microseconds(8333);
    // A negative frame or time limit means no limit, while 0 is a real one that ends the run
    // before its first step. The frag limit works differently: it counts only above zero.
    auto done = [&] {
        if (options_.frames >= 0 && ctx.time().frameCount >= options_.frames) return true;
        // The small margin absorbs rounding in the summed steps: ten steps of 0.1 add up to
        // 0.9999999999999999, which without it would cost an eleventh frame for a one-second run.
        if (options_.seconds >= 0 && ctx.time().unscaledTime + 1e-9 >= options_.seconds) return true;
        if (options_.stopAtFrags > 0) {
            engine::Context::Scope scope(ctx);
            // There is no player summary until a character exists; the run simply goes on until
            // then.
            if (auto player = game::PlayerSummary(ctx); player && player->frags >= options_.stopAtFrags) return true;
        }
        return false;
    };
    // With nobody to read the menu's message, a game that cannot be played ends the run.
    auto failed = [&]() -> const game::QuickPlayFailure* {
        // The pointer returned points into the QuickPlay component, so it is good only while that
        // component lives; callers use it at once or copy the text.
        const game::QuickPlay* qp = quickPlay_.get();
        return qp && qp->failure() ? &*qp->failure() : nullptr;
    };
    SandboxSteps sandbox(options_.build, options_.saveMap);
    // Scene loads happen at a frame's end, so the start scene appears after the first frame.
    int peakMembers = 0;
    int stopSignal = 0;
    bool linkDropped = false;
    while (!done()) {
        // The flag is polled between frames, so a signal ends the run in an orderly way: settings
        // are saved, the summary is filled and the room is left.
        if (stopFlag_ && *stopFlag_) {
            stopSignal = *stopFlag_;
            ctx.log().Info("stopping on signal {}", stopSignal);
            break;
        }
        if (window_ && !window_->PumpEvents()) break;
        // Taken before the step, so the sleep at the loop's end covers only what is left of the
        // budget. A 20 ms frame against a 16.7 ms budget does not sleep at all.
        auto frameStart = std::chrono::steady_clock::now();
        ctx.Step();
        sandbox.Step(ctx);
        // The drop happens once. If the player is not in a room when the time comes, the flag
        // stays false and later frames try again until there is a link to cut.
        if (options_.dropLinkAt > 0 && !linkDropped && ctx.time().unscaledTime >= options_.dropLinkAt)
            if (auto* net = engine::GetNetwork(ctx); net && net->client().InRoom()) {
                engine::Context::Scope scope(ctx);
                ctx.log().Info("cutting the link to the room server (--drop-link-at)");
                net->client().DropLink();
                linkDropped = true;
            }
        // Keeps the highest count seen, so members who left before the end still show: 4 and later
        // 2 reports 4.
        if (auto* net = engine::GetNetwork(ctx); net && net->client().InRoom())
            peakMembers = std::max(peakMembers, static_cast<int>(net->client().Actors().size()));
        // A windowed run carries on instead, so the player can read the message and choose
        // something else.
        if (!window_ && failed()) break;
        if (realTime) std::this_thread::sleep_until(frameStart + frameBudget);
        else if (capWindow) std::this_thread::sleep_until(frameStart + windowFloor);
        else if (paceVirtual) std::this_thread::sleep_until(frameStart + virtualBudget);
    }
    if (auto* store = engine::GetSettingsStore(ctx)) store->Save();
    const std::string captureError = FinishGameAudio(ctx);
    std::string shotError;
    if (!options_.screenshot.empty()) {
        engine::Image shot;
        // An empty shotError means success in the code below, so a failed write that gave no
        // reason gets a general one here. ReadScreen also fails the run's picture when no renderer
        // was made.
        if (!render_ || !render_->ReadScreen(shot)) shotError = "no picture was drawn";
        else if (!shot.WritePng(options_.screenshot, &shotError) && shotError.empty()) shotError = "cannot write the PNG";
        if (shotError.empty()) ctx.log().Info("screenshot written to {}", options_.screenshot);
        else ctx.log().Error("screenshot failed: {}", shotError);
    }
    ctx.log().Info("stopped after {} frames in scene {}", ctx.time().frameCount, ctx.activeSceneName());
    RunSummary summary{ctx.activeSceneName(), ctx.time().frameCount, ctx.time().unscaledTime};
    summary.screenshotError = shotError;
    summary.stopSignal = stopSignal;
    // Only the first problem in this order sets the exit code: the game, then the screenshot, then
    // the audio capture. If both the game and the picture failed, the code is the game's, and the
    // picture's fault remains in screenshotError. In a windowed run a game failure is not counted.
    if (const game::QuickPlayFailure* f = window_ ? nullptr : failed()) {
        summary.failure = f->reason;
        summary.exitCode = f->kind == game::QuickPlayFailure::Kind::Map ? kExitMapRefused : kExitNetwork;
        ctx.log().Error("the asked game ended: {}", f->reason);
    } else if (!shotError.empty()) {
        summary.failure = "screenshot failed: " + shotError;
        summary.exitCode = kExitScreenshot;
    } else if (!captureError.empty()) {
        summary.failure = "audio capture failed: " + captureError;
        summary.exitCode = kExitAudioCapture;
    }
    if (options_.frameStats && render_) {
        // Figures of the last frame drawn, not totals for the run.
        summary.drawCalls = render_->lastFrame().drawCalls;
        summary.triangles = render_->lastFrame().triangles;
    }
    summary.mode = std::string(game::GameModeName(game::GetMatchState(ctx).gameType));
    // Filled only while still in the room, so a run that was thrown out reports no room and no
    // members, whatever the peak was.
    if (auto* net = engine::GetNetwork(ctx); net && net->client().InRoom()) {
        summary.actor = net->client().LocalActor();
        summary.room = net->client().RoomName();
        summary.members = peakMembers;
        double st = 0;
        // A missing or non-numeric property leaves the summary's value unset, which SummaryJson
        // writes as null.
        if (const net::Value* v = net->client().RoomProperty("st"); v && v->AsNumber(st)) summary.st = st;
    }
    {
        // Opened for the lookups below that take no context, such as the controller instances, the
        // store balance and the saved games list.
        engine::Context::Scope scope(ctx);
        if (game::GameController* gc = game::GameController::instance()) {
            summary.matchIndex = gc->matchIndex;
            if (auto player = game::PlayerSummary(ctx)) summary.playerJson = game::PlayerSummaryJson(*player);
            summary.vehiclesJson = game::VehiclesSummaryJson(ctx);
            summary.teamScores[0] = gc->teamScores.TeamAScore;
            summary.teamScores[1] = gc->teamScores.TeamBScore;
            nlohmann::json scores = nlohmann::json::array();
            for (const game::CharacterScore& c : gc->Scores()) {
                if (c.bot) ++summary.bots;
                scores.push_back({{"name", c.name}, {"bot", c.bot}, {"team", std::string(game::TeamIDName(c.team))},
                                  {"frags", c.frags}, {"deaths", c.deaths},
                                  {"killed", c.killed}, {"moved", std::round(static_cast<double>(c.moved) * 10) / 10},
                                  {"alive", c.alive}, {"deadFor", std::round(static_cast<double>(c.deadFor) * 10) / 10},
                                  {"weapon", c.weapon}, {"pos", {Round1(c.position.x), Round1(c.position.y), Round1(c.position.z)}}});
            }
            // Kept as JSON text in the summary; SummaryJson parses it back so that it nests as a
            // real array and not as a quoted string.
            summary.scoresJson = scores.dump();
        }
        // The controller can exist before the local character does, so both are tested.
        if (game::GameController* gc = game::GameController::instance(); gc && gc->OurPlayer)
            if (const game::Bodyguard* guard = game::BodyguardOf(*gc->OurPlayer)) summary.bodyguard = guard->guardId;
        // Without a zombie manager in the scene the text stays empty and the zombies field is left
        // out.
        if (auto* zm = ctx.FindObjectOfType<game::zombies::ZombieManager>()) {
            const game::zombies::ZombieRoster& roster = game::zombies::GetZombieRoster(ctx);
            nlohmann::json z{{"wave", zm->currentWave},
                             {"alive", roster.AliveCount()},
                             {"spawned", roster.spawned},
                             {"killed", roster.killed}};
            // How often the whole room went down, the last score and whether it is down now.
            if (const game::GameController* gc = game::GameController::instance())
                z["ends"] = gc->survivalEnds, z["score"] = gc->lastSurvivalScore, z["over"] = gc->survivalOver;
            summary.zombiesJson = z.dump();
        }
        // A negative balance is reported as 0.
        summary.coins = std::max(0, game::LocalStore::currencyBalance());
        summary.exp = game::DataModel::PlayerExp();
        nlohmann::json results = nlohmann::json::array();
        for (const game::ResultRow& r : game::GetLastResults(ctx).rows)
            results.push_back({{"place", r.place}, {"name", r.name}, {"frags", r.frags}, {"reward", r.reward},
                               {"mine", r.isMine}, {"team", std::string(game::TeamIDName(r.team))}});
        summary.resultsJson = results.dump();
        summary.objects = static_cast<int>(ctx.FindObjectsOfType<game::InventoryObject>().size());
        summary.savedMapsJson = nlohmann::json(game::GameSavingManager::GetSavedGamesList()).dump();
        nlohmann::json chat = nlohmann::json::array();
        for (const std::string& line : game::ChatController::GetChatStrings())
            if (!line.empty()) chat.push_back(line);
        summary.chatJson = chat.dump();
        if (const game::MultiplayerController* mc = game::MultiplayerController::instance()) {
            summary.reconnects = mc->reconnects();
            summary.kicked = mc->wasKicked();
        }
        if (const auto* menuMessage = ctx.FindObjectOfType<game::MenuMessageWindow>(); menuMessage && menuMessage->showing())
            summary.menuMessage = menuMessage->message();
        summary.configJson = ConfigSummary(ctx);
    }
    // Out of the room now, not when the server notices the process is gone: the others drop our
    // character at once.
    if (auto* net = engine::GetNetwork(ctx); net && net->client().IsConnected() && !net->client().OfflineMode()) {
        engine::Context::Scope scope(ctx);
        // Leaving comes before disconnecting, because it needs the connection. Both come after the
        // summary is filled, since the room name, actor and members are read from the client while
        // it is still in the room.
        if (net->client().InRoom()) net->client().LeaveRoom(false);
        net->client().Disconnect();
    }
    return summary;
}

// Writes the summary as a single line. Lists that are empty become [], the bodyguard and st become
// null, and optional parts such as failure, player, zombies and config are left out when empty, so
// readers must test for those keys.
std::string SummaryJson(const RunSummary& s) {
    nlohmann::json j;
    j["scene"] = s.scene;
    j["frames"] = s.frames;
    j["seconds"] = s.seconds;
    j["mode"] = s.mode;
    j["room"] = s.room;
    j["members"] = s.members;
    j["st"] = s.st ? nlohmann::json(*s.st) : nlohmann::json();
    j["matchIndex"] = s.matchIndex;
    j["teamScores"] = {s.teamScores[0], s.teamScores[1]};
    j["bots"] = s.bots;
    // The last argument turns exceptions off: malformed text yields a discarded value instead of
    // ending the program while it reports.
    j["scores"] = s.scoresJson.empty() ? nlohmann::json::array() : nlohmann::json::parse(s.scoresJson, nullptr, false);
    j["coins"] = s.coins;
    j["exp"] = s.exp;
    j["results"] = s.resultsJson.empty() ? nlohmann::json::array() : nlohmann::json::parse(s.resultsJson, nullptr, false);
    j["objects"] = s.objects;
    j["saved_maps"] = s.savedMapsJson.empty() ? nlohmann::json::array() : nlohmann::json::parse(s.savedMapsJson, nullptr, false);
    if (!s.zombiesJson.empty()) j["zombies"] = nlohmann::json::parse(s.zombiesJson, nullptr, false);
    j["bodyguard"] = s.bodyguard.empty() ? nlohmann::json() : nlohmann::json(s.bodyguard);
    if (!s.failure.empty()) j["failure"] = s.failure;
    if (!s.playerJson.empty()) j["player"] = nlohmann::json::parse(s.playerJson, nullptr, false);
    if (!s.vehiclesJson.empty()) j["vehicles"] = nlohmann::json::parse(s.vehiclesJson, nullptr, false);
    j["chat"] = s.chatJson.empty() ? nlohmann::json::array() : nlohmann::json::parse(s.chatJson, nullptr, false);
    j["actor"] = s.actor;
    j["reconnects"] = s.reconnects;
    j["kicked"] = s.kicked;
    if (!s.menuMessage.empty()) j["menu_message"] = s.menuMessage;
    if (!s.configJson.empty()) j["config"] = nlohmann::json::parse(s.configJson, nullptr, false);
    std::string line = j.dump();
    // The frame figures go last, after the fields older scripts read.
    if (s.drawCalls && s.triangles) {
        // The JSON object sorts its keys, so fields added through it would land among the others.
        // The closing brace is removed and the two fields are appended by hand: {"a":1} becomes
        // {"a":1,"draw_calls":12,"triangles":340}. The leading comma is valid because the object
        // always has fields by now.
        line.pop_back();
        line += ",\"draw_calls\":" + std::to_string(*s.drawCalls) + ",\"triangles\":" + std::to_string(*s.triangles) + "}";
    }
    return line;
}

}  // namespace tumbletown
