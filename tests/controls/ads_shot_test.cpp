// Our own adverts and the free-coins screen through the real renderer, in both languages (skipped
// where no GL context can be made): each advert covers the whole screen. TT_UI_TEST_SHOTS=dir
// keeps the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <string>

#include "engine/platform/Browser.h"
#include "engine/store/ContextStore.h"
#include "game/catalog/DataModel.h"
#include "game/content/StartupScenes.h"
#include "game/localization/Localization.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/services/Ads.h"
#include "engine/ui/UI.h"
#include "game/ui/FreeMoneyScreen.h"
#include "tests/ui/UIScreenshotFixture.h"

namespace {

using namespace uitest;

// One run of the suite: stored goes into the language setting before the game starts, and suffix
// ends both the picture's file name and the test's name.
struct Language {
    int stored;
    const char* suffix;
};

class AdsShot : public UIScreenshotTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        // UITest's set-up is called by name so that the screen is opened here at 1280 by 720, the
        // size that the corner points in ExpectCovered are laid out for.
        UITest::SetUp();
        OpenScreen(1280, 720);
        // A skip or a fatal failure inside the calls above leaves only the function it happened
        // in, so it must be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        auto store = engine::SettingsStore::OpenInMemory(ctx_.log());
        store->SetInt(game::keys::Language, GetParam().stored);
        store->SetInt("AdsGDPRConsent", 1);  // answered: the question stays off the pictures
        // The store has to be attached before the loading scene starts, so that the language and
        // the consent answer are already there to be read.
        engine::AttachSettingsStore(ctx_, std::move(store));
        // Links report success without a browser being opened.
        engine::SetUrlOpener(ctx_, [](const std::string&) { return true; });
        game::SetLocalizationDataRoot(ctx_, TT_DATA_DIR);
        game::CatalogContent c;
        c.Maps = {{game::MapID::City, "City"}, {game::MapID::Airport, "Airport"}};
        game::RegisterStartupScenes(ctx_, {std::make_shared<const game::CatalogContent>(c), false});
        ctx_.LoadScene(game::kLoadingSceneName);
        // Loading takes some frames and then changes scene by itself. The limit of 60 keeps a
        // stuck start from looping for ever, and the assert below reports it.
        for (int i = 0; i < 60 && ctx_.activeSceneName() != game::kMainMenuSceneName; ++i) Step();
        ASSERT_EQ(ctx_.activeSceneName(), game::kMainMenuSceneName);
        Step(2);
        sm = game::ScreenManager::instance();
        ASSERT_NE(sm, nullptr);
    }
    engine::Image Picture(const std::string& name) {
        // One more frame, so that what the last tap or call changed is drawn before the screen is
        // read.
        Step();
        engine::Image img;
        EXPECT_TRUE(render_->ReadScreen(img));
        if (const char* dir = std::getenv("TT_UI_TEST_SHOTS")) {
            std::string why;
            img.WritePng(std::string(dir) + "/" + name + "_" + GetParam().suffix + ".png", &why);
        }
        return img;
    }
    Vector2 Center(const char* name) {
        // Rectangles are read only after a layout pass; otherwise the centre could be that of an
        // earlier arrangement.
        Layout();
        GameObject* g = ctx_.Find(name);
        EXPECT_NE(g, nullptr) << name;
        return g ? RectOf(*g)->screenRect().center() : Vector2{};
    }
    void RunSeconds(double s) {
        // A few frames a second are enough for a picture.
        const double until = ctx_.time().time + s;
        ctx_.SetTimeScale(10);
        while (ctx_.time().time < until) Step();
        // Put back to 1 so that the plain Step calls which follow advance by ordinary frames
        // again.
        ctx_.SetTimeScale(1);
    }
    // No pixel of the menu's sky in the four corners: the advert is over everything.
    void ExpectCovered(const engine::Image& img) {
        const engine::Color32 sky(engine::ui::Theme::Of(ctx_).sky);
        for (Vector2 p : {Vector2{4, 4}, Vector2{1275, 4}, Vector2{4, 715}, Vector2{1275, 600}}) {
            const engine::Color32 c = At(img, p);
            // The differences of the three channels are added: 10, 15 and 20 make 45 and count as
            // another colour, 10 each make 30 and fail.
            EXPECT_GT(std::abs(int(c.r) - sky.r) + std::abs(int(c.g) - sky.g) + std::abs(int(c.b) - sky.b), 40) << p.x << "," << p.y;
        }
    }
    game::ScreenManager* sm = nullptr;
};

