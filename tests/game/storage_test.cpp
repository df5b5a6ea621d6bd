// Settings facades and the coin store: every read and write goes to the store.
#include <gtest/gtest.h>

#include "game/catalog/DataModel.h"
#include "game/shop/IShopController.h"
#include "game/shop/LocalStore.h"
#include "game/catalog/ShopItem.h"
#include "game/catalog/StatisticsManager.h"
#include "game/persistence/StorageController.h"
#include "tests/game/GameTestUtil.h"
#include "tests/store/TempDir.h"

namespace {

using game::LocalStore;
using game::StorageController;

class StorageTest : public ::testing::Test, protected game_test::GameContext {};

// The key holds the opposite of what the property says: 1 means a launch has already happened. A
// fresh store has no key and reads as a first launch.
TEST_F(StorageTest, IsFirstLaunchStoresTheNegation) {
    EXPECT_TRUE(StorageController::IsFirstLaunch());
    StorageController::SetIsFirstLaunch(false);
    // The -7 default tells a missing key apart from a stored 0 or 1.
    EXPECT_EQ(store().GetInt("IsFirstLaunch", -7), 1);
    EXPECT_FALSE(StorageController::IsFirstLaunch());
    StorageController::SetIsFirstLaunch(true);
    EXPECT_EQ(store().GetInt("IsFirstLaunch", -7), 0);
    // The lower-case key is the catalog's and is left alone.
    EXPECT_FALSE(store().HasKey("isFirstLaunch"));
}

// The empty text is stored as it is, and "Player" is put in only when reading, so the key exists
// while the getter still returns the fallback.
TEST_F(StorageTest, PlayerNameReadsPlayerForAnEmptyText) {
    EXPECT_EQ(StorageController::PlayerName(), "Player");
    StorageController::SetPlayerName("Мария");
    EXPECT_EQ(StorageController::PlayerName(), "Мария");
    StorageController::SetPlayerName("");
    EXPECT_TRUE(store().HasKey("PlayerName"));
    EXPECT_EQ(store().GetString("PlayerName", "x"), "");
    EXPECT_EQ(StorageController::PlayerName(), "Player");
}

TEST_F(StorageTest, SurvivalScoreOnlyRises) {
    store().SetInt("survival_score", 12);
    // A score below the stored one is dropped: 10 against 12 leaves 12, while 15 replaces it.
    StorageController::SetSurvivalScore(10);
    EXPECT_EQ(StorageController::survivalScore(), 12);
    StorageController::SetSurvivalScore(15);
    EXPECT_EQ(store().GetInt("survival_score"), 15);
    StorageController::SetSurvivalScore(15);
    EXPECT_EQ(store().GetInt("survival_score"), 15);
}

TEST_F(StorageTest, NothingIsCached) {
    // Another writer (the prefs command, another facade) is seen at once.
    StorageController::SetSelectedHat("hat_cap");
    // Written past the facade on purpose. A getter holding on to "hat_cap" would fail the next
    // line.
    store().SetString("SelectedHat", "hat_crown");
    EXPECT_EQ(StorageController::SelectedHat(), "hat_crown");
    store().SetInt("Currency", 77);
    EXPECT_EQ(LocalStore::currencyBalance(), 77);
}

TEST_F(StorageTest, SelectionsUseTheirOwnKeys) {
    struct Case {
        void (*set)(const std::string&);
        const char* key;
    };
    const Case cases[] = {
        {StorageController::SetSelectedSkin, "SelectedSkin"}, {StorageController::SetSelectedGun, "SelectedGun"},
        {StorageController::SetSelectedHat, "SelectedHat"},   {StorageController::SetSelectedShoes, "SelectedShoes"},
        {StorageController::SetSelectedEyes, "SelectedEyes"}, {StorageController::SetSelectedSmile, "SelectedSmile"},
        {StorageController::SetSelectedArenaId, "SelectedArenaId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The key is part of the value, so a setter writing to another setter's key leaves the
        // expected value missing here.
        c.set(std::string("v-") + c.key);
        EXPECT_EQ(store().GetString(c.key), std::string("v-") + c.key);
    }
    StorageController::IncreaseWinsCount();
    StorageController::IncreaseWinsCount();
    EXPECT_EQ(store().GetInt("mult_score"), 2);
    EXPECT_EQ(StorageController::multiplayerScore(), 2);
    // Nothing in this test has set an armour, so this is the value read for an absent entry.
    EXPECT_EQ(StorageController::SelectedArmor(), 0);
}

// The -1 sets a balance that was never written apart from a real balance of 0. GiveMoney adds to
// the stored value and announces the new total, 30 + 5 = 35, not the amount given.
TEST_F(StorageTest, BalanceIsMinusOneUntilSetAndEveryWriteIsAnnounced) {
    EXPECT_EQ(LocalStore::currencyBalance(), -1);
    std::vector<int> seen;
    auto token = LocalStore::CurrencyBalanceChanged().Subscribe([&](int v) { seen.push_back(v); });
    LocalStore::SetCurrencyBalance(30);
    LocalStore::GiveMoney(5);
    EXPECT_EQ(store().GetInt("Currency"), 35);
    EXPECT_EQ(seen, (std::vector<int>{30, 35}));
    // The listener captures a local by reference, so it has to be removed before the test returns.
    LocalStore::CurrencyBalanceChanged().Unsubscribe(token);
}

TEST_F(StorageTest, BuyItemNeedsTheWholePrice) {
    struct Case {
        int balance;
        bool bought;
        int balanceAfter;
    };
    // The price is 100: an equal balance is enough and leaves 0, one coin less is refused and
    // leaves 99 untouched, and 250 leaves 150.
    const Case cases[] = {{100, true, 0}, {99, false, 99}, {250, true, 150}};
    game::ShopItem item{.id = "hat_crown", .price = 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        // Ownership is stored under the item id plus an underscore. The rows share one store, so a
        // mark left by an earlier row would make a refused purchase look bought.
        store().DeleteKey("hat_crown_");
        store().SetInt("Currency", c.balance);
        int announcements = 0;
        auto token = LocalStore::CurrencyBalanceChanged().Subscribe([&](int) { ++announcements; });
        EXPECT_EQ(LocalStore::BuyItem(item), c.bought);
        LocalStore::CurrencyBalanceChanged().Unsubscribe(token);
        EXPECT_EQ(store().GetInt("Currency"), c.balanceAfter);
        EXPECT_EQ(item.IsBought(), c.bought);
        EXPECT_EQ(store().HasKey("hat_crown_"), c.bought);
        // A refused purchase announces nothing, and a successful one announces its new balance
        // once.
        EXPECT_EQ(announcements, c.bought ? 1 : 0);
    }
}

// A kill at any moment of a purchase leaves it whole or absent on disk. Its listeners run inside it
// (the balance label, the level widget): there the disk holds none of it yet; afterwards all of it.
TEST_F(StorageTest, APurchaseReachesTheDiskAsOne) {
    store_test::TempDir dir;
    const std::string path = dir / "settings.db";
    // Swaps the context's store for one backed by a file, so that a second handle can look at what
    // has reached the disk.
    engine::AttachSettingsStore(ctx(), engine::SettingsStore::Open(path, ctx().log()));
    store().SetInt("Currency", 500);
    store().SetInt("PlayerExp", 40);
    // Puts the starting values on disk, so that anything different seen later comes from the
    // purchase.
    ASSERT_TRUE(store().Save());
    auto onDisk = [&] {
        // A separate read-only handle sees what is on disk, not the values pending in the live
        // store. The -1 default marks an ownership key that is not there yet.
        auto disk = engine::SettingsStore::Open(path, ctx().log(), engine::SettingsStore::OpenMode::ReadOnly);
        return std::to_string(disk->GetInt("hat_crown_", -1)) + " " + std::to_string(disk->GetInt("Currency")) + " " +
               std::to_string(disk->GetInt("PlayerExp"));
    };
    std::vector<std::string> during;
    // Both listeners read the disk while Purchase is still running, which is the only point where
    // a half-written purchase could be observed.
    auto coins = LocalStore::CurrencyBalanceChanged().Subscribe([&](int) { during.push_back(onDisk()); });
    auto exp = game::StatisticsManager::ExpChanged().Subscribe([&] { during.push_back(onDisk()); });

    const game::ShopItem item{.id = "hat_crown", .price = 120, .experience = 25};
    EXPECT_TRUE(LocalStore::Purchase(item));
    LocalStore::CurrencyBalanceChanged().Unsubscribe(coins);
    game::StatisticsManager::ExpChanged().Unsubscribe(exp);

    // One entry from the coin listener and one from the experience listener, both still showing
    // the old state: no hat, 500 coins, 40 experience.
    EXPECT_EQ(during, (std::vector<std::string>{"-1 500 40", "-1 500 40"}));
    // Owned, 500 - 120 = 380 coins and 40 + 25 = 65 experience. The test does not call Save after
    // the purchase, so Purchase itself has to write it out.
    EXPECT_EQ(onDisk(), "1 380 65");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "BuyGood");

    // Refused for want of coins: nothing changes, on disk or off.
    store().SetInt("Currency", 10);
    // Saved first, so that the pending-writes check at the end speaks for the refused purchase
    // alone.
    ASSERT_TRUE(store().Save());
    EXPECT_FALSE(LocalStore::Purchase(game::ShopItem{.id = "hat_viking", .price = 250, .experience = 30}));
    EXPECT_FALSE(store().HasKey("hat_viking_"));
    EXPECT_EQ(game::DataModel::PlayerExp(), 65);
    EXPECT_FALSE(store().HasPendingWrites());
}

TEST_F(StorageTest, CountersNearTheLimitSaturateInsteadOfWrapping) {
    store().SetInt("Currency", 2147483000);
    // 2147483000 + 2099 passes the int maximum by 1452, so the sum must be limited instead of
    // being left to signed overflow, which is undefined. The experience and wins counters follow
    // the same rule.
    LocalStore::GiveMoney(2099);
    EXPECT_EQ(LocalStore::currencyBalance(), 2147483647);
    store().SetInt("PlayerExp", 2147480000);
    game::DataModel::AddExp(9000);
    EXPECT_EQ(game::DataModel::PlayerExp(), 2147483647);
    store().SetInt("mult_score", 2147483647);
    StorageController::IncreaseWinsCount();
    EXPECT_EQ(StorageController::multiplayerScore(), 2147483647);
    // A stored negative balance is used as it is: nothing is bought with it.
    store().SetInt("Currency", -2147483647 - 1);
    // Testing whether balance minus price is negative would overflow here, so the two have to be
    // compared directly.
    EXPECT_FALSE(LocalStore::BuyItem(game::ShopItem{.id = "x", .price = 1}));
    // Price and balance are both the int minimum, so the price is covered and the difference is 0.
    // The value is written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_TRUE(LocalStore::BuyItem(game::ShopItem{.id = "y", .price = -2147483647 - 1}));
    EXPECT_EQ(LocalStore::currencyBalance(), 0);
}

TEST_F(StorageTest, FreeGoodsAreBoughtAndLockFollowsTheLevel) {
    game::ShopItem free{.id = "a", .isFreeGood = true, .openingLevel = 50};
    // A free good counts as bought without any key in the store, and its opening level of 50 does
    // not lock it even at level 1.
    EXPECT_TRUE(free.IsBought());
    EXPECT_FALSE(free.IsLocked());
    game::ShopItem gated{.id = "b", .price = 10, .openingLevel = 2};
    EXPECT_TRUE(gated.IsLocked());  // level 1 at 0 experience
    store().SetInt("PlayerExp", 30);  // level 2
    EXPECT_FALSE(gated.IsLocked());
}

TEST_F(StorageTest, StatisticsAddExpAddsAndTellsListeners) {
    int told = 0;
    auto token = game::StatisticsManager::ExpChanged().Subscribe([&] { ++told; });
    game::StatisticsManager::AddExp(5);
    game::DataModel::AddExp(5);  // the catalog's own entry tells nobody
    // Both entries add to the same key, 5 + 5 = 10, but only the StatisticsManager call reaches
    // the listener.
    EXPECT_EQ(store().GetInt("PlayerExp"), 10);
    EXPECT_EQ(told, 1);
    game::StatisticsManager::ExpChanged().Unsubscribe(token);
}

TEST_F(StorageTest, AnalyticsEventsCarryTheirNamesAndKeys) {
    game::AnaliticsManager::LogBuyGood("katana");
    game::AnaliticsManager::LogGameStartConfigs("pistol", "skin_sunny", "hat_cap", "shoes_boots", "eyes_round", "smile_happy");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "BuyGood");
    EXPECT_EQ(events[0].params, (game::AnalyticsParams{{"goodId", std::string("katana")}}));
    EXPECT_EQ(events[1].name, "GameStartConfigs");
    std::vector<std::string> keys;
    for (auto& [k, v] : events[1].params) keys.push_back(k);
    // The keys are compared as a sequence, so changing their order in the event fails as well as
    // renaming one.
    EXPECT_EQ(keys, (std::vector<std::string>{"weaponId", "skin", "hat", "shoes", "eyes", "smile"}));
}

