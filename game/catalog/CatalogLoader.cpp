/*
 * Turns the catalog's JSON into a CatalogContent and checks it, gathering faults as text instead
 * of stopping at the first. Text comes in either as one document or as a directory whose files are
 * merged into one object; both ways end in Reader::Document, which walks the sections and fills
 * the typed lists. Reader judges only shape: presence, type, range and known names.
 * ValidateCatalog judges what the lists mean together (unique ids, free defaults, category order,
 * map and wheel coverage), and neither loading function calls it. Content is filled as far as
 * possible even when there are errors, so a caller has to look at the error list before using it.
 */
#include "game/catalog/CatalogLoader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "engine/core/JsonNumber.h"
#include "game/core/DataRoot.h"

namespace game {

namespace {

using nlohmann::json;

// Indexed by the enum's number in both directions: Enum() casts the position of a match to the
// enum, and InventoryCategoryTypeName() indexes with the value. The order must follow the enum's
// numbers; "Pets" at position 3 reads as Pets = 3.
constexpr std::array<std::string_view, kInventoryCategoryTypeCount> kCategoryNames = {
    "Props", "Vehicles", "Buildings", "Pets", "Memes", "OtherVehicles", "Food"};
// A name too many does not compile, but one too few leaves an empty last entry, so a new wheel
// type needs its name here as well as the raised count.
constexpr std::array<std::string_view, kWheelTypeCount> kWheelNames = {
    "Wheel1", "Wheel2", "Wheel3", "Wheel4", "Wheel5", "Wheel6",
    "WheelStockCar", "WheelMonster", "WheelToon1", "NotVis", "WoodWheel"};
// The sizes of this table and the next two are written by hand, not tied to a count constant, so a
// value added to the enum needs both the name and the new size.
constexpr std::array<std::string_view, 4> kMeshNames = {"Ball", "Cube", "Disk", "Mesh"};
constexpr std::array<std::string_view, 2> kWeaponClassNames = {"Gun", "Melee"};
constexpr std::array<std::string_view, 2> kMenuCategoryNames = {"Cat1", "Cat2"};

// The sections Document() accepts. A new section needs its key here and a reading step in
// Document(); with only the latter it would be read and still be reported as unknown.
const std::set<std::string, std::less<>> kTopLevelKeys = {
    "privacyPolicyUrl", "teams", "InventoryCategories", "Skins", "Skins2", "Hats", "Shoes", "Eyes",
    "Smiles", "Weapons", "Wheels", "Maps", "ZombieMaps", "FunPhysicsMaps", "Bodyguards"};

// Reads one document, collecting every fault with the path where it sits.
class Reader {
public:
    // Holds the error list by reference, so the list must outlive the reader. The source, a file
    // name or directory, starts each message.
    Reader(std::vector<std::string>& errors, std::string source) : errors_(errors), source_(std::move(source)) {}

    void Error(const std::string& path, const std::string& what) {
        errors_.push_back(fmt::format("{}: {}: {}", source_, path, what));
    }

    // Finds a member, or returns null, with an error only if it is required. A JSON null counts as
    // present, so "icon": null gets past here and fails the caller's type check even where the
    // field is optional. The pointer leads into the document and lasts no longer than it.
    const json* Field(const json& obj, const std::string& path, const char* key, bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Error(path, fmt::format("missing \"{}\"", key));
            return nullptr;
        }
        return &*it;
    }

    // Like the other scalar readers, writes `out` only on success. An absent optional field or a
    // faulty one leaves the default from the struct in place.
    void String(const json& obj, const std::string& path, const char* key, std::string& out, bool required) {
        const json* v = Field(obj, path, key, required);
        if (!v) return;
        if (!v->is_string()) return Error(path + "." + key, "expected a string");
        out = v->get<std::string>();
    }

