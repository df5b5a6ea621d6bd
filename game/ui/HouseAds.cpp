/*
 * Builds the full-screen adverts out of UI primitives and reports their life to an ads listener.
 * Show puts up a canvas with a view on it and hands that view a callback. The view's Update runs
 * the animation and, for a rewarded advert, the countdown, until Close or the loss of its object
 * fires the callback once. The callback lands in Done, which frees the slot held in view_ and
 * sends the closing events. While view_ is set nothing counts as loaded, so one advert is up at a
 * time. The listener has to be set before Initialize, or the first events go nowhere.
 */
#include "game/ui/HouseAds.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/localization/Localization.h"
#include "game/ui/MenuWidgets.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;

namespace {

// Above every menu and game canvas.
constexpr int kAdsSortingOrder = 1000;

struct Offer {
    std::string_view modeKey;
    Color color;
};
// The modes an interstitial promotes, in turn.
constexpr Offer kOffers[] = {
    {"team_fight", Color(0.25f, 0.45f, 0.95f, 1)}, {"deathmatch", Color(0.90f, 0.32f, 0.30f, 1)},
    {"sandbox", Color(0.30f, 0.72f, 0.38f, 1)},    {"zombie_survival", Color(0.40f, 0.50f, 0.25f, 1)},
    {"fun_physics", Color(0.85f, 0.50f, 0.15f, 1)},
};

// Replaces the first "{0}" only, three characters long; a text without the mark comes back
// unchanged. "{0} s" with "15" gives "15 s".
std::string Fill(std::string text, std::string_view value) {
    if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
    return text;
}

// Both kinds of advert hang their whole content on this image.
ui::Image* FullScreen(GameObject* canvas, const std::string& name, Color color) {
    ui::Theme& theme = ui::Theme::Of(canvas->context());
    ui::Image* bg = ui::CreateImage(&canvas->transform(), name, theme.white, color, {1280, 720});
    ui::RectOf(bg->gameObject())->Stretch();
    return bg;  // a raycast target: nothing under the advert takes taps
}

// The small "advert" mark in the upper left that every advert carries.
void AdMark(engine::Transform* parent) {
    ui::Text* mark = CreateLocalizedText(parent, "ad_mark", 22, Color(1, 1, 1, 0.8f), ui::TextAnchor::MiddleLeft, true, {200, 36});
    ui::RectOf(mark->gameObject())->Place({0, 1}, {24, -20}, {200, 36});
}

}  // namespace

// ---- HouseAdView

void HouseAdView::ShowCountdown() {
    // The label and the bar exist only on a rewarded advert; an interstitial leaves those
    // references empty and skips both steps. Rounding up keeps the label from showing 0 while time
    // is left: 14.2 s reads 15 and 0.3 s reads 1.
    if (ui::Text* t = countdownLabel.get()) {
        if (remaining > 0)
            t->text = Fill(LocalizatioManager::GetStringByKey("ad_reward_in"), std::to_string(static_cast<int>(std::ceil(remaining))));
        else
            t->text = LocalizatioManager::GetStringByKey("ad_reward_ready");
    }
    // Runs from empty to full: 15 s left gives 0, 3.75 s left gives 0.75, and none left gives 1.
    if (ui::Image* fill = progressFill.get()) fill->fillAmount = 1.0f - std::max(0.0f, remaining) / kRewardedSeconds;
    if (GameObject* close = closeButton.get()) close->SetActive(canClose());
}

void HouseAdView::Update() {
    // Engine time, as the pause between adverts counts it.
    const float dt = context().time().deltaTime;
    // A clock for the animation alone, separate from the countdown, so the coin and stars keep
    // moving after the time has run out.
    phase_ += dt;
    if (engine::Transform* s = spinner.get()) {
        // The "video": a coin that turns and bobs while the time runs.
        const float bob = std::sin(phase_ * 3.0f) * 18.0f;
        // The turn swings 15 degrees either way, the scale runs between 0.92 and 1.08, and the
        // height moves 18 units around 40, where Show placed the coin.
        s->SetLocalEulerAngles({0, 0, std::sin(phase_ * 2.0f) * 15.0f});
        s->SetLocalScale({1 + 0.08f * std::sin(phase_ * 5.0f), 1 + 0.08f * std::sin(phase_ * 5.0f), 1});
        if (auto* r = ui::RectOf(s->gameObject())) r->anchoredPosition = {0, 40 + bob};
    }
    // Stars circling the coin.
    for (int i = 0; i < kSparkles; ++i) {
        engine::Transform* star = sparkles[i].get();
        if (!star) continue;
        // Five stars sit a fifth of a circle, 72 degrees, apart. The path is an ellipse 170 wide
        // and 120 high each way around the coin's resting point.
        const float a = phase_ * 1.4f + i * 6.2831853f / kSparkles;
        if (auto* r = ui::RectOf(star->gameObject())) r->anchoredPosition = {std::cos(a) * 170, 40 + std::sin(a) * 120};
    }
    // The clamp makes the last step land on exactly 0, and the refresh comes after it, so the
    // close button appears in the same frame the time runs out.
    if (kind == kAdRewardedVideo && remaining > 0) remaining = std::max(0.0f, remaining - dt);
    ShowCountdown();
}

