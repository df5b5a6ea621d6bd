/*
 * Pays coins for a watched rewarded video, shows the result, and asks for the advert consent. A
 * Watch tap asks AdsController for a video; its finished or failed event comes back to
 * FreeMoneyScreen, which swaps the main card for a result card and restores it after
 * kResultSeconds. The balance label follows a LocalStore event. The consent window runs apart from
 * this: after a short delay it reads the stored answer and opens while that is 0. The building
 * functions create the objects and set the references the methods work on, so they have to run
 * first.
 */
#include "game/ui/FreeMoneyScreen.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Browser.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/localization/Localization.h"
#include "game/persistence/Prefs.h"
#include "game/services/Ads.h"
#include "game/shop/LocalStore.h"
#include "game/ui/MenuWidgets.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;

namespace {
// Both helpers skip an empty reference, so the screen still runs when one of its windows or labels
// is not set.
void SetActive(const engine::Ref<GameObject>& go, bool on) {
    if (GameObject* g = go.get()) g->SetActive(on);
}
void SetText(const engine::Ref<ui::Text>& t, const std::string& text) {
    if (ui::Text* l = t.get()) l->text = text;
}
}  // namespace

// ---- FreeMoneyScreen

void FreeMoneyScreen::Start() {
    // The handlers go in before the balance is read, so a change from here on reaches the label,
    // while the amount already held is read by hand below.
    Subscribe();
    const int balance = LocalStore::currencyBalance();
    // A balance of -1 is shown as 0, here and in the change handler: 120 gives "120" and -1 gives
    // "0".
    SetText(balanceLabel, std::to_string(balance == -1 ? 0 : balance));
    SetText(rewardLabel, "+" + std::to_string(rewardCoins));
    SetText(rewardLabelSuccess, "+" + std::to_string(rewardCoins));
}

void FreeMoneyScreen::Subscribe() {
    // A second subscription would overwrite the tokens, leaving the first handlers impossible to
    // remove, and one finished video would then pay twice.
    if (subscribed_) return;
    finished_ = AdsController::RewardedVideoFinished().Subscribe([this] { OnVideoFinished(); });
    failed_ = AdsController::RewardedVideoFailed().Subscribe([this] { OnVideoFailed(); });
    balance_ = LocalStore::CurrencyBalanceChanged().Subscribe(
        [this](int balance) { SetText(balanceLabel, std::to_string(balance == -1 ? 0 : balance)); });
    subscribed_ = true;
}

// The handlers hold a bare this pointer, so they have to be gone before the screen is. Without a
// subscription the tokens mean nothing and are left alone.
void FreeMoneyScreen::OnDestroy() {
    if (!subscribed_) return;
    AdsController::RewardedVideoFinished().Unsubscribe(finished_);
    AdsController::RewardedVideoFailed().Unsubscribe(failed_);
    LocalStore::CurrencyBalanceChanged().Unsubscribe(balance_);
    subscribed_ = false;
}

void FreeMoneyScreen::OnWatchVideoBtnClick() {
    // One video at a time: a second tap would ask again while the first is still on.
    if (watchPending_) return;
    AdsController* ads = AdsController::instance();
    // Leaving before watchPending_ is set matters: with no controller no video event and no timer
    // would follow to clear it, and the button would stay dead.
    if (!ads) return;
    // Set before the video is asked for, so that an end or failure raised inside ShowRewardedVideo
    // clears it again instead of being overwritten afterwards.
    watchPending_ = true;
    watchAskedAt_ = context().time().unscaledTime;
    ads->ShowRewardedVideo(0);
    // The first look comes kWatchTimeout after the tap and then one every half second. With no
    // video on at 2.0 seconds the wait ends there; with one that closes at 30.2 seconds without
    // raising anything, the look at 30.5 ends it.
    InvokeRepeating("CheckWatch", kWatchTimeout, 0.5f, [this] { CheckWatch(); });
}

void FreeMoneyScreen::CheckWatch() {
    // Still on the screen: wait for its end. Nothing on after the time-out: none was in stock
    // (which raises nothing) or it closed without an end.
    AdsController* ads = AdsController::instance();
    if (ads && ads->IsRewardedVideoShowing()) return;
    EndWatch();
}

// Shared by the finished, failed and timed-out paths. The repeating check has to stop with the
// wait, or it would go on running and could end the wait of a later tap early.
void FreeMoneyScreen::EndWatch() {
    watchPending_ = false;
    CancelInvoke("CheckWatch");
}

