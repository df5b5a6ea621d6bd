// The text tables: the shipped files' content, and what a missing or broken file does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "game/localization/Localization.h"

namespace {

namespace fs = std::filesystem;
using game::LocalizatioManager;

// Every key the interface asks for, in the order the tables keep them: the files must agree
// with the code's list.
const std::vector<std::string> kExpectedKeys(game::kLocalizationKeys.begin(), game::kLocalizationKeys.end());

// Checks the two shipped language files against the key list in the code, then the loader's
// behaviour on damaged data. The first tests read the files with a JSON parser of their own, so
// they judge the content independently of the game's loader. The BrokenTables fixture writes bad
// files into a temporary folder and loads them through the game, where a fault must end in a log
// line and "not found" answers, not in a failed start.
std::string LangFile(const char* name) { return std::string(TT_DATA_DIR) + "/lang/" + name; }

// Uses ordered_json because the plain json type sorts its keys, which would hide the order in the
// file. Broken JSON makes parse throw, which fails the test.
nlohmann::ordered_json ReadOrdered(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return nlohmann::ordered_json::parse(in);
}

class TableFile : public ::testing::TestWithParam<const char*> {};

TEST_P(TableFile, HoldsExactlyTheKeysInOrderWithATextEach) {
    const auto doc = ReadOrdered(LangFile(GetParam()));
    ASSERT_TRUE(doc.is_object());
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) {
        keys.push_back(key);
        ASSERT_TRUE(value.is_string()) << key;
        EXPECT_FALSE(value.get<std::string>().empty()) << key;
    }
    // Comparing whole vectors catches a missing key, an extra one and a wrong order in one go.
    EXPECT_EQ(keys, kExpectedKeys);
    // The raw text, so a key written twice (which a parser folds into one) is caught too.
    std::ifstream in(LangFile(GetParam()), std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), {});
    for (const auto& key : kExpectedKeys) {
        // The colon keeps a text that happens to equal a key from counting. It must follow the
        // quote directly, so a space before the colon in a file would make the key look absent.
        const std::string quoted = "\"" + key + "\":";
        const size_t first = raw.find(quoted);
        EXPECT_NE(first, std::string::npos) << key;
        // For an absent key first is npos and first + 1 wraps to 0; the second search then finds
        // nothing either, and the check above alone reports it.
        EXPECT_EQ(raw.find(quoted, first + 1), std::string::npos) << key << " written twice";
    }
}

TEST_P(TableFile, LoadsWithoutAComplaint) {
    engine::Context ctx;
    ctx.log().SetStderr(false);
    // Capturing starts before the load, as a warning about the file is logged while it is being
    // read.
    ctx.log().StartCapture();
    const auto table = game::LoadLocalizedStrings(ctx, LangFile(GetParam()));
    EXPECT_EQ(table.size(), kExpectedKeys.size());
    EXPECT_TRUE(ctx.log().TakeCaptured().empty());
}

// Runs the TableFile tests once for each of the two files; a further language needs its file name
// here.
INSTANTIATE_TEST_SUITE_P(Lang, TableFile, ::testing::Values("english.json", "russian.json"));

// The interface's 58 keys come first, from "play" to "hide"; the room server's messages follow.
TEST(TableFiles, TheCodesKeyListStartsWithThe58InterfaceKeysFromPlayToHide) {
    // Stops the test on a short list, as the indexes below reach up to 57.
    ASSERT_GE(kExpectedKeys.size(), 58u);
    EXPECT_EQ(kExpectedKeys.front(), "play");
    EXPECT_EQ(kExpectedKeys[48], "raund_completed");
    // Indexes start at 0, so the 58th key is at 57. A key inserted among the first 58 shifts this
    // one and fails the check.
    EXPECT_EQ(kExpectedKeys[57], "hide");
    const std::set<std::string> distinct(kExpectedKeys.begin(), kExpectedKeys.end());
    // The set drops repeated keys, so the sizes differ as soon as one key is listed twice.
    EXPECT_EQ(distinct.size(), kExpectedKeys.size());
}