// The menu's coin store at start, with or without a catalog, a shop and a development build.
class LocalStoreStartTest : public StorageTest {
protected:
    // Counts the calls LocalStore makes on a shop, so the tests can tell the first-launch setup
    // from the ordinary refresh.
    struct FakeShop : engine::Component, game::IShopController {
        int applied = 0, refreshed = 0;
        void ApplyFirstLaunchDefaults() override { ++applied; }
        void RefreshBalanceAndButtons() override { ++refreshed; }
    };

    // Creates the managers without running a frame, so the build flag is in place before anything
    // starts.
    void MakeManagers(bool devBuild) {
        auto* sc = ctx().CreateGameObject("StorageController")->AddComponent<StorageController>();
        sc->isDevelopmentBuild = devBuild;
        ctx().CreateGameObject("DataModel")->AddComponent<game::DataModel>();
    }
    // A menu visit: the store (and maybe a shop) for a few frames, then gone.
    FakeShop* VisitMenu(bool withShop) {
        auto* menu = ctx().CreateGameObject("Menu");
        menu->AddComponent<LocalStore>();
        FakeShop* shop = withShop ? menu->AddComponent<FakeShop>() : nullptr;
        // The store does its start-up work in these frames, so grants, events and shop calls are
        // complete on return. The returned shop belongs to the menu object and must not be used
        // after LeaveMenu.
        ctx().RunFrames(2);
        menu_ = menu->ref();
        return shop;
    }
    void LeaveMenu() {
        ctx().Destroy(menu_);
        // Lets the destruction finish before the next visit, because a store that is still alive
        // would remain the instance and shut the new one out.
        ctx().RunFrames(1);
    }
    int CurrencyEvents() const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise, which makes this a count.
        for (auto& e : events) n += e.name == "Currency";
        return n;
    }
    engine::Ref<engine::GameObject> menu_;
};

