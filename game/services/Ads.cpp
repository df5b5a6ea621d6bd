/*
 * Connects the game's advert requests to a provider and its answers back to the game. A request
 * runs from AdsController to its MediationAdsController, which calls the provider only when that
 * kind of advert is loaded. The provider answers through OnAdEvent, which keeps the showing flags,
 * stamps the last-advert time and raises the mediation events; AdsController then raises its own
 * events from those. The events, the time and the live instance sit in one per-context AdsStatics.
 * The adapter's Start relies on AdsController's Awake having set the instance and its mediation.
 */
#include "game/services/Ads.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"

namespace game {

namespace {
struct AdsStatics {
    engine::Ref<AdsController> instance;
    double lastAdsShownTime = -1;
    int adsPauseTime = AdsController::kDefaultAdsPauseTime;
    engine::Event<> rewardedVideoFinished, rewardedVideoFailed;
    engine::Event<> mediationFinished, mediationFailedToLoad;
    engine::Event<int> consentChanged;
};
AdsStatics& S() { return CurrentContext().Static<AdsStatics>(); }
}  // namespace

namespace ads {
// Anything stored other than 1 or -1 counts as never answered: a stored 5 reads as 0.
int StoredConsent() {
    const int v = prefs::GetInt(kConsentKey, 0);
    return v == 1 || v == -1 ? v : 0;
}
engine::Event<int>& AdsConsentChanged() { return S().consentChanged; }
}  // namespace ads

// ---- MediationAdsController

engine::Event<>& MediationAdsController::RewardedVideoFinished() { return S().mediationFinished; }
engine::Event<>& MediationAdsController::RewardedVideoFailedToLoad() { return S().mediationFailedToLoad; }

// The old provider loses its listener before it is destroyed, so it cannot report into this
// adapter on its way out. The new one gets its listener, consent and key only in Start.
void MediationAdsController::SetProvider(std::unique_ptr<IAdsProvider> provider) {
    if (provider_) provider_->SetListener(nullptr);
    provider_ = std::move(provider);
    initialized_ = false;
}

void MediationAdsController::Start() {
    // The adapter of a second controller that removed itself: the first one's adapter serves.
    if (AdsController* live = AdsController::instance(); live && live->mediation && live->mediation.get() != this) return;
    appKey = settings::AdsAppKey();
    // A later answer in the consent window reaches the provider too.
    consentChanged_ = ads::AdsConsentChanged().Subscribe([this](int consent) {
        if (provider_) provider_->SetConsent(consent);
    });
    // Stays false when Start returned early above, so OnDestroy never gives back a token that was
    // not taken.
    subscribed_ = true;
    if (!provider_) {
        context().log().Info("ads: no provider");
        return;
    }
    // Set before Initialize, so that a provider reporting from inside that call is already heard.
    provider_->SetListener(this);
    // The answer first: a provider must not start serving before it knows it.
    provider_->SetConsent(ads::StoredConsent());
    provider_->Initialize(appKey, kAdBoth);
}

void MediationAdsController::OnDestroy() {
    // The handler captures this, so it must not outlive the adapter.
    if (subscribed_) ads::AdsConsentChanged().Unsubscribe(consentChanged_);
    subscribed_ = false;
    if (provider_) provider_->SetListener(nullptr);
    provider_.reset();
}

void MediationAdsController::ShowInterstitial() {
    if (provider_ && provider_->IsLoaded(kAdInterstitial)) provider_->Show(kAdInterstitial);
}

void MediationAdsController::ShowRewardedVideo() {
    if (!provider_ || rewardedShowing_ || !provider_->IsLoaded(kAdRewardedVideo)) return;
    // Set before Show, because a provider may report events before Show returns. rewardedShowing_
    // is left to the Shown event.
    rewardOwed_ = true;
    provider_->Show(kAdRewardedVideo);
}

void MediationAdsController::OnAdsInitialized(const std::vector<std::string>& errors) {
    initialized_ = true;
    for (const std::string& e : errors) context().log().Warn("ads: initialisation: {}", e);
}

// A failed show does not stamp the time, so it does not start a new pause between interstitials.
void MediationAdsController::OnAdEvent(const AdEventInfo& info) {
    const double now = context().time().time;
    if (info.kind == kAdInterstitial) {
        if (info.event == AdEvent::Shown) interstitialShowing_ = true;
        if (info.event == AdEvent::Closed || info.event == AdEvent::ShowFailed) interstitialShowing_ = false;
        if (info.event == AdEvent::Shown || info.event == AdEvent::Closed) AdsController::SetLastAdsShownTime(now);
        return;
    }
    if (info.kind != kAdRewardedVideo) return;
    switch (info.event) {
        case AdEvent::Shown: rewardedShowing_ = true; break;
        case AdEvent::Closed:
            rewardedShowing_ = false;
            // Closing ends the claim to a reward, so Finished has to arrive before Closed to be
            // paid.
            rewardOwed_ = false;
            AdsController::SetLastAdsShownTime(now);
            break;
        case AdEvent::Finished:
            AdsController::SetLastAdsShownTime(now);
            // Show sets the flag and the first Finished clears it and pays; a second Finished
            // finds it false and only logs.
            if (!rewardOwed_) {
                context().log().Warn("ads: a rewarded video's end reported twice or unasked; not paid again");
                break;
            }
            rewardOwed_ = false;
            RewardedVideoFinished().Raise();
            break;
        case AdEvent::ShowFailed:
            rewardedShowing_ = false;
            rewardOwed_ = false;
            context().log().Warn("ads: rewarded video failed to show: {}", info.error);
            RewardedVideoFailedToLoad().Raise();
            break;
        default: break;
    }
}

// ---- AdsController

AdsController* AdsController::instance() { return S().instance.get(); }
double AdsController::lastAdsShownTime() { return S().lastAdsShownTime; }
void AdsController::SetLastAdsShownTime(double t) { S().lastAdsShownTime = t; }
int AdsController::AdsPauseTime() { return S().adsPauseTime; }
void AdsController::SetAdsPauseTime(int seconds) { S().adsPauseTime = seconds; }
engine::Event<>& AdsController::RewardedVideoFinished() { return S().rewardedVideoFinished; }
engine::Event<>& AdsController::RewardedVideoFailed() { return S().rewardedVideoFailed; }

void AdsController::Awake() {
    auto& s = context().Static<AdsStatics>();
    if (s.instance && s.instance.get() != this) {
        // Tells Start not to subscribe if it still runs on this object; a second pair of handlers
        // would raise every finished or failed event twice.
        duplicate_ = true;
        context().Destroy(&gameObject());
        return;
    }
    s.instance = this;
    context().DontDestroyOnLoad(&gameObject());
    if (!mediation) mediation = GetComponent<MediationAdsController>();
}

// Relays the adapter's events as the controller's own, so listeners need not know the adapter.
void AdsController::Start() {
    if (duplicate_) return;
    auto& s = context().Static<AdsStatics>();
    finished_ = s.mediationFinished.Subscribe([this] { context().Static<AdsStatics>().rewardedVideoFinished.Raise(); });
    failed_ = s.mediationFailedToLoad.Subscribe([this] { context().Static<AdsStatics>().rewardedVideoFailed.Raise(); });
    subscribed_ = true;
}

void AdsController::OnDestroy() {
    auto& s = context().Static<AdsStatics>();
    if (subscribed_) {
        s.mediationFinished.Unsubscribe(finished_);
        s.mediationFailedToLoad.Unsubscribe(failed_);
        subscribed_ = false;
    }
    // A duplicate being destroyed must leave the first controller registered.
    if (s.instance.get() == this) s.instance.Reset();
}

void AdsController::ShowAdsOnGameFinished(float /*delay*/) {
    const double now = context().time().time;
    // With the defaults, the initial -1 counts as an advert, so the first interstitial needs
    // engine time above 189. After one closes at 200, the next needs a time above 390.
    if (now - lastAdsShownTime() <= AdsPauseTime()) return;
    if (MediationAdsController* m = mediation.get()) m->ShowInterstitial();
}

void AdsController::ShowRewardedVideo(float delay) {
    Invoke("ShowRewardedVideo", delay < 0 ? 0 : delay, [this] {
        // The adapter is looked up when the delay ends, not when the video is asked for.
        if (MediationAdsController* m = mediation.get()) m->ShowRewardedVideo();
    });
}

bool AdsController::IsRewardedVideoShowing() const {
    const MediationAdsController* m = mediation.get();
    return m && m->rewardedShowing();
}

}  // namespace game
