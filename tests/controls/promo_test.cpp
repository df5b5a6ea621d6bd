// The main menu's promotion as the menu scene brings it up: the new-game banner, our other games
// with their icons, and the rate prompt, all fed by a canned web (no network).
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <map>
#include <string>
#include <vector>

#include "engine/platform/Browser.h"
#include "engine/store/ContextStore.h"
#include "game/catalog/DataModel.h"
#include "game/content/StartupScenes.h"
#include "game/persistence/AnaliticsManager.h"
#include "game/persistence/Prefs.h"
#include "game/services/LoadSprite.h"
#include "game/services/NetworkManager.h"
#include "game/ui/MainMenu.h"
#include "game/ui/PromoWidgets.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;

// Swallows every event, so the game code has an analytics service to call and these tests record
// nothing.
struct NoAnalytics final : game::IAnalyticsService {
    void CustomEvent(std::string_view, const game::AnalyticsParams&) override {}
};

// Encodes a 2 by 2 RGBA picture with every byte set to 180. The stride of 8 is 2 pixels times 4
// bytes; the encoder's callback appends what it is handed to the string behind the context
// pointer.
std::string TinyPng() {
    std::vector<unsigned char> px(2 * 2 * 4, 180);
    std::string out;
    stbi_write_png_to_func(
        [](void* c, void* data, int size) { static_cast<std::string*>(c)->append(static_cast<char*>(data), size); }, &out, 2,
        2, 4, px.data(), 8);
    return out;
}

class PromoTest : public UITest {
protected:
    // Answers by address, one frame later; an address not in `web` fails.
    std::map<std::string, std::string> web;
    // Requests per address, failed ones included, so a test can tell a cached picture from one
    // fetched again.
    std::map<std::string, int> fetched;
    std::vector<std::string> opened;
    // Finished requests waiting for the next network dispatch. Nothing is answered inside the
    // fetch call itself, so callers meet the same delay as with a real web.
    std::vector<std::function<void()>> answers;

    // The store, the analytics, the URL opener and the fetch hook are all in place before the
    // first scene loads. The wait for the menu is capped at 60 steps, so a stuck loading scene
    // fails the assertion instead of hanging.
    void StartGame() {
        engine::AttachSettingsStore(ctx_, engine::SettingsStore::OpenInMemory(ctx_.log()));
        game::AnaliticsManager::SetService(ctx_, std::make_unique<NoAnalytics>());
        engine::SetUrlOpener(ctx_, [this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The address is looked up when the request is made, not when it is answered, so a test
        // must fill the map before the announcement that causes the fetch.
        game::SetWebFetch(ctx_, [this](const std::string& url, std::function<void(game::WebResponse)> done) {
            ++fetched[url];
            game::WebResponse r;
            if (auto it = web.find(url); it != web.end()) r = {true, "", it->second};
            else r.error = "HTTP 404";
            // Both the callback and the response are captured by value, because they run after
            // this function has returned.
            answers.push_back([done, r] { done(r); });
        });
        ctx_.onNetworkDispatch.Subscribe([this] {
            // The queue is emptied before any answer runs: an answer may start another fetch,
            // which would grow the vector during the loop. Such a fetch waits for the next
            // dispatch.
            auto now = std::move(answers);
            answers.clear();
            for (auto& a : now) a();
        });
        game::RegisterStartupScenes(ctx_, {std::make_shared<const game::CatalogContent>(game::CatalogContent{}), false});
        ctx_.LoadScene(game::kLoadingSceneName);
        for (int i = 0; i < 60 && ctx_.activeSceneName() != game::kMainMenuSceneName; ++i) Step();
        ASSERT_EQ(ctx_.activeSceneName(), game::kMainMenuSceneName);
        Step(3);
    }
    // Another visit of the menu (back from a game).
    void ReopenMenu() {
        // The context and its settings store stay while the scene is loaded anew, so saved choices
        // carry over.
        ctx_.LoadScene(game::kMainMenuSceneName);
        Step(4);
    }
    // Raises the loaded-document event directly, without fetching the document. The steps after it
    // leave time for picture requests to be queued and answered.
    void Announce(const std::string& text) {
        game::NetworkManager::State(ctx_).ConfigsLoaded.Raise(text);
        Step(3);
    }
    // These finders search on each call. After ReopenMenu a pointer kept from before would belong
    // to the previous scene, so call them again.
    game::NewGameBanner* banner() { return ctx_.FindObjectOfType<game::NewGameBanner>(true); }
    game::AdsWidget* list() { return ctx_.FindObjectOfType<game::AdsWidget>(true); }
    game::ReviewGameWidget* review() { return ctx_.FindObjectOfType<game::ReviewGameWidget>(true); }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (auto& b : list()->buttons())
            if (auto* button = b.get()) names.push_back(button->GetComponentInChildren<engine::ui::Text>(true)->text);
        return names;
    }
};

const char* kBanner = R"({"NewGameBanner": {"IsActive": true, "Id": "skyrace", "gameTitle": "Sky Race",
                          "AndroidUrl": "https://store.example/skyrace", "Image": "http://cdn.example/sky.png"}})";