// MakeManagers is not called, so there is no data model. The store then grants nothing and logs
// nothing, and the balance stays at its unset -1.
TEST_F(LocalStoreStartTest, WithoutCatalogNothingHappens) {
    VisitMenu(false);
    EXPECT_EQ(LocalStore::currencyBalance(), -1);
    EXPECT_TRUE(events.empty());
}

TEST_F(LocalStoreStartTest, FirstStartGrantsThirtyCoinsAndOneExperienceOnce) {
    MakeManagers(false);
    int expTold = 0;
    auto token = game::StatisticsManager::ExpChanged().Subscribe([&] { ++expTold; });
    FakeShop* shop = VisitMenu(true);
    EXPECT_EQ(LocalStore::currencyBalance(), 30);
    EXPECT_EQ(game::DataModel::PlayerExp(), 1);
    // The starting experience is written without telling the listeners, unlike
    // StatisticsManager::AddExp.
    EXPECT_EQ(expTold, 0);
    EXPECT_EQ(shop->applied, 1);
    EXPECT_EQ(shop->refreshed, 1);
    LeaveMenu();

    // A balance other than 30 shows whether the second visit grants the coins again.
    LocalStore::SetCurrencyBalance(12);
    shop = VisitMenu(true);
    EXPECT_EQ(LocalStore::currencyBalance(), 12);
    EXPECT_EQ(game::DataModel::PlayerExp(), 1);
    EXPECT_EQ(shop->applied, 0);  // once per process
    // One event per visit, each carrying the balance at that time, so the last one holds 12.
    EXPECT_EQ(CurrencyEvents(), 2);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().params, (game::AnalyticsParams{{"Currency", int64_t{12}}}));
    game::StatisticsManager::ExpChanged().Unsubscribe(token);
}

