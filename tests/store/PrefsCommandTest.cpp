/*
 * Runs the dump, get, set and delete commands against a settings store and checks exit code,
 * output and what is left stored. One fixture hands the command an open store, in memory or on
 * file; the other hands it only a folder, so that opening the store and respecting the folder's
 * lock are tested too. Results go to out_ and reasons to err_, and the Run helpers clear both
 * before each command. Exit code 0 means done, 1 that the store or key could not serve the
 * request, and 2 that the arguments were wrong.
 */
#include "apps/tumbletown/PrefsCommand.h"
#include "engine/platform/DataDir.h"
#include "tests/store/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace {

using engine::SettingsStore;

class PrefsFixture : public ::testing::Test {
protected:
    PrefsFixture() : store_(SettingsStore::OpenInMemory(log_)) {}

    int Run(const std::vector<std::string>& args) { return Run(*store_, args); }
    int Run(SettingsStore& store, const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return engine_app::RunPrefsCommand(store, args, out_, err_);
    }

    // Must stay above store_: members are initialised in this order and the constructor passes the
    // log to the store. Destruction runs in reverse, so the log also outlives it.
    engine::Log log_;
    std::unique_ptr<SettingsStore> store_;
    std::ostringstream out_, err_;
};

TEST_F(PrefsFixture, DumpIsOneJsonObjectWithTypesAndValues) {
    store_->SetInt("Currency", -1);
    store_->SetFloat("Volume", 0.1f);
    store_->SetString("PlayerName", "Игрок \"1\"\n");
    store_->SetString("'; DROP TABLE prefs; --", "");
    ASSERT_EQ(Run({"dump"}), 0);
    std::string text = out_.str();
    ASSERT_FALSE(text.empty());
    // The first newline has to be the last character, so the one inside PlayerName must come out
    // escaped.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    auto doc = nlohmann::json::parse(text);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc.size(), 4u);
    EXPECT_EQ(doc["Currency"], (nlohmann::json{{"type", "int"}, {"value", -1}}));
    EXPECT_EQ(doc["Volume"]["type"], "float");
    EXPECT_EQ(doc["Volume"]["value"].get<float>(), 0.1f);
    EXPECT_EQ(doc["PlayerName"], (nlohmann::json{{"type", "string"}, {"value", "Игрок \"1\"\n"}}));
    EXPECT_EQ(doc["'; DROP TABLE prefs; --"]["value"], "");
    // Widened to double, 0.1f is 0.10000000149011612; the dump must print the shortest text that
    // still reads back as the same float.
    EXPECT_NE(text.find("\"value\":0.1}"), std::string::npos) << "floats in their shortest form: " << text;
}

TEST_F(PrefsFixture, DumpOfAnEmptyStoreIsAnEmptyObject) {
    ASSERT_EQ(Run({"dump"}), 0);
    EXPECT_EQ(out_.str(), "{}\n");
}

// Every float the dump and get print must read back as the same float.
TEST_F(PrefsFixture, FloatsReadBackExactly) {
    // Edge values: the smallest subnormal and smallest normal float, the largest finite one,
    // negative zero, and 2^24, where whole numbers stop being exact.
    std::vector<float> values = {0.1f, 1.0f / 3.0f, 1e-45f, 1.17549435e-38f, 3.40282347e38f, -0.0f, 16777216.0f, 1e10f};
    // Starts at the bits of 1.0f and lets the unsigned counter wrap, about 414 steps to a lap, so
    // negative, tiny and huge values all turn up. The odd step means no pattern repeats within the
    // run.
    for (uint32_t bits = 0x3f800000u; values.size() < 3000; bits += 0x9e3779u) {  // a spread of patterns
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // Infinities and NaNs are left out because JSON has no numbers for them.
        if (std::isfinite(f)) values.push_back(f);
    }
    for (size_t i = 0; i < values.size(); ++i) store_->SetFloat("f" + std::to_string(i), values[i]);
    ASSERT_EQ(Run({"dump"}), 0);
    auto doc = nlohmann::json::parse(out_.str());
    int mismatches = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        float back = doc["f" + std::to_string(i)]["value"].get<double>();
        // Compares bits, since == would take -0.0 and 0.0 for the same value.
        if (std::memcmp(&back, &values[i], sizeof back) != 0) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    for (size_t i : {0, 1, 2, 5, 100, 2999}) {
        ASSERT_EQ(Run({"get", "f" + std::to_string(i)}), 0);
        std::string text = out_.str();
        ASSERT_EQ(text.back(), '\n');
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), values[i]) << text;
    }
    Run({"get", "f0"});
    EXPECT_EQ(out_.str(), "0.1\n");
}