TEST_F(PromoTest, TheBannerShowsOnlyAnActiveOtherUntriedGame) {
    web["http://cdn.example/sky.png"] = TinyPng();
    StartGame();
    game::prefs::SetInt(game::NewGameBanner::HasTriedKey("tried"), 1);
    struct Case { const char* doc; const char* shown; };
    // Each rejected document spoils one thing: inactive, this game's own id, an id already tried,
    // no address, a wrong type, or no usable object at all.
    const Case cases[] = {
        {kBanner, "skyrace"},
        {R"({"NewGameBanner": {"IsActive": false, "Id": "skyrace", "AndroidUrl": "https://s/x"}})", ""},
        {R"({"NewGameBanner": {"IsActive": true, "Id": "tumbletown", "AndroidUrl": "https://s/x"}})", ""},
        {R"({"NewGameBanner": {"IsActive": true, "Id": "tried", "AndroidUrl": "https://s/x"}})", ""},
        {R"({"NewGameBanner": {"IsActive": true, "Id": "skyrace", "AndroidUrl": ""}})", ""},
        {R"({"NewGameBanner": {"IsActive": true, "Id": "skyrace"}})", ""},
        // Outside input of the wrong type reads as absent.
        {R"({"NewGameBanner": {"IsActive": "true", "Id": "skyrace", "AndroidUrl": "https://s/x"}})", ""},
        {R"({"NewGameBanner": {"IsActive": true, "Id": 7, "AndroidUrl": "https://s/x"}})", ""},
        {R"({"NewGameBanner": {"IsActive": true, "Id": "skyrace", "AndroidUrl": ["https://s/x"]}})", ""},
        {R"({"NewGameBanner": "skyrace"})", ""},
        {R"([1, 2])", ""},
        {"not json", ""},
    };
    for (const Case& c : cases) {
        Announce(kBanner);  // a shown banner first: every case must hide it itself
        // Without this check a banner that never came up would pass every case that expects an
        // empty id.
        ASSERT_EQ(banner()->shownId(), "skyrace");
        Announce(c.doc);
        EXPECT_EQ(banner()->shownId(), c.shown) << c.doc;
    }
    // The last case left the banner hidden, so it is announced again before its title and picture
    // are read.
    Announce(kBanner);
    auto* title = ctx_.Find("BannerTitle")->GetComponent<engine::ui::Text>();
    EXPECT_EQ(title->text, "Sky Race");
    auto* preview = banner()->previewImage.get();
    ASSERT_NE(preview->texture, nullptr);
    // Two pixels is the width of the served picture, so the texture really came from the canned
    // answer.
    EXPECT_EQ(preview->texture->width(), 2);
}

TEST_F(PromoTest, ADismissedGameNeverShowsAgainButANewOneDoes) {
    StartGame();
    Announce(kBanner);
    Tap(RectOf(*ctx_.Find("BannerHideButton"))->screenRect().center());
    Step();
    EXPECT_EQ(banner()->shownId(), "");
    // The key is spelled out rather than built with HasTriedKey: changing the format would forget
    // the choices players have already saved.
    EXPECT_EQ(game::prefs::GetInt("HasTriedskyrace"), 1);
    EXPECT_TRUE(opened.empty());
    ReopenMenu();
    Announce(kBanner);
    EXPECT_EQ(banner()->shownId(), "");

    // The mark is kept per id, so dismissing skyrace does not hold back boatrun.
    Announce(R"({"NewGameBanner": {"IsActive": true, "Id": "boatrun", "gameTitle": "Boat Run",
                 "AndroidUrl": "https://store.example/boatrun"}})");
    EXPECT_EQ(banner()->shownId(), "boatrun");
    Layout();
    Tap(RectOf(*ctx_.Find("BannerTryButton"))->screenRect().center());
    Step();
    EXPECT_EQ(banner()->shownId(), "");
    EXPECT_EQ(game::prefs::GetInt("HasTriedboatrun"), 1);
    // Comparing the whole list also proves that hiding the first banner opened nothing.
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/boatrun"});
}

// Of five entries two are usable. This game itself, the one with an empty address and the bare
// string are dropped; boatrun stays, its numeric name read as empty.
const char* kApps = R"({"IsAdsActive": true, "Apps": [
    {"Id": "skyrace", "Name": "Sky Race", "Icon": "http://cdn.example/sky.png", "UrlAndroid": "https://store.example/sky"},
    {"Id": "tumbletown", "Name": "Us", "Icon": "http://cdn.example/us.png", "UrlAndroid": "https://store.example/us"},
    {"Id": "nourl", "Name": "No page", "Icon": "http://cdn.example/n.png", "UrlAndroid": ""},
    "not an app",
    {"Id": "boatrun", "Name": 12, "Icon": "http://cdn.example/boat.png", "UrlAndroid": "https://store.example/boat"}]})";

TEST_F(PromoTest, OtherGamesAreListedOnceWithIconsFetchedOncePerGame) {
    web["http://cdn.example/sky.png"] = TinyPng();
    web["http://cdn.example/boat.png"] = TinyPng();
    StartGame();
    EXPECT_FALSE(list()->window->activeSelf());  // nothing announced yet
    Announce(kApps);
    EXPECT_TRUE(list()->window->activeSelf());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Sky Race", ""}));
    // A second load of the document replaces the buttons, and the icons come from the cache.
    Announce(kApps);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Sky Race", ""}));
    // Counts the container's children too: old buttons left behind would make 4 here, even if the
    // widget's own list were right.
    EXPECT_EQ(list()->container->childCount(), 2);
    ReopenMenu();
    Announce(kApps);
    // Three announcements, one of them after a scene reload, still cost a single request per icon.
    EXPECT_EQ(fetched["http://cdn.example/sky.png"], 1);
    EXPECT_EQ(fetched["http://cdn.example/boat.png"], 1);
    // Uses count because indexing the map would insert the address.
    EXPECT_EQ(fetched.count("http://cdn.example/us.png"), 0u);
    for (auto& b : list()->buttons()) {
        auto* icon = b->transform().Find("Icon")->gameObject().GetComponent<engine::ui::Image>();
        EXPECT_NE(icon->texture, nullptr);
    }
    Layout();
    Tap(RectOf(list()->buttons()[0]->gameObject())->screenRect().center());
    Step();
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/sky"});

    Announce(R"({"IsAdsActive": false, "Apps": []})");
    EXPECT_FALSE(list()->window->activeSelf());
}

TEST_F(PromoTest, AListOfOnlyThisGameShowsEmptyAndACloseLastsTheSession) {
    StartGame();
    Announce(R"({"IsAdsActive": true, "Apps": [{"Id": "tumbletown", "Name": "Us", "UrlAndroid": "https://s/us"}]})");
    // The document's active flag opens the window, not the number of games left in the list.
    EXPECT_TRUE(list()->window->activeSelf());
    EXPECT_TRUE(listed().empty());
    Layout();
    Tap(RectOf(*ctx_.Find("AdsWidgetCloseButton"))->screenRect().center());
    Step();
    // Closing switches off the widget's own object, not just its window, and a later active
    // document must not bring it back.
    EXPECT_FALSE(list()->gameObject().activeSelf());
    ReopenMenu();
    Announce(kApps);
    EXPECT_FALSE(list()->gameObject().activeInHierarchy());
}

TEST_F(PromoTest, TheRatePromptAsksEveryFifthMenuStartUntilNever) {
    StartGame();
    std::vector<int> shownAt;
    // StartGame is itself the first menu start, so only the later rounds reopen.
    for (int start = 1; start <= 15; ++start) {
        if (start > 1) ReopenMenu();
        if (review()->shown()) shownAt.push_back(start);
        // Start 5 is answered with "later" and start 10 is left unanswered; the prompt returns
        // five starts on in both cases.
        if (start == 5) review()->OnBtnLater();
    }
    EXPECT_EQ(shownAt, (std::vector<int>{5, 10, 15}));
    EXPECT_EQ(game::prefs::GetInt(game::ReviewGameWidget::kLaunchesKey), 15);
    Layout();
    Tap(RectOf(*ctx_.Find("RateNeverButton"))->screenRect().center());
    Step();
    EXPECT_FALSE(review()->shown());
    EXPECT_EQ(game::prefs::GetInt(game::ReviewGameWidget::kNeverKey), 1);
    // The range covers starts 20 and 25, where the prompt would be due again.
    for (int start = 16; start <= 25; ++start) {
        ReopenMenu();
        EXPECT_FALSE(review()->shown()) << start;
    }
    EXPECT_EQ(game::prefs::GetInt(game::ReviewGameWidget::kLaunchesKey), 15);  // no longer counted
    EXPECT_TRUE(opened.empty());
}

TEST_F(PromoTest, RatingOpensTheStoreOnceAndNeverAsksAgain) {
    StartGame();
    // Overwrites the count left by StartGame, so the next visit is the fifth.
    game::prefs::SetInt(game::ReviewGameWidget::kLaunchesKey, 4);
    ReopenMenu();
    ASSERT_TRUE(review()->shown());
    Layout();
    Tap(RectOf(*ctx_.Find("RateYesButton"))->screenRect().center());
    Step();
    EXPECT_FALSE(review()->shown());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], review()->appUrlAndroid);
    // Five more visits would bring a running count from 5 to 10, the next start at which the
    // prompt would be due.
    for (int i = 0; i < 5; ++i) ReopenMenu();
    EXPECT_FALSE(review()->shown());
}

}  // namespace
