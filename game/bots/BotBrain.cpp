#include "game/bots/BotBrain.h"

namespace game {

std::optional<BotDifficulty> ParseBotDifficulty(std::string_view text) {
    if (text == "easy") return BotDifficulty::Easy;
    if (text == "normal") return BotDifficulty::Normal;
    if (text == "hard") return BotDifficulty::Hard;
    return std::nullopt;
}

std::string_view BotDifficultyName(BotDifficulty difficulty) {
    switch (difficulty) {
        case BotDifficulty::Easy: return "easy";
        case BotDifficulty::Normal: return "normal";
        case BotDifficulty::Hard: return "hard";
    }
    return "normal";
}

BotBrain::BotBrain(const engine::NavMesh* mesh, BotDifficulty difficulty, std::uint64_t seed)
    : mesh_(mesh), difficulty_(difficulty), rng_(seed) {}

// Stands still until the real brain lands.
BotCommand BotBrain::Think(const BotSenses&) { return {}; }

}  // namespace game
