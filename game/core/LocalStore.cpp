/*
 * Keeps the coin balance in the prefs and announces each write made through SetCurrencyBalance,
 * which gifts and purchases also use. Start grants the first coins, then lets the shop apply its
 * defaults once per context, and needs the catalog loaded beforehand.
 */
#include "game/core/LocalStore.h"

#include "engine/core/Context.h"
#include "game/core/AnaliticsManager.h"
#include "game/core/DataModel.h"
#include "game/core/IShopController.h"
#include "game/core/IntMath.h"
#include "game/core/Prefs.h"
#include "game/core/ShopItem.h"
#include "game/core/StorageController.h"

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

int LocalStore::currencyBalance() { return prefs::GetInt(keys::Currency, -1); }

void LocalStore::SetCurrencyBalance(int value) {
    prefs::SetInt(keys::Currency, value);
    S().CurrencyBalanceChanged.Raise(value);
}

void LocalStore::GiveMoney(int val) { SetCurrencyBalance(SaturatingAdd(currencyBalance(), val)); }

bool LocalStore::BuyItem(const ShopItem& item) {
    // A price equal to the balance is accepted: 30 coins buy an item at 30 and leave 0.
    if (currencyBalance() < item.price) return false;
    // The flag is stored before the balance changes, so listeners to the balance event already
    // find the item bought.
    item.SetIsBought(true);
    SetCurrencyBalance(SaturatingSub(currencyBalance(), item.price));
    return true;
}

void LocalStore::Awake() {
    auto& s = context().Static<LocalStoreStatics>();
    if (!s.instance) s.instance = this;
}

void LocalStore::Start() {
    if (!DataModel::instance()) return;
    auto& s = context().Static<LocalStoreStatics>();
    if (!s.initialised) {
        // The -1 default marks a balance never written; the grant replaces it, so later starts
        // skip this.
        if (currencyBalance() == -1) {
            SetCurrencyBalance(kFirstStartCoins);
            DataModel::AddExp(1);
        }
        if (auto* shop = context().FindObjectOfType<IShopController>()) {
            shop->ApplyFirstLaunchDefaults();
            // Set only once a shop was found; otherwise a later Start tries again, without
            // granting the coins twice.
            s.initialised = true;
            shop->RefreshBalanceAndButtons();
        }
    }
    AnaliticsManager::LogCurrencyCount(currencyBalance());
    // Development builds add these amounts on every Start, after the balance was logged, so the
    // log shows the sum before the gift.
    if (StorageController* sc = StorageController::instance(); sc && sc->isDevelopmentBuild) {
        GiveMoney(kDevBuildCoins);
        DataModel::AddExp(kDevBuildExp);
    }
}

void LocalStore::OnDestroy() {
    auto& s = context().Static<LocalStoreStatics>();
    // A later duplicate never took the slot, so its destruction leaves the first instance
    // registered.
    if (s.instance.get() == this) s.instance.Reset();
}

}  // namespace game
