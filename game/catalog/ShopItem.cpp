/*
 * Keeps an item's bought flag in the prefs and derives its lock from the stored experience.
 */
#include "game/catalog/ShopItem.h"

#include "game/catalog/DataModel.h"
#include "game/persistence/Prefs.h"

namespace game {

bool ShopItem::IsBought() const { return isFreeGood || prefs::GetInt(BoughtKey()) == 1; }

void ShopItem::SetIsBought(bool bought) const {
    prefs::SetInt(BoughtKey(), bought ? 1 : 0);
    prefs::Save();
}

bool ShopItem::IsLocked() const {
    // Ownership comes first, so bought goods stay unlocked at any level.
    if (IsBought()) return false;
    return DataModel::LevelForExp(DataModel::PlayerExp()) < openingLevel;
}

}  // namespace game
