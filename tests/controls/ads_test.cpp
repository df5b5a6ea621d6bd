// Adverts in the menu: the interstitial's pause on engine time, the consent question and what
// reaches the provider, and the free-coins screen paying for rewarded videos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Browser.h"
#include "engine/store/ContextStore.h"
#include "game/catalog/DataModel.h"
#include "game/content/StartupScenes.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/services/Ads.h"
#include "game/shop/LocalStore.h"
#include "game/ui/FreeMoneyScreen.h"
#include "game/ui/HouseAds.h"
#include "game/ui/MainMenu.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;
using game::AdEvent;
using game::AdKind;

// Writes down what the adapter asks of it; the test plays the network's side.
struct FakeProvider final : game::IAdsProvider {
    // The list is borrowed from the fixture. All methods write into the same one, so it also
    // records the order of calls between them.
    explicit FakeProvider(std::vector<std::string>* sink) : log(sink) {}
    void SetConsent(int consent) override { log->push_back("consent " + std::to_string(consent)); }
    void SetListener(game::IAdsListener* l) override { listener = l; }
    // The quotes make an empty key visible, as in "init '' 131".
    void Initialize(const std::string& appKey, int kinds) override {
        log->push_back("init '" + appKey + "' " + std::to_string(kinds));
    }
    bool IsLoaded(AdKind kind) const override {
        // Counted so that a test can tell a tap that was ignored from one that asked and found no
        // video; mutable because the query is const.
        ++loadedQueries;
        return kind == game::kAdRewardedVideo ? rewardedLoaded : interstitialLoaded;
    }
    void Show(AdKind kind) override { log->push_back("show " + std::to_string(kind)); }
    // Goes straight to the listener, so SetListener must have been called first. The finished flag
    // matters for Closed, where it tells a video watched to its end from one left early.
    void Emit(AdKind kind, AdEvent event, bool finished = false) {
        game::AdEventInfo info;
        info.kind = kind;
        info.event = event;
        info.finished = finished;
        listener->OnAdEvent(info);
    }
    std::vector<std::string>* log;
    game::IAdsListener* listener = nullptr;
    bool rewardedLoaded = true, interstitialLoaded = true;
    mutable int loadedQueries = 0;
};

game::CatalogContent SmallCatalog() {
    game::CatalogContent c;
    c.privacyPolicyUrl = "https://tumbletown.example/privacy";
    c.Maps = {{game::MapID::City, "City"}, {game::MapID::Airport, "Airport"}};
    return c;
}

