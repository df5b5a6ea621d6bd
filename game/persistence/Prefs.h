#pragma once
// The settings store as game code uses it: reads and writes go straight to the running game's
// store, nothing is cached, and the store makes the writes durable by itself at the end of the
// frame. Without a store (a bare test context) reads give the defaults and writes are dropped with
// a log line.
#include <string>
#include <string_view>

#include "game/core/GameContext.h"

namespace engine { class Context; class SettingsStore; }

namespace game {

namespace prefs {

int GetInt(std::string_view key, int def = 0);
std::string GetString(std::string_view key, std::string_view def = "");
bool HasKey(std::string_view key);
void SetInt(std::string_view key, int value);
void SetString(std::string_view key, std::string_view value);
// Makes the writes so far durable; false when the store could not. Rarely needed: the running
// game's store saves by itself at the end of the frame in which something changed.
bool Save();

// Writes made while a Batch lives reach the disk together when the outermost one ends (a purchase:
// the item and its price, never one without the other). Does nothing without a store.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    engine::SettingsStore* store_;
};

}  // namespace prefs

// Every key the game stores. Keys are case-sensitive: "isFirstLaunch" and "IsFirstLaunch" are
// two entries with different owners.
namespace keys {
inline constexpr std::string_view Currency = "Currency";
inline constexpr std::string_view PlayerExp = "PlayerExp";
inline constexpr std::string_view isFirstLaunch = "isFirstLaunch";
inline constexpr std::string_view IsFirstLaunch = "IsFirstLaunch";
inline constexpr std::string_view IsVibroAllowed = "IsVibroAllowed";
inline constexpr std::string_view SelectedArenaId = "SelectedArenaId";
inline constexpr std::string_view PlayerName = "PlayerName";
inline constexpr std::string_view SelectedSkin = "SelectedSkin";
inline constexpr std::string_view SelectedGun = "SelectedGun";
inline constexpr std::string_view SelectedHat = "SelectedHat";
inline constexpr std::string_view SelectedShoes = "SelectedShoes";
inline constexpr std::string_view SelectedEyes = "SelectedEyes";
inline constexpr std::string_view SelectedSmile = "SelectedSmile";
inline constexpr std::string_view SelectedArmor = "SelectedArmor";
inline constexpr std::string_view survival_score = "survival_score";
inline constexpr std::string_view mult_score = "mult_score";
inline constexpr std::string_view all_game_titles = "all_game_titles";
inline constexpr std::string_view MenuLaunchesCount = "MenuLaunchesCount";
inline constexpr std::string_view NeverAskRate = "NeverAskRate";
inline constexpr std::string_view AdsGDPRConsent = "AdsGDPRConsent";
inline constexpr std::string_view HasTriedPrefix = "HasTried";
// The local player's frags over every game.
inline constexpr std::string_view TotalFrags = "TotalFrags";
// A shop item is bought when its id followed by this holds 1.
inline constexpr std::string_view BoughtSuffix = "_";
}  // namespace keys

}  // namespace game
