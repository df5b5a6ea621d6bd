/*
 * Checks that a SettingsStore keeps typed key and value pairs correctly, both in the live object
 * and after its SQLite file has been closed and read again. gtest builds a new fixture for each
 * test, so a test starts with its own folder and log, while Open() uses one path throughout the
 * test and a second open sees what the first wrote. Most checks follow one path: set values, save
 * or let the destructor save, reopen, then read with a default that differs from the expected
 * value, so a lost entry cannot pass unnoticed. The malformed-row test goes around the store and
 * writes rows through raw SQLite.
 */
#include "engine/store/SettingsStore.h"
#include "tests/store/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace {

using engine::SettingsStore;
using VT = SettingsStore::ValueType;
using store_test::TempDir;

// Each behaviour is checked on a store in memory and on one backed by a file (after reopening
// it, so the file is what answers).
class StoreFixture : public ::testing::Test {
protected:
    std::string StorePath() const { return dir_ / "settings.db"; }
    std::unique_ptr<SettingsStore> Open() { return SettingsStore::Open(StorePath(), log_); }
    // The old store must be gone before the new one opens: its destructor writes pending changes,
    // and two stores on one file would otherwise overlap. The caller's pointer is null while
    // Open() runs and is then assigned the result.
    std::unique_ptr<SettingsStore> Reopen(std::unique_ptr<SettingsStore>& store) {
        store.reset();
        return Open();
    }

    TempDir dir_;
    engine::Log log_;
};

TEST_F(StoreFixture, AbsentKeysGiveTheDefaults) {
    auto store = Open();
    ASSERT_TRUE(store->IsPersistent());
    struct Case { const char* what; bool ok; };
    // The getters run while this array is built, so the loop below only reports results that are
    // already fixed.
    const Case cases[] = {
        {"int without default is 0", store->GetInt("Currency") == 0},
        {"int with default -1", store->GetInt("Currency", -1) == -1},
        {"float without default is 0", store->GetFloat("Volume") == 0.0f},
        {"float with default", store->GetFloat("Volume", 0.75f) == 0.75f},
        {"string without default is empty", store->GetString("PlayerName").empty()},
        {"string with default", store->GetString("PlayerName", "Player") == "Player"},
        {"HasKey is false", !store->HasKey("Currency")},
        {"Find is empty", !store->Find("Currency").has_value()},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.ok) << c.what;
    // Asking with a default must not store that default: after eight lookups the store still has
    // no entries.
    EXPECT_TRUE(store->Entries().empty());
}

// Stored as one type, read as each of the three: only the stored type gives the value.
TEST_F(StoreFixture, ReadingAnotherTypeGivesTheDefault) {
    auto store = Open();
    const VT types[] = {VT::Int, VT::Float, VT::String};
    auto write = [&](SettingsStore& s, VT t) {
        switch (t) {
            case VT::Int: s.SetInt("k", 42); break;
            case VT::Float: s.SetFloat("k", 2.5f); break;
            case VT::String: s.SetString("k", "hello"); break;
        }
    };
    // The same key is reused for the three types, so from the second round on, the write also has
    // to replace a row of another type in the file.
    for (VT stored : types) {
        write(*store, stored);
        ASSERT_TRUE(store->Save());
        for (int pass = 0; pass < 2; ++pass) {  // live, then from the file
            SCOPED_TRACE(testing::Message() << "stored " << static_cast<int>(stored) << " pass " << pass);
            // Each default differs from the value written for its type. With an int stored, GetInt
            // gives 42 while the float and string getters give -9.5 and "def".
            EXPECT_EQ(store->GetInt("k", -9), stored == VT::Int ? 42 : -9);
            EXPECT_EQ(store->GetFloat("k", -9.5f), stored == VT::Float ? 2.5f : -9.5f);
            EXPECT_EQ(store->GetString("k", "def"), stored == VT::String ? "hello" : "def");
            EXPECT_TRUE(store->HasKey("k"));
            // After pass 0 this makes pass 1 read from the file; after pass 1 it leaves a freshly
            // loaded store for the next type.
            store = Reopen(store);
        }
    }
}

TEST_F(StoreFixture, SetReplacesAcrossTypes) {
    auto store = Open();
    store->SetString("x", "text");
    store->SetInt("x", 5);
    EXPECT_EQ(store->GetInt("x"), 5);
    EXPECT_EQ(store->GetString("x", "gone"), "gone");
    store->SetFloat("x", -1.25f);
    EXPECT_EQ(store->GetInt("x", 77), 77);
    EXPECT_EQ(store->GetFloat("x"), -1.25f);
    store = Reopen(store);  // the destructor saved
    // A single entry shows that the float took the place of the string and the int under "x",
    // rather than being kept beside them.
    ASSERT_EQ(store->Entries().size(), 1u);
    EXPECT_EQ(store->Find("x")->type, VT::Float);
    EXPECT_EQ(store->GetFloat("x"), -1.25f);
    store->SetString("x", "back");
    store = Reopen(store);
    EXPECT_EQ(store->GetString("x"), "back");
    EXPECT_EQ(store->GetFloat("x", 3.0f), 3.0f);
}