// Start brings the game to its main menu by the normal way through the loading scene; the helpers
// then act on what is on the screen. Tests with the fake provider send its events themselves, the
// others wait for our own adverts on engine time.
class AdsTest : public UITest {
protected:
    // `fake`: the provider is a FakeProvider (else our house adverts, as the game ships).
    void Start(bool fake, std::unique_ptr<engine::SettingsStore> store = nullptr) {
        // A test may bring a store with answers already in it; otherwise an empty one in memory is
        // used, so nothing carries over between tests.
        engine::AttachSettingsStore(ctx_, store ? std::move(store) : engine::SettingsStore::OpenInMemory(ctx_.log()));
        engine::SetUrlOpener(ctx_, [](const std::string&) { return true; });
        if (fake) {
            // Made before the start scene's: that one then removes itself.
            GameObject* go = ctx_.CreateGameObject("TestAds");
            auto* mediation = go->AddComponent<game::MediationAdsController>();
            auto p = std::make_unique<FakeProvider>(&calls);
            // The plain pointer is taken before the move, since the mediation owns the provider
            // afterwards and p is empty. The provider is in place before AdsController is added,
            // so the calls are recorded from the first one on.
            provider = p.get();
            mediation->SetProvider(std::move(p));
            go->AddComponent<game::AdsController>();
        }
        game::RegisterStartupScenes(ctx_, {std::make_shared<const game::CatalogContent>(SmallCatalog()), false});
        ctx_.LoadScene(game::kLoadingSceneName);
        for (int i = 0; i < 60 && ctx_.activeSceneName() != game::kMainMenuSceneName; ++i) Step();
        ASSERT_EQ(ctx_.activeSceneName(), game::kMainMenuSceneName);
        Step(2);
        sm = game::ScreenManager::instance();
        ASSERT_NE(sm, nullptr);
        ASSERT_NE(game::AdsController::instance(), nullptr);
    }
    Vector2 Center(const char* name) {
        Layout();
        GameObject* g = ctx_.Find(name);
        EXPECT_NE(g, nullptr) << name;
        return g ? RectOf(*g)->screenRect().center() : Vector2{};
    }
    // False both for an object that does not exist and for one that is there but hidden, so a
    // false alone does not tell which.
    bool Shown(const char* name) {
        GameObject* g = ctx_.Find(name);
        return g && g->activeInHierarchy();
    }
    // Steps the clock on until engine time reaches `t` (0.1 s frames: time scale 6 on 60 Hz).
    void RunUntil(double t) {
        ctx_.SetTimeScale(6);
        while (ctx_.time().time < t) Step();
        ctx_.SetTimeScale(1);
    }
    void RunSeconds(double s) { RunUntil(ctx_.time().time + s); }
    // Null when the provider is not our own, as with the fake.
    game::HouseAdsProvider* House() {
        return dynamic_cast<game::HouseAdsProvider*>(game::AdsController::instance()->mediation->provider());
    }
    game::FreeMoneyScreen* FreeCoins() { return dynamic_cast<game::FreeMoneyScreen*>(sm->freeMoneyScreen.get()); }
    // Takes the player's way, through the shop, since the button sits there. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void OpenFreeCoins() {
        sm->ShowScreen(sm->shopScreen.get());
        Step(2);
        Tap(Center("FreeCoinsButton"));
        ASSERT_EQ(sm->currentScreen.get(), sm->freeMoneyScreen.get());
        Step(2);
    }
    // -1 stands for a balance that was never stored, which 0 could not be told from.
    int Coins() { return game::prefs::GetInt(game::keys::Currency, -1); }
    std::string Text(const engine::Ref<engine::ui::Text>& t) { return t ? t->text : std::string(); }

    game::ScreenManager* sm = nullptr;
    std::vector<std::string> calls;
    FakeProvider* provider = nullptr;
};

TEST_F(AdsTest, AnInterstitialWaitsOutThePauseOnEngineTime) {
    Start(false);
    ASSERT_NE(House(), nullptr);
    game::AdsController* ads = game::AdsController::instance();
    // The first of a process: 150 s and 188.9 s are within 190 s of -1, 189.1 s is past it.
    RunUntil(150);
    Tap(Center("ShopButton"));
    EXPECT_FALSE(Shown("HouseInterstitial")) << "150 - (-1) <= 190";
    sm->ShowScreen(sm->mainMenuScreen.get());
    // 188.9 - (-1) is 189.9, just inside the pause; 189.1 gives 190.1, just past it. Frames of 0.1
    // s let the clock come this close to the limit.
    RunUntil(188.9);
    ads->ShowAdsOnGameFinished(0);
    EXPECT_FALSE(Shown("HouseInterstitial"));
    RunUntil(189.1);
    sm->ShowScreen(sm->mainMenuScreen.get());
    Step();
    Tap(Center("SingleGameButton"));
    ASSERT_TRUE(Shown("HouseInterstitial")) << "the menu's way into a game asks for one";
    EXPECT_EQ(sm->currentScreen.get(), sm->singleModeScreen.get()) << "and goes on under it";
    // It covers the screen: a tap on the game's buttons reaches the advert only.
    EXPECT_TRUE(Shown("ModeLabel") && Shown("MapLabel"));
    RunSeconds(5);
    Tap(Center("CloseAdButton"));
    EXPECT_FALSE(Shown("HouseInterstitial"));
    // The pause counts from the closing, not from the showing: the advert was up for 5 s, and a
    // tolerance of 0.2 s tells the two moments apart.
    const double closedAt = game::AdsController::lastAdsShownTime();
    EXPECT_NEAR(closedAt, ctx_.time().time, 0.2);

    // Two asks 100 s apart after the close: neither shows; 190 s after the close one does.
    RunSeconds(100);
    ads->ShowAdsOnGameFinished(0);
    EXPECT_FALSE(Shown("HouseInterstitial"));
    // Were the pause counted from the showing, about 195 s would have passed by now and the advert
    // would appear.
    RunUntil(closedAt + 189.9);
    ads->ShowAdsOnGameFinished(0);
    EXPECT_FALSE(Shown("HouseInterstitial"));
    RunUntil(closedAt + 190.2);
    ads->ShowAdsOnGameFinished(0);
    EXPECT_TRUE(Shown("HouseInterstitial"));
}

