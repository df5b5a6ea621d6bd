#pragma once
// The free-coins screen (a rewarded video pays coins), the wheel screen and the daily-reward
// widget of the menu, and the one-time advert consent window.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/ui/ScreenManager.h"

namespace engine { class Transform; }
namespace engine::ui { class Text; }

namespace game {

class FreeMoneyScreen : public BaseScreen {
public:
    static constexpr int kDefaultRewardCoins = 5;
    static constexpr float kResultSeconds = 1.2f;
    // How long a Watch tap waits for a video to start: with none in stock nothing is raised,
    // so after this the button answers again.
    static constexpr float kWatchTimeout = 2.0f;

    int rewardCoins = kDefaultRewardCoins;
    engine::Ref<engine::GameObject> mainWindow, RewardWindow, FailedLoadWindow;
    engine::Ref<engine::ui::Text> balanceLabel, rewardLabel, rewardLabelSuccess;

    void OnWatchVideoBtnClick();
    void ShowMainWindow();
    // A Watch tap is waiting on its video (ignored taps while so).
    bool watchPending() const { return watchPending_; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Subscribe();
    void OnVideoFinished();
    void OnVideoFailed();
    void EndWatch();
    void CheckWatch();
    engine::EventToken finished_, failed_, balance_;
    bool subscribed_ = false;
    bool watchPending_ = false;
    double watchAskedAt_ = 0;
};

// The wheel: an empty screen for now, reached from the main menu.
class GamblingWheelScreen : public BaseScreen {};

// The daily reward: no rules yet, the widget only stands on the wheel screen.
class DaillyRewardWidget : public engine::Component {};

// Asks once whether adverts may be personalised; the answer is stored and handed to the provider.
class AdsConsentWindow : public engine::Component {
public:
    static constexpr float kShowDelay = 0.3f;
    std::string adNetworkPrivacyUrl;
    engine::Ref<engine::GameObject> window;

    void OnYesBtn();
    void OnNoBtn();
    bool OpenAdNetworkPrivacy();
    bool OpenMyGamePrivacy();
    void ShowWindow();

protected:
    void Start() override;

private:
    void Answer(int consent);
};

// Builds the three screens into the menu canvas and sets the manager's references.
void AddFreeCoinsScreens(engine::Transform* root, ScreenManager& sm);
// On the main menu screen's panel, so it shows with that screen only.
AdsConsentWindow* AddAdsConsentWindow(engine::Transform* mainMenu);

}  // namespace game
