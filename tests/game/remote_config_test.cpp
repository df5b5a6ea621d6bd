// The remote configuration's download: announced once fetched, kept in the data folder, and the
// kept copy announced when a later fetch fails; the address it comes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/services/LoadSprite.h"
#include "game/services/NetworkManager.h"
#include "tests/game/GameTestUtil.h"
#include "tests/store/TempDir.h"

namespace {

constexpr const char* kUrl = "http://rooms.example:8080/config";

// The subscription made in SetUp lasts for the whole test, so `announced` gathers the texts of
// several menu starts until a test clears it. The fetched state belongs to the context and
// outlives each NetworkManager component.
class RemoteConfigTest : public ::testing::Test, protected game_test::GameContext {
protected:
    void SetUp() override {
        // A fresh folder per test, so no copy kept by another test can be picked up.
        ctx().SetDataDir(dir.path());
        ctx().log().StartCapture();
        game::NetworkManager::State(ctx()).ConfigsLoaded.Subscribe([this](const std::string& t) { announced.push_back(t); });
    }
    // Every request of this run gets `r`, a frame later.
    void Serve(game::WebResponse r) {
        // `r` is captured by value because the answer is delivered after Serve has returned.
        // `owner` is read only when a request is made, so Serve may be called before MenuStart
        // sets it.
        game::SetWebFetch(ctx(), [this, r](const std::string& url, std::function<void(game::WebResponse)> done) {
            requested.push_back(url);
            owner->Invoke("answer", 0.0f, [done, r] { done(r); });
        });
    }
    // One menu start: the component starts, the answer comes, the text is announced.
    void MenuStart() {
        auto* go = ctx().CreateGameObject("NetworkManager");
        // Added before the NetworkManager, so that a fetch made on its start already has an owner
        // to deliver the answer.
        owner = go->AddComponent<Owner>();
        go->AddComponent<game::NetworkManager>()->configsUrl = kUrl;
        ctx().RunFrames(4);
        // `owner` goes with the object and is valid again only once the next MenuStart has set it.
        ctx().Destroy(go);
        ctx().RunFrames(1);
    }
    // The whole file as text; a missing file reads as an empty string.
    std::string Cached() {
        std::ifstream in(game::NetworkManager::CachePath(ctx()));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    struct Owner : engine::Component {};
    Owner* owner = nullptr;
    store_test::TempDir dir;
    std::vector<std::string> announced, requested;
};

TEST_F(RemoteConfigTest, AFetchedDocumentIsAnnouncedKeptAndReplayedToLaterMenus) {
    const std::string doc = R"({"IsAdsActive": true})";
    Serve({true, "", doc});
    MenuStart();
    EXPECT_EQ(announced, std::vector<std::string>{doc});
    EXPECT_EQ(Cached(), doc);
    EXPECT_EQ(game::NetworkManager::State(ctx()).source, "web");
    // Back in the menu: the same text again for the new menu's widgets, no second download.
    MenuStart();
    EXPECT_EQ(announced, (std::vector<std::string>{doc, doc}));
    EXPECT_EQ(requested, std::vector<std::string>{kUrl});
}

TEST_F(RemoteConfigTest, AFailedFetchFallsBackToTheKeptDocument) {
    const std::string kept = R"({"IsAdsActive": false})";
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // menu starts.
    std::ofstream(game::NetworkManager::CachePath(ctx())) << kept;
    struct Case { game::WebResponse response; const char* logged; };
    const Case cases[] = {
        {{false, "HTTP 503", ""}, "error request [http://rooms.example:8080/config, HTTP 503]"},
        {{false, "Could not connect", ""}, "error request [http://rooms.example:8080/config, Could not connect]"},
        // An answer that is not a document is no better than none, and never replaces the copy.
        {{true, "", "<html>portal</html>"}, "not a JSON object"},
        {{true, "", "[1]"}, "not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        game::RemoteConfigState& state = game::NetworkManager::State(ctx());
        // Without this reset the next menu start would replay the earlier result instead of
        // fetching. Clearing `source` and the response keeps one case's "cache" from satisfying
        // the next.
        state.started = false;
        state.source.clear();
        state.cachedResponse.clear();
        announced.clear();
        Serve(c.response);
        MenuStart();
        EXPECT_TRUE(ctx().log().CapturedContains(c.logged));
        EXPECT_EQ(announced, std::vector<std::string>{kept});
        EXPECT_EQ(game::NetworkManager::State(ctx()).source, "cache");
        EXPECT_EQ(Cached(), kept);
    }
}

TEST_F(RemoteConfigTest, WithoutAKeptDocumentAFailureAnnouncesNothing) {
    // The empty entry must come first: it writes no file, while the later ones leave theirs
    // behind. "{broken" does not parse, and "\"text\"" is valid JSON but no object.
    for (const char* bad : {"", "{broken", "\"text\""}) {
        game::NetworkManager::State(ctx()).started = false;
        if (*bad) std::ofstream(game::NetworkManager::CachePath(ctx())) << bad;
        Serve({false, "HTTP 404", ""});
        MenuStart();
        EXPECT_TRUE(announced.empty()) << bad;
    }
}

TEST(RemoteConfigAddress, TheSettingOrTheRoomServersConfigEndpoint) {
    game_test::GameContext g;
    struct Case { const char* stored; const char* roomServer; const char* url; };
    const Case cases[] = {
        {nullptr, "10.0.0.5:7350", "http://10.0.0.5:8080/config"},
        {nullptr, "rooms.example:7777", "http://rooms.example:8080/config"},
        {"https://cdn.example/tt.json", "10.0.0.5:7350", "https://cdn.example/tt.json"},
        {"file:///opt/tt/config.json", "10.0.0.5:7350", "file:///opt/tt/config.json"},
        {"ftp://cdn.example/tt.json", "10.0.0.5:7350", "http://10.0.0.5:8080/config"},
        {"/etc/passwd", "10.0.0.5:7350", "http://10.0.0.5:8080/config"},
    };
    for (const Case& c : cases) {
        // The cases share one context, so a case without a setting deletes what an earlier one may
        // have stored.
        if (c.stored) game::prefs::SetString(game::keys::ConfigsUrl, c.stored);
        else g.store().DeleteKey(game::keys::ConfigsUrl);
        EXPECT_EQ(game::ConfigsUrl(c.roomServer), c.url) << (c.stored ? c.stored : "(none)");
    }
}

}  // namespace
