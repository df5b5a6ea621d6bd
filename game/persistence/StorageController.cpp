/*
 * Gives the game static properties over the settings store and keeps one controller object alive
 * across scene loads. The properties do not use the instance, so they work whether or not a
 * controller exists. The instance matters at start-up: Awake claims the context's slot or marks
 * its own object as a duplicate and destroys it, Start writes the starting values, and OnDestroy
 * frees the slot.
 */
#include "game/persistence/StorageController.h"

#include "engine/core/Context.h"
#include "game/core/IntMath.h"
#include "game/persistence/Prefs.h"

namespace game {

namespace {
struct StorageControllerStatics {
    engine::Ref<StorageController> instance;
};
StorageControllerStatics& S() { return CurrentContext().Static<StorageControllerStatics>(); }
}  // namespace

StorageController* StorageController::instance() { return S().instance.get(); }

void StorageController::Awake() {
    auto& s = context().Static<StorageControllerStatics>();
    if (s.instance && s.instance.get() != this) {
        // Start checks this flag, so a duplicate that still gets its Start call does not reset the
        // selected arena.
        duplicate_ = true;
        context().Destroy(&gameObject());
        return;
    }
    s.instance = this;
    context().DontDestroyOnLoad(&gameObject());
}

// Vibration is switched on only when no choice is stored, while the arena goes back to "Location1"
// each time the live controller starts, replacing an earlier selection.
void StorageController::Start() {
    if (duplicate_) return;
    if (!prefs::HasKey(keys::IsVibroAllowed)) prefs::SetInt(keys::IsVibroAllowed, 1);
    prefs::SetString(keys::SelectedArenaId, "Location1");
}

void StorageController::OnDestroy() {
    auto& s = context().Static<StorageControllerStatics>();
    // A duplicate being destroyed must leave the slot alone, or instance() would lose the
    // surviving controller.
    if (s.instance.get() == this) s.instance.Reset();
}

// A missing key reads as 0 and so as a first launch, which is why the flag is stored inverted: a
// fresh store needs no set-up.
bool StorageController::IsFirstLaunch() { return prefs::GetInt(keys::IsFirstLaunch, 0) == 0; }
void StorageController::SetIsFirstLaunch(bool value) { prefs::SetInt(keys::IsFirstLaunch, value ? 0 : 1); }

std::string StorageController::SelectedArenaId() { return prefs::GetString(keys::SelectedArenaId); }
void StorageController::SetSelectedArenaId(const std::string& v) { prefs::SetString(keys::SelectedArenaId, v); }

// On a fresh store this reads 0 until Start has written the 1.
int StorageController::IsVibroAllowed() { return prefs::GetInt(keys::IsVibroAllowed); }
void StorageController::SetIsVibroAllowed(int v) { prefs::SetInt(keys::IsVibroAllowed, v); }

std::string StorageController::PlayerName() {
    std::string name = prefs::GetString(keys::PlayerName);
    return name.empty() ? "Player" : name;
}
void StorageController::SetPlayerName(const std::string& v) { prefs::SetString(keys::PlayerName, v); }

std::string StorageController::SelectedEyes() { return prefs::GetString(keys::SelectedEyes); }
void StorageController::SetSelectedEyes(const std::string& v) { prefs::SetString(keys::SelectedEyes, v); }
std::string StorageController::SelectedSmile() { return prefs::GetString(keys::SelectedSmile); }
void StorageController::SetSelectedSmile(const std::string& v) { prefs::SetString(keys::SelectedSmile, v); }
std::string StorageController::SelectedGun() { return prefs::GetString(keys::SelectedGun); }
void StorageController::SetSelectedGun(const std::string& v) { prefs::SetString(keys::SelectedGun, v); }
std::string StorageController::SelectedSkin() { return prefs::GetString(keys::SelectedSkin); }
void StorageController::SetSelectedSkin(const std::string& v) { prefs::SetString(keys::SelectedSkin, v); }
std::string StorageController::SelectedHat() { return prefs::GetString(keys::SelectedHat); }
void StorageController::SetSelectedHat(const std::string& v) { prefs::SetString(keys::SelectedHat, v); }
std::string StorageController::SelectedShoes() { return prefs::GetString(keys::SelectedShoes); }
void StorageController::SetSelectedShoes(const std::string& v) { prefs::SetString(keys::SelectedShoes, v); }

int StorageController::SelectedArmor() { return prefs::GetInt(keys::SelectedArmor); }
void StorageController::SetSelectedArmor(int v) { prefs::SetInt(keys::SelectedArmor, v); }

int StorageController::survivalScore() { return prefs::GetInt(keys::survival_score); }
// A missing score counts as 0. With 40 stored, 35 changes nothing and 41 replaces it.
void StorageController::SetSurvivalScore(int v) {
    if (v > prefs::GetInt(keys::survival_score)) prefs::SetInt(keys::survival_score, v);
}

int StorageController::multiplayerScore() { return prefs::GetInt(keys::mult_score); }
int StorageController::totalFrags() { return prefs::GetInt(keys::TotalFrags); }
// Reads, adds one and writes back; a missing counter starts from 0, so the first frag stores 1.
void StorageController::AddFrag() { prefs::SetInt(keys::TotalFrags, SaturatingAdd(prefs::GetInt(keys::TotalFrags), 1)); }

// Wins are counted under the key that multiplayerScore reads, so a win shows up as that score.
void StorageController::IncreaseWinsCount() { prefs::SetInt(keys::mult_score, SaturatingAdd(prefs::GetInt(keys::mult_score), 1)); }

}  // namespace game