    void Int(const json& obj, const std::string& path, const char* key, int& out, bool required) {
        const json* v = Field(obj, path, key, required);
        if (!v) return;
        // Goes by how the number is written: 5 passes, 5.0 is stored as floating point by the JSON
        // library and is refused.
        if (!v->is_number_integer()) return Error(path + "." + key, "expected a whole number");
        // Through the range check: an unsigned past INT64_MAX read as int64_t wraps to a negative.
        const auto n = engine::JsonWholeNumber(*v, INT32_MIN, INT32_MAX);
        // 3000000000 is a whole number but lies above INT32_MAX (2147483647), so it ends here and
        // not in the cast.
        if (!n) return Error(path + "." + key, "out of range");
        out = static_cast<int>(*n);
    }

    void Float(const json& obj, const std::string& path, const char* key, float& out, bool required) {
        const json* v = Field(obj, path, key, required);
        if (!v) return;
        // Accepts whole numbers too, so an order of 3 needs no decimal point.
        if (!v->is_number()) return Error(path + "." + key, "expected a number");
        const auto f = engine::JsonFloat(*v);
        if (!f) return Error(path + "." + key, "out of range");
        out = *f;
    }

    void Bool(const json& obj, const std::string& path, const char* key, bool& out, bool required) {
        const json* v = Field(obj, path, key, required);
        if (!v) return;
        if (!v->is_boolean()) return Error(path + "." + key, "expected true or false");
        out = v->get<bool>();
    }

    // Matches the text against the table and casts the index, so the table must list the enum's
    // values from 0 without gaps. The match is exact, including case: "gun" is not "Gun".
    template <class E, size_t N>
    void Enum(const json& obj, const std::string& path, const char* key, const std::array<std::string_view, N>& names,
              E& out, bool required) {
        std::string text;
        String(obj, path, key, text, required);
        // String() gives no result to test, so the member is looked up again. Absent or not a
        // string means any error due has been reported, and going on would add a second one about
        // an unknown empty value.
        auto it = obj.find(key);
        if (it == obj.end() || !it->is_string()) return;
        for (size_t i = 0; i < N; ++i) {
            if (names[i] == text) {
                out = static_cast<E>(i);
                return;
            }
        }
        Error(path + "." + key, fmt::format("unknown value \"{}\"", text));
    }

    bool Object(const json& v, const std::string& path) {
        if (v.is_object()) return true;
        Error(path, "expected an object");
        return false;
    }

    // Calls f(element, path) for every object of the array under `key`.
    template <class F>
    void Array(const json& doc, const char* key, F&& f) {
        // Indexing a const json object with a key it lacks is undefined behaviour, so callers must
        // test doc.contains(key) first, as Document() does.
        const json& arr = doc[key];
        if (!arr.is_array()) return Error(key, "expected an array");
        for (size_t i = 0; i < arr.size(); ++i) {
            std::string path = fmt::format("{}[{}]", key, i);
            // An element that is not an object is reported and skipped; the rest are still read.
            // The path carries the position in the JSON, such as Hats[2].
            if (Object(arr[i], path)) f(arr[i], path);
        }
    }
    // The same walk for an array inside an element, with the parent's path in front:
    // InventoryCategories[1].items[4]. Here the array is required, so it needs no test by the
    // caller.
    template <class F>
    void NestedArray(const json& obj, const std::string& path, const char* key, F&& f) {
        const json* arr = Field(obj, path, key, true);
        if (!arr) return;
        if (!arr->is_array()) return Error(path + "." + key, "expected an array");
        for (size_t i = 0; i < arr->size(); ++i) {
            std::string p = fmt::format("{}.{}[{}]", path, key, i);
            if (Object((*arr)[i], p)) f((*arr)[i], p);
        }
    }

    // The part shared by everything that is sold. Its fields sit directly in the entry's own
    // object for skins, hats and weapons, but in a nested "shopItem" object for inventory items,
    // so the caller chooses `obj` and `path`.
    void Shop(const json& obj, const std::string& path, ShopItem& item) {
        String(obj, path, "id", item.id, true);
        String(obj, path, "name", item.name, false);
        String(obj, path, "icon", item.icon, false);
        Int(obj, path, "price", item.price, true);
        Bool(obj, path, "isFreeGood", item.isFreeGood, true);
        Int(obj, path, "openingLevel", item.openingLevel, true);
        Int(obj, path, "experience", item.experience, true);
        Float(obj, path, "scaleForShop", item.scaleForShop, false);
    }

