// The menu scene as the start flow brings it up: the back keys on the screen stack, and what the
// main menu shows of the player's progress (coins, level) and, in a development build, the
// frame counter.
#include <gtest/gtest.h>

#include <string>

#include "engine/store/ContextStore.h"
#include "game/catalog/DataModel.h"
#include "game/shop/LocalStore.h"
#include "game/content/StartupScenes.h"
#include "game/catalog/StatisticsManager.h"
#include "game/services/FPSLogger.h"
#include "game/bots/BotManager.h"
#include "game/ui/MainMenu.h"
#include "game/ui/MenuWidgets.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;

class MenuTest : public UITest {
protected:
    void Start(bool devBuild) {
        engine::AttachSettingsStore(ctx_, engine::SettingsStore::OpenInMemory(ctx_.log()));
        game::RegisterStartupScenes(ctx_, {std::make_shared<const game::CatalogContent>(), devBuild});
        ctx_.LoadScene(game::kLoadingSceneName);
        for (int i = 0; i < 60 && ctx_.activeSceneName() != game::kMainMenuSceneName; ++i) Step();
        ASSERT_EQ(ctx_.activeSceneName(), game::kMainMenuSceneName);
        Step(2);
        sm = game::ScreenManager::instance();
        ASSERT_NE(sm, nullptr);
    }
    Vector2 Center(const char* name) {
        Layout();
        GameObject* g = ctx_.Find(name);
        EXPECT_NE(g, nullptr) << name;
        return g ? RectOf(*g)->screenRect().center() : Vector2{};
    }
    void Release(KeyCode k) {
        Key(k, true);
        Step();
        Key(k, false);
        Step();
    }
    game::BaseScreen* Current() const { return sm->currentScreen.get(); }

    game::ScreenManager* sm = nullptr;
};

TEST_F(MenuTest, EscapeAndTheBackKeyGoBackAsTheBackArrowDoes) {
    Start(false);
    for (KeyCode key : {KeyCode::Escape, KeyCode::Back}) {
        SCOPED_TRACE(KeyName(key));
        Tap(Center("SingleGameButton"));
        ASSERT_EQ(Current(), sm->singleModeScreen.get());
        Release(key);
        EXPECT_EQ(Current(), sm->mainMenuScreen.get());
        EXPECT_TRUE(sm->mainMenuScreen->gameObject().activeSelf());
        EXPECT_FALSE(sm->singleModeScreen->gameObject().activeSelf());
        Release(key);  // the first screen stays
        EXPECT_EQ(Current(), sm->mainMenuScreen.get());
        EXPECT_TRUE(sm->mainMenuScreen->gameObject().activeSelf());
    }
    // While a game is being made the busy overlay covers the back arrow, and the keys wait too.
    Tap(Center("SingleGameButton"));
    sm->ShowLoading(true);
    Release(KeyCode::Escape);
    EXPECT_EQ(Current(), sm->singleModeScreen.get());
}

TEST_F(MenuTest, CoinsAndLevelShowOnTheMenuAndFollowTheirNotifications) {
    Start(false);
    auto* coins = ctx_.FindObjectOfType<game::CoinsLabel>();
    auto* level = ctx_.FindObjectOfType<game::PlayerLevelWidget>();
    ASSERT_TRUE(coins && level);
    EXPECT_TRUE(coins->gameObject().activeInHierarchy());
    EXPECT_EQ(coins->label->text, "30");  // the first start's coins
    EXPECT_EQ(level->playerLevelLabel->text, "1");

    game::LocalStore::GiveMoney(70);
    EXPECT_EQ(coins->label->text, "100");
    game::StatisticsManager::AddExp(44);  // 45: level 2 of threshold 60
    EXPECT_EQ(level->playerLevelLabel->text, "2");
    const float w = level->progressLine->sizeDelta.x;
    EXPECT_NEAR(level->progressLine->anchoredPosition.x, 0.75f * w - w, 1e-3f);
    game::StatisticsManager::AddExp(100000);  // past the last level: a full bar, not more
    EXPECT_EQ(level->playerLevelLabel->text, "81");
    EXPECT_NEAR(level->progressLine->anchoredPosition.x, 0, 1e-3f);

    auto* fps = ctx_.FindObjectOfType<game::FPSLogger>(true);
    ASSERT_NE(fps, nullptr);
    EXPECT_FALSE(fps->enabled());
    EXPECT_FALSE(fps->fpsText->gameObject().activeInHierarchy());
}

