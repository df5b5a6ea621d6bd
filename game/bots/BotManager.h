#pragma once
// The bot roster of a map scene, run by the room's master client only. Offline it keeps the
// single game's bot count; online, when the room carries the option "bots", it fills the room's
// empty places with bots up to that many and removes one for each person who joins. A bot is a
// "PlayerPrefab" character like a person's, created by the master with the seven values and an
// eighth that marks it a bot (CharacterMotor.h). When the master leaves, its bots pass to the new
// master, which takes each one on as its own creation (same name, team, look, frags and deaths),
// so the old master's departure cannot take them away with it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/bots/BotBrain.h"
#include "game/core/GameTypes.h"

namespace engine { class Context; }

namespace game {

class CharacterMotor;

// The room options of an online game with bots (MultiplayerController::roomBots): the most bots
// (byte) and their difficulty (byte).
inline constexpr const char* kRoomBotsKey = "bots";
inline constexpr const char* kRoomBotDifficultyKey = "bd";
inline constexpr int kMaxBots = 9;
// A period's end parks the bots with the person; they come back into the next period this long
// after, as a person does when the results table plays again by itself.
inline constexpr float kBotPauseSeconds = 5;

// The single game's choice and the run's seed, one per context (the menu or the command line
// writes it before the map loads).
struct BotSettings {
    std::optional<int> offlineCount;  // none: the mode's default
    BotDifficulty difficulty = BotDifficulty::Normal;
    std::optional<std::uint64_t> seed;  // each bot gets seed + its index; none: drawn once per scene
    // Tests: the bots this member drives think with this instead of their brain.
    std::function<BotCommand(const BotSenses&)> scriptedBrain;
};
BotSettings& GetBotSettings(engine::Context& ctx);
// 5 in the fighting modes, 0 in the others.
int DefaultBotCount(GameMode mode);

// The names bots take, the first free one for each new bot.
inline constexpr std::array<std::string_view, 10> kBotNames = {"Bolt",   "Pickle", "Rusty", "Noodle",  "Sprocket",
                                                              "Waffle", "Gizmo",  "Biscuit", "Tater", "Zippy"};

class BotManager : public engine::Component {
public:
    // How many bots this member should run now (only the master runs any).
    int TargetCount() const;
    // Every bot character this member knows, its own and the others'.
    std::vector<CharacterMotor*> Bots() const;
    int createdCount() const { return nextIndex_; }

    // The bots this member runs are parked between periods.
    bool pausing() const { return pauseUntil_ >= 0; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PauseOwnBots();
    void ResumeOwnBots();
    engine::EventToken matchEndToken_;
    double pauseUntil_ = -1;  // scene time at which the parked bots come back; -1: none parked
    void TakeOver(CharacterMotor& bot);
    void AddBot();
    void RemoveBot(const std::vector<CharacterMotor*>& mine);
    TeamID TeamForNewBot() const;
    std::vector<CharacterMotor*> PendingBots() const;
    std::uint64_t SeedFor(int index);
    std::optional<std::uint64_t> sceneSeed_;
    // Created here but not listed yet (a character is listed once its start has run).
    std::vector<engine::Ref<engine::GameObject>> pending_;
    int nextIndex_ = 0;
};

}  // namespace game
