#pragma once
// The coin balance: its change notification, spending on shop items and the first-start grant.
// The menu scene holds one; the first created stays the instance.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace game {

struct ShopItem;

class LocalStore : public engine::Component {
public:
    static constexpr int kFirstStartCoins = 30;
    static constexpr int kDevBuildCoins = 2099;
    static constexpr int kDevBuildExp = 9000;
    // A development build's scripted purchase (StorageController::devPurchaseId) comes this long
    // after the menu starts, in a frame of its own.
    static constexpr float kDevPurchaseDelay = 0.5f;

    static LocalStore* instance();
    // Raised with the new balance after every write of it.
    static engine::Event<int>& CurrencyBalanceChanged();

    // "Currency", -1 when it was never set on this device.
    static int currencyBalance();
    static void SetCurrencyBalance(int value);
    static void GiveMoney(int val);
    // True (flag stored, price taken) when the good is for sale (neither bought nor locked) and
    // the balance covers the price; otherwise nothing changes.
    // The flag and the new balance reach the disk together.
    static bool BuyItem(const ShopItem& item);
    // The whole purchase as the shop's buy button makes it: BuyItem, then the item's experience
    // (StatisticsManager::AddExp) and the "BuyGood" event; flag, balance and experience reach the
    // disk as one. False, with nothing changed, when the balance does not cover the price.
    static bool Purchase(const ShopItem& item);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void DevPurchase(const std::string& id);
};

}  // namespace game
