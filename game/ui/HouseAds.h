#pragma once
// Our own adverts behind the provider interface (game/services/Ads.h), for a game that reaches no
// advert network: a full-screen interstitial that shows one of the game's modes on one of its
// maps, and a rewarded "video", a full-screen animated panel that counts down 15 s and only then
// offers its close button. Both are drawn from UI primitives on a canvas of their own above every
// other, made when an advert shows, in the scene that is active then.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "game/services/Ads.h"

namespace engine { class Context; class GameObject; }
namespace engine::ui { class Button; class Image; class Text; }

namespace game {

// The panel of one advert on the screen; tells its provider when it is done.
class HouseAdView : public engine::Component {
public:
    static constexpr float kRewardedSeconds = 15;

    AdKind kind = kAdInterstitial;
    float remaining = 0;  // rewarded: seconds until the close button shows
    engine::Ref<engine::ui::Text> countdownLabel;
    engine::Ref<engine::ui::Image> progressFill;
    engine::Ref<engine::Transform> spinner;
    static constexpr int kSparkles = 5;
    engine::Ref<engine::Transform> sparkles[kSparkles];
    engine::Ref<engine::GameObject> closeButton;
    // (watched to the end); cleared by the provider when it lets go of the view.
    std::function<void(bool)> onDone;

    // The close button: a rewarded video only once the countdown is over.
    void Close();
    bool canClose() const { return kind != kAdRewardedVideo || remaining <= 0; }

protected:
    void Update() override;
    void OnDestroy() override;

private:
    void ShowCountdown();
    bool done_ = false;
    float phase_ = 0;
};

class HouseAdsProvider : public IAdsProvider {
public:
    explicit HouseAdsProvider(engine::Context& ctx) : ctx_(ctx) {}
    ~HouseAdsProvider() override;

    void SetConsent(int consent) override { consent_ = consent; }
    void SetListener(IAdsListener* listener) override { listener_ = listener; }
    void Initialize(const std::string& appKey, int kinds) override;
    bool IsLoaded(AdKind kind) const override;
    void Show(AdKind kind) override;

    int consent() const { return consent_; }
    // Takes a kind out of stock (a run that wants no adverts) or puts it back.
    void SetAvailable(AdKind kind, bool available);
    HouseAdView* view() const { return view_.get(); }

private:
    void Emit(AdKind kind, AdEvent event, bool finished = false);
    void Done(AdKind kind, bool finished);
    engine::Context& ctx_;
    IAdsListener* listener_ = nullptr;
    int consent_ = 0;
    int kinds_ = 0;
    bool interstitialStock_ = true, rewardedStock_ = true;
    int shown_ = 0;  // picks the mode and map of the next interstitial
    engine::Ref<HouseAdView> view_;
};

}  // namespace game
