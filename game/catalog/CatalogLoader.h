#pragma once
// Reads the content catalog from JSON and checks it. Every top-level key of the catalog lives in
// exactly one file of the folder; files are read in name order.
#include <string>
#include <string_view>
#include <vector>

#include "game/catalog/Catalog.h"

namespace game {

struct CatalogLoadResult {
    CatalogContent content;
    // Unreadable files, bad JSON, wrong types, unknown names: the content is not usable.
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

// One JSON document holding some or all of the catalog's keys; `source` names it in messages.
CatalogLoadResult ParseCatalogJson(const std::string& text, const std::string& source);
// Every *.json in `dir`.
CatalogLoadResult LoadCatalogDir(const std::string& dir);

// Content faults: a duplicate id within a list, a missing or misplaced inventory category,
// Vehicles not at index 1, a MapID in no map list, a wheel type without a wheel, an empty list
// the first-launch defaults need, a non-free first entry. Empty when the catalog is sound.
std::vector<std::string> ValidateCatalog(const CatalogContent& content);

// The shop record of any buyable thing (skins, wearables, weapons, bodyguards, inventory items);
// null when no item has that id.
const ShopItem* FindShopItem(const CatalogContent& content, std::string_view id);

}  // namespace game