    void Entry(const json& obj, const std::string& path, CatalogEntry& e) {
        Shop(obj, path, e.shopItem);
        String(obj, path, "template", e.templateName, true);
    }

    // With the optional fields left out, a skin is a ball that can wear eyes, a smile and a hat,
    // as SkinData's defaults say.
    void Skin(const json& obj, const std::string& path, SkinData& s) {
        Shop(obj, path, s.shopItem);
        String(obj, path, "template", s.templateName, true);
        String(obj, path, "texture", s.texture, false);
        Bool(obj, path, "canWearEyes", s.canWearEyes, false);
        Bool(obj, path, "canWearSmile", s.canWearSmile, false);
        Bool(obj, path, "canWearHat", s.canWearHat, false);
        Enum(obj, path, "meshType", kMeshNames, s.meshType, false);
        String(obj, path, "meshSkin", s.meshSkin, false);
    }

    void Weapon(const json& obj, const std::string& path, WeaponEntry& w) {
        Shop(obj, path, w.shopItem);
        String(obj, path, "template", w.templateName, true);
        String(obj, path, "kind", w.kind, true);
        Enum(obj, path, "weaponClass", kWeaponClassNames, w.weaponClass, true);
        Enum(obj, path, "weaponMenuCategory", kMenuCategoryNames, w.weaponMenuCategory, true);
    }

    void MapEntry(const json& obj, const std::string& path, Map& m) {
        std::string id;
        String(obj, path, "mapID", id, true);
        // A missing or non-string id leaves this empty and has been reported by String(), so the
        // name lookup is skipped to avoid a second error for the same fault.
        if (!id.empty()) {
            if (auto v = MapIDFromName(id)) m.mapID = *v;
            else Error(path + ".mapID", fmt::format("unknown map \"{}\"", id));
        }
        String(obj, path, "name", m.name, true);
        String(obj, path, "icon", m.icon, false);
        Float(obj, path, "order", m.order, true);
        Bool(obj, path, "isZombie", m.isZombie, false);
    }

    void Category(const json& obj, const std::string& path, InventoryCategory& c) {
        // Read as an int first so that the range can be tested before narrowing. The cast below
        // runs even after the error: 256 would be stored as 0, with the error beside it.
        int id = 0;
        Int(obj, path, "id", id, true);
        if (id < 0 || id > 255) Error(path + ".id", "must be 0 to 255");
        c.id = static_cast<uint8_t>(id);
        Enum(obj, path, "categoryType", kCategoryNames, c.categoryType, true);
        String(obj, path, "name", c.name, true);
        String(obj, path, "icon", c.icon, false);
        NestedArray(obj, path, "items", [&](const json& o, const std::string& p) {
            InventoryItemInfo item;
            String(o, p, "object", item.objectName, true);
            Int(o, p, "order", item.order, true);
            String(o, p, "icon", item.itemIcon, false);
            // Absent means the object is free to spawn and hasShopItem stays false. The flag is
            // set only once the value proves to be an object, since ValidateCatalog and
            // FindShopItem rely on it before they look at the shop id.
            if (const json* shop = Field(o, p, "shopItem", false)) {
                if (Object(*shop, p + ".shopItem")) {
                    item.hasShopItem = true;
                    Shop(*shop, p + ".shopItem", item.shopItem);
                }
            }
            // Added even when some fields failed, so that positions in the list keep matching the
            // JSON for later messages.
            c.items.push_back(std::move(item));
        });
    }

