#pragma once
// The shop record every buyable thing carries. The id names the item in stored selections,
// in a character's instantiation data and in the shop.
#include <string>

namespace game {

struct ShopItem {
    std::string id;
    std::string name;          // shown in the shop
    std::string icon;          // picture name
    int price = 0;             // coins
    bool isFreeGood = false;   // owned without buying
    int openingLevel = 0;      // level index from which it can be bought
    int experience = 0;        // granted when bought
    float scaleForShop = 1;

    // The stored flag: the id followed by "_" holds 1. Free goods are always bought.
    std::string BoughtKey() const { return id + "_"; }
    bool IsBought() const;
    // Stores 1 or 0 under the flag and saves at once: a purchase must not be lost to a crash.
    // Inside a prefs::Batch (LocalStore::BuyItem) the save waits for the batch's end.
    void SetIsBought(bool bought) const;
    // Not bought and the player's level is below openingLevel.
    bool IsLocked() const;
};

}  // namespace game