// Does not look at watchPending_, so an end that arrives after CheckWatch has given up still pays
// the coins.
void FreeMoneyScreen::OnVideoFinished() {
    EndWatch();
    context().log().Info("give coins");
    SetActive(RewardWindow, true);
    // Stored now: the reward must outlive the app being closed right after the video.
    LocalStore::GiveMoney(rewardCoins);
    // The save follows GiveMoney directly and does not wait for the result card, which stays up
    // for another 1.2 seconds.
    prefs::Save();
    SetActive(mainWindow, false);
    // The main card comes back by this timer alone; the player has nothing to press on the result
    // card.
    Invoke("HideReward", kResultSeconds, [this] {
        SetActive(RewardWindow, false);
        ShowMainWindow();
    });
}

// Mirrors OnVideoFinished without the payment: the failure card takes the main card's place for
// kResultSeconds, then the Watch button is back for another try.
void FreeMoneyScreen::OnVideoFailed() {
    EndWatch();
    context().log().Info("VideoFail");
    SetActive(mainWindow, false);
    SetActive(FailedLoadWindow, true);
    Invoke("HideFailed", kResultSeconds, [this] {
        SetActive(FailedLoadWindow, false);
        ShowMainWindow();
    });
}

void FreeMoneyScreen::ShowMainWindow() { SetActive(mainWindow, true); }

// ---- AdsConsentWindow

void AdsConsentWindow::Start() {
    // The stored answer is read when the delay is over, not when it starts, so one given in the
    // meantime keeps the window closed. Zero stands for no answer yet; Answer stores 1 or -1, so
    // neither reply leads to the question again.
    Invoke("ShowWindow", kShowDelay, [this] {
        if (ads::StoredConsent() == 0) ShowWindow();
    });
}

void AdsConsentWindow::ShowWindow() { SetActive(window, true); }

// The answer is stored and saved before the event is raised, so a listener that reads the stored
// consent finds the same value it is handed. The window closes last.
void AdsConsentWindow::Answer(int consent) {
    prefs::SetInt(ads::kConsentKey, consent);
    prefs::Save();
    ads::AdsConsentChanged().Raise(consent);
    SetActive(window, false);
}

void AdsConsentWindow::OnYesBtn() { Answer(1); }
void AdsConsentWindow::OnNoBtn() { Answer(-1); }

// Opening a privacy page does not count as an answer: the window stays up and the stored consent
// is untouched. The result tells whether the page was opened.
bool AdsConsentWindow::OpenAdNetworkPrivacy() { return engine::OpenURL(context(), adNetworkPrivacyUrl); }

bool AdsConsentWindow::OpenMyGamePrivacy() {
    DataModel* dm = DataModel::instance();
    // Without a data model there is no address to open, and the answer is false.
    return dm && engine::OpenURL(context(), dm->privacyPolicyUrl);
}

// ---- building

namespace {

GameObject* Panel(engine::Transform* parent, const std::string& name) {
    GameObject* go = ui::CreateObject(parent, name);
    ui::RectOf(*go)->Stretch();
    return go;
}

// The parent should be the screen's own object, as in both calls below, because the click handler
// keeps a bare pointer to the screen.
ui::Button* Back(engine::Transform* parent, BaseScreen* screen) {
    ui::Button* back = ui::CreateIconButton(parent, ui::Icon::ArrowLeft, ui::ButtonStyle::Secondary, 72);
    back->gameObject().SetName("BackButton");
    ui::RectOf(back->gameObject())->Place({0, 1}, {24, -24}, {72, 72});
    back->onClick.Subscribe([screen] { screen->OnBackButtonClick(); });
    return back;
}

ui::Text* Title(engine::Transform* parent, std::string_view key) {
    ui::Text* t = CreateLocalizedText(parent, key, 44, Color::white(), ui::TextAnchor::MiddleCenter, true, {900, 64});
    ui::RectOf(t->gameObject())->Place({0.5f, 1}, {0, -28}, {900, 64});
    return t;
}

// A card in the middle with a coin and a reward line.
GameObject* ResultCard(engine::Transform* parent, const std::string& name, std::string_view key, Color color,
                       ui::Text** reward) {
    ui::Theme& theme = ui::Theme::Of(parent->context());
    ui::Image* card = ui::CreatePanel(parent, name, theme.panel, {560, 300});
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, -30}, {560, 300});
    ui::Text* msg = CreateLocalizedText(&card->transform(), key, 34, color, ui::TextAnchor::MiddleCenter, true, {520, 110});
    ui::RectOf(msg->gameObject())->Place({0.5f, 1}, {0, -30}, {520, 110});
    // Only a card that pays asks for the coin and the amount. The label is handed back empty,
    // since the amount belongs to the screen, whose Start writes it.
    if (reward) {
        ui::Image* coin = ui::CreateIcon(&card->transform(), ui::Icon::Coin, 72, theme.accent);
        ui::RectOf(coin->gameObject())->Place({0.5f, 0}, {-60, 50}, {72, 72});
        *reward = ui::CreateText(&card->transform(), "", 52, theme.primary, ui::TextAnchor::MiddleLeft, true, {160, 72});
        (*reward)->gameObject().SetName("RewardSuccessLabel");
        ui::RectOf((*reward)->gameObject())->Place({0.5f, 0}, {66, 50}, {160, 72});
    }
    // Result cards start hidden and share the main card's place, so showing one means hiding the
    // main card, as the video handlers do.
    card->gameObject().SetActive(false);
    return &card->gameObject();
}