    void Teams(const json& obj, CatalogContent& out) {
        if (!Object(obj, "teams")) return;
        // Reads one RRGGBB colour. On an error the colour already in `out`, the default from
        // CatalogContent, stays.
        auto colour = [&](const char* key, engine::Color& c) {
            std::string hex;
            String(obj, "teams", key, hex, true);
            if (hex.empty()) return;
            unsigned rgb = 0;
            size_t used = 0;
            try {
                // stoul stops at the first character that is not a hex digit and reports how many
                // it used: "12G456" gives 2, which the length test below turns down.
                rgb = static_cast<unsigned>(std::stoul(hex, &used, 16));
            } catch (const std::exception&) {
                // stoul throws when there is no number at all or it is too large. Zero makes the
                // test below fail, so these cases share its message.
                used = 0;
            }
            // Both tests are needed: the size refuses "FFF", which is used up completely, and the
            // used count refuses six characters with a stray one among them.
            if (hex.size() != 6 || used != 6) return Error(std::string("teams.") + key, "expected RRGGBB");
            // The shift binds tighter than the mask, so each term picks one byte. FF8000 gives
            // 255, 128 and 0, which become 1.0, about 0.502 and 0; alpha is fixed at 1.
            c = engine::Color((rgb >> 16 & 0xFF) / 255.0f, (rgb >> 8 & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f);
        };
        colour("teamA_Color", out.teamA_Color);
        colour("teamB_Color", out.teamB_Color);
        String(obj, "teams", "teamA_Icon", out.teamA_Icon, true);
        String(obj, "teams", "teamB_Icon", out.teamB_Icon, true);
    }

    // Sections are optional here, and an absent one leaves its list empty or its defaults in
    // place. Whether a list may be empty is for ValidateCatalog to say.
    void Document(const json& doc, CatalogContent& out) {
        if (!Object(doc, "(top level)")) return;
        // Catches a misspelt section: "Hat" would otherwise just leave Hats empty with nothing
        // pointing at the cause.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (!kTopLevelKeys.count(it.key())) Error(it.key(), "unknown catalog key");

        if (doc.contains("privacyPolicyUrl")) String(doc, "(top level)", "privacyPolicyUrl", out.privacyPolicyUrl, true);
        if (doc.contains("teams")) Teams(doc["teams"], out);
        // The new element is appended first and filled in place, so an entry with faulty fields
        // stays in the list with defaults where reading failed.
        auto skins = [&](const char* key, std::vector<SkinData>& list) {
            if (doc.contains(key))
                Array(doc, key, [&](const json& o, const std::string& p) { Skin(o, p, list.emplace_back()); });
        };
        skins("Skins", out.Skins);
        skins("Skins2", out.Skins2);
        auto entries = [&](const char* key, std::vector<CatalogEntry>& list) {
            if (doc.contains(key))
                Array(doc, key, [&](const json& o, const std::string& p) { Entry(o, p, list.emplace_back()); });
        };
        entries("Hats", out.Hats);
        entries("Shoes", out.Shoes);
        entries("Eyes", out.Eyes);
        entries("Smiles", out.Smiles);
        entries("Bodyguards", out.Bodyguards);
        if (doc.contains("Weapons"))
            Array(doc, "Weapons", [&](const json& o, const std::string& p) { Weapon(o, p, out.Weapons.emplace_back()); });
        if (doc.contains("Wheels"))
            Array(doc, "Wheels", [&](const json& o, const std::string& p) {
                // This reference holds only until the next element is appended; each call takes
                // its own and finishes with it before that.
                WheelItem& w = out.Wheels.emplace_back();
                Enum(o, p, "type", kWheelNames, w.type, true);
                String(o, p, "template", w.templateName, true);
            });
        auto maps = [&](const char* key, std::vector<Map>& list) {
            if (doc.contains(key))
                Array(doc, key, [&](const json& o, const std::string& p) { MapEntry(o, p, list.emplace_back()); });
        };
        maps("Maps", out.Maps);
        maps("ZombieMaps", out.ZombieMaps);
        maps("FunPhysicsMaps", out.FunPhysicsMaps);
        if (doc.contains("InventoryCategories"))
            Array(doc, "InventoryCategories", [&](const json& o, const std::string& p) {
                Category(o, p, out.InventoryCategories.emplace_back());
            });
    }

private:
    std::vector<std::string>& errors_;
    std::string source_;
};

// Reports empty and repeated ids at the later position: for a, b, a the error names index 2. An
// empty id is not put in the set, so several empty ones each read as empty and not as duplicates.
template <class T, class Id>
void CheckUnique(const std::vector<T>& list, const char* listName, Id&& idOf, std::vector<std::string>& errors) {
    std::set<std::string> seen;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string& id = idOf(list[i]);
        if (id.empty()) {
            errors.push_back(fmt::format("{}[{}]: empty id", listName, i));
        } else if (!seen.insert(id).second) {
            errors.push_back(fmt::format("{}[{}]: duplicate id \"{}\"", listName, i, id));
        }
    }
}

// Works for any element type with a shopItem and a templateName. Inventory items keep theirs under
// another name and may have no shop part, so ValidateCatalog checks them on its own.
template <class T>
void CheckShopList(const std::vector<T>& list, const char* name, bool firstMustBeFree, std::vector<std::string>& errors) {
    // The return type is spelled out because a lambda would otherwise deduce a plain std::string
    // and copy the id for each element.
    CheckUnique(list, name, [](const T& e) -> const std::string& { return e.shopItem.id; }, errors);
    for (size_t i = 0; i < list.size(); ++i) {
        const ShopItem& s = list[i].shopItem;
        if (s.price < 0) errors.push_back(fmt::format("{}[{}] \"{}\": negative price", name, i, s.id));
        if (s.experience < 0) errors.push_back(fmt::format("{}[{}] \"{}\": negative experience", name, i, s.id));
        if (list[i].templateName.empty()) errors.push_back(fmt::format("{}[{}] \"{}\": no template", name, i, s.id));
    }
    // The first entry is what a new player starts with, so order matters in these lists: putting a
    // priced item in front is an error even if a free one follows.
    if (firstMustBeFree) {
        if (list.empty()) errors.push_back(fmt::format("{}: empty, but its first entry is a first-launch default", name));
        else if (!list.front().shopItem.isFreeGood)
            errors.push_back(fmt::format("{}[0] \"{}\": a first-launch default must be free", name, list.front().shopItem.id));
    }
}

}  // namespace