// What is stored before the start, the full list of calls the provider must then have had, and
// whether the question comes up.
struct ConsentCase {
    int storedConsent;
    std::string storedKey;
    std::vector<std::string> expected;
    bool asks;
};

class AdsStartTest : public AdsTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(AdsStartTest, TheProviderGetsTheStoredConsentAndTheSettingsKeyBeforeItStarts) {
    const ConsentCase& c = GetParam();
    auto store = engine::SettingsStore::OpenInMemory(ctx_.log());
    store->SetInt("AdsGDPRConsent", c.storedConsent);
    // An empty key is not written at all, so that row runs with the setting absent.
    if (!c.storedKey.empty()) store->SetString(game::keys::AdsAppKey, c.storedKey);
    Start(true, std::move(store));
    // The whole list is compared: consent has to come before init, and nothing else may be asked
    // of the provider during the start.
    EXPECT_EQ(calls, c.expected);
    EXPECT_FALSE(Shown("ConsentCard")) << "not before 0.3 s";
    RunSeconds(0.5);
    EXPECT_EQ(Shown("ConsentCard"), c.asks);
}

// 48 characters of the form the game passes on to the provider; the shorter "ABC" is replaced by
// an empty key.
const std::string kKey(48, 'a');
INSTANTIATE_TEST_SUITE_P(
    StoredAnswers, AdsStartTest,
    ::testing::Values(ConsentCase{0, kKey, {"consent 0", "init '" + kKey + "' 131"}, true},
                      ConsentCase{1, kKey, {"consent 1", "init '" + kKey + "' 131"}, false},
                      ConsentCase{-1, "", {"consent -1", "init '' 131"}, false},
                      // Neither a key of the provider's form nor a known answer: none is sent.
                      ConsentCase{7, "ABC", {"consent 0", "init '' 131"}, true}),
    [](const ::testing::TestParamInfo<ConsentCase>& p) {
        // Test names may not hold a minus sign, so the answers are put in words. Names must differ
        // between rows: -1 without a key becomes RefusedWithoutKey, 7 with "ABC"
        // UnknownWithoutKey.
        const int c = p.param.storedConsent;
        return std::string(c < 0 ? "Refused" : c == 1 ? "Agreed" : c == 0 ? "NeverAnswered" : "Unknown") +
               (p.param.storedKey.size() == 48 ? "WithKey" : "WithoutKey");
    });

