#pragma once
// The player's stored name, selections, flags and score counters: one property per key, each
// read and written straight through to the settings store. One controller lives per process; it
// is created by the first scene that holds one and survives scene loads.
#include <string>

#include "engine/core/Component.h"

namespace game {

class StorageController : public engine::Component {
public:
    // Developer conveniences elsewhere (coin and experience bonus, unfiltered room list, frame
    // counter). A scene setting; off in a release build.
    bool isDevelopmentBuild = false;
    // A development build buys this shop item on every menu visit, shortly after the bonus (a
    // purchase for headless runs, where there is no shop to press). Empty: none.
    std::string devPurchaseId;

    // The live controller, or null.
    static StorageController* instance();

    // True while the first-launch default items have not been applied; stored as the negation
    // (0 for true, 1 for false).
    static bool IsFirstLaunch();
    static void SetIsFirstLaunch(bool value);
    static std::string SelectedArenaId();
    static void SetSelectedArenaId(const std::string& value);
    static int IsVibroAllowed();
    static void SetIsVibroAllowed(int value);
    // "Player" when nothing (or an empty text) is stored; a write stores the text unchanged.
    static std::string PlayerName();
    static void SetPlayerName(const std::string& value);
    static std::string SelectedEyes();
    static void SetSelectedEyes(const std::string& value);
    static std::string SelectedSmile();
    static void SetSelectedSmile(const std::string& value);
    static std::string SelectedGun();
    static void SetSelectedGun(const std::string& value);
    static std::string SelectedSkin();
    static void SetSelectedSkin(const std::string& value);
    static std::string SelectedHat();
    static void SetSelectedHat(const std::string& value);
    static std::string SelectedShoes();
    static void SetSelectedShoes(const std::string& value);
    static int SelectedArmor();
    static void SetSelectedArmor(int value);
    // The best survival score: a write only ever raises it.
    static int survivalScore();
    static void SetSurvivalScore(int value);
    static int multiplayerScore();
    static void IncreaseWinsCount();
    // The local player's frags over every game (for the highscores screen).
    static int totalFrags();
    static void AddFrag();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool duplicate_ = false;
};

}  // namespace game