TEST_F(StoreFixture, AwkwardKeysAndValuesRoundTripThroughTheFile) {
    // The key with a NUL inside needs its explicit length of 10, because building a string from a
    // plain literal would stop after "nul". The SQL fragments and the parameter-like text must be
    // stored as plain data.
    const std::string keys[] = {
        "",
        "it's",
        "\"double\"",
        "'; DROP TABLE prefs; --",
        "Robert'); DELETE FROM prefs WHERE ('1'='1",
        "Валюта",
        "\xF0\x9F\x92\xB0 coins",
        "tab\tnew\nline",
        std::string("nul\0inside", 10),
        "%s %n ?1 :name @x $y",
        std::string(5000, 'k'),
    };
    const std::string values[] = {
        "",
        "'; DROP TABLE prefs; --",
        "Игрок \xF0\x9F\x98\x80",
        std::string("\xFF\xFE\x00\x80 not utf-8", 15),
        std::string(200000, 'v'),
    };
    auto store = Open();
    int n = 0;
    // Values are dealt out in turn: with 5 values, key 4 gets the 200000-character one, and keys
    // 0, 5 and 10 get the empty one. The reading loop below restarts n at 0 to rebuild the same
    // pairs.
    for (const auto& key : keys) store->SetString(key, values[n++ % std::size(values)]);
    store->SetInt("after", 1);  // the table must still be there and writable
    ASSERT_TRUE(store->Save());
    store = Reopen(store);
    ASSERT_TRUE(store->IsPersistent());
    n = 0;
    for (const auto& key : keys) {
        SCOPED_TRACE(testing::Message() << "key #" << n);
        EXPECT_TRUE(store->HasKey(key));
        EXPECT_EQ(store->GetString(key, "absent"), values[n++ % std::size(values)]);
    }
    EXPECT_EQ(store->GetInt("after"), 1);
    // 11 awkward keys plus "after" make 12. A smaller count would mean that two keys had been
    // merged, for example by cutting one short.
    EXPECT_EQ(store->Entries().size(), std::size(keys) + 1);
    // Keys differing only after a NUL or in case are separate entries.
    EXPECT_FALSE(store->HasKey("nul"));
    EXPECT_FALSE(store->HasKey("валюта"));
}