TEST_F(AdsTest, ConsentIsAskedOnceAndTheAnswerReachesTheProvider) {
    Start(true);
    RunSeconds(0.5);
    ASSERT_TRUE(Shown("ConsentCard"));
    // Drops the calls of the start, so that the list compared below holds only what the answer
    // causes: one consent call and no second init.
    calls.clear();
    Tap(Center("ConsentNoButton"));
    EXPECT_FALSE(Shown("ConsentCard"));
    EXPECT_EQ(game::prefs::GetInt("AdsGDPRConsent"), -1);
    EXPECT_EQ(calls, std::vector<std::string>{"consent -1"});
    // Back in the menu later: the answer stands and nothing asks again.
    ctx_.LoadScene(game::kMainMenuSceneName);
    RunSeconds(2);
    sm = game::ScreenManager::instance();
    EXPECT_FALSE(Shown("ConsentCard"));
    // Without this, a missing card could simply mean that no menu was up.
    ASSERT_TRUE(Shown("MainMenuScreen"));
}

TEST_F(AdsTest, OurRewardedVideoCountsDownThenPaysFiveCoinsOncePerFinish) {
    Start(false);
    OpenFreeCoins();
    game::FreeMoneyScreen* screen = FreeCoins();
    ASSERT_NE(screen, nullptr);
    // The balance is taken as found, so the test does not depend on how many coins a new player
    // gets.
    const int before = Coins();
    EXPECT_EQ(Text(screen->rewardLabel), "+5");
    // The second round proves that the button works again after a payment and that each finished
    // video pays anew.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Tap(Center("WatchVideoButton"));
        Step(2);
        ASSERT_TRUE(Shown("HouseRewardedVideo"));
        EXPECT_FALSE(Shown("CloseAdButton")) << "no way out before the end";
        RunSeconds(8);
        EXPECT_FALSE(Shown("CloseAdButton"));
        // In round 1 this is the starting balance, in round 2 that plus 5: only the rounds already
        // finished have paid.
        EXPECT_EQ(Coins(), before + 5 * (round - 1)) << "nothing before the end";
        // 8 and 7.2 make 15.2 s since the start, so the video's end lies between the two checks of
        // the close button.
        RunSeconds(7.2);
        ASSERT_TRUE(Shown("CloseAdButton"));
        Tap(Center("CloseAdButton"));
        EXPECT_FALSE(Shown("HouseRewardedVideo"));
        EXPECT_EQ(Coins(), before + 5 * round);
        EXPECT_EQ(Text(screen->balanceLabel), std::to_string(before + 5 * round));
        EXPECT_EQ(Text(screen->rewardLabelSuccess), "+5");
        EXPECT_TRUE(Shown("RewardWindow"));
        EXPECT_FALSE(Shown("MainWindow"));
        // The reward window goes away by itself within this time, which also puts the main window
        // back for the next round.
        RunSeconds(1.3);
        EXPECT_FALSE(Shown("RewardWindow"));
        EXPECT_TRUE(Shown("MainWindow"));
    }
}

TEST_F(AdsTest, AFinishPaysOnceAndAFailurePaysNothing) {
    Start(true);
    OpenFreeCoins();
    game::FreeMoneyScreen* screen = FreeCoins();
    const int before = Coins();

    // A network that reports the end twice (finished, then closed as finished, then finished).
    screen->OnWatchVideoBtnClick();
    Step(2);
    // 128 is the value of kAdRewardedVideo as the fake writes it down.
    ASSERT_EQ(calls.back(), "show 128");
    provider->Emit(game::kAdRewardedVideo, AdEvent::Shown);
    provider->Emit(game::kAdRewardedVideo, AdEvent::Finished);
    provider->Emit(game::kAdRewardedVideo, AdEvent::Closed, true);
    provider->Emit(game::kAdRewardedVideo, AdEvent::Finished);
    // Three of the four events report a finished video, yet they belong to one showing and pay
    // once.
    EXPECT_EQ(Coins(), before + 5);
    RunSeconds(1.3);

    // A video that fails to show: the failed window for 1.2 s, no coins.
    screen->OnWatchVideoBtnClick();
    Step(2);
    provider->Emit(game::kAdRewardedVideo, AdEvent::ShowFailed);
    EXPECT_EQ(Coins(), before + 5);
    EXPECT_TRUE(Shown("FailedLoadWindow"));
    EXPECT_FALSE(Shown("MainWindow"));
    // Checks at 1.0 s and 1.3 s lie on either side of the window's 1.2 s.
    RunSeconds(1.0);
    EXPECT_TRUE(Shown("FailedLoadWindow"));
    RunSeconds(0.3);
    EXPECT_FALSE(Shown("FailedLoadWindow"));
    EXPECT_TRUE(Shown("MainWindow"));
}

