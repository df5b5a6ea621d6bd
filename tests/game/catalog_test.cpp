// The content catalog: levels, lookups, loading, and the checks over the shipped content.
#include <gtest/gtest.h>

#include <set>

#include "game/catalog/CatalogLoader.h"
#include "game/catalog/DataModel.h"
#include "tests/game/GameTestUtil.h"

namespace {

using game::CatalogContent;
using game::DataModel;
using game::InventoryCategoryType;
using game::MapID;

const std::string kCatalogDir = game_test::DataPath("catalog");

// Drops the loader's error list; LoadsAndPassesItsOwnChecks is the test that reports those errors.
CatalogContent Shipped() { return game::LoadCatalogDir(kCatalogDir).content; }

TEST(LevelTest, SmallestLevelWhoseThresholdIsAboveTheExperience) {
    struct Case {
        int exp, level, maxExp;
    };
    // A threshold belongs to the next level: 29 is below 30 and gives level 1, while 30 needs the
    // next threshold, 60, and gives level 2. Experience at or past the last threshold, 33500,
    // stays at level 81, and negative experience counts as level 1.
    const Case cases[] = {
        {0, 1, 30},         {29, 1, 30},        {30, 2, 60},        {45, 2, 60},    {59, 2, 60},
        {60, 3, 100},       {32000, 81, 33500}, {33499, 81, 33500}, {33500, 81, 33500},
        {100000, 81, 33500}, {-5, 1, 30},
    };
    game_test::GameContext game;
    auto* dm = game.ctx().CreateGameObject("DataModel")->AddComponent<DataModel>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exp);
        // The static function takes the experience as an argument, while the two instance methods
        // below read it from the store, so both routes must agree on the level.
        EXPECT_EQ(DataModel::LevelForExp(c.exp), c.level);
        game.store().SetInt("PlayerExp", c.exp);
        EXPECT_EQ(dm->PlayerLevelIndex(), c.level);
        EXPECT_EQ(dm->CurrentLevelMaxExp(), c.maxExp);
    }
}

// The level search depends on this: with two equal neighbours, an experience below the second
// would also be below the first, and the later level could not be reached.
TEST(LevelTest, ThresholdsRiseStrictly) {
    for (size_t i = 1; i < DataModel::kPlayerExpLevels.size(); ++i)
        EXPECT_LT(DataModel::kPlayerExpLevels[i - 1], DataModel::kPlayerExpLevels[i]) << i;
}

