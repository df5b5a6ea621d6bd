/*
 * Holds the coin balance and sells shop items for it. The balance lives in prefs, and the code
 * here writes it through SetCurrencyBalance alone, so each of these changes also raises
 * CurrencyBalanceChanged. Purchase wraps BuyItem and adds experience and an analytics entry. Start
 * gives a new player the opening coins and has the menu's shop apply its defaults once per
 * process.
 */
#include "game/shop/LocalStore.h"

#include "engine/core/Context.h"
#include "game/persistence/AnaliticsManager.h"
#include "game/catalog/DataModel.h"
#include "game/shop/IShopController.h"
#include "game/core/IntMath.h"
#include "game/persistence/Prefs.h"
#include "game/catalog/ShopItem.h"
#include "game/catalog/StatisticsManager.h"
#include "game/persistence/StorageController.h"

namespace game {

namespace {
struct LocalStoreStatics {
    engine::Ref<LocalStore> instance;
    engine::Event<int> CurrencyBalanceChanged;
    bool initialised = false;  // the shop's first-start set-up ran in this process
};
LocalStoreStatics& S() { return CurrentContext().Static<LocalStoreStatics>(); }
}  // namespace

LocalStore* LocalStore::instance() { return S().instance.get(); }
engine::Event<int>& LocalStore::CurrencyBalanceChanged() { return S().CurrencyBalanceChanged; }

// -1 stands for no balance stored yet; Start relies on it to recognise a new player.
int LocalStore::currencyBalance() { return prefs::GetInt(keys::Currency, -1); }

void LocalStore::SetCurrencyBalance(int value) {
    prefs::SetInt(keys::Currency, value);
    S().CurrencyBalanceChanged.Raise(value);
}

void LocalStore::GiveMoney(int val) { SetCurrencyBalance(SaturatingAdd(currencyBalance(), val)); }

bool LocalStore::BuyItem(const ShopItem& item) {
    // An owned good is not sold twice, a locked one not before its level.
    if (item.IsBought() || item.IsLocked()) return false;
    // With no balance stored the reading is -1, which refuses even an item priced 0.
    if (currencyBalance() < item.price) return false;
    // The flag saves at once by itself; held back until the price is taken too, so a kill in
    // between neither gives the item away nor takes the coins for nothing.
    prefs::Batch purchase;
    item.SetIsBought(true);
    SetCurrencyBalance(SaturatingSub(currencyBalance(), item.price));
    return true;
}

bool LocalStore::Purchase(const ShopItem& item) {
    // Opened before BuyItem's own batch, so it spans the experience as well as the sale.
    prefs::Batch purchase;
    if (!BuyItem(item)) return false;
    StatisticsManager::AddExp(item.experience);
    AnaliticsManager::LogBuyGood(item.id);
    return true;
}

void LocalStore::Awake() {
    auto& s = context().Static<LocalStoreStatics>();
    // The first store awake keeps the slot and a second leaves it alone; OnDestroy therefore
    // clears it only for the store that holds it.
    if (!s.instance) s.instance = this;
}

void LocalStore::Start() {
    if (!DataModel::instance()) return;
    auto& s = context().Static<LocalStoreStatics>();
    if (!s.initialised) {
        // Writing the opening coins replaces the -1, so later starts skip this grant.
        if (currencyBalance() == -1) {
            SetCurrencyBalance(kFirstStartCoins);
            DataModel::AddExp(1);
        }
        if (auto* shop = context().FindObjectOfType<IShopController>()) {
            shop->ApplyFirstLaunchDefaults();
            // Set only once a shop was found; in a scene without one, the next store to start
            // tries again.
            s.initialised = true;
            shop->RefreshBalanceAndButtons();
        }
    }
    AnaliticsManager::LogCurrencyCount(currencyBalance());
    if (StorageController* sc = StorageController::instance(); sc && sc->isDevelopmentBuild) {
        GiveMoney(kDevBuildCoins);
        DataModel::AddExp(kDevBuildExp);
        context().log().Info("development build: +{} coins, +{} experience; coins now {}, experience {}",
                             kDevBuildCoins, kDevBuildExp, currencyBalance(), DataModel::PlayerExp());
        if (!sc->devPurchaseId.empty()) {
            // The id is copied into the callback, so the delayed purchase does not depend on `sc`
            // still existing.
            Invoke("DevPurchase", kDevPurchaseDelay, [id = sc->devPurchaseId, this] { DevPurchase(id); });
        }
    }
}

void LocalStore::DevPurchase(const std::string& id) {
    auto& log = context().log();
    // Fetched afresh and checked for null, as the data model may have gone during the delay.
    const DataModel* dm = DataModel::instance();
    const ShopItem* item = dm ? dm->GetShopItemById(id) : nullptr;
    if (!item) {
        log.Error("development build: no shop item \"{}\" to buy", id);
        return;
    }
    log.Info("development build: buying {} for {} coins (+{} experience)", id, item->price, item->experience);
    if (Purchase(*item)) {
        log.Info("development build: bought {}; coins now {}, experience {}", id, currencyBalance(),
                 DataModel::PlayerExp());
    } else {
        log.Info("development build: {} costs {} coins; only {} left", id, item->price, currencyBalance());
    }
}

void LocalStore::OnDestroy() {
    auto& s = context().Static<LocalStoreStatics>();
    if (s.instance.get() == this) s.instance.Reset();
}

}  // namespace game
