/*
 * Holds the catalog for a running context and answers lookups into it. Awake claims the single
 * instance, sorts the maps, indexes four wearable lists and reads the first-launch flag; Start
 * then schedules a delayed step that sorts and numbers the inventory and announces it. The
 * instance, flags and events sit in one per-context struct, which the static accessors and the
 * object share. Lookups return pointers into the catalog's own vectors, so reordering a list
 * changes what an earlier pointer refers to. Experience is kept in the prefs, not in the object.
 */
#include "game/catalog/DataModel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sys/utsname.h>

#include "engine/core/Context.h"
#include "game/catalog/CatalogLoader.h"
#include "game/core/IntMath.h"
#include "game/persistence/Prefs.h"

namespace game {

namespace {

struct DataModelStatics {
    engine::Ref<DataModel> instance;
    bool isIOS = false;
    bool isAndroid = false;
    bool isFirstLaunch = false;
    bool isTemplatesLoaded = false;
    int androidApiLevel = 0;
    engine::Event<> TemplatesLoaded;
    engine::Event<int> LoagingProgress;
};
// Serves static callers, which have no object to ask for a context; member functions go through
// their own context() instead.
DataModelStatics& S() { return CurrentContext().Static<DataModelStatics>(); }

// A failed uname gives an empty text, which ParseAndroidApiLevel turns into 0.
std::string OperatingSystemDescription() {
    utsname u{};
    if (uname(&u) != 0) return {};
    return std::string(u.sysname) + " " + u.release + " " + u.version;
}

constexpr bool kAndroidBuild =
#if defined(__ANDROID__)
    true;
#else
    false;
#endif

}  // namespace

DataModel* DataModel::instance() { return S().instance.get(); }
bool DataModel::isIOS() { return S().isIOS; }
bool DataModel::isAndroid() { return S().isAndroid; }
bool DataModel::isFirstLaunch() { return S().isFirstLaunch; }
bool DataModel::isTemplatesLoaded() { return S().isTemplatesLoaded; }
engine::Event<>& DataModel::TemplatesLoaded() { return S().TemplatesLoaded; }
engine::Event<int>& DataModel::LoagingProgress() { return S().LoagingProgress; }
bool DataModel::isTemplatesLoaded(engine::Context& ctx) { return ctx.Static<DataModelStatics>().isTemplatesLoaded; }
engine::Event<>& DataModel::TemplatesLoaded(engine::Context& ctx) { return ctx.Static<DataModelStatics>().TemplatesLoaded; }
engine::Event<int>& DataModel::LoagingProgress(engine::Context& ctx) { return ctx.Static<DataModelStatics>().LoagingProgress; }

template <class List>
void DataModel::Index(const List& list, std::unordered_map<std::string, size_t>& into) {
    // The index stores positions, not pointers, so it must be rebuilt whenever its list is
    // reordered or refilled.
    into.clear();
    // The first entry wins a duplicate id (a content error the loader reports).
    for (size_t i = 0; i < list.size(); ++i) into.emplace(list[i].shopItem.id, i);
}

void DataModel::Awake() {
    engine::Context& ctx = context();
    auto& run = ctx.Static<AppRunSettings>();
    run.runInBackground = true;
    run.targetFrameRate = 60;
    auto& s = ctx.Static<DataModelStatics>();
    s.isAndroid = kAndroidBuild;
    s.isIOS = false;

    // A second catalog in the same context gives way to the first. Destroying it must not disturb
    // the survivor, hence the flag that Start checks and the identity test in OnDestroy.
    if (s.instance && s.instance.get() != this) {
        duplicate_ = true;
        ctx.Destroy(&gameObject());
        return;
    }
    s.instance = this;
    ctx.DontDestroyOnLoad(&gameObject());

    // Highest order first; the stable sort keeps maps of equal order in catalog sequence. GetMap
    // scans the list, so this reordering needs no index update.
    std::stable_sort(Maps.begin(), Maps.end(), [](const Map& a, const Map& b) { return a.order > b.order; });
    run.neverSleep = true;
    Index(Hats, hats_);
    Index(Shoes, shoes_);
    Index(Eyes, eyes_);
    Index(Smiles, smiles_);

    // The read must come before the write. A missing key reads as 0 and means first launch; the -1
    // stored next makes later starts read a non-zero value.
    s.isFirstLaunch = prefs::GetInt(keys::isFirstLaunch, 0) == 0;
    prefs::SetInt(keys::isFirstLaunch, -1);
}

void DataModel::Start() {
    // A duplicate must not start the loading sequence while it waits to be destroyed.
    if (duplicate_) return;
    StartSequence(LoadAfterDelay());
}

engine::Sequence DataModel::LoadAfterDelay() {
    co_await engine::Seconds{0.1f};
    // Goes through the guarded entry point, so if UpdateInventoryItemsList was already called
    // during the delay, the step is not run twice.
    UpdateInventoryItemsList();
}

void DataModel::OnDestroy() {
    auto& s = context().Static<DataModelStatics>();
    if (s.instance.get() == this) s.instance.Reset();
}

void DataModel::UpdateInventoryItemsList() {
    if (!context().Static<DataModelStatics>().isTemplatesLoaded) RunLoadingStep();
}

// Sorting must precede numbering, because an item's id is its position after the sort. With orders
// 1, 5, 5 the two fives come first in their original sequence and get ids 0 and 1, and the item of
// order 1 gets id 2.
void DataModel::RunLoadingStep() {
    auto& s = context().Static<DataModelStatics>();
    for (InventoryCategory& cat : InventoryCategories)
        std::stable_sort(cat.items.begin(), cat.items.end(),
                         [](const InventoryItemInfo& a, const InventoryItemInfo& b) { return a.order > b.order; });
    // Set before the event is raised, so a listener that asks isTemplatesLoaded already sees true.
    s.isTemplatesLoaded = true;
    for (InventoryCategory& cat : InventoryCategories) {
        for (size_t i = 0; i < cat.items.size(); ++i) {
            InventoryItemInfo& item = cat.items[i];
            // The id restarts at 0 in each category, so it identifies an item only together with
            // categoryId. One byte holds positions 0 to 255, which keeps ids distinct for up to
            // 256 items in a category.
            item.id = static_cast<uint8_t>(i);
            item.categoryId = cat.id;
            item.category = cat.categoryType;
            item._templateName = item.objectName;
        }
    }
    // Raised last, when the order, ids and template names of every category are final.
    s.TemplatesLoaded.Raise();
}

// ---------------------------------------------------------------- lookups

const SkinData* DataModel::GetSkinById(std::string_view id) const {
    for (const SkinData& s : Skins)
        if (s.shopItem.id == id) return &s;
    for (const SkinData& s : Skins2)
        if (s.shopItem.id == id) return &s;
    // An unknown id still yields a skin here, so a caller that must tell the difference has to
    // compare the returned shopItem.id.
    return Skins.empty() ? nullptr : &Skins.front();
}

namespace {
template <class List>
const typename List::value_type* ByIndex(const List& list, const std::unordered_map<std::string, size_t>& index,
                                         std::string_view id) {
    // The position is checked against the current size in case the list has shrunk since Awake
    // indexed it. Before Awake the index is empty and every id gives null.
    auto it = index.find(std::string(id));
    return it == index.end() || it->second >= list.size() ? nullptr : &list[it->second];
}
template <class List>
const typename List::value_type* ByShopId(const List& list, std::string_view id) {
    for (const auto& e : list)
        if (e.shopItem.id == id) return &e;
    return nullptr;
}
}  // namespace

const CatalogEntry* DataModel::GetHatById(std::string_view id) const { return ByIndex(Hats, hats_, id); }
const CatalogEntry* DataModel::GetShoesById(std::string_view id) const { return ByIndex(Shoes, shoes_, id); }
const CatalogEntry* DataModel::GetEyeById(std::string_view id) const { return ByIndex(Eyes, eyes_, id); }
const CatalogEntry* DataModel::GetSmileById(std::string_view id) const { return ByIndex(Smiles, smiles_, id); }
const WeaponEntry* DataModel::GetWeaponById(std::string_view id) const { return ByShopId(Weapons, id); }
const CatalogEntry* DataModel::GetGuardByShopId(std::string_view id) const { return ByShopId(Bodyguards, id); }

const WheelItem* DataModel::GetWheelByType(WheelType type) const {
    for (const WheelItem& w : Wheels)
        if (w.type == type) return &w;
    return nullptr;
}

const Map* DataModel::GetMap(MapID id) const {
    for (const Map& m : Maps)
        if (m.mapID == id) return &m;
    for (const Map& m : ZombieMaps)
        if (m.mapID == id) return &m;
    return nullptr;
}

std::string DataModel::TeamIcon(TeamID team) const {
    switch (team) {
        case TeamID::TeamB: return teamB_Icon;
        case TeamID::TeamA: return teamA_Icon;
        case TeamID::None: break;
    }
    return {};
}

const InventoryCategory* DataModel::GetInvCategory(InventoryCategoryType type) const {
    for (const InventoryCategory& c : InventoryCategories)
        if (c.categoryType == type) return &c;
    return nullptr;
}

const InventoryItemInfo* DataModel::GetPetByShopId(std::string_view shopID) const {
    const InventoryCategory* pets = GetInvCategory(InventoryCategoryType::Pets);
    if (!pets) return nullptr;
    // Items without a shop record are passed over, so whatever id their unused record holds cannot
    // match.
    for (const InventoryItemInfo& it : pets->items)
        if (it.hasShopItem && it.shopItem.id == shopID) return &it;
    return nullptr;
}

const InventoryItemInfo* DataModel::GetInvObjectByShopId(std::string_view shopID) const {
    for (const InventoryCategory& c : InventoryCategories)
        for (const InventoryItemInfo& it : c.items)
            if (it.hasShopItem && it.shopItem.id == shopID) return &it;
    return nullptr;
}

std::string DataModel::BodyguardTemplateName(std::string_view guardId) const {
    const CatalogEntry* g = GetGuardByShopId(guardId);
    return g ? g->templateName : std::string();
}

const ShopItem* DataModel::GetShopItemById(std::string_view id) const { return FindShopItem(*this, id); }

// Picks the category by position, not by type; ValidateCatalog reports a catalog whose Vehicles
// are not at index 1. The fallback is a member so that the returned reference outlives the call.
const std::vector<InventoryItemInfo>& DataModel::Vehicles() const {
    if (InventoryCategories.size() > 1) return InventoryCategories[1].items;
    return noItems_;
}

// ---------------------------------------------------------------- experience

int DataModel::PlayerExp() { return prefs::GetInt(keys::PlayerExp, 0); }

void DataModel::AddExp(int val) { prefs::SetInt(keys::PlayerExp, SaturatingAdd(PlayerExp(), val)); }

// Thresholds are exclusive upper bounds: 29 is level 1, while 30 fails the first test, passes 30 <
// 60 and is level 2.
int DataModel::LevelForExp(int exp) {
    for (int i = 1; i <= kLevelCount; ++i)
        if (exp < kPlayerExpLevels[static_cast<size_t>(i - 1)]) return i;
    return kLevelCount;
}

// Same rule as LevelForExp, but read from this object's playerExpLevels. Changing that array
// affects this result and CurrentLevelMaxExp, not the static function that ShopItem::IsLocked
// uses.
int DataModel::PlayerLevelIndex() const {
    const int exp = PlayerExp();
    for (int i = 1; i <= kLevelCount; ++i)
        if (exp < playerExpLevels[static_cast<size_t>(i - 1)]) return i;
    return kLevelCount;
}

// The level is between 1 and 81, so the subscript stays within 0 to 80. With 100 experience the
// level is 4 and the result is 150; at the top level it stays 33500 even when the player has more.
int DataModel::CurrentLevelMaxExp() const { return playerExpLevels[static_cast<size_t>(PlayerLevelIndex() - 1)]; }

// ---------------------------------------------------------------- platform

int DataModel::ParseAndroidApiLevel(std::string_view text) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return 0;
    // If the dash is the last character, the start equals the length, which substr accepts and
    // answers with an empty view.
    std::string_view digits = text.substr(dash + 1, 3);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) digits.remove_suffix(1);
    int value = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole trimmed piece must be a number: "x-33 y" gives "33 ", then "33" and 33, while
    // "x-abc" gives 0.
    if (digits.empty() || res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return 0;
    return value;
}

int DataModel::AndroidApiLevel() {
    auto& s = S();
    // Zero doubles as "not read yet", so a description that parses to 0 is read again on the next
    // call.
    if (s.androidApiLevel == 0) s.androidApiLevel = ParseAndroidApiLevel(OperatingSystemDescription());
    return s.androidApiLevel;
}

}  // namespace game