TEST(AndroidApiLevelTest, ThreeCharactersAfterTheFirstHyphen) {
    struct Case {
        const char* text;
        int level;
    };
    // At most three characters are read, so "100x" gives 100, and a trailing blank as in "29 " is
    // accepted. Other leftovers spoil the number: the kernel text yields "13-", which gives 0,
    // just like text with no hyphen or nothing after it.
    const Case cases[] = {
        {"Android OS 10 / API-29 (QKQ1)", 29}, {"API-33", 33}, {"x-29 y-31", 29}, {"API-100x", 100},
        {"no hyphen here", 0}, {"API-", 0}, {"API-ab1", 0}, {"Linux 6.1.0-13-amd64", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DataModel::ParseAndroidApiLevel(c.text), c.level) << c.text;
}

// A catalog object in a context with a store.
class DataModelTest : public ::testing::Test, protected game_test::GameContext {
protected:
    // Each call creates another object with its own catalog. A second catalog removes itself once
    // a frame runs, so tests that call this twice must not keep using the later one after that.
    DataModel* Make(CatalogContent content) {
        return ctx().CreateGameObject("DataModel")->AddComponent<DataModel>(std::move(content));
    }
    static game::SkinData Skin(const char* id) {
        game::SkinData s;
        s.shopItem.id = id;
        // The template name is derived from the id, so a test can tell from the name alone which
        // entry a lookup returned.
        s.templateName = std::string("Skin_") + id;
        return s;
    }
    static game::CatalogEntry Entry(const char* id) { return {game::ShopItem{.id = id}, std::string("T_") + id}; }
};

TEST_F(DataModelTest, SkinLookupTriesBothListsThenFallsBack) {
    CatalogContent c;
    c.Skins = {Skin("a"), Skin("b")};
    c.Skins2 = {Skin("c"), Skin("b2")};
    auto* dm = Make(c);
    EXPECT_EQ(dm->GetSkinById("b")->templateName, "Skin_b");
    EXPECT_EQ(dm->GetSkinById("c")->templateName, "Skin_c");
    // An unknown id falls back to the first entry of Skins, so a character still gets a look. The
    // wearable lookups below have no such fallback and give null.
    EXPECT_EQ(dm->GetSkinById("nope")->templateName, "Skin_a");
    EXPECT_EQ(dm->GetSkinById("")->templateName, "Skin_a");
    EXPECT_EQ(Make({})->GetSkinById("a"), nullptr);  // no skins at all: nothing, not a crash
}

TEST_F(DataModelTest, WearableLookupsGiveNothingForUnknownIds) {
    CatalogContent c;
    c.Hats = {Entry("h1"), Entry("h2")};
    c.Shoes = {Entry("s1")};
    c.Eyes = {Entry("e1")};
    c.Smiles = {Entry("m1")};
    c.Bodyguards = {Entry("g1"), Entry("g2")};
    auto* dm = Make(c);
    EXPECT_EQ(dm->GetHatById("h2")->templateName, "T_h2");
    EXPECT_EQ(dm->GetShoesById("s1")->templateName, "T_s1");
    EXPECT_EQ(dm->GetEyeById("e1")->templateName, "T_e1");
    EXPECT_EQ(dm->GetSmileById("m1")->templateName, "T_m1");
    // Ids from peers' instantiation data may be anything.
    EXPECT_EQ(dm->GetHatById("s1"), nullptr);
    // A lone 0xFF byte is not valid UTF-8; it has to end as an ordinary miss and not upset the
    // lookup.
    EXPECT_EQ(dm->GetSmileById("\xff"), nullptr);
    EXPECT_EQ(dm->GetGuardByShopId("g2")->templateName, "T_g2");
    EXPECT_EQ(dm->BodyguardTemplateName("g1"), "T_g1");
    // This lookup returns a name and not a pointer, so a miss is an empty string.
    EXPECT_EQ(dm->BodyguardTemplateName("zz"), "");
}

TEST_F(DataModelTest, MapsAreSortedHighestOrderFirstAndPlaygroundIsNotSearched) {
    CatalogContent c;
    c.Maps = {{MapID::City, "City", "", 1.0f}, {MapID::Airport, "Airport", "", 3.0f}, {MapID::Farm, "Farm", "", 2.0f}};
    // City is deliberately in two lists, here with the highest order number of all, to show that
    // the search goes list by list and ignores that number between lists.
    c.ZombieMaps = {{MapID::ZArena1, "Arena", "", 1.0f, true}, {MapID::City, "Zombie city", "", 9.0f, true}};
    c.FunPhysicsMaps = {{MapID::FunPhysicsBase, "Playground", "", 1.0f}};
    auto* dm = Make(c);
    ASSERT_EQ(dm->Maps.size(), 3u);
    // The entries were given with orders 1, 3, 2 and come out as 3, 2, 1, so the catalog sorts its
    // own copy and does not rely on the order in the content.
    EXPECT_EQ(dm->Maps[0].mapID, MapID::Airport);
    EXPECT_EQ(dm->Maps[1].mapID, MapID::Farm);
    EXPECT_EQ(dm->Maps[2].mapID, MapID::City);
    EXPECT_EQ(dm->GetMap(MapID::City)->name, "City");  // Maps before ZombieMaps
    EXPECT_EQ(dm->GetMap(MapID::ZArena1)->name, "Arena");
    // The map is present in FunPhysicsMaps, yet the lookup misses it; Space below is missed
    // because it is in no list.
    EXPECT_EQ(dm->GetMap(MapID::FunPhysicsBase), nullptr);
    EXPECT_EQ(dm->GetMap(MapID::Space), nullptr);
}

TEST_F(DataModelTest, TeamIconsWheelsAndCategories) {
    CatalogContent c;
    c.teamA_Icon = "blue";
    c.teamB_Icon = "red";
    c.Wheels = {{game::WheelType::WheelMonster, "Big"}, {game::WheelType::WheelMonster, "Second"}};
    auto* dm = Make(c);
    EXPECT_EQ(dm->TeamIcon(game::TeamID::TeamA), "blue");
    EXPECT_EQ(dm->TeamIcon(game::TeamID::TeamB), "red");
    EXPECT_EQ(dm->TeamIcon(game::TeamID::None), "");
    // Two wheels share the type, and the first one listed wins.
    EXPECT_EQ(dm->GetWheelByType(game::WheelType::WheelMonster)->templateName, "Big");
    EXPECT_EQ(dm->GetWheelByType(game::WheelType::Wheel1), nullptr);
    EXPECT_EQ(dm->GetInvCategory(InventoryCategoryType::Pets), nullptr);
    // Without any categories there is no vehicle list to hand out, so callers get an empty one
    // they can loop over without a null check.
    EXPECT_TRUE(dm->Vehicles().empty());
}

TEST_F(DataModelTest, FirstLaunchIsTrueOnlyOnTheFirstStartAfterInstall) {
    Make({});
    EXPECT_TRUE(DataModel::isFirstLaunch());
    // Creating the catalog leaves -1 in the store as the mark that a start has taken place. The
    // answer for the running process is still true.
    EXPECT_EQ(store().GetInt("isFirstLaunch"), -1);
    ctx().RunFrames(1);
    // A later process on the same store.
    game_test::GameContext later;
    // Each GameContext has its own in-memory store, so the mark is copied across to imitate a
    // restart. The newer context is also the current one, which makes the static call below answer
    // for it.
    later.store().SetInt("isFirstLaunch", store().GetInt("isFirstLaunch"));
    later.ctx().CreateGameObject("DataModel")->AddComponent<DataModel>();
    EXPECT_FALSE(DataModel::isFirstLaunch());
}

TEST_F(DataModelTest, LoadingNumbersItemsAfterATenthOfASecond) {
    CatalogContent c = Shipped();
    auto* dm = Make(c);
    int raised = 0;
    // Subscribed before any frame runs, so the single event cannot be missed. The handler captures
    // a local by reference and is therefore removed again before the test ends.
    auto token = DataModel::TemplatesLoaded().Subscribe([&] { ++raised; });
    ctx().RunFrames(4);  // 0.08 s
    EXPECT_FALSE(DataModel::isTemplatesLoaded());
    // Frames last 0.02 s: four of them reach 0.08 s, short of the 0.1 s delay, and three more
    // reach 0.14 s, past it.
    ctx().RunFrames(3);
    EXPECT_TRUE(DataModel::isTemplatesLoaded());
    EXPECT_EQ(raised, 1);
    for (const auto& cat : dm->InventoryCategories) {
        for (size_t i = 0; i < cat.items.size(); ++i) {
            const auto& it = cat.items[i];
            // An item's id is its position in its category after sorting, so the same id occurs in
            // several categories and needs categoryId to be unique.
            EXPECT_EQ(it.id, i);
            EXPECT_EQ(it.categoryId, cat.id);
            EXPECT_EQ(it.category, cat.categoryType);
            EXPECT_EQ(it._templateName, it.objectName);
            if (i > 0) {
                // Highest order comes first, and equal orders are allowed.
                EXPECT_GE(cat.items[i - 1].order, it.order);
            }
        }
    }
    dm->UpdateInventoryItemsList();  // once per process
    EXPECT_EQ(raised, 1);
    DataModel::TemplatesLoaded().Unsubscribe(token);

    // Spawnable lookups over the loaded lists.
    EXPECT_EQ(dm->GetPetByShopId("pet_horse")->objectName, "Horse");
    EXPECT_EQ(dm->GetPetByShopId("car_police"), nullptr);  // pets only
    EXPECT_EQ(dm->GetInvObjectByShopId("car_police")->objectName, "PoliceCar");
    EXPECT_EQ(dm->GetInvObjectByShopId("no_such"), nullptr);
    // Compares addresses: Vehicles() hands out the list at index 1 itself and not a copy. This is
    // why the content check insists on that index for the Vehicles category.
    EXPECT_EQ(&dm->Vehicles(), &dm->InventoryCategories[1].items);
}

TEST_F(DataModelTest, ASecondCatalogDestroysItself) {
    auto* first = Make({});
    auto* second = Make({});
    ctx().RunFrames(1);
    // The first catalog stays the instance. The pointer to the second one is dead after this frame
    // and must not be followed.
    EXPECT_EQ(DataModel::instance(), first);
    EXPECT_EQ(ctx().FindObjectsOfType<DataModel>().size(), 1u);
    (void)second;
}

// ---------------------------------------------------------------- shipped content

TEST(ShippedCatalogTest, LoadsAndPassesItsOwnChecks) {
    game::CatalogLoadResult r = game::LoadCatalogDir(kCatalogDir);
    for (const auto& e : r.errors) ADD_FAILURE() << e;
    for (const auto& e : game::ValidateCatalog(r.content)) ADD_FAILURE() << e;
}

TEST(ShippedCatalogTest, HoldsRealContentForEveryList) {
    const CatalogContent c = Shipped();
    // Most sizes here are minimums, so content can grow without touching the test; the category
    // and map counts further down are exact.
    EXPECT_GE(c.Skins.size() + c.Skins2.size(), 12u);
    EXPECT_GE(c.Hats.size(), 10u);
    EXPECT_GE(c.Shoes.size(), 8u);
    EXPECT_GE(c.Eyes.size(), 8u);
    EXPECT_GE(c.Smiles.size(), 8u);
    EXPECT_GE(c.Weapons.size(), 12u);
    EXPECT_GE(c.Bodyguards.size(), 4u);
    std::set<std::string> kinds;
    for (const auto& w : c.Weapons) kinds.insert(w.kind);
    for (const char* k : {"pistol", "rifle", "shotgun", "sniper", "machinegun", "melee", "launcher", "flamethrower",
                          "gravitygun", "spawner"})
        EXPECT_TRUE(kinds.count(k)) << k;
    // Stops the test on a mismatch, because the loops below index categories 0 and 3 directly.
    ASSERT_EQ(c.InventoryCategories.size(), 7u);
    for (const char* obj : {"TimeBomb", "GroundMine", "ExplosiveBarrel"}) {
        bool found = false;
        for (const auto& it : c.InventoryCategories[0].items) found |= it.objectName == obj;
        EXPECT_TRUE(found) << obj;
    }
    bool horse = false;
    for (const auto& it : c.InventoryCategories[3].items) horse |= it.objectName == "Horse";
    EXPECT_TRUE(horse);
    EXPECT_EQ(c.ZombieMaps.size(), 3u);
    ASSERT_EQ(c.FunPhysicsMaps.size(), 1u);
    EXPECT_EQ(c.FunPhysicsMaps[0].mapID, MapID::FunPhysicsBase);
    // With 3 zombie maps and 1 playground, this leaves exactly 30 entries in Maps.
    EXPECT_EQ(c.Maps.size() + c.ZombieMaps.size() + c.FunPhysicsMaps.size(), 34u);
    EXPECT_FALSE(c.privacyPolicyUrl.empty());
}

// Each content fault the checks must catch, made on a copy of the shipped catalog.
TEST(CatalogChecksTest, EachFaultIsReported) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each one changes
        // just the catalog passed to it.
        void (*mutate)(CatalogContent&);
        const char* expect;
    };
    // The rows lean on the layout of the shipped files: each pop_back expects Food, ZTown3 or
    // WoodWheel to be last in its list, and the indexed rows need that many entries. Reordering
    // the content means adjusting these rows.
    const Case cases[] = {
        {"duplicate hat", [](CatalogContent& c) { c.Hats[2].shopItem.id = c.Hats[1].shopItem.id; }, "Hats[2]: duplicate id"},
        {"duplicate across skin lists", [](CatalogContent& c) { c.Skins2[1].shopItem.id = c.Skins[0].shopItem.id; }, "Skins2[1]: duplicate id"},
        {"duplicate inventory object", [](CatalogContent& c) { c.InventoryCategories[2].items[1].objectName = c.InventoryCategories[2].items[0].objectName; }, "InventoryCategories[2].items[1]: duplicate id"},
        {"missing category", [](CatalogContent& c) { c.InventoryCategories.pop_back(); }, "no Food category"},
        {"vehicles moved", [](CatalogContent& c) { std::swap(c.InventoryCategories[1], c.InventoryCategories[2]); }, "Vehicles category must be at index 1"},
        {"map in no list", [](CatalogContent& c) { c.ZombieMaps.pop_back(); }, "ZTown3 is in no map list"},
        {"map twice", [](CatalogContent& c) { c.Maps.push_back(c.Maps[0]); }, "is listed twice"},
        {"wheel missing", [](CatalogContent& c) { c.Wheels.pop_back(); }, "no WoodWheel wheel"},
        {"paid default", [](CatalogContent& c) { c.Hats[0].shopItem.isFreeGood = false; }, "Hats[0]"},
        {"empty id", [](CatalogContent& c) { c.Weapons[3].shopItem.id.clear(); }, "Weapons[3]: empty id"},
    };
    const CatalogContent shipped = Shipped();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one fault from adding its errors to the next.
        CatalogContent copy = shipped;
        c.mutate(copy);
        auto errors = game::ValidateCatalog(copy);
        bool found = false;
        // One change can cause several messages, so it is enough that one of them contains the
        // expected text.
        for (const auto& e : errors) found |= e.find(c.expect) != std::string::npos;
        EXPECT_TRUE(found) << "errors: " << ::testing::PrintToString(errors);
    }
}