// Setting done_ first makes a second tap, and the OnDestroy that follows the Destroy below, return
// without reporting again. The callback is moved out before it runs, so the view no longer holds
// it while the listener reacts.
void HouseAdView::Close() {
    if (done_ || !canClose()) return;
    done_ = true;
    auto done = std::move(onDone);
    onDone = nullptr;
    // Past the guard above this is true for both kinds; a false result comes only from OnDestroy.
    if (done) done(kind != kAdRewardedVideo || remaining <= 0);
    context().Destroy(&gameObject());
}

void HouseAdView::OnDestroy() {
    // Gone with its scene before the player closed it: closed, not watched.
    if (done_) return;
    done_ = true;
    if (auto done = std::move(onDone)) done(false);
}

// ---- HouseAdsProvider

HouseAdsProvider::~HouseAdsProvider() {
    // The callback captures this provider. It has to be cleared before the view is destroyed, or
    // the view's OnDestroy would call into an object that is gone. No closing event is sent in
    // this case.
    if (HouseAdView* v = view_.get()) {
        v->onDone = nullptr;
        ctx_.Destroy(&v->gameObject());
    }
}

void HouseAdsProvider::Initialize(const std::string& /*appKey*/, int kinds) {
    // Our own adverts need no key and are in stock at once.
    kinds_ = kinds;
    // The initialized notice goes out before any Loaded event, and Loaded is sent only for the
    // kinds asked for.
    if (listener_) listener_->OnAdsInitialized({});
    if (kinds_ & kAdInterstitial) Emit(kAdInterstitial, AdEvent::Loaded);
    if (kinds_ & kAdRewardedVideo) Emit(kAdRewardedVideo, AdEvent::Loaded);
}

// False before Initialize, since kinds_ is still 0, and false while an advert is up. Showing an
// advert does not use up the stock; only SetAvailable changes it.
bool HouseAdsProvider::IsLoaded(AdKind kind) const {
    if (view_ || (kinds_ & kind) != kind) return false;
    return kind == kAdInterstitial ? interstitialStock_ : kind == kAdRewardedVideo ? rewardedStock_ : false;
}

void HouseAdsProvider::SetAvailable(AdKind kind, bool available) {
    if (kind == kAdInterstitial) interstitialStock_ = available;
    if (kind == kAdRewardedVideo) rewardedStock_ = available;
}

void HouseAdsProvider::Emit(AdKind kind, AdEvent event, bool finished) {
    if (!listener_) return;
    AdEventInfo info;
    info.kind = kind;
    info.event = event;
    info.finished = finished;
    // The reward is filled in for this event alone; the others leave those two fields at their
    // defaults.
    if (event == AdEvent::Finished) {
        info.amount = 1;
        info.rewardName = "coins";
    }
    listener_->OnAdEvent(info);
}

void HouseAdsProvider::Done(AdKind kind, bool finished) {
    // The slot is freed before any event goes out, so a listener that asks for the next advert
    // from inside Closed is not refused because of this one. For a watched video Finished comes
    // before Closed, so the reward is announced first.
    view_.Reset();
    if (kind == kAdRewardedVideo && finished) Emit(kind, AdEvent::Finished);
    Emit(kind, AdEvent::Closed, finished);
}