TEST_F(LocalStoreStartTest, DevelopmentBuildAddsItsBonusOnEveryVisit) {
    MakeManagers(true);
    VisitMenu(false);
    EXPECT_EQ(LocalStore::currencyBalance(), 30 + 2099);
    EXPECT_EQ(game::DataModel::PlayerExp(), 1 + 9000);
    LeaveMenu();
    VisitMenu(false);
    // The grant comes once and the bonus twice: 30 + 4198 = 4228 coins, and likewise 1 + 18000 =
    // 18001 experience.
    EXPECT_EQ(LocalStore::currencyBalance(), 30 + 2 * 2099);
    EXPECT_EQ(game::DataModel::PlayerExp(), 1 + 2 * 9000);
}

TEST_F(LocalStoreStartTest, TheFirstStoreStaysTheInstanceUntilItIsGone) {
    auto* a = ctx().CreateGameObject("A")->AddComponent<LocalStore>();
    auto* b = ctx().CreateGameObject("B")->AddComponent<LocalStore>();
    ctx().RunFrames(1);
    EXPECT_EQ(LocalStore::instance(), a);
    ctx().Destroy(&a->gameObject());
    ctx().RunFrames(1);
    // The second store is still alive but does not take over, so the instance is null once the
    // first is destroyed.
    EXPECT_EQ(LocalStore::instance(), nullptr);
    (void)b;
}

}  // namespace