FreeMoneyScreen* BuildFreeMoneyScreen(engine::Transform* root) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    GameObject* go = Panel(root, "FreeMoneyScreen");
    // The component is added first because the back button, the Watch button and the references
    // below need the screen pointer.
    auto* screen = go->AddComponent<FreeMoneyScreen>();
    engine::Transform* t = &go->transform();
    Title(t, "get_free_money_btn");
    Back(t, screen);

    // The balance, top right.
    ui::Image* coin = ui::CreateIcon(t, ui::Icon::Coin, 48, theme.accent);
    ui::RectOf(coin->gameObject())->Place({1, 1}, {-190, -36}, {48, 48});
    ui::Text* balance = ui::CreateText(t, "0", 36, Color::white(), ui::TextAnchor::MiddleLeft, true, {150, 56});
    balance->gameObject().SetName("BalanceLabel");
    ui::RectOf(balance->gameObject())->Place({1, 1}, {-24, -32}, {150, 56});
    screen->balanceLabel = balance;

    ui::Image* main = ui::CreatePanel(t, "MainWindow", theme.panel, {640, 360});
    ui::RectOf(main->gameObject())->Place({0.5f, 0.5f}, {0, -30}, {640, 360});
    ui::Text* msg = CreateLocalizedText(&main->transform(), "watch_clips_msg", 32, theme.text, ui::TextAnchor::MiddleCenter, true, {580, 90});
    ui::RectOf(msg->gameObject())->Place({0.5f, 1}, {0, -24}, {580, 90});
    ui::Image* rcoin = ui::CreateIcon(&main->transform(), ui::Icon::Coin, 72, theme.accent);
    ui::RectOf(rcoin->gameObject())->Place({0.5f, 0.5f}, {-60, 10}, {72, 72});
    // Left empty here: rewardCoins can still be changed after building, and Start writes "+5" for
    // the default amount.
    ui::Text* reward = ui::CreateText(&main->transform(), "", 52, theme.primary, ui::TextAnchor::MiddleLeft, true, {160, 72});
    reward->gameObject().SetName("RewardLabel");
    ui::RectOf(reward->gameObject())->Place({0.5f, 0.5f}, {66, 10}, {160, 72});
    screen->rewardLabel = reward;
    ui::Button* watch = CreateLocalizedButton(&main->transform(), "ad_watch_btn", ui::ButtonStyle::Success, {380, 84}, 32);
    watch->gameObject().SetName("WatchVideoButton");
    ui::RectOf(watch->gameObject())->Place({0.5f, 0}, {0, 30}, {380, 84});
    watch->onClick.Subscribe([screen] { screen->OnWatchVideoBtnClick(); });
    screen->mainWindow = &main->gameObject();

    ui::Text* success = nullptr;
    screen->RewardWindow = ResultCard(t, "RewardWindow", "ad_reward_received", theme.success, &success);
    screen->rewardLabelSuccess = success;
    screen->FailedLoadWindow = ResultCard(t, "FailedLoadWindow", "failed_to_load_video", theme.danger, nullptr);
    // The whole screen is hidden while its main card stays active inside it, so showing the screen
    // brings up the Watch button without a further step.
    go->SetActive(false);
    return screen;
}

