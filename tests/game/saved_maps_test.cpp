// Saved maps: the stored text byte for byte, the lenient reader, the index, and what a broken or
// hostile stored text can no longer do.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTestUtil.h"
#include "engine/store/ContextStore.h"
#include "engine/store/SettingsStore.h"
#include "game/catalog/CatalogLoader.h"
#include "game/catalog/DataModel.h"
#include "game/persistence/Prefs.h"
#include "game/sandbox/GameSavingManager.h"
#include "../store/TempDir.h"

namespace {

using game::GameSavingManager;
using game::SavedGameItem;

// Numbers are plain from 0.0001 up to 1E+14 and take an exponent outside that range, with a sign
// and at least two digits: 1e-5f gives "1E-05" and 1e15f gives "1E+15". The limit cases sit in
// pairs on both sides of each switch, so a moved threshold shows up here.
TEST(SavedMapText, FloatsAreShortestRoundTripWithAPointAndExponentsAtTheEnds) {
    const struct { float v; const char* text; } cases[] = {
        {0.0f, "0"}, {-0.0f, "-0"}, {1.0f, "1"}, {-2.25f, "-2.25"}, {0.1f, "0.1"}, {1.5f, "1.5"},
        {359.9f, "359.9"}, {123456.7f, "123456.7"}, {0.0001f, "0.0001"}, {0.00012345f, "0.00012345"},
        {1e-5f, "1E-05"}, {-2.5e-7f, "-2.5E-07"}, {1e14f, "100000000000000"}, {1e15f, "1E+15"},
        {3.4028235e38f, "3.4028235E+38"}, {16777216.0f, "16777216"}, {1.0e-45f, "1E-45"},
    };
    // The text comparison is what protects the sign of -0.0f: the read-back below compares floats,
    // and 0 equals -0 there.
    for (const auto& c : cases) {
        EXPECT_EQ(GameSavingManager::FormatFloat(c.v), c.text) << c.text;
        // Every text reads back as the very same float.
        EXPECT_EQ(std::strtof(GameSavingManager::FormatFloat(c.v).c_str(), nullptr), c.v) << c.text;
    }
}

// Pins the exact layout, spaces included: one space after each colon, none after the commas
// between members. A change in BuildText that still parses would fail here.
TEST(SavedMapText, EmptySceneAndTwoObjectsByteForByte) {
    EXPECT_EQ(GameSavingManager::BuildText("Empty", "My map game_03:12:45", {}),
              "{ \"scene_name\": \"Empty\",\"custom_game_title\": \"My map game_03:12:45\",\"objects\": []}");
    // The initialisers give id first and category second, while the text writes catId first, so
    // {11, 2, "Ramp"} must come out as "catId": 2,"id": 11. The differing values catch a swap.
    const std::vector<SavedGameItem> two = {
        {0, 0, "WoodenBox", {1.5f, 0, -3.25f}, {0, 90, 0}},
        {11, 2, "Ramp", {1e-5f, 2.5e15f, 0.1f}, {359.5f, 0.5f, 180}},
    };
    // Quotes, backslashes and the newline in the title are escaped. Every object is followed by a
    // comma, the last one too, so a filled list ends in "},]}" and the reader has to accept that.
    EXPECT_EQ(GameSavingManager::BuildText("City", "a \"b\" \\ c\n", two),
              "{ \"scene_name\": \"City\",\"custom_game_title\": \"a \\\"b\\\" \\\\ c\\n\",\"objects\": ["
              "{\"catId\": 0,\"id\": 0,\"prefab\": \"WoodenBox\",\"px\": 1.5,\"py\": 0,\"pz\": -3.25,\"rx\": 0,\"ry\": 90,\"rz\": 0},"
              "{\"catId\": 2,\"id\": 11,\"prefab\": \"Ramp\",\"px\": 1E-05,\"py\": 2.5E+15,\"pz\": 0.1,\"rx\": 359.5,\"ry\": 0.5,\"rz\": 180},"
              "]}");
}

TEST(SavedMapText, TitlesWithQuotesBackslashesControlsAndCyrillicRoundTrip) {
    // The \x01 has no short escape in JSON, and the slashes check that the reader gives back the
    // same title however the writer treats them.
    for (const std::string& title : {std::string("Дом \"мечты\""), std::string("back\\slash"), std::string("tab\tand\x01"),
                                    std::string("/ slash </script>")}) {
        const auto info = GameSavingManager::ParseText(GameSavingManager::BuildText("Empty", title, {}));
        ASSERT_TRUE(info) << title;
        EXPECT_EQ(info->title, title);
    }
}

TEST(SavedMapText, TheReaderIsLenient) {
    // A comma before the closing bracket, missing members, exponents, spacing of other writers.
    const auto info = GameSavingManager::ParseText(
        "{\"scene_name\":\"Empty\",\"objects\":[ {\"prefab\": \"WoodenBox\", \"px\": 1e2, \"py\": -2.5E-1, \"rz\": 5},"
        " {\"catId\": 300, \"id\": 7}, ]}");
    // The ASSERT forms stop the test before a refused text or a missing list would be
    // dereferenced.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sceneName, "Empty");
    EXPECT_EQ(info->title, "");
    ASSERT_TRUE(info->items);
    // The comma before the bracket must not add an empty third record.
    ASSERT_EQ(info->items->size(), 2u);
    const SavedGameItem& a = (*info->items)[0];
    EXPECT_EQ(a.templateName, "WoodenBox");
    EXPECT_FLOAT_EQ(a.position.x, 100);
    EXPECT_FLOAT_EQ(a.position.y, -0.25f);
    // "pz" is not in the text, so the coordinate falls back to 0.
    EXPECT_FLOAT_EQ(a.position.z, 0);
    EXPECT_FLOAT_EQ(a.rotation.z, 5);
    const SavedGameItem& b = (*info->items)[1];
    EXPECT_EQ(b.categoryId, 300 % 256);  // kept in 8 bits
    EXPECT_EQ(b.id, 7);
    EXPECT_EQ(b.templateName, "");

    // Without "objects" the list is empty, not absent: a rebuild still clears the map.
    const auto none = GameSavingManager::ParseText("{ \"scene_name\": \"Empty\"}");
    ASSERT_TRUE(none && none->items);
    EXPECT_TRUE(none->items->empty());
}

TEST(SavedMapText, BrokenTextsAreRefusedAndNonFiniteRecordsSkipped) {
    // Three kinds of refusal: a top level that is not an object, a known member of the wrong type,
    // and text that is empty, malformed or cut off. Missing members are accepted, wrongly typed
    // ones are not.
    const char* refused[] = {
        "", "not json", "[1, 2]", "\"a text\"", "{ \"scene_name\": 5}", "{ \"custom_game_title\": []}",
        "{ \"objects\": {}}", "{ \"objects\": [5]}", "{ \"objects\": [{\"px\": \"1\"}]}",
        "{ \"objects\": [{\"prefab\": 3}]}", "{ \"objects\": [{\"catId\": true}]}", "{ \"objects\": [",
    };
    for (const char* text : refused) {
        std::string why;
        EXPECT_FALSE(GameSavingManager::ParseText(text, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
    // 1e39 is above the largest float, about 3.4e38, and -1e300 fits a double but not a float.
    // Each costs only its own record, so "C" is kept.
    const auto info = GameSavingManager::ParseText(
        "{ \"objects\": [{\"prefab\": \"A\", \"px\": 1e39},{\"prefab\": \"B\", \"py\": -1e300},{\"prefab\": \"C\"},]}");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->items->size(), 1u);
    EXPECT_EQ((*info->items)[0].templateName, "C");
}

// A game context with the shipped catalog, so the sandbox objects are known by name.
class SavedMapsStore : public ::testing::Test {
protected:
    SavedMapsStore() {
        managers = game.ctx().CreateGameObject("Managers");
        managers->AddComponent<game::DataModel>(game::LoadCatalogDir(game_test::DataPath("catalog")).content);
    }
    // The title inside the text is always "t", whatever name it is stored under, so the index
    // tests depend on the title passed to StoreText.
    std::string Text(const std::string& scene, const std::vector<SavedGameItem>& items) {
        return GameSavingManager::BuildText(scene, "t", items);
    }
    // The member shares its name with the namespace; game:: still finds the namespace, because
    // lookup before :: ignores variables.
    game_test::GameContext game;
    engine::GameObject* managers;
};

TEST_F(SavedMapsStore, TheIndexListsEachTitleOnceAndDeletingRemovesTextAndTitle) {
    EXPECT_TRUE(GameSavingManager::StoreText("first", Text("Empty", {})));
    EXPECT_EQ(game::prefs::GetString(game::keys::all_game_titles), "first");  // no separator
    EXPECT_TRUE(GameSavingManager::StoreText("Дом \"мечты\"", Text("City", {})));
    // Saving "first" again after a second title must keep its place in the index and not append
    // it.
    EXPECT_TRUE(GameSavingManager::StoreText("first", Text("City", {{0, 0, "Ramp", {}, {}}})));
    EXPECT_EQ(game::prefs::GetString(game::keys::all_game_titles), "first|||Дом \"мечты\"");
    EXPECT_EQ(GameSavingManager::GetSavedGamesList(), (std::vector<std::string>{"first", "Дом \"мечты\""}));
    // The second save replaced the text.
    auto first = GameSavingManager::GetSavedGame("first");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sceneName, "City");
    ASSERT_EQ(first->items->size(), 1u);

    // An index written twice by an older save still shows one row, and deleting drops all copies.
    game::prefs::SetString(game::keys::all_game_titles, "first|||Дом \"мечты\"|||first");
    // Three entries are in the index, but the repeated "first" is listed once.
    EXPECT_EQ(GameSavingManager::GetSavedGamesList().size(), 2u);
    GameSavingManager::RemoveGame("first");
    EXPECT_EQ(game::prefs::GetString(game::keys::all_game_titles), "Дом \"мечты\"");
    // A map's text is stored under its title as the key, so removal has to clear that key as well
    // as the index entry.
    EXPECT_FALSE(game::prefs::HasKey("first"));
    GameSavingManager::RemoveGame("unknown");
    EXPECT_EQ(game::prefs::GetString(game::keys::all_game_titles), "Дом \"мечты\"");
    GameSavingManager::RemoveGame("Дом \"мечты\"");
    EXPECT_EQ(game::prefs::GetString(game::keys::all_game_titles), "");
    // An empty index must give no rows, not one row with an empty title.
    EXPECT_TRUE(GameSavingManager::GetSavedGamesList().empty());
}

TEST_F(SavedMapsStore, TitlesThatWouldBreakTheIndexOrASettingAreRefused) {
    // Titles share their keys with the settings, so a map stored as "Currency" would overwrite
    // this value. It is set first so that the check after the loop can notice.
    game::prefs::SetInt(game::keys::Currency, 250);
    for (const char* title : {"", "a|||b", "a|b", "Currency", "all_game_titles", "PlayerName"}) {
        std::string why;
        EXPECT_FALSE(GameSavingManager::StoreText(title, Text("Empty", {}), &why)) << title;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(game::prefs::GetInt(game::keys::Currency), 250);
    EXPECT_EQ(game::prefs::GetString(game::keys::all_game_titles), "");
    // CleanTitle drops every bar, even a single one, which matches StoreText refusing "a|b".
    EXPECT_EQ(GameSavingManager::CleanTitle("my|||map|"), "mymap");
}

TEST_F(SavedMapsStore, ABrokenOrForeignStoredTextLoadsNothing) {
    // A null text means the title is listed but nothing is stored under it. The last two texts are
    // well formed, and ParseText accepts a missing scene, so GetSavedGame must check the scene
    // itself.
    const struct { const char* title; const char* text; } bad[] = {
        {"no text", nullptr},
        {"garbage", "{{{"},
        {"a list", "[]"},
        {"wrong type", "{ \"scene_name\": \"Empty\",\"objects\": [{\"px\": \"x\"}]}"},
        {"unknown scene", "{ \"scene_name\": \"Atlantis\",\"objects\": []}"},
        {"no scene", "{ \"objects\": []}"},
    };
    std::string index;
    for (const auto& b : bad) {
        // Written straight through prefs, since the aim is to have these texts in the store as
        // they are, without going through StoreText.
        if (b.text) game::prefs::SetString(b.title, b.text);
        index += std::string(index.empty() ? "" : "|||") + b.title;
    }
    game::prefs::SetString(game::keys::all_game_titles, index);
    for (const auto& b : bad) {
        std::string why;
        EXPECT_FALSE(GameSavingManager::GetSavedGame(b.title, &why)) << b.title;
        // The reason must name the title that failed.
        EXPECT_NE(why.find(b.title), std::string::npos) << why;
    }
    EXPECT_FALSE(GameSavingManager::GetSavedGame("never listed"));

    // Case does not matter for the map; only the inventory's objects survive the reading.
    game::prefs::SetString("mixed", "{ \"scene_name\": \"empty\",\"objects\": [{\"prefab\": \"PlayerPrefab\"},"
                                    "{\"prefab\": \"Managers\"},{\"prefab\": \"WoodenBox\",\"px\": 2},]}");
    game::prefs::SetString(game::keys::all_game_titles, index + "|||mixed");
    const auto mixed = GameSavingManager::GetSavedGame("mixed");
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->items->size(), 1u);
    EXPECT_EQ((*mixed->items)[0].templateName, "WoodenBox");
}

TEST(SavedMapsDurability, ASavedTitleIsNeverOnDiskWithoutItsText) {
    // Declared outside the inner block, so the directory outlives the context and the store that
    // has its file open.
    store_test::TempDir dir;
    const std::string file = dir.path() + "/settings.db";
    {
        engine::Context ctx({.virtualDt = 0.02});
        ctx.log().SetStderr(false);
        engine::Context::Scope scope(ctx);
        // StoreText takes no context or store argument, so the scope and the attached store must
        // be in place before it is called.
        engine::AttachSettingsStore(ctx, engine::SettingsStore::Open(file, ctx.log()));
        ASSERT_TRUE(GameSavingManager::StoreText("kept", GameSavingManager::BuildText("Empty", "kept", {})));
        // No frame ends here: what is on disk is what the save itself wrote.
        engine::Log log;
        log.SetStderr(false);
        // A second, read-only store opens the same file while the first is still alive, so the
        // values come from disk and not from the first store's memory.
        auto reread = engine::SettingsStore::Open(file, log, engine::SettingsStore::OpenMode::ReadOnly);
        EXPECT_EQ(reread->GetString("all_game_titles"), "kept");
        EXPECT_EQ(reread->GetString("kept"), GameSavingManager::BuildText("Empty", "kept", {}));
    }
}

}  // namespace