TEST_P(AdsShot, TheInterstitialTheRewardedVideoAndTheRewardCoverTheScreen) {
    if (IsSkipped()) return;
    game::AdsController* ads = game::AdsController::instance();
    ASSERT_NE(ads, nullptr);
    // Asked of the mediation directly, which shows it at once; the way through
    // ShowAdsOnGameFinished would hold it back this soon after the start.
    ads->mediation->ShowInterstitial();
    ASSERT_NE(ctx_.Find("HouseInterstitial"), nullptr);
    ExpectCovered(Picture("interstitial"));
    // The advert lies over all buttons, so it must be closed before the shop can be tapped.
    Tap(Center("CloseAdButton"));

    sm->ShowScreen(sm->shopScreen.get());
    Step(2);
    Tap(Center("FreeCoinsButton"));
    Step(2);
    Tap(Center("WatchVideoButton"));
    Step(2);
    ASSERT_NE(ctx_.Find("HouseRewardedVideo"), nullptr);
    RunSeconds(6);
    const engine::Image video = Picture("rewarded_video");
    ExpectCovered(video);
    // The coin of the "video" in the coins' yellow.
    const engine::Color32 coin = At(video, Center("Coin"));
    // Yellow has much red and little blue; in white or grey the two would be about equal.
    EXPECT_GT(int(coin.r), int(coin.b) + 80);
    // 6 s and 9.2 s make 15.2 s, by which time the video is over and its close button is there for
    // the tap below.
    RunSeconds(9.2);
    Picture("rewarded_video_end");
    Tap(Center("CloseAdButton"));
    Step(5);
    auto* screen = dynamic_cast<game::FreeMoneyScreen*>(sm->freeMoneyScreen.get());
    ASSERT_TRUE(screen && screen->RewardWindow->activeSelf());
    Picture("free_coins_reward");
}

// The question shows on the main menu without covering a button of it; the shop's way to the free
// coins sits clear of its title and balance.
TEST_P(AdsShot, TheConsentQuestionAndTheFreeCoinsButtonLeaveTheirScreensButtonsFree) {
    if (IsSkipped()) return;
    // The set-up stored an answer; taking it back and loading the menu again is what brings the
    // question up.
    game::prefs::SetInt("AdsGDPRConsent", 0);
    ctx_.LoadScene(game::kMainMenuSceneName);
    Step(2);
    RunSeconds(0.5);
    // The menu scene was loaded anew, so the pointer from the set-up is replaced by the current
    // screen manager.
    sm = game::ScreenManager::instance();
    GameObject* card = ctx_.Find("ConsentCard");
    ASSERT_TRUE(card && card->activeInHierarchy());
    Picture("main_menu_consent");
    Layout();
    const engine::Rect question = RectOf(*card)->screenRect();
    for (auto* b : sm->mainMenuScreen->GetComponentsInChildren<engine::ui::Button>()) {
        // The card's own buttons lie on it by design and are left out.
        if (b->transform().IsChildOf(card->transform())) continue;
        EXPECT_FALSE(RectOf(b->gameObject())->screenRect().Overlaps(question)) << b->gameObject().name();
    }
    sm->ShowScreen(sm->shopScreen.get());
    Step(3);
    Picture("shop_free_coins");
    Layout();
    const engine::Rect freeCoins = RectOf(*ctx_.Find("FreeCoinsButton"))->screenRect();
    for (const char* other : {"Balance", "BackButton"})
        EXPECT_FALSE(RectOf(*ctx_.Find(other))->screenRect().Overlaps(freeCoins)) << other;
}

INSTANTIATE_TEST_SUITE_P(Languages, AdsShot, ::testing::Values(Language{0, "en"}, Language{1, "ru"}),
                         [](const ::testing::TestParamInfo<Language>& p) { return std::string(p.param.suffix); });

}  // namespace