// A refused request still answers with ShowFailed, so the caller is not left waiting.
void HouseAdsProvider::Show(AdKind kind) {
    if (!IsLoaded(kind)) {
        Emit(kind, AdEvent::ShowFailed);
        return;
    }
    ui::Theme& theme = ui::Theme::Of(ctx_);
    GameObject* canvas = ui::CreateCanvas(ctx_, kind == kAdRewardedVideo ? "HouseRewardedVideo" : "HouseInterstitial",
                                          {1280, 720}, 0.5f, kAdsSortingOrder);
    auto* view = canvas->AddComponent<HouseAdView>();
    // The kind must be set before the view's first Update: the default is an interstitial, which
    // can be closed at once.
    view->kind = kind;

    if (kind == kAdInterstitial) {
        // One counter picks both the mode and the map, each wrapped to its own list. With shown_
        // at 6 and four maps, the mode is entry 1, deathmatch, and the map is entry 2. Only
        // interstitials advance it.
        const Offer& offer = kOffers[shown_ % std::size(kOffers)];
        std::string mapName = "Tumbletown";
        if (DataModel* dm = DataModel::instance(); dm && !dm->Maps.empty()) mapName = dm->Maps[shown_ % dm->Maps.size()].name;
        ++shown_;
        ui::Image* bg = FullScreen(canvas, "Background", offer.color);
        AdMark(&bg->transform());
        ui::Text* title = CreateLocalizedText(&bg->transform(), "ad_interstitial_title", 40, Color::white(), ui::TextAnchor::MiddleCenter, true, {1000, 60});
        ui::RectOf(title->gameObject())->Place({0.5f, 1}, {0, -90}, {1000, 60});
        ui::Image* card = ui::CreatePanel(&bg->transform(), "Card", theme.panel, {760, 330});
        ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, -10}, {760, 330});
        ui::Image* band = ui::CreatePanel(&card->transform(), "Band", offer.color, {700, 120}, false);
        ui::RectOf(band->gameObject())->Place({0.5f, 1}, {0, -30}, {700, 120});
        ui::Text* mode = CreateLocalizedText(&band->transform(), offer.modeKey, 56, Color::white(), ui::TextAnchor::MiddleCenter, true, {680, 110});
        mode->gameObject().SetName("ModeLabel");
        ui::RectOf(mode->gameObject())->Stretch();
        ui::Text* map = ui::CreateText(&card->transform(), mapName, 40, theme.text, ui::TextAnchor::MiddleCenter, true, {700, 60});
        map->gameObject().SetName("MapLabel");
        ui::RectOf(map->gameObject())->Place({0.5f, 0.5f}, {0, -30}, {700, 60});
        ui::Text* pitch = CreateLocalizedText(&card->transform(), "ad_interstitial_pitch", 28, theme.textMuted, ui::TextAnchor::MiddleCenter, false, {700, 50});
        ui::RectOf(pitch->gameObject())->Place({0.5f, 0}, {0, 40}, {700, 50});
        ui::Button* close = ui::CreateIconButton(&bg->transform(), ui::Icon::Close, ui::ButtonStyle::Neutral, 72);
        close->gameObject().SetName("CloseAdButton");
        ui::RectOf(close->gameObject())->Place({1, 1}, {-24, -24}, {72, 72});
        // The button lies under the canvas that carries the view, so it keeps a plain pointer to
        // it.
        close->onClick.Subscribe([view] { view->Close(); });
        view->closeButton = &close->gameObject();
    } else {
        // Has to be set here, as a rewarded view with 0 left counts as watched and may be closed.
        view->remaining = HouseAdView::kRewardedSeconds;
        ui::Image* bg = FullScreen(canvas, "Background", Color(0.10f, 0.12f, 0.22f, 1));
        AdMark(&bg->transform());
        ui::Text* title = CreateLocalizedText(&bg->transform(), "ad_video_title", 40, Color::white(), ui::TextAnchor::MiddleCenter, true, {1000, 60});
        ui::RectOf(title->gameObject())->Place({0.5f, 1}, {0, -80}, {1000, 60});
        for (int i = 0; i < HouseAdView::kSparkles; ++i) {
            ui::Image* star = ui::CreateIcon(&bg->transform(), ui::Icon::Star, 44, Color(1, 0.84f, 0.15f, 0.8f));
            star->gameObject().SetName("Sparkle");
            ui::RectOf(star->gameObject())->Place({0.5f, 0.5f}, {0, 40}, {44, 44});
            // The view moves these stars each frame from their index, so the common starting place
            // at the centre does not matter.
            view->sparkles[i] = &star->transform();
        }
        ui::Image* coin = ui::CreateIcon(&bg->transform(), ui::Icon::Coin, 180, theme.accent);
        coin->gameObject().SetName("Coin");
        ui::RectOf(coin->gameObject())->Place({0.5f, 0.5f}, {0, 40}, {180, 180});
        view->spinner = &coin->transform();
        ui::Image* bar = ui::CreateImage(&bg->transform(), "ProgressBar", theme.white, Color(1, 1, 1, 0.2f), {700, 24});
        ui::RectOf(bar->gameObject())->Place({0.5f, 0}, {0, 150}, {700, 24});
        ui::Image* fill = ui::CreateImage(&bar->transform(), "Fill", theme.white, theme.accent, {700, 24});
        ui::RectOf(fill->gameObject())->Stretch();
        fill->type = ui::Image::Type::Filled;
        fill->fillMethod = ui::Image::FillMethod::Horizontal;
        fill->fillAmount = 0;
        view->progressFill = fill;
        ui::Text* countdown = ui::CreateText(&bg->transform(), "", 34, Color::white(), ui::TextAnchor::MiddleCenter, true, {700, 56});
        countdown->gameObject().SetName("CountdownLabel");
        ui::RectOf(countdown->gameObject())->Place({0.5f, 0}, {0, 80}, {700, 56});
        view->countdownLabel = countdown;
        ui::Button* close = ui::CreateIconButton(&bg->transform(), ui::Icon::Close, ui::ButtonStyle::Success, 72);
        close->gameObject().SetName("CloseAdButton");
        ui::RectOf(close->gameObject())->Place({1, 1}, {-24, -24}, {72, 72});
        close->onClick.Subscribe([view] { view->Close(); });
        view->closeButton = &close->gameObject();
        // Hidden until ShowCountdown finds that canClose holds; Close checks the same condition
        // itself.
        close->gameObject().SetActive(false);
    }
    // Set once the panel is complete. view_ is filled before Shown goes out, so a listener asking
    // IsLoaded during that event gets false.
    view->onDone = [this, kind](bool finished) { Done(kind, finished); };
    view_ = view;
    Emit(kind, AdEvent::Shown);
}

}  // namespace game