// Nothing on this screen acts apart from the back button; the card holds a fixed text and an empty
// widget.
GamblingWheelScreen* BuildWheelScreen(engine::Transform* root) {
    ui::Theme& theme = ui::Theme::Of(root->context());
    GameObject* go = Panel(root, "GamblingWheel");
    auto* screen = go->AddComponent<GamblingWheelScreen>();
    engine::Transform* t = &go->transform();
    Title(t, "wheel_title");
    Back(t, screen);
    ui::Image* card = ui::CreatePanel(t, "DaillyRewardWidget", theme.panel, {560, 240});
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, -30}, {560, 240});
    card->gameObject().AddComponent<DaillyRewardWidget>();
    ui::Text* soon = CreateLocalizedText(&card->transform(), "coming_soon", 34, theme.textMuted, ui::TextAnchor::MiddleCenter, true, {520, 200});
    ui::RectOf(soon->gameObject())->Stretch();
    go->SetActive(false);
    return screen;
}

}  // namespace

void AddFreeCoinsScreens(engine::Transform* root, ScreenManager& sm) {
    sm.freeMoneyScreen = BuildFreeMoneyScreen(root);
    sm.gamblingScreen = BuildWheelScreen(root);
}

AdsConsentWindow* AddAdsConsentWindow(engine::Transform* mainMenu) {
    ui::Theme& theme = ui::Theme::Of(mainMenu->context());
    GameObject* go = ui::CreateObject(mainMenu, "AdsConsentWindow");
    ui::RectOf(*go)->Stretch();
    auto* consent = go->AddComponent<AdsConsentWindow>();
    consent->adNetworkPrivacyUrl = "https://tumbletown.example/ads-privacy";
    // A card along the bottom of the main menu, clear of its buttons: the menu stays usable
    // while the question waits.
    ui::Image* card = ui::CreatePanel(&go->transform(), "ConsentCard", theme.panel, {1180, 150});
    ui::RectOf(card->gameObject())->Place({0.5f, 0}, {0, 12}, {1180, 150});
    ui::Text* msg = CreateLocalizedText(&card->transform(), "ads_consent_msg", 24, theme.text, ui::TextAnchor::MiddleLeft, false, {560, 130});
    ui::RectOf(msg->gameObject())->Place({0, 0.5f}, {24, 0}, {560, 130});
    struct Btn {
        std::string_view key;
        const char* name;
        ui::ButtonStyle style;
        engine::Vector2 pos;
    };
    // The columns stand 276 apart, a button of 264 and a gap of 12; the rows stand 72 apart, a
    // button of 60 and again 12.
    const Btn buttons[] = {
        {"ads_consent_yes", "ConsentYesButton", ui::ButtonStyle::Success, {-300, 36}},
        {"ads_consent_no", "ConsentNoButton", ui::ButtonStyle::Neutral, {-24, 36}},
        {"ads_partner_privacy", "AdNetworkPrivacyButton", ui::ButtonStyle::Secondary, {-300, -36}},
        {"privacy_policy", "MyGamePrivacyButton", ui::ButtonStyle::Secondary, {-24, -36}},
    };
    for (const Btn& b : buttons) {
        ui::Button* button = CreateLocalizedButton(&card->transform(), b.key, b.style, {264, 60}, 22);
        button->gameObject().SetName(b.name);
        ui::RectOf(button->gameObject())->Place({1, 0.5f}, b.pos, {264, 60});
        // A view is enough to capture, because the names are string literals and outlive this loop
        // and the table.
        const std::string_view name = b.name;
        button->onClick.Subscribe([consent, name] {
            // The object name picks the action, so a renamed button has to be renamed here too; a
            // name not tested for falls through to the game's own privacy policy.
            if (name == "ConsentYesButton") consent->OnYesBtn();
            else if (name == "ConsentNoButton") consent->OnNoBtn();
            else if (name == "AdNetworkPrivacyButton") consent->OpenAdNetworkPrivacy();
            else consent->OpenMyGamePrivacy();
        });
    }
    // The window is the card, not the object carrying the component, so closing the question
    // leaves that object as it is.
    consent->window = &card->gameObject();
    card->gameObject().SetActive(false);
    return consent;
}

}  // namespace game