// Gives an empty view for a number outside the enum. ValidateCatalog depends on this when it casts
// a list position to the type, as with an eighth category at index 7.
std::string_view InventoryCategoryTypeName(InventoryCategoryType type) {
    const int v = static_cast<int>(type);
    return (v >= 0 && v < kInventoryCategoryTypeCount) ? kCategoryNames[static_cast<size_t>(v)] : std::string_view{};
}

std::string_view WheelTypeName(WheelType type) {
    const int v = static_cast<int>(type);
    return (v >= 0 && v < kWheelTypeCount) ? kWheelNames[static_cast<size_t>(v)] : std::string_view{};
}

// The false argument turns exceptions off, so bad syntax comes back as a discarded value and
// becomes one error with default content. Valid JSON that is not an object is left for Document()
// to report.
CatalogLoadResult ParseCatalogJson(const std::string& text, const std::string& source) {
    CatalogLoadResult result;
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        result.errors.push_back(fmt::format("{}: not valid JSON", source));
        return result;
    }
    Reader(result.errors, source).Document(doc, result.content);
    return result;
}

// Merges the top-level keys of the directory's files into one object and reads that once, so a
// section may sit in any file but must be whole: two files cannot each give a part of Weapons.
CatalogLoadResult LoadCatalogDir(const std::string& dir) {
    CatalogLoadResult result;
    const auto files = JsonFilesIn(dir, "catalog", result.errors);
    if (!files) return result;

    json merged = json::object();
    // Remembers which file gave each key first, to name it in the message about a repeat.
    std::map<std::string, std::string> keyOwner;
    for (const auto& path : *files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        // Reading through rdbuf() does not change the flags of `in`, so what shows here is an open
        // that failed. The other files are still read, to report as many faults as possible in one
        // go.
        if (!in.good() && !in.eof()) {
            result.errors.push_back(fmt::format("{}: cannot be read", path.string()));
            continue;
        }
        json doc = json::parse(buf.str(), nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) {
            result.errors.push_back(fmt::format("{}: not a JSON object", path.string()));
            continue;
        }
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            // emplace leaves an existing entry alone and returns it, so on a repeat `owner` is the
            // earlier file, whose value is the one kept.
            auto [owner, fresh] = keyOwner.emplace(it.key(), path.filename().string());
            if (!fresh) {
                result.errors.push_back(fmt::format("{}: \"{}\" is already given by {}", path.string(), it.key(), owner->second));
                continue;
            }
            merged[it.key()] = it.value();
        }
    }
    // The merged object no longer knows its files, so errors from here on carry the directory and
    // the path within the catalog.
    Reader(result.errors, dir).Document(merged, result.content);
    return result;
}

