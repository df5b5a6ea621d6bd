#pragma once
// The coin balance: its change notification, spending on shop items and the first-start grant.
// The menu scene holds one; the first created stays the instance.
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace game {

struct ShopItem;

class LocalStore : public engine::Component {
public:
    static constexpr int kFirstStartCoins = 30;
    static constexpr int kDevBuildCoins = 2099;
    static constexpr int kDevBuildExp = 9000;

    static LocalStore* instance();
    // Raised with the new balance after every write of it.
    static engine::Event<int>& CurrencyBalanceChanged();

    // "Currency", -1 when it was never set on this device.
    static int currencyBalance();
    static void SetCurrencyBalance(int value);
    static void GiveMoney(int val);
    // True (flag stored, price taken) when the balance covers the price; otherwise nothing changes.
    static bool BuyItem(const ShopItem& item);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace game