TEST_F(MenuTest, DevelopmentBuildShowsTheFrameCounterAndItsBonus) {
    Start(true);
    EXPECT_EQ(ctx_.FindObjectOfType<game::CoinsLabel>()->label->text, std::to_string(30 + 2099));
    EXPECT_EQ(ctx_.FindObjectOfType<game::PlayerLevelWidget>()->playerLevelLabel->text,
              std::to_string(game::DataModel::LevelForExp(1 + 9000)));
    auto* fps = ctx_.FindObjectOfType<game::FPSLogger>();
    ASSERT_NE(fps, nullptr);
    EXPECT_TRUE(fps->enabled());
    Step(40);  // past an interval on the 60 Hz clock
    EXPECT_TRUE(fps->fpsText->gameObject().activeInHierarchy());
    ASSERT_EQ(fps->fpsText->text.rfind("F:", 0), 0u) << fps->fpsText->text;
    EXPECT_NEAR(std::stoi(fps->fpsText->text.substr(2)), 60, 1);
    EXPECT_EQ(fps->pingText->text, "P:0");
    // Drawn as a column on the left, its top a little below the middle of the screen.
    Layout();
    const engine::Rect r = RectOf(fps->fpsText->gameObject())->screenRect();
    EXPECT_LT(r.xMin(), 40);
    EXPECT_NEAR(r.yMax(), 720 * (1 - game::FPSLogger::kTopFraction), 2);
}

// The single game's bots: the count starts at the mode's default, the buttons move it within
// 0-9, the choice stays in the prefs for the next visit, and the game started takes it along.
TEST_F(MenuTest, TheSingleGameScreenChoosesTheBotsAndKeepsTheChoice) {
    Start(false);
    auto* single = dynamic_cast<game::SingleModeGameScreen*>(sm->singleModeScreen.get());
    ASSERT_NE(single, nullptr);
    auto label = [&](const char* name) { return ctx_.Find(name)->GetComponentInChildren<engine::ui::Text>()->text; };
    auto show = [&](game::GameMode mode) {
        game::MultiplayerController::SetGameType(mode);
        sm->ShowScreen(single);
        Step(2);
    };
    struct Case {
        game::GameMode mode;
        const char* count;
    };
    for (Case c : {Case{game::GameMode::Sandbox, "0"}, Case{game::GameMode::PvP, "5"}, Case{game::GameMode::TeamFight, "5"}}) {
        show(c.mode);
        EXPECT_EQ(label("BotCountLabel"), c.count) << game::GameModeName(c.mode);
    }
    EXPECT_EQ(label("BotDifficultyButton"), "Normal");

    show(game::GameMode::PvP);
    for (int i = 0; i < 6; ++i) Tap(Center("MoreBotsButton"));
    EXPECT_EQ(label("BotCountLabel"), "9") << "nine at most";
    Tap(Center("FewerBotsButton"));
    Tap(Center("BotDifficultyButton"));
    EXPECT_EQ(label("BotDifficultyButton"), "Hard");
    show(game::GameMode::Sandbox);
    for (int i = 0; i < 3; ++i) Tap(Center("FewerBotsButton"));
    EXPECT_EQ(label("BotCountLabel"), "0") << "none at least";
    Tap(Center("MoreBotsButton"));

    // Kept per mode, the difficulty for all.
    show(game::GameMode::PvP);
    EXPECT_EQ(label("BotCountLabel"), "8");
    EXPECT_EQ(label("BotDifficultyButton"), "Hard");
    show(game::GameMode::Sandbox);
    EXPECT_EQ(label("BotCountLabel"), "1");
    Tap(Center("BotDifficultyButton"));
    EXPECT_EQ(label("BotDifficultyButton"), "Easy") << "after hard comes easy again";

    show(game::GameMode::PvP);
    Tap(Center("PlayButton"));
    const game::BotSettings& bots = game::GetBotSettings(ctx_);
    EXPECT_EQ(bots.offlineCount, 8);
    EXPECT_EQ(bots.difficulty, game::BotDifficulty::Easy);
}

}  // namespace