TEST_F(AdsTest, ASecondWatchTapWaitsForTheVideoOrTheTimeOut) {
    Start(true);
    OpenFreeCoins();
    game::FreeMoneyScreen* screen = FreeCoins();
    // Counts afresh over the whole record at each use, so the numbers below are totals since the
    // start.
    auto shows = [&] { return std::count(calls.begin(), calls.end(), "show 128"); };

    // None in stock: nothing is raised, the taps in the next moments are ignored, then it answers.
    provider->rewardedLoaded = false;
    screen->OnWatchVideoBtnClick();
    Step(2);
    screen->OnWatchVideoBtnClick();
    Step(2);
    // Two taps but one query: the second was dropped before the provider was asked.
    EXPECT_EQ(provider->loadedQueries, 1);
    EXPECT_FALSE(Shown("FailedLoadWindow")) << "no video loaded shows nothing";
    RunSeconds(game::FreeMoneyScreen::kWatchTimeout + 0.6);
    EXPECT_FALSE(screen->watchPending());

    // In stock and on the screen: every tap until its end is ignored, however long it runs.
    provider->rewardedLoaded = true;
    screen->OnWatchVideoBtnClick();
    Step(2);
    ASSERT_EQ(shows(), 1);
    provider->Emit(game::kAdRewardedVideo, AdEvent::Shown);
    // 20 s of taps while the video runs. The Shown event is what holds the button now; the
    // time-out alone must not free it.
    for (int i = 0; i < 4; ++i) {
        RunSeconds(5);
        screen->OnWatchVideoBtnClick();
        Step(2);
    }
    EXPECT_EQ(shows(), 1);
    provider->Emit(game::kAdRewardedVideo, AdEvent::Finished);
    provider->Emit(game::kAdRewardedVideo, AdEvent::Closed, true);
    // The tap comes right after the end with no time passed, so it is the end that frees the
    // button and not the time-out.
    screen->OnWatchVideoBtnClick();
    Step(2);
    EXPECT_EQ(shows(), 2) << "the next one after the end";

    // Closed early without an end (raises nothing): the time-out frees the button.
    provider->Emit(game::kAdRewardedVideo, AdEvent::Shown);
    provider->Emit(game::kAdRewardedVideo, AdEvent::Closed, false);
    // Closed without finishing gives no end to react to, so the wait has to run past the time-out;
    // the extra 0.6 s is margin.
    RunSeconds(game::FreeMoneyScreen::kWatchTimeout + 0.6);
    screen->OnWatchVideoBtnClick();
    Step(2);
    EXPECT_EQ(shows(), 3);
}

TEST_F(AdsTest, TheWheelIsReachedFromTheMainMenu) {
    Start(false);
    Tap(Center("WheelButton"));
    EXPECT_EQ(sm->currentScreen.get(), sm->gamblingScreen.get());
    EXPECT_NE(ctx_.FindObjectOfType<game::DaillyRewardWidget>(), nullptr);
    // Searched within the wheel's screen because other screens, such as the shop, have a button of
    // the same name. It is raised directly, so its place on the screen does not matter.
    for (auto* b : sm->gamblingScreen->GetComponentsInChildren<engine::ui::Button>())
        if (b->gameObject().name() == "BackButton") b->onClick.Raise();
    EXPECT_EQ(sm->currentScreen.get(), sm->mainMenuScreen.get());
}

}  // namespace