TEST(TableFiles, FixedTextsStandAsWritten) {
    // A null russian text means that the Russian wording is not pinned down; the loop then checks
    // the English one alone.
    struct Fixed { const char* key; const char* english; const char* russian; };
    const Fixed fixed[] = {
        {"play", "Play", "Играть"},
        {"play_single", "Single game", "Single game"},
        {"team_fight", "Team fight", "Командный бой"},
        {"deathmatch", "Deathmatch", "Все против всех"},
        {"sandbox", "Sandbox", "Песочница"},
        {"loading", "Loading...", "Загрузка..."},
        {"apply", "Apply", "Применить"},
        {"not_enough_money", "Not enough money", "Не хватает монет чтобы получить"},
        {"shop_screen_title", "Shop", "Настройки игрока"},
        {"waiting_other_players", "Waiting other players . . .", "Ожидание других игроков"},
        {"me_was_kicked_msg", "You was kicked from the room", "Тебя кикнули o_O"},
        {"won", "Won", "выиграла"},
        {"it_is_a_draw", "It's a draw", "Ничья"},
        {"player_name", "Player", "Игрок"},
        {"raund_completed", "Raund completed", "Раунд окончен"},
        {"join_team_lbl", "Join team", "Выбери команду"},
        {"too_many_objects", "Too many objects in the scene, remove some to create new",
         "Слишком много объектов на сцене, удалите некоторые чтобы создать новые"},
        {"too_many_vehicles", "Too many vehicles in the scene, remove some to create new",
         "Слишком много машин на сцене, удалите некоторые чтобы создать новые"},
        {"back", "Back", nullptr},
        {"menu", "Menu", nullptr},
        {"coins", "coins", nullptr},
    };
    const auto en = ReadOrdered(LangFile("english.json"));
    const auto ru = ReadOrdered(LangFile("russian.json"));
    for (const auto& f : fixed) {
        // The default "" turns a missing key into a plain mismatch that names the key.
        EXPECT_EQ(en.value(f.key, ""), f.english) << f.key;
        if (f.russian) {
            EXPECT_EQ(ru.value(f.key, ""), f.russian) << f.key;
        }
    }
    // Two-line texts, in both languages.
    for (const char* key : {"ads_try_others", "free_coins", "failed_to_load_video", "new_version_msg"}) {
        EXPECT_NE(en.value(key, "").find('\n'), std::string::npos) << key;
        EXPECT_NE(ru.value(key, "").find('\n'), std::string::npos) << key;
    }
}

// A data folder of the test's own, removed afterwards.
class BrokenTables : public ::testing::Test {
protected:
    // The process id and the test's name make the folder unique among tests running side by side.
    // Leftovers of an earlier run under the same name are removed first, so that a test starts
    // without any files.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("tt_loc_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "lang");
        ctx_.log().SetStderr(false);
        ctx_.log().StartCapture();
    }
    void TearDown() override { fs::remove_all(root_); }
    // Replaces the file if it exists. Binary mode keeps the bytes as given, which the case with
    // invalid UTF-8 depends on.
    void Write(const char* name, const std::string& text) {
        std::ofstream(root_ / "lang" / name, std::ios::binary) << text;
    }
    std::string root() const { return root_.string(); }

    fs::path root_;
    engine::Context ctx_{{.seed = 1, .virtualDt = 0.02}};
    // Makes ctx_ the current Context, which the manager's static lookups below answer for.
    engine::Context::Scope scope_{ctx_};
};