TEST(CatalogParseTest, BadDocumentsAreReportedWithTheirPlace) {
    struct Case {
        const char* json;
        const char* expect;
    };
    // Each row breaks one thing, and the expected text names the spot where it matters. The limits
    // come from the target types: 3000000000 is above the int maximum of 2147483647, 1e300 is
    // beyond a float, and a category id of 300 does not fit 0 to 255.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "expected an object"},
        {R"({"Hatz": []})", "Hatz: unknown catalog key"},
        {R"({"Hats": [{"id": "a", "price": "ten", "isFreeGood": false, "openingLevel": 0, "experience": 0, "template": "T"}]})", "Hats[0].price: expected a whole number"},
        {R"({"Hats": [{"id": "a", "isFreeGood": false, "openingLevel": 0, "experience": 0, "template": "T"}]})", "Hats[0]: missing \"price\""},
        // Numbers with no int or float: the largest unsigned would wrap to a price of -1.
        {R"({"Hats": [{"id": "a", "price": 18446744073709551615, "isFreeGood": false, "openingLevel": 0, "experience": 0, "template": "T"}]})", "Hats[0].price: out of range"},
        {R"({"Hats": [{"id": "a", "price": 3000000000, "isFreeGood": false, "openingLevel": 0, "experience": 0, "template": "T"}]})", "Hats[0].price: out of range"},
        {R"({"Hats": [{"id": "a", "price": 1, "isFreeGood": false, "openingLevel": 0, "experience": 0, "template": "T", "scaleForShop": 1e300}]})", "Hats[0].scaleForShop: out of range"},
        {R"({"Maps": [{"mapID": "Atlantis", "name": "A", "order": 1}]})", "unknown map \"Atlantis\""},
        {R"({"Wheels": [{"type": "Square", "template": "T"}]})", "unknown value \"Square\""},
        {R"({"InventoryCategories": [{"id": 300, "categoryType": "Props", "name": "P", "items": []}]})", "must be 0 to 255"},
        {R"({"teams": {"teamA_Color": "12345", "teamB_Color": "FFFFFF", "teamA_Icon": "a", "teamB_Icon": "b"}})", "expected RRGGBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = game::ParseCatalogJson(c.json, "test.json");
        bool found = false;
        for (const auto& e : r.errors) found |= e.find(c.expect) != std::string::npos;
        EXPECT_TRUE(found) << ::testing::PrintToString(r.errors);
    }
}

TEST(CatalogParseTest, AMissingFolderIsAnError) {
    auto r = game::LoadCatalogDir("/nonexistent/catalog");
    // Must hold before errors[0] is read, since an empty list has no first element.
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.errors[0].find("missing"), std::string::npos);
}

}  // namespace
