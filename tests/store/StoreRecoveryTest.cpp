// What the store does with files it cannot use, and what survives a killed process.
#include "engine/store/SettingsStore.h"
#include "tests/store/CrashEntries.h"
#include "tests/store/TempDir.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

// POSIX leaves this declaration to the program. Spawn() passes it on so that the child runs with
// the same environment as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;
using store_test::ReadBytes;
using store_test::TempDir;
using store_test::WriteBytes;

// "<prefix>YYYYMMDD-HHMMSS" and nothing more.
bool IsStampedName(const std::string& name, const std::string& prefix) {
    // The stamp is 8 date digits, a hyphen and 6 time digits, 15 characters in all. The exact
    // length also rejects a name with a "-2" suffix.
    if (name.size() != prefix.size() + 15 || name.rfind(prefix, 0) != 0) return false;
    std::string stamp = name.substr(prefix.size());
    for (size_t i = 0; i < stamp.size(); ++i) {
        // Index 8 must be the hyphen and the other positions digits; whether they form a real date
        // is not checked. The cast matters because isdigit is undefined for negative char values.
        if (i == 8 ? stamp[i] != '-' : !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
    }
    return true;
}

class RecoveryFixture : public ::testing::Test {
protected:
    std::string StorePath() const { return dir_ / "settings.db"; }

    // Files in the folder whose names start with "settings.db.corrupt-"; with `storesOnly`, not
    // the journal files moved along with them.
    std::vector<std::string> AsideFiles(bool storesOnly = false) const {
        // Returns full paths in sorted order, because directory_iterator promises no order and
        // callers index into the result.
        std::vector<std::string> out;
        for (const auto& f : fs::directory_iterator(dir_.path())) {
            std::string name = f.path().filename().string();
            bool sibling = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
            if (name.rfind("settings.db.corrupt-", 0) == 0 && !(storesOnly && sibling)) out.push_back(f.path().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Each value is 300 characters, so 200 entries hold about 60000 bytes and spread over many
    // database pages, which the page-damage cases need. The store is closed on return, so callers
    // can read or overwrite the file directly.
    void MakeStoreWithEntries(int count) {
        auto store = SettingsStore::Open(StorePath(), log_);
        for (int i = 0; i < count; ++i) store->SetString("key" + std::to_string(i), std::string(300, 'x'));
        ASSERT_TRUE(store->Save());
    }

    // sqlite3_open creates a missing file, so this can also build a database from nothing, as the
    // foreign-schema case does. A failed open ends only this helper, not the calling test.
    void RunSql(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    TempDir dir_;
    engine::Log log_;
};

// One way to spoil the file at the given path. The name becomes the suffix of the generated test's
// name, so it must be unique and made of letters, digits or underscores.
struct DamageCase {
    const char* name;
    std::function<void(RecoveryFixture&, const std::string&)> damage;
};

// The helpers are protected in RecoveryFixture, and the damage lambdas are not members of it. The
// using declarations make them public here, and the lambdas cast down to this class to reach them;
// the cast holds because the tests that call them pass a DamagedFile.
class DamagedFile : public RecoveryFixture, public ::testing::WithParamInterface<DamageCase> {
public:
    using RecoveryFixture::MakeStoreWithEntries;
    using RecoveryFixture::RunSql;
};

TEST_P(DamagedFile, IsMovedAsideAndAFreshStoreOpens) {
    GetParam().damage(*this, StorePath());
    // Read before Open(), which renames the file; this copy is what the moved file is compared
    // with. The check below rules out a damage step that left nothing to judge.
    const std::string original = ReadBytes(StorePath());
    ASSERT_FALSE(original.empty());

    log_.StartCapture();
    auto store = SettingsStore::Open(StorePath(), log_);
    ASSERT_TRUE(store->IsPersistent());
    EXPECT_TRUE(store->Entries().empty());

    auto aside = AsideFiles(true);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(IsStampedName(aside[0], StorePath() + ".corrupt-")) << aside[0];
    EXPECT_EQ(ReadBytes(aside[0]), original);
    // The streamed message is evaluated only when the check fails, so on success TakeCaptured()
    // does not run and the next check still has the captured log to search.
    EXPECT_TRUE(log_.CapturedContains(StorePath() + " is unusable")) << testing::PrintToString(log_.TakeCaptured());
    EXPECT_TRUE(log_.CapturedContains("moved it to " + aside[0]));

    // The fresh store works and keeps what is written to it.
    store->SetInt("Currency", 30);
    ASSERT_TRUE(store->Save());
    store.reset();
    store = SettingsStore::Open(StorePath(), log_);
    EXPECT_EQ(store->GetInt("Currency", -1), 30);
    // The count is still one, so the second Open() accepted the replacement store instead of
    // moving that aside too.
    EXPECT_EQ(AsideFiles(true).size(), 1u);
}

// Only looking (the prefs dump) never moves or rewrites what it was shown, and says it could not read it.
TEST_P(DamagedFile, ReadOnlyOpenReportsItAndLeavesItAlone) {
    GetParam().damage(*this, StorePath());
    const std::string original = ReadBytes(StorePath());
    auto store = SettingsStore::Open(StorePath(), log_, SettingsStore::OpenMode::ReadOnly);
    EXPECT_EQ(store->access(), SettingsStore::Access::Unreadable);
    EXPECT_FALSE(store->problem().empty());
    EXPECT_TRUE(store->Entries().empty());
    // Called without storesOnly, so a journal file moved on its own would be noticed as well.
    EXPECT_TRUE(AsideFiles().empty());
    EXPECT_EQ(ReadBytes(StorePath()), original);
}

INSTANTIATE_TEST_SUITE_P(
    Store, DamagedFile,
    ::testing::Values(
        DamageCase{"GarbageBytes",
                   [](RecoveryFixture&, const std::string& p) {
                       std::string junk;
                       // A fixed formula gives the same junk on each run. It begins 7, 138, 13,
                       // which does not match the text header that a SQLite file starts with.
                       for (int i = 0; i < 5000; ++i) junk.push_back(static_cast<char>((i * 131 + 7) % 256));
                       WriteBytes(p, junk);
                   }},
        DamageCase{"ShortText", [](RecoveryFixture&, const std::string& p) { WriteBytes(p, "not a database\n"); }},
        DamageCase{"TruncatedDatabase",
                   [](RecoveryFixture& f, const std::string& p) {
                       static_cast<DamagedFile&>(f).MakeStoreWithEntries(200);
                       std::string bytes = ReadBytes(p);
                       ASSERT_GT(bytes.size(), 20000u);
                       // The first half keeps a valid header, whose recorded page count now
                       // exceeds what the file holds, so checking the header text alone would not
                       // reveal the damage.
                       WriteBytes(p, bytes.substr(0, bytes.size() / 2));
                   }},
        DamageCase{"OverwrittenPages",
                   [](RecoveryFixture& f, const std::string& p) {
                       static_cast<DamagedFile&>(f).MakeStoreWithEntries(200);
                       std::string bytes = ReadBytes(p);
                       // Starting at 4096 leaves the first page with its header and schema intact.
                       // Only the first 64 bytes of each later 4096-byte block are overwritten, so
                       // the damage shows up only when those pages are read.
                       for (size_t i = 4096; i < bytes.size(); i += 4096) bytes.replace(i, 64, std::string(64, '\x5A'));
                       WriteBytes(p, bytes);
                   }},
        DamageCase{"ForeignSchema",
                   [](RecoveryFixture& f, const std::string& p) {
                       // This is a healthy SQLite database that belongs to something else; being
                       // readable is not enough to be accepted as a store.
                       static_cast<DamagedFile&>(f).RunSql(p, "CREATE TABLE users(id INTEGER, name TEXT);"
                                                              "INSERT INTO users VALUES(1, 'someone');");
                   }},
        DamageCase{"LookAlikeTable",
                   [](RecoveryFixture& f, const std::string& p) {
                       // The table name and the version number look right but the columns do not,
                       // so acceptance has to depend on the table's actual shape.
                       static_cast<DamagedFile&>(f).RunSql(p, "CREATE TABLE prefs(key TEXT, value BLOB);"
                                                              "PRAGMA user_version=1;");
                   }},
        DamageCase{"ExtraTableNextToOurs",
                   [](RecoveryFixture& f, const std::string& p) {
                       // Even a genuine store is refused once it holds a table that the store did
                       // not create.
                       static_cast<DamagedFile&>(f).MakeStoreWithEntries(1);
                       static_cast<DamagedFile&>(f).RunSql(p, "CREATE TABLE other(x);");
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& tc) { return std::string(tc.param.name); });

TEST_F(RecoveryFixture, JournalFilesTravelWithTheDamagedStore) {
    WriteBytes(StorePath(), "garbage garbage garbage");
    WriteBytes(StorePath() + "-wal", "old log");
    WriteBytes(StorePath() + "-shm", "old index");
    log_.StartCapture();
    auto store = SettingsStore::Open(StorePath(), log_);
    ASSERT_TRUE(store->IsPersistent());
    auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 3u);  // sorted: the store, then -shm, then -wal
    EXPECT_EQ(ReadBytes(aside[0]), "garbage garbage garbage");
    // SQLite finds a log by adding "-wal" to the database name. Keeping the suffix after the new
    // name therefore leaves the moved files usable as a set.
    EXPECT_EQ(ReadBytes(aside[0] + "-wal"), "old log");
    EXPECT_EQ(ReadBytes(aside[0] + "-shm"), "old index");
}

// A damaged store whose write-ahead log holds commits: checking the store must not fold the log
// into it or delete it; both go aside unchanged.
TEST_F(RecoveryFixture, LogOfADamagedStoreIsKeptByteForByte) {
    MakeStoreWithEntries(200);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &db), SQLITE_OK);
        // Closing the last connection normally folds the log into the database and deletes it.
        // This setting suppresses that, so the inserted row stays in the "-wal" file.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; INSERT INTO prefs VALUES('late', 0, 1, NULL, NULL);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::string bytes = ReadBytes(StorePath());
    for (size_t i = 4096; i < bytes.size(); i += 4096) bytes.replace(i, 64, std::string(64, '\x5A'));
    WriteBytes(StorePath(), bytes);
    // Taken before Open(), as the reference for the moved log. The check below proves that the
    // setup really left commits in it.
    const std::string wal = ReadBytes(StorePath() + "-wal");
    ASSERT_FALSE(wal.empty());

    auto store = SettingsStore::Open(StorePath(), log_);
    ASSERT_TRUE(store->IsPersistent());
    auto aside = AsideFiles(true);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), bytes);
    EXPECT_EQ(ReadBytes(aside[0] + "-wal"), wal);
}

TEST_F(RecoveryFixture, EmptyStoreNextToAFullLogIsMovedNotWiped) {
    // SQLite treats a zero-length file as a new, empty database, so the log beside it is the only
    // sign that data was lost.
    WriteBytes(StorePath(), "");
    WriteBytes(StorePath() + "-wal", "commits that belong to a lost store file");
    auto store = SettingsStore::Open(StorePath(), log_);
    ASSERT_TRUE(store->IsPersistent());
    auto aside = AsideFiles(true);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0] + "-wal"), "commits that belong to a lost store file");
}

