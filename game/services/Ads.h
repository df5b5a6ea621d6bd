#pragma once
// Adverts: the process-wide AdsController the menus ask for an interstitial or a rewarded video,
// and the MediationAdsController adapter between it and an advert provider. The provider is an
// interface (IAdsProvider): the game ships its own house provider (game/ui/HouseAds.h); a real
// network's adapter would be a second implementation (docs/ads.md).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace game {

// The provider's advert kinds, as its bit flags.
enum AdKind : int { kAdInterstitial = 3, kAdRewardedVideo = 128, kAdBoth = 131 };

enum class AdEvent { Loaded, FailedToLoad, ShowFailed, Shown, Clicked, Closed, Expired, Finished };

struct AdEventInfo {
    AdKind kind = kAdInterstitial;
    AdEvent event = AdEvent::Loaded;
    bool precache = false;  // Loaded
    bool finished = false;  // Closed of a rewarded video: watched to the end
    double amount = 0;      // Finished: the provider's reward
    std::string rewardName;
    std::string error;      // FailedToLoad, ShowFailed
};

// What a provider reports back; events arrive on the main thread.
class IAdsListener {
public:
    virtual ~IAdsListener() = default;
    virtual void OnAdsInitialized(const std::vector<std::string>& errors) = 0;
    virtual void OnAdEvent(const AdEventInfo& info) = 0;
};

class IAdsProvider {
public:
    virtual ~IAdsProvider() = default;
    // The stored consent answer (0 never answered, 1 agreed, -1 refused): given before
    // Initialize and again whenever the player answers.
    virtual void SetConsent(int consent) = 0;
    virtual void SetListener(IAdsListener* listener) = 0;
    virtual void Initialize(const std::string& appKey, int kinds) = 0;
    virtual bool IsLoaded(AdKind kind) const = 0;
    virtual void Show(AdKind kind) = 0;
};

// The adapter: starts the provider and turns its events into the game's.
class MediationAdsController : public engine::Component, public IAdsListener {
public:
    // The provider's application key; read from the settings (settings::AdsAppKey) when the
    // adapter starts, never built in.
    std::string appKey;

    // Raised when a rewarded video was watched to the end, once per shown video.
    static engine::Event<>& RewardedVideoFinished();
    // Raised when a rewarded video failed to show.
    static engine::Event<>& RewardedVideoFailedToLoad();

    // Before the adapter starts: the provider to use (tests, another network). Without one the
    // scene's factory or, failing that, nothing: every show request is then a no-op.
    void SetProvider(std::unique_ptr<IAdsProvider> provider);
    IAdsProvider* provider() const { return provider_.get(); }
    bool initialized() const { return initialized_; }

    void ShowInterstitial();
    void ShowRewardedVideo();
    // Between a rewarded video's Shown and its Closed (or failure).
    bool rewardedShowing() const { return rewardedShowing_; }
    bool interstitialShowing() const { return interstitialShowing_; }

    void OnAdsInitialized(const std::vector<std::string>& errors) override;
    void OnAdEvent(const AdEventInfo& info) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    std::unique_ptr<IAdsProvider> provider_;
    engine::EventToken consentChanged_;
    bool subscribed_ = false;
    bool initialized_ = false;
    bool rewardedShowing_ = false;
    bool interstitialShowing_ = false;
    // Set when a rewarded video is shown, spent by its first Finished: a provider that reports
    // the end twice pays once.
    bool rewardOwed_ = false;
};

// One per process, created by the start scene; survives scene loads. A second one destroys itself.
class AdsController : public engine::Component {
public:
    static constexpr int kDefaultAdsPauseTime = 190;

    engine::Ref<MediationAdsController> mediation;

    static AdsController* instance();
    // Engine time (seconds) an advert last showed or closed; -1 before the first.
    static double lastAdsShownTime();
    static void SetLastAdsShownTime(double t);
    // The shortest interval between two interstitials, in seconds.
    static int AdsPauseTime();
    static void SetAdsPauseTime(int seconds);
    static engine::Event<>& RewardedVideoFinished();
    static engine::Event<>& RewardedVideoFailed();
    static bool IsLowEndCrashableDevice() { return false; }

    // An interstitial unless one showed or closed within the pause (the delay is not used).
    void ShowAdsOnGameFinished(float delay);
    // After `delay` seconds, a rewarded video when one is loaded; nothing is raised otherwise.
    void ShowRewardedVideo(float delay);
    bool IsRewardedVideoShowing() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::EventToken finished_, failed_;
    bool subscribed_ = false;
    bool duplicate_ = false;
};

// The consent answer's key and its change notification (the menu's consent window raises it).
namespace ads {
inline constexpr std::string_view kConsentKey = "AdsGDPRConsent";
int StoredConsent();
engine::Event<int>& AdsConsentChanged();
}  // namespace ads

}  // namespace game