TEST_F(BrokenTables, MissingAndUnreadableFilesAreLoggedAndEveryLookupIsNotFound) {
    // A null content stands for no file at all, in contrast to "", an existing file of zero
    // length, which is reported differently.
    struct Case { const char* content; const char* logged; };
    const Case cases[] = {
        {nullptr, "cannot be read"},
        {"", "not valid JSON"},
        {"{ \"play\": \"Play\", ", "not valid JSON"},
        {"{\"play\": \"Pl\xff\xfe\"}", "not valid JSON"},  // not UTF-8
        {"[\"play\", \"Play\"]", "must hold an object"},
        {"\"Play\"", "must hold an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        // Removes the previous case's file, or the case without a file would read it. Removing a
        // file that is not there is no error.
        fs::remove(root_ / "lang" / "english.json");
        if (c.content) Write("english.json", c.content);
        // Drops what was logged so far, so the checks below cannot be met by lines from an earlier
        // case.
        ctx_.log().TakeCaptured();
        game::LoadLocalizationTables(ctx_, root());  // russian.json is missing throughout
        EXPECT_TRUE(ctx_.log().CapturedContains(c.logged));
        EXPECT_TRUE(ctx_.log().CapturedContains("russian.json cannot be read"));
        // One fault in the file costs the whole table: nothing that stands before the break is
        // kept.
        EXPECT_TRUE(LocalizatioManager::localizedStringsEnglish().empty());
        for (auto key : {game::LanguageKey::English, game::LanguageKey::Russian}) {
            LocalizatioManager::SetLanguageKey(key);
            EXPECT_EQ(LocalizatioManager::GetStringByKey("play"), "not found");
        }
    }
}

TEST_F(BrokenTables, AnEntryThatIsNotATextIsLeftOutAndTheRestServe) {
    Write("english.json", R"({"play": 5, "back": "Back", "menu": null, "shop": ["Shop"], "extra_key": "x"})");
    game::LoadLocalizationTables(ctx_, root());
    LocalizatioManager::SetLanguageKey(game::LanguageKey::English);
    EXPECT_EQ(LocalizatioManager::GetStringByKey("back"), "Back");
    EXPECT_EQ(LocalizatioManager::GetStringByKey("play"), "not found");
    EXPECT_EQ(LocalizatioManager::GetStringByKey("menu"), "not found");
    EXPECT_EQ(LocalizatioManager::GetStringByKey("shop"), "not found");
    EXPECT_TRUE(ctx_.log().CapturedContains("\"play\" is not a text"));
    // A key that the code does not know is reported too, which shows up a misspelt name in a file.
    EXPECT_TRUE(ctx_.log().CapturedContains("unknown key \"extra_key\""));
    // The file does have "play", but its value 5 was left out, so the key counts as missing as
    // well: one bad entry gives two messages.
    EXPECT_TRUE(ctx_.log().CapturedContains("lacks \"play\""));
}

TEST_F(BrokenTables, AManagerOverBrokenTablesStillStartsAndAnswersNotFound) {
    Write("english.json", "{ broken");
    // Set before the manager is added, so that it reads the broken folder.
    game::SetLocalizationDataRoot(ctx_, root());
    ctx_.CreateGameObject("LocalizatioManager")->AddComponent<LocalizatioManager>();
    ctx_.RunFrames(2);
    ASSERT_NE(LocalizatioManager::instance(), nullptr);
    // Holds for either language: english.json is broken and russian.json was not written.
    EXPECT_EQ(LocalizatioManager::GetStringByKey("play"), "not found");
    EXPECT_TRUE(ctx_.log().CapturedContains("english.json is not valid JSON"));
}

TEST_F(BrokenTables, NoDataFolderAtAllIsLoggedOnce) {
    game::SetLocalizationDataRoot(ctx_, (root_ / "nowhere").string());
    // Nothing has loaded the tables explicitly; this first lookup does it.
    EXPECT_EQ(LocalizatioManager::GetStringByKey("play"), "not found");
    EXPECT_EQ(LocalizatioManager::GetStringByKey("back"), "not found");
    const auto lines = ctx_.log().TakeCaptured();
    // Two lookups, one line: a failed load is remembered and not tried again. Otherwise a screen
    // full of labels would fill the log with the same message.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("english.json cannot be read") != std::string::npos; }),
              1);
}

}  // namespace