TEST_F(RecoveryFixture, AsideNamesNeverReuseATakenName) {
    const std::string p = StorePath();
    const std::string base = p + ".corrupt-20260102-030405";
    EXPECT_EQ(engine::CorruptAsideName(p, "20260102-030405"), base);
    WriteBytes(base, "first");
    EXPECT_EQ(engine::CorruptAsideName(p, "20260102-030405"), base + "-2");
    // Here the "-2" name itself is free, but a log already sits beside it. Using that name would
    // pair the moved store with a stranger's log, so the search has to go on to "-3".
    WriteBytes(base + "-2-wal", "a log left behind under the next name");
    EXPECT_EQ(engine::CorruptAsideName(p, "20260102-030405"), base + "-3");
}

TEST_F(RecoveryFixture, DamagedTwiceKeepsBothCopies) {
    WriteBytes(StorePath(), "first junk");
    // This open moves the junk away and leaves a fresh store at the path; reset() closes it so
    // that the next write can spoil the path again.
    SettingsStore::Open(StorePath(), log_).reset();
    WriteBytes(StorePath(), "second junk");
    SettingsStore::Open(StorePath(), log_).reset();
    auto aside = AsideFiles(true);
    ASSERT_EQ(aside.size(), 2u);
    // The stamps have a resolution of one second, so both moves may get the same one and need the
    // numbered suffix. Comparing sorted contents makes the check independent of which name each
    // copy received.
    std::vector<std::string> contents = {ReadBytes(aside[0]), ReadBytes(aside[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first junk", "second junk"}));
}

// A store written by a later version is not ours to judge: it stays as it is.
TEST_F(RecoveryFixture, NewerSchemaIsLeftUntouched) {
    MakeStoreWithEntries(3);
    RunSql(StorePath(), "PRAGMA user_version=7;");
    const std::string before = ReadBytes(StorePath());
    log_.StartCapture();
    {
        auto store = SettingsStore::Open(StorePath(), log_);
        EXPECT_FALSE(store->IsPersistent());
        // Gives Save() something it has to refuse. The scope then ends before the file is
        // compared, so a write from the destructor would be caught too.
        store->SetInt("x", 1);
        EXPECT_FALSE(store->Save());
    }
    EXPECT_TRUE(log_.CapturedContains("newer version"));
    EXPECT_TRUE(AsideFiles().empty());
    EXPECT_EQ(ReadBytes(StorePath()), before);
}

// No folder can be made: the game still runs on a store in memory, and says so.
TEST_F(RecoveryFixture, UnwritableLocationFallsBackToMemory) {
    WriteBytes(dir_ / "not-a-folder", "x");
    // The parent here is a regular file, so creating a folder or a file below it fails whatever
    // the user's permissions are. The second path also needs a folder to be created on the way.
    for (const std::string& path : {dir_ / "not-a-folder/settings.db", dir_ / "not-a-folder/deeper/settings.db"}) {
        log_.StartCapture();
        auto store = SettingsStore::Open(path, log_);
        ASSERT_NE(store, nullptr);
        EXPECT_FALSE(store->IsPersistent());
        EXPECT_TRUE(log_.CapturedContains("[error]")) << path;
        store->SetInt("Currency", 5);
        EXPECT_EQ(store->GetInt("Currency"), 5);
        // A store that fell back to memory reports a failed save, unlike one from OpenInMemory(),
        // where Save() succeeds because nothing durable was asked for.
        EXPECT_FALSE(store->Save());
        EXPECT_TRUE(log_.CapturedContains("only kept in memory"));
    }
}

TEST_F(RecoveryFixture, ReadOnlyFolderFallsBackToMemory) {
    fs::create_directory(dir_ / "ro");
    store_test::ReadOnlyFolder readOnly(dir_ / "ro");
    // Permission bits do not stop a privileged user such as root, so the test is skipped where the
    // folder stays writable.
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make a folder read-only here";
    log_.StartCapture();
    auto store = SettingsStore::Open(dir_ / "ro/settings.db", log_);
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_TRUE(log_.CapturedContains("[error]"));
    store->SetString("PlayerName", "A");
    EXPECT_EQ(store->GetString("PlayerName"), "A");
    EXPECT_FALSE(store->Save());
}

// A store in a folder that has become read-only still gives the player's settings; only saving
// fails, and says so. Looking at it also works right after a kill, with the write-ahead log still
// beside the file (the game itself could then still write through the log's files).
TEST_F(RecoveryFixture, ReadOnlyFolderStillReadsTheEntries) {
    using Mode = SettingsStore::OpenMode;
    struct Case {
        const char* name;
        bool leaveLog;  // the last writer was killed: its log holds the newest entries
        std::vector<Mode> modes;
    };
    const Case cases[] = {{"closed cleanly", false, {Mode::ReadWrite, Mode::ReadOnly}},
                          {"log left behind", true, {Mode::ReadOnly}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_ / c.name;
        const std::string path = folder + "/settings.db";
        {
            auto store = SettingsStore::Open(path, log_);
            store->SetInt("Currency", 2129);
            store->SetString("PlayerName", "Мария");
            ASSERT_TRUE(store->Save());
            if (c.leaveLog) {
                // What a killed game leaves: a log that was never folded into the file.
                WriteBytes(folder + "/keep-wal", ReadBytes(path + "-wal"));
                WriteBytes(folder + "/keep-shm", ReadBytes(path + "-shm"));
                // The three copies are made while the store is still open, because closing it
                // would fold the log into the file and remove it.
                WriteBytes(folder + "/keep-db", ReadBytes(path));
            }
        }
        if (c.leaveLog) {
            // Renaming waits until the store has closed, so that the close cannot touch the
            // restored files. It replaces the cleanly closed database with the earlier snapshot
            // and puts the matching log files back beside it.
            fs::rename(folder + "/keep-db", path);
            fs::rename(folder + "/keep-wal", path + "-wal");
            fs::rename(folder + "/keep-shm", path + "-shm");
            ASSERT_GT(fs::file_size(path + "-wal"), 0u);
        }
        store_test::ReadOnlyFolder readOnly(folder);
        if (!readOnly.ok()) GTEST_SKIP() << "cannot make a folder read-only here";
        for (Mode mode : c.modes) {
            log_.StartCapture();
            auto store = SettingsStore::Open(path, log_, mode);
            EXPECT_EQ(store->access(), SettingsStore::Access::ReadOnly) << testing::PrintToString(log_.TakeCaptured());
            // On the second pass of the clean case this also proves that the 1 set during the
            // first pass never reached the file.
            EXPECT_EQ(store->GetInt("Currency"), 2129);
            EXPECT_EQ(store->GetString("PlayerName"), "Мария");
            EXPECT_TRUE(store->Save()) << "nothing to save yet";
            // Save() has just succeeded with nothing pending; one changed value is enough to make
            // it fail. Capture starts again so that the message checked below comes from this save
            // and not from opening.
            store->SetInt("Currency", 1);
            log_.StartCapture();
            EXPECT_FALSE(store->Save());
            EXPECT_TRUE(log_.CapturedContains("read-only"));
        }
    }
}

// Looking at a store never makes one: no file, no folder.
TEST_F(RecoveryFixture, ReadOnlyOpenOfAMissingStoreIsEmptyAndCreatesNothing) {
    const std::string path = dir_ / "none/settings.db";
    auto store = SettingsStore::Open(path, log_, SettingsStore::OpenMode::ReadOnly);
    // A missing store counts as an empty read-only one, not as unreadable, so a caller can tell
    // "nothing there yet" from "cannot be read".
    EXPECT_EQ(store->access(), SettingsStore::Access::ReadOnly);
    EXPECT_TRUE(store->Entries().empty());
    EXPECT_FALSE(fs::exists(dir_ / "none"));
}

// Neither mode can read these, and both say why.
TEST_F(RecoveryFixture, UnreadableStoresAreReportedByBothModes) {
    struct Case {
        const char* name;
        std::function<void()> make;
        // Text that problem() must contain, so that the reason is checked and not just the
        // refusal.
        const char* problem;
    };
    const Case cases[] = {
        {"a folder in its place", [this] { fs::create_directory(StorePath()); }, "folder"},
        {"a newer schema",
         [this] {
             MakeStoreWithEntries(2);
             RunSql(StorePath(), "PRAGMA user_version=7;");
         },
         "newer version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a folder at this path, which has to go before a store file can be
        // made there. When nothing exists, remove_all simply removes nothing.
        fs::remove_all(StorePath());
        c.make();
        // Both modes look at the same file. ReadWrite runs first, so if it moved or replaced the
        // file, the ReadOnly pass would notice.
        for (auto mode : {SettingsStore::OpenMode::ReadWrite, SettingsStore::OpenMode::ReadOnly}) {
            auto store = SettingsStore::Open(StorePath(), log_, mode);
            EXPECT_EQ(store->access(), SettingsStore::Access::Unreadable);
            EXPECT_NE(store->problem().find(c.problem), std::string::npos) << store->problem();
            EXPECT_TRUE(AsideFiles().empty());
        }
    }
}

// Another process holds the write lock past the busy timeout: Save() says so, keeps the writes,
// and the next Save() gets them to disk.
TEST_F(RecoveryFixture, FailedSaveKeepsPendingWritesForTheNextSave) {
    auto store = SettingsStore::Open(StorePath(), log_);
    store->SetInt("Currency", 1);
    ASSERT_TRUE(store->Save());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without changing any data, so Save() cannot
    // get it until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->SetInt("Currency", 2);
    store->SetString("PlayerName", "A");
    log_.StartCapture();
    EXPECT_FALSE(store->Save());
    EXPECT_TRUE(log_.CapturedContains("save failed"));
    EXPECT_EQ(store->GetInt("Currency"), 2);  // still visible to the game
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // No value is set again before this call, so it can only write what the failed save kept.
    // Reopening then shows that both pending entries reached the file.
    EXPECT_TRUE(store->Save());
    store.reset();
    store = SettingsStore::Open(StorePath(), log_);
    EXPECT_EQ(store->GetInt("Currency"), 2);
    EXPECT_EQ(store->GetString("PlayerName"), "A");
}

// --- a process killed right after Save() ---

struct Child {
    pid_t pid = -1;
    int out = -1;  // its stdout
};

// Starts args[0], which must be a path because PATH is not searched, with its stdout connected to
// a pipe. On failure pid is -1; otherwise the caller must reap the child and close `out`.
Child Spawn(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe's write end becomes stdout and the read end is closed, as only the
    // parent reads.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    // These pointers borrow from args, which outlives the call. The const_cast is there because
    // posix_spawn takes non-const strings; the null entry ends the list.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent has closed its own write end by now; otherwise a read would not see the end of
    // the stream after the child exits.
    child.out = pipeFds[0];
    return child;
}

// Waits for the child to end; kills it if it takes longer than `limit`. Returns the wait status.
int WaitBounded(pid_t pid, std::chrono::milliseconds limit, bool& timedOut) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    timedOut = false;
    // With WNOHANG, 0 means still running. The child's pid ends the loop with its status filled
    // in, and an error (-1) ends it with status 0, which callers see as not killed by a signal.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // A child killed here also ends with SIGKILL, so the status alone would look like the
            // expected death. Callers need this flag to tell the two apart.
            timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Reads from fd until `word` arrives, the pipe closes, or time runs out.
bool ReadUntil(int fd, const std::string& word, std::chrono::milliseconds limit) {
    // Collects the output of all reads, because a pipe may deliver the word in pieces, such as
    // "sa" and then "ved".
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (seen.find(word) == std::string::npos) {
        // The remaining time is worked out again on each turn, so many small reads cannot stretch
        // the total wait beyond the limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout gives 0 and an error -1; both count as the word not having arrived.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<size_t>(n));
    }
    return true;
}

class CrashFixture : public RecoveryFixture {
protected:
    // Opens the store as the next run of the game would, with whatever files the killed writer
    // left. No file may have been moved aside, since that would mean a kill had made the store
    // look damaged.
    void ExpectEverythingSaved() {
        auto store = SettingsStore::Open(StorePath(), log_);
        ASSERT_TRUE(store->IsPersistent());
        EXPECT_TRUE(AsideFiles().empty());
        int intact = 0;
        // Each entry is judged on its own and the matches are added up, so a failure shows how
        // many entries survived.
        for (int i = 0; i < store_test::kCrashEntryCount; ++i) intact += store_test::CrashEntryIntact(*store, i);
        EXPECT_EQ(intact, store_test::kCrashEntryCount);
    }
};

TEST_F(CrashFixture, SelfKillRightAfterSaveLosesNothing) {
    Child child = Spawn({STORE_CRASH_WRITER_PATH, StorePath(), "self"});
    ASSERT_GT(child.pid, 0);
    bool timedOut = false;
    int status = WaitBounded(child.pid, std::chrono::seconds(20), timedOut);
    ::close(child.out);
    // Checked before the signal, because WaitBounded() uses SIGKILL as well and a hung writer
    // would otherwise pass as one that killed itself.
    ASSERT_FALSE(timedOut);
    // A normal exit means that the writer stopped early. Its code names the step: 2 for wrong
    // arguments, 3 for a store that is not persistent, 4 for a failed save.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ExpectEverythingSaved();
}

TEST_F(CrashFixture, KilledByParentWhileWritingMoreLosesNothingSaved) {
    Child child = Spawn({STORE_CRASH_WRITER_PATH, StorePath(), "wait"});
    ASSERT_GT(child.pid, 0);
    // The result is only kept here and asserted after the child has been killed and reaped;
    // asserting at once would leave the process running on failure.
    bool saved = ReadUntil(child.out, "saved", std::chrono::seconds(20));
    // The writer sets one entry about every 10 ms, so the kill lands after roughly three of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let it write unsaved entries
    ::kill(child.pid, SIGKILL);
    bool timedOut = false;
    int status = WaitBounded(child.pid, std::chrono::seconds(20), timedOut);
    ::close(child.out);
    ASSERT_TRUE(saved) << "the writer never reported its save";
    // If the writer had finished its loop by itself it would have exited with code 6, and the test
    // would not have shown anything about a kill.
    ASSERT_TRUE(WIFSIGNALED(status));
    ExpectEverythingSaved();
}

}  // namespace