// An empty result means that these rules hold. It changes nothing in the content and goes through
// all the checks even after a failure, so one mistake can show up in several messages.
std::vector<std::string> ValidateCatalog(const CatalogContent& c) {
    std::vector<std::string> errors;

    // Skins need no free first entry, but the list may not be empty, which is tested separately
    // below. Skins2 holds a first-launch default and so gets the stricter check.
    CheckShopList(c.Skins, "Skins", false, errors);
    CheckShopList(c.Skins2, "Skins2", true, errors);
    // One lookup serves both skin lists (Skins first), so a Skins2 entry sharing an id with
    // Skins could never be found.
    for (size_t i = 0; i < c.Skins2.size(); ++i)
        for (const SkinData& s : c.Skins)
            if (!s.shopItem.id.empty() && s.shopItem.id == c.Skins2[i].shopItem.id)
                errors.push_back(fmt::format("Skins2[{}]: duplicate id \"{}\" (also in Skins)", i, s.shopItem.id));
    if (c.Skins.empty()) errors.push_back("Skins: empty; an unknown skin id falls back to its first entry");
    CheckShopList(c.Hats, "Hats", true, errors);
    CheckShopList(c.Shoes, "Shoes", true, errors);
    CheckShopList(c.Eyes, "Eyes", true, errors);
    CheckShopList(c.Smiles, "Smiles", true, errors);
    CheckShopList(c.Weapons, "Weapons", true, errors);
    CheckShopList(c.Bodyguards, "Bodyguards", false, errors);

    // Inventory: one category per type, in the order of the type, so Vehicles sits at index 1.
    std::set<int> typesSeen;
    // Separate from the types: two categories of different types could still carry the same byte
    // id.
    std::set<int> idsSeen;
    for (size_t i = 0; i < c.InventoryCategories.size(); ++i) {
        const InventoryCategory& cat = c.InventoryCategories[i];
        const int type = static_cast<int>(cat.categoryType);
        if (!typesSeen.insert(type).second)
            errors.push_back(fmt::format("InventoryCategories[{}]: a second {} category", i, InventoryCategoryTypeName(cat.categoryType)));
        if (!idsSeen.insert(cat.id).second)
            errors.push_back(fmt::format("InventoryCategories[{}]: duplicate category id {}", i, cat.id));
        // The type's number must equal the position. One missing category therefore shifts those
        // after it: without Buildings (2), Pets stands at index 2 and is reported as out of place,
        // and so are the ones behind it.
        if (static_cast<size_t>(type) != i)
            errors.push_back(fmt::format("InventoryCategories[{}]: {} is out of place (expected {})", i,
                                         InventoryCategoryTypeName(cat.categoryType),
                                         InventoryCategoryTypeName(static_cast<InventoryCategoryType>(i))));
        if (cat.items.empty())
            errors.push_back(fmt::format("InventoryCategories[{}] {}: no items", i, cat.name));
        // A byte counts 0 to 255, which makes exactly 256 items the most that can have ids of
        // their own.
        if (cat.items.size() > 256)
            errors.push_back(fmt::format("InventoryCategories[{}] {}: more than 256 items (item ids are bytes)", i, cat.name));
        const std::string listName = fmt::format("InventoryCategories[{}].items", i);
        CheckUnique(cat.items, listName.c_str(), [](const InventoryItemInfo& it) -> const std::string& { return it.objectName; }, errors);
        // Made anew for each category, so shop ids are compared within one category and only among
        // items that have a shop part.
        std::set<std::string> shopIds;
        for (size_t j = 0; j < cat.items.size(); ++j) {
            const InventoryItemInfo& it = cat.items[j];
            if (!it.hasShopItem) continue;
            if (it.shopItem.id.empty()) errors.push_back(fmt::format("{}[{}]: empty shop id", listName, j));
            else if (!shopIds.insert(it.shopItem.id).second)
                errors.push_back(fmt::format("{}[{}]: duplicate shop id \"{}\"", listName, j, it.shopItem.id));
        }
    }
    for (int t = 0; t < kInventoryCategoryTypeCount; ++t)
        if (!typesSeen.count(t))
            errors.push_back(fmt::format("InventoryCategories: no {} category", InventoryCategoryTypeName(static_cast<InventoryCategoryType>(t))));
    // The size is tested first so that index 1 is not read from a shorter list.
    if (c.InventoryCategories.size() < 2 || c.InventoryCategories[1].categoryType != InventoryCategoryType::Vehicles)
        errors.push_back("InventoryCategories: the Vehicles category must be at index 1");

    // Every map is offered somewhere, and at most once per list.
    std::set<int> mapsSeen;
    // `inList` starts empty for each list while `mapsSeen` gathers over all three, so a map may
    // stand in both Maps and ZombieMaps but not twice in either.
    auto maps = [&](const std::vector<Map>& list, const char* name) {
        std::set<int> inList;
        for (size_t i = 0; i < list.size(); ++i) {
            const int id = static_cast<int>(list[i].mapID);
            if (!inList.insert(id).second)
                errors.push_back(fmt::format("{}[{}]: {} is listed twice", name, i, MapIDName(list[i].mapID)));
            mapsSeen.insert(id);
        }
    };
    maps(c.Maps, "Maps");
    maps(c.ZombieMaps, "ZombieMaps");
    maps(c.FunPhysicsMaps, "FunPhysicsMaps");
    // Runs after all three lists are gathered and takes map ids to be 0 to kMapIDCount - 1, the
    // same numbers that index kMapIDNames.
    for (int m = 0; m < kMapIDCount; ++m)
        if (!mapsSeen.count(m)) errors.push_back(fmt::format("maps: {} is in no map list", kMapIDNames[static_cast<size_t>(m)]));

    // Only coverage counts here: the wheels may come in any order, unlike the inventory
    // categories.
    std::set<int> wheels;
    for (const WheelItem& w : c.Wheels) wheels.insert(static_cast<int>(w.type));
    for (int t = 0; t < kWheelTypeCount; ++t)
        if (!wheels.count(t)) errors.push_back(fmt::format("Wheels: no {} wheel", WheelTypeName(static_cast<WheelType>(t))));

    if (c.privacyPolicyUrl.empty()) errors.push_back("privacyPolicyUrl: empty");
    return errors;
}

// Returns the first match in the order written below, then the inventory items, or null if there
// is none. The pointer leads into `c`, so it is good only while the catalog lives and its lists
// are not changed.
const ShopItem* FindShopItem(const CatalogContent& c, std::string_view id) {
    // Generic because the lists hold different element types that share only the shopItem member.
    auto in = [&](const auto& list) -> const ShopItem* {
        for (const auto& e : list)
            if (e.shopItem.id == id) return &e.shopItem;
        return nullptr;
    };
    // The braces search all eight lists before the loop picks the first hit, so the order decides
    // which match wins but does not shorten the search.
    for (const ShopItem* found : {in(c.Skins), in(c.Skins2), in(c.Hats), in(c.Shoes), in(c.Eyes), in(c.Smiles),
                                  in(c.Weapons), in(c.Bodyguards)})
        if (found) return found;
    // Items without a shop part are passed over, since their shopItem was never read from the
    // JSON.
    for (const InventoryCategory& cat : c.InventoryCategories)
        for (const InventoryItemInfo& item : cat.items)
            if (item.hasShopItem && item.shopItem.id == id) return &item.shopItem;
    return nullptr;
}

}  // namespace game