TEST_F(StoreFixture, NumbersKeepTheirExactValues) {
    const int ints[] = {0, -1, 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    // These are values that a detour through text or a narrower format tends to spoil: 1e-45f
    // becomes the smallest subnormal, and 16777217 is 2^24 + 1, which a float already rounds to
    // 16777216 before it is stored.
    const float floats[] = {0.1f, -0.0f, 1e-45f, std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(), 16777217.0f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    auto store = Open();
    for (size_t i = 0; i < std::size(ints); ++i) store->SetInt("i" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < std::size(floats); ++i) store->SetFloat("f" + std::to_string(i), floats[i]);
    // SQLite turns a NaN bound as a real number into NULL, so this value cannot come back from a
    // real column alone.
    store->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(store->Save());
    store = Reopen(store);
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(store->GetInt("i" + std::to_string(i), 5), ints[i]);
    for (size_t i = 0; i < std::size(floats); ++i) {
        float got = store->GetFloat("f" + std::to_string(i), 5);
        EXPECT_EQ(got, floats[i]) << i;
        // -0.0f compares equal to 0.0f, so only the sign bit shows whether the minus sign
        // survived.
        EXPECT_EQ(std::signbit(got), std::signbit(floats[i])) << i;
    }
    // NaN is not equal to itself, which is why it is kept out of the array compared with
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(store->GetFloat("nan", 5)));
}

TEST_F(StoreFixture, DeleteKeyDeleteAllAndHasKey) {
    auto store = Open();
    store->SetInt("a", 1);
    store->SetFloat("b", 2);
    store->SetString("c", "3");
    ASSERT_TRUE(store->Save());

    store->DeleteKey("b");
    // Deleting a key that does not exist must be harmless and leave the other entries alone.
    store->DeleteKey("never-there");
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_EQ(store->GetFloat("b", 9), 9);
    // There is no Save() after the delete, so this also checks that the destructor writes
    // deletions, not just new values.
    store = Reopen(store);
    EXPECT_TRUE(store->HasKey("a"));
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_TRUE(store->HasKey("c"));

    store->DeleteAll();
    store->SetInt("d", 4);  // written after the wipe, so it stays
    EXPECT_FALSE(store->HasKey("a"));
    ASSERT_TRUE(store->Save());
    store = Reopen(store);
    ASSERT_EQ(store->Entries().size(), 1u);
    EXPECT_EQ(store->GetInt("d"), 4);

    store->SetInt("e", 5);
    store->DeleteKey("e");  // set and deleted between saves: never reaches the file
    store = Reopen(store);
    EXPECT_FALSE(store->HasKey("e"));
}

TEST_F(StoreFixture, EntriesAreSortedAndTyped) {
    auto store = SettingsStore::OpenInMemory(log_);
    store->SetString("b", "x");
    store->SetInt("a", 3);
    store->SetFloat("Z", 0.5f);
    store->SetInt("\xD0\x92", 1);  // Cyrillic sorts after ASCII bytewise
    auto entries = store->Entries();
    ASSERT_EQ(entries.size(), 4u);
    // Bytewise order puts "Z" (0x5A) before "a" (0x61), so upper case comes first; a sort that
    // ignores case would put it last of the three ASCII keys.
    EXPECT_EQ(entries[0].key, "Z");
    EXPECT_EQ(entries[0].type, VT::Float);
    EXPECT_EQ(entries[0].floatValue, 0.5f);
    EXPECT_EQ(entries[1].key, "a");
    EXPECT_EQ(entries[1].intValue, 3);
    EXPECT_EQ(entries[2].key, "b");
    EXPECT_EQ(entries[2].stringValue, "x");
    EXPECT_EQ(entries[3].key, "\xD0\x92");
    EXPECT_TRUE(store->Save());  // nothing to make durable, and that is not a failure
    EXPECT_FALSE(store->IsPersistent());
}

TEST_F(StoreFixture, ValuesSurviveManyCloseAndReopenCycles) {
    auto store = Open();
    for (int round = 0; round < 5; ++round) {
        store->SetInt("Currency", store->GetInt("Currency", -1) + 10);
        store->SetString("round-" + std::to_string(round), "r");
        store = Reopen(store);
    }
    // The first round starts from the default: -1 + 10 = 9, then 19, 29, 39 and 49. The size below
    // is Currency plus five "round-" keys.
    EXPECT_EQ(store->GetInt("Currency", -1), 49);
    EXPECT_EQ(store->Entries().size(), 6u);
}

TEST_F(StoreFixture, CreatesMissingParentFolders) {
    std::string path = dir_ / "a/b/c/settings.db";
    auto store = SettingsStore::Open(path, log_);
    ASSERT_TRUE(store->IsPersistent());
    store->SetInt("x", 1);
    EXPECT_TRUE(store->Save());
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Rows another tool wrote with wrong types are skipped (with a warning), the rest still loads.
TEST_F(StoreFixture, MalformedRowsAreSkipped) {
    {
        // The inner scope closes the store, which saves "good" and creates the prefs table that
        // the raw inserts below rely on.
        auto store = Open();
        store->SetInt("good", 1);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &db), SQLITE_OK);
        // The columns are key, type (0 int, 1 float, 2 string), integer, real and text; a float
        // row keeps its bit pattern in the integer column. The first six rows each break a rule,
        // such as 9999999999 exceeding an int or 1e300 exceeding a float. "nobits" is valid.
        const char* sql =
            "INSERT INTO prefs VALUES('badtype', 7, 1, NULL, NULL);"
            "INSERT INTO prefs VALUES('textint', 0, 'abc', NULL, NULL);"
            "INSERT INTO prefs VALUES('bigint', 0, 9999999999, NULL, NULL);"
            "INSERT INTO prefs VALUES('nostring', 2, NULL, NULL, NULL);"
            "INSERT INTO prefs VALUES('hugefloat', 1, NULL, 1e300, NULL);"
            "INSERT INTO prefs VALUES('badbits', 1, -5, 1.0, NULL);"
            "INSERT INTO prefs VALUES('nobits', 1, NULL, 0.5, NULL);";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    log_.StartCapture();
    auto store = Open();
    ASSERT_TRUE(store->IsPersistent());
    EXPECT_EQ(store->GetInt("good"), 1);
    // "good" and "nobits" load; the other six rows are the ones counted in the warning.
    EXPECT_EQ(store->Entries().size(), 2u);
    EXPECT_EQ(store->GetFloat("nobits"), 0.5f);  // a float row without its bit pattern still reads
    EXPECT_EQ(store->GetInt("bigint", -1), -1);
    EXPECT_TRUE(log_.CapturedContains("ignored 6 malformed entries"));
    // Deleting a key removes its malformed row too.
    store->DeleteKey("bigint");
    // Writing to a key whose row was malformed replaces that row, so with "bigint" deleted as
    // well, the count drops from 6 to 4.
    store->SetInt("textint", 3);
    store = Reopen(store);
    EXPECT_EQ(store->GetInt("textint"), 3);
    log_.StartCapture();
    store = Reopen(store);
    EXPECT_TRUE(log_.CapturedContains("ignored 4 malformed entries"));
}

}  // namespace