TEST_F(PrefsFixture, DumpStillWorksWhenBytesAreNotUtf8) {
    // Neither byte can occur in UTF-8. One such value must not spoil the whole dump: the other
    // entries stay readable, the key keeps its type, and a warning goes to err_ with exit code 0.
    store_->SetString("bad", std::string("\xFF\xFE", 2));
    store_->SetInt("good", 1);
    ASSERT_EQ(Run({"dump"}), 0);
    auto doc = nlohmann::json::parse(out_.str());
    EXPECT_EQ(doc["good"]["value"], 1);
    EXPECT_EQ(doc["bad"]["type"], "string");
    EXPECT_NE(err_.str().find("UTF-8"), std::string::npos);
}

TEST_F(PrefsFixture, GetPrintsTheValueAlone) {
    store_->SetInt("Currency", 2099);
    store_->SetFloat("Sens", 2.5f);
    store_->SetString("PlayerName", "Валюта 💰");
    struct Case { const char* key; const char* printed; };
    const Case cases[] = {{"Currency", "2099\n"}, {"Sens", "2.5\n"}, {"PlayerName", "Валюта 💰\n"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Run({"get", c.key}), 0) << c.key;
        EXPECT_EQ(out_.str(), c.printed);
        EXPECT_EQ(err_.str(), "");
    }
    // A missing key gives exit code 1 and empty output, so a caller can tell it from a stored
    // empty string, which prints a bare newline.
    EXPECT_EQ(Run({"get", "missing"}), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_NE(err_.str().find("missing"), std::string::npos);
}

TEST_F(PrefsFixture, SetStoresEachTypeAndSaves) {
    store_test::TempDir dir;
    auto store = SettingsStore::Open(dir / "settings.db", log_);
    // The lowest 32-bit int, which a parser that reads the digits first and negates afterwards
    // would overflow on.
    EXPECT_EQ(Run(*store, {"set", "Currency", "int", "-2147483648"}), 0) << err_.str();
    EXPECT_EQ(Run(*store, {"set", "Sens", "float", "-1.5e-3"}), 0) << err_.str();
    EXPECT_EQ(Run(*store, {"set", "PlayerName", "string", "Robert'); DROP TABLE prefs;--"}), 0);
    EXPECT_EQ(Run(*store, {"set", "Empty", "string", ""}), 0);
    EXPECT_EQ(Run(*store, {"set", "Currency", "string", "now text"}), 0);  // replaces across types
    // Saved by the command itself: a second connection sees it without the first closing.
    auto other = SettingsStore::Open(dir / "settings.db", log_);
    EXPECT_EQ(other->GetString("Currency"), "now text");
    EXPECT_EQ(other->GetFloat("Sens"), -1.5e-3f);
    EXPECT_EQ(other->GetString("PlayerName"), "Robert'); DROP TABLE prefs;--");
    // HasKey shows that the empty string was stored as an entry and not treated as absent.
    EXPECT_TRUE(other->HasKey("Empty"));
}

TEST_F(PrefsFixture, BadSetsAreRejectedWithoutWriting) {
    // A known value under the same key shows whether a rejected set wrote anything.
    store_->SetInt("k", 7);
    // The number must fill the whole argument, with no spaces, plus sign, suffix or hex. The range
    // rows sit one past each int limit, and 1e39 lies above the largest float, about 3.4e38. Type
    // names are case-sensitive.
    const std::vector<std::string> bad[] = {
        {"set", "k", "int", "12x"},
        {"set", "k", "int", ""},
        {"set", "k", "int", " 12"},
        {"set", "k", "int", "+12"},
        {"set", "k", "int", "2147483648"},
        {"set", "k", "int", "-2147483649"},
        {"set", "k", "int", "1.5"},
        {"set", "k", "int", "0x10"},
        {"set", "k", "float", "abc"},
        {"set", "k", "float", "1.5f"},
        {"set", "k", "float", ""},
        {"set", "k", "float", "nan"},
        {"set", "k", "float", "NaN"},
        {"set", "k", "float", "inf"},
        {"set", "k", "float", "-infinity"},
        {"set", "k", "float", "1e39"},
        {"set", "k", "bool", "1"},
        {"set", "k", "Int", "1"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(Run(args), 2);
        EXPECT_NE(err_.str(), "");
        EXPECT_EQ(store_->GetInt("k"), 7);
    }
    EXPECT_EQ(store_->Entries().size(), 1u);
}

TEST_F(PrefsFixture, DeleteRemovesAndToleratesMissingKeys) {
    store_->SetInt("a", 1);
    EXPECT_EQ(Run({"delete", "a"}), 0);
    EXPECT_FALSE(store_->HasKey("a"));
    EXPECT_EQ(err_.str(), "");
    // Deleting an absent key still succeeds, with only a note in err_, so the command can be
    // repeated without harm.
    EXPECT_EQ(Run({"delete", "a"}), 0);
    EXPECT_NE(err_.str().find("no entry"), std::string::npos);
}

TEST_F(PrefsFixture, AnythingElsePrintsUsage) {
    // Each command takes an exact number of arguments, so one too few or too many gets the usage
    // text, as does an unknown or upper-case name.
    const std::vector<std::string> bad[] = {
        {}, {"list"}, {"dump", "extra"}, {"get"}, {"get", "a", "b"}, {"set", "k", "int"},
        {"set", "k", "int", "1", "2"}, {"delete"}, {"DUMP"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(Run(args), 2);
        EXPECT_NE(err_.str().find("usage:"), std::string::npos);
        EXPECT_EQ(out_.str(), "");
    }
}

// When the file could not be opened, a set must not claim it was stored.
TEST_F(PrefsFixture, SetReportsAStoreThatCannotSave) {
    store_test::TempDir dir;
    store_test::WriteBytes(dir / "file", "x");
    // The path runs through a regular file, so no database can be opened there. Open still returns
    // a store, and IsPersistent tells that it will not be saved.
    auto store = SettingsStore::Open(dir / "file/settings.db", log_);
    ASSERT_FALSE(store->IsPersistent());
    // The arguments are valid, so this is 1 and not the 2 of a usage error.
    EXPECT_EQ(Run(*store, {"set", "Currency", "int", "5"}), 1);
    EXPECT_NE(err_.str().find("could not save"), std::string::npos);
    EXPECT_EQ(Run(*store, {"delete", "Currency"}), 1);
}

// The command on a data folder, as `tumbletown prefs` runs it.
class PrefsFolderFixture : public ::testing::Test {
protected:
    PrefsFolderFixture() { log_.SetStderr(false); }
    // Passes only the folder, so each call opens the store afresh and sees just what earlier calls
    // saved.
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return engine_app::RunPrefsInFolder(dir_.path(), args, out_, err_, log_);
    }
    std::string StorePath() const { return dir_ / "settings.db"; }
    // Writes through the command itself, which also creates settings.db in the folder.
    void Fill() {
        ASSERT_EQ(Run({"set", "Currency", "int", "2129"}), 0) << err_.str();
        ASSERT_EQ(Run({"set", "PlayerName", "string", "Мария"}), 0) << err_.str();
    }
    // Changes the file with plain SQLite, bypassing the store class, to produce states the store
    // would not write itself.
    static void RunSql(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    store_test::TempDir dir_;
    engine::Log log_;
    std::ostringstream out_, err_;
};

// A store that cannot be read is a failure with the reason, never an empty "{}"; nothing is moved
// or rewritten by looking.
TEST_F(PrefsFolderFixture, UnreadableStoresFailTheReadsAndStayAsTheyAre) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // A function rather than ready data, because the loop deletes the store before each case
        // and has to build the next one in its place.
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a newer schema",
         [this] {
             Fill();
             // user_version is a number SQLite keeps in the file header for the application's use.
             // The table and its rows stay intact, so the refusal rests on this number alone.
             RunSql(StorePath(), "PRAGMA user_version=7;");
         },
         "newer version"},
        {"a folder in its place", [this] { fs::create_directory(StorePath()); }, "folder"},
        {"not a database", [this] { store_test::WriteBytes(StorePath(), "not a database\n"); }, "not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(StorePath());
        c.make();
        // A folder has no bytes to read, so it is recorded as an empty string and the comparison
        // after the reads is skipped for it.
        const auto before = fs::is_directory(StorePath()) ? std::string() : store_test::ReadBytes(StorePath());
        for (const std::vector<std::string>& args : {std::vector<std::string>{"dump"}, {"get", "Currency"}}) {
            EXPECT_EQ(Run(args), 1);
            EXPECT_EQ(out_.str(), "");
            EXPECT_NE(err_.str().find("cannot read the settings store " + StorePath()), std::string::npos) << err_.str();
            EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
        }
        if (!before.empty()) {
            EXPECT_EQ(store_test::ReadBytes(StorePath()), before);
        }
        // Looks for a copy set aside under a name containing "corrupt", which a plain read must
        // not leave behind.
        for (const auto& f : fs::directory_iterator(dir_.path()))
            EXPECT_EQ(f.path().filename().string().find("corrupt"), std::string::npos) << "moved aside: " << f.path();
    }
}

TEST_F(PrefsFolderFixture, ReadOnlyFolderIsReadButNotWritten) {
    // Has to come before the folder is made read-only, since it writes the entries that are read
    // back.
    Fill();
    store_test::ReadOnlyFolder readOnly(dir_.path());
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make a folder read-only here";
    ASSERT_EQ(Run({"dump"}), 0) << err_.str();
    auto doc = nlohmann::json::parse(out_.str());
    EXPECT_EQ(doc["Currency"]["value"], 2129);
    EXPECT_EQ(doc["PlayerName"]["value"], "Мария");
    EXPECT_EQ(Run({"get", "Currency"}), 0);
    EXPECT_EQ(out_.str(), "2129\n");
    EXPECT_EQ(Run({"set", "Currency", "int", "1"}), 1);
    EXPECT_NE(err_.str().find("cannot write"), std::string::npos) << err_.str();
}

// A game running on the folder: reading shows what it saved last; writing would be undone by its
// next save, so it is refused.
TEST_F(PrefsFolderFixture, WritesAreRefusedWhileTheFolderIsInUse) {
    Fill();
    // Plays the running game from within this process; a second attempt on a held folder is
    // refused even here.
    engine::DataDirLock game = engine::DataDirLock::Acquire(dir_.path());
    ASSERT_TRUE(game.held());
    EXPECT_EQ(Run({"get", "Currency"}), 0);
    EXPECT_EQ(out_.str(), "2129\n");
    EXPECT_EQ(Run({"dump"}), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", "Currency", "int", "5"}, {"delete", "Currency"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(err_.str().find("in use by another running game"), std::string::npos) << err_.str();
    }
    // Reads the value again after both refusals: still 2129, so neither the set nor the delete
    // reached the file.
    EXPECT_EQ(Run({"get", "Currency"}), 0);
    EXPECT_EQ(out_.str(), "2129\n");
}

// A fresh data folder: nothing stored yet is an empty store, and looking creates nothing.
TEST_F(PrefsFolderFixture, ReadingAFolderThatIsNotThereYet) {
    namespace fs = std::filesystem;
    const std::string none = dir_ / "none";
    // Run always uses dir_, so this test calls the command directly and clears the streams by
    // hand.
    out_.str("");
    err_.str("");
    EXPECT_EQ(engine_app::RunPrefsInFolder(none, {"dump"}, out_, err_, log_), 0) << err_.str();
    EXPECT_EQ(out_.str(), "{}\n");
    EXPECT_FALSE(fs::exists(none));
    store_test::WriteBytes(dir_ / "file", "x");
    // A regular file where the folder should be is an error, unlike a folder that does not exist
    // yet, which counts as empty.
    EXPECT_EQ(engine_app::RunPrefsInFolder(dir_ / "file", {"dump"}, out_, err_, log_), 1);
}

}  // namespace
