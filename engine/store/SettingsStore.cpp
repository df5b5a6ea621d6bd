#include "engine/store/SettingsStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <utility>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Bump together with a migration step in CheckSchema when the table changes.
constexpr int kSchemaVersion = 1;
// Compared verbatim with what the file holds, so a look-alike table from elsewhere is refused.
// type: 0 int (ival), 1 float (ival = its 32-bit pattern, fval = its value), 2 string (sval).
constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
    "ival INTEGER, fval REAL, sval TEXT)";
// The journal files SQLite may leave next to the store; they travel with it when it is moved.
constexpr const char* kSiblings[] = {"-wal", "-shm", "-journal"};
// Another process (the prefs tool next to a running game) may hold the write lock briefly.
constexpr int kBusyTimeoutMs = 2000;

// Why an open attempt failed decides what happens to the file.
enum class OpenStatus {
    Ok,
    Damaged,      // not a usable store: move it aside and start fresh
    Unavailable,  // fine or unknown, but not writable now: leave it alone, run in memory
};

struct OpenAttempt {
    OpenStatus status = OpenStatus::Ok;
    std::string reason;
    sqlite3* db = nullptr;
    bool readOnly = false;
    bool fresh = false;  // read-only and empty: there is no table to read yet
};

std::string ErrorText(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (code " + std::to_string(rc) + ")";
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

OpenStatus Classify(int rc, const std::string& path) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return OpenStatus::Damaged;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            // A file we may not even read is as good as lost to the game; anything else
            // (read-only folder, missing folder) is not the file's fault.
            if (FileExists(path) && ::access(path.c_str(), R_OK) != 0) return OpenStatus::Damaged;
            return OpenStatus::Unavailable;
        default:
            return OpenStatus::Unavailable;  // busy, disk full, I/O error: never grounds to move data
    }
}

// Runs SQL without parameters (pragmas, transaction control); rows, if any, go to `rows`.
int Exec(sqlite3* db, const char* sql, std::vector<std::string>* rows = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (rows) {
            const auto* text = sqlite3_column_text(stmt, 0);
            rows->emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

struct SchemaCheck {
    OpenStatus status = OpenStatus::Ok;
    std::string reason;
    bool fresh = false;  // an empty database: the table still has to be made
};

SchemaCheck CheckSchema(sqlite3* db, const std::string& path) {
    std::vector<std::string> version;
    int rc = Exec(db, "PRAGMA user_version", &version);
    if (rc != SQLITE_OK) return {Classify(rc, path), ErrorText(db, rc)};
    int userVersion = version.empty() ? 0 : std::atoi(version[0].c_str());
    if (userVersion > kSchemaVersion) {
        return {OpenStatus::Unavailable,
                "it was written by a newer version of the game (schema " + std::to_string(userVersion) +
                    "); leaving it untouched"};
    }

    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return {Classify(rc, path), ErrorText(db, rc)};
    int objects = 0;
    bool tableOk = false;
    std::string unexpected;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++objects;
        auto col = [&](int i) {
            const auto* t = sqlite3_column_text(stmt, i);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        std::string type = col(0), name = col(1), sql = col(2);
        if (type == "table" && name == "prefs" && sql == kCreateTable) {
            tableOk = true;
        } else if (!(type == "index" && name == "sqlite_autoindex_prefs_1")) {
            if (unexpected.empty()) unexpected = type + " '" + name + "'";
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return {Classify(rc, path), ErrorText(db, rc)};

    if (objects == 0 && userVersion == 0) return {OpenStatus::Ok, "", true};
    if (userVersion != kSchemaVersion) {
        return {OpenStatus::Damaged, "it holds tables but no settings schema version"};
    }
    if (!unexpected.empty()) return {OpenStatus::Damaged, "it holds a foreign " + unexpected};
    if (!tableOk) return {OpenStatus::Damaged, "its settings table is missing or has other columns"};
    return {};
}

OpenAttempt Fail(sqlite3* db, OpenStatus status, std::string reason) {
    sqlite3_close_v2(db);
    return {status, std::move(reason), nullptr};
}

std::uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Checks made before SQLite sees the file: on opening, SQLite deletes a -wal next to a file it
// takes for empty or for a rollback-mode database, which would destroy what we mean to keep.
std::string PreOpenProblem(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";  // absent, or unreadable: SQLite's answer is classified later
    char magic[16] = {};
    in.read(magic, sizeof magic);
    auto got = static_cast<size_t>(in.gcount());
    if (got == 0) {
        return FileSize(path + "-wal") > 0 ? "the file is empty but its write-ahead log is not" : "";
    }
    if (got < sizeof magic || std::memcmp(magic, "SQLite format 3", sizeof magic) != 0) {
        return "file is not a database";
    }
    return "";
}

// "file:" URI for a path: the characters URIs give meaning to are escaped.
std::string FileUri(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            uri += buf;
        } else {
            uri += c;
        }
    }
    return uri;
}

enum class Mode {
    ReadWrite,
    ReadOnly,
    Immutable,  // read-only, for a folder where SQLite cannot even make its shared-memory file
};

OpenAttempt TryOpen(const std::string& path, Mode mode = Mode::ReadWrite) {
    if (std::string problem = PreOpenProblem(path); !problem.empty()) {
        return {OpenStatus::Damaged, problem, nullptr};
    }
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    switch (mode) {
        case Mode::ReadWrite:
            rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            break;
        case Mode::ReadOnly: rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); break;
        case Mode::Immutable:
            rc = sqlite3_open_v2((FileUri(path) + "?immutable=1").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                 nullptr);
            break;
    }
    if (rc != SQLITE_OK) return Fail(db, Classify(rc, path), ErrorText(db, rc));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Until the file has passed the checks, closing must not fold the log into it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::vector<std::string> check;
    rc = Exec(db, "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return Fail(db, Classify(rc, path), ErrorText(db, rc));
    if (check.size() != 1 || check[0] != "ok") {
        return Fail(db, OpenStatus::Damaged, "integrity check failed: " + (check.empty() ? "" : check[0]));
    }

    SchemaCheck schema = CheckSchema(db, path);
    if (schema.status != OpenStatus::Ok) return Fail(db, schema.status, schema.reason);

    OpenAttempt ok;
    ok.fresh = schema.fresh;
    ok.readOnly = mode != Mode::ReadWrite || sqlite3_db_readonly(db, "main") == 1;
    if (ok.readOnly) {
        // Nothing to set up: a file that cannot be written is read as it is.
        if (mode == Mode::ReadWrite) {
            sqlite3_close_v2(db);
            return {OpenStatus::Unavailable, "the file is read-only", nullptr};
        }
        ok.db = db;
        return ok;
    }

    // WAL: a commit is one append to the log. synchronous=FULL syncs the log at every commit, so
    // a Save() survives a power cut too, not only a killed process (NORMAL would sync only at
    // checkpoints and could lose the last commits).
    std::vector<std::string> journal;
    rc = Exec(db, "PRAGMA journal_mode=WAL", &journal);
    if (rc != SQLITE_OK) return Fail(db, Classify(rc, path), ErrorText(db, rc));
    rc = Exec(db, "PRAGMA synchronous=FULL");
    if (rc != SQLITE_OK) return Fail(db, Classify(rc, path), ErrorText(db, rc));

    if (schema.fresh) {
        std::string create = std::string("BEGIN IMMEDIATE; ") + kCreateTable + "; PRAGMA user_version=" +
                             std::to_string(kSchemaVersion) + "; COMMIT;";
        rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            std::string reason = ErrorText(db, rc);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return Fail(db, Classify(rc, path), reason);
        }
        ok.fresh = false;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    ok.db = db;
    if (journal.empty() || journal[0] != "wal") ok.reason = "journal mode is " + (journal.empty() ? "?" : journal[0]);
    return ok;
}

// Reads a store that cannot (or must not) be written. In a folder where SQLite cannot make the
// shared-memory file of the write-ahead log, the file alone is read as unchanging, but only when
// no log holds changes that reading it alone would miss.
OpenAttempt TryOpenReadOnly(const std::string& path) {
    OpenAttempt attempt = TryOpen(path, Mode::ReadOnly);
    if (attempt.status == OpenStatus::Ok || attempt.status == OpenStatus::Damaged) return attempt;
    if (FileSize(path + "-wal") > 0) {
        attempt.reason += "; its latest changes are in a write-ahead log that cannot be read from here";
        return attempt;
    }
    OpenAttempt immutable = TryOpen(path, Mode::Immutable);
    return immutable.status == OpenStatus::Ok ? immutable : attempt;
}

std::string LocalStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool RenameIfPresent(const std::string& from, const std::string& to, std::string& error) {
    if (!FileExists(from)) return true;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) error = "cannot rename " + from + " to " + to + ": " + ec.message();
    return !ec;
}

// Moves the store file and its journal siblings aside; returns the new name of the store file.
bool MoveAside(const std::string& path, std::string& dest, std::string& error) {
    dest = CorruptAsideName(path, LocalStamp());
    if (!RenameIfPresent(path, dest, error)) return false;
    for (const char* suffix : kSiblings) {
        if (!RenameIfPresent(path + suffix, dest + suffix, error)) return false;
    }
    return true;
}

std::string ColumnBytes(sqlite3_stmt* stmt, int i) {
    const void* data = sqlite3_column_blob(stmt, i);
    int size = sqlite3_column_bytes(stmt, i);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

// One stored row as an entry; false for a row the game could not have written.
bool RowToEntry(sqlite3_stmt* stmt, SettingsStore::Entry& e) {
    using VT = SettingsStore::ValueType;
    int keyType = sqlite3_column_type(stmt, 0);
    if (keyType != SQLITE_TEXT && keyType != SQLITE_BLOB) return false;
    e.key = ColumnBytes(stmt, 0);
    if (sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) return false;
    switch (sqlite3_column_int64(stmt, 1)) {
        case 0: {
            e.type = VT::Int;
            if (sqlite3_column_type(stmt, 2) != SQLITE_INTEGER) return false;
            e.intValue = sqlite3_column_int64(stmt, 2);
            return e.intValue >= std::numeric_limits<int>::min() && e.intValue <= std::numeric_limits<int>::max();
        }
        case 1: {
            e.type = VT::Float;
            // The bit pattern in ival is exact (SQLite turns -0.0 into 0 and NaN into NULL);
            // fval is for people reading the file, and for rows written without the bits.
            if (sqlite3_column_type(stmt, 2) == SQLITE_INTEGER) {
                std::int64_t bits = sqlite3_column_int64(stmt, 2);
                if (bits < 0 || bits > std::numeric_limits<std::uint32_t>::max()) return false;
                e.floatValue = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                return true;
            }
            int t = sqlite3_column_type(stmt, 3);
            if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return false;
            double d = sqlite3_column_double(stmt, 3);
            e.floatValue = static_cast<float>(d);
            return !(std::isfinite(d) && !std::isfinite(e.floatValue));
        }
        case 2: {
            e.type = VT::String;
            int t = sqlite3_column_type(stmt, 4);
            if (t != SQLITE_TEXT && t != SQLITE_BLOB) return false;
            e.stringValue = ColumnBytes(stmt, 4);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

std::string CorruptAsideName(const std::string& path, std::string_view stamp) {
    std::string base = path + ".corrupt-" + std::string(stamp);
    auto taken = [](const std::string& name) {
        if (FileExists(name)) return true;
        for (const char* suffix : kSiblings)
            if (FileExists(name + suffix)) return true;
        return false;
    };
    std::string name = base;
    for (int n = 2; taken(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

struct SettingsStore::Impl {
    explicit Impl(Log& l) : log(l) {}
    ~Impl() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(erase);
        sqlite3_close_v2(db);
    }

    Log& log;
    std::string path;          // the file behind the store (also kept when it fell back to memory)
    sqlite3* db = nullptr;     // null: memory only
    Access access = Access::InMemory;
    std::string problem;       // why access is not ReadWrite
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    int batchDepth = 0;
    double nextAutoSave = -std::numeric_limits<double>::infinity();
    std::uint64_t saves = 0;

    // Authoritative for reads; the file catches up at Save().
    std::map<std::string, Entry, std::less<>> entries;
    std::set<std::string, std::less<>> dirty;  // keys set or deleted since the last Save
    bool wipe = false;                         // DeleteAll since the last Save

    const Entry* Get(std::string_view key, ValueType type) const {
        auto it = entries.find(key);
        return it != entries.end() && it->second.type == type ? &it->second : nullptr;
    }

    void Put(Entry e) {
        dirty.insert(e.key);
        std::string key = e.key;
        entries.insert_or_assign(std::move(key), std::move(e));
    }

    bool Prepare() {
        int rc = sqlite3_prepare_v3(db,
                                    "INSERT OR REPLACE INTO prefs(key, type, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5)",
                                    -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v3(db, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &erase,
                                    nullptr);
        if (rc != SQLITE_OK) log.Error("settings store {}: {}", path, ErrorText(db, rc));
        return rc == SQLITE_OK;
    }

    bool Load() {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, type, ival, fval, sval FROM prefs", -1, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            log.Error("settings store {}: cannot read entries: {}", path, ErrorText(db, rc));
            return false;
        }
        int skipped = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Entry e;
            if (RowToEntry(stmt, e)) entries.insert_or_assign(e.key, e);
            else ++skipped;
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            log.Error("settings store {}: cannot read entries: {}", path, ErrorText(db, rc));
            entries.clear();
            return false;
        }
        if (skipped > 0) log.Warn("settings store {}: ignored {} malformed entries", path, skipped);
        return true;
    }

    int Write(const std::string& key) {
        auto it = entries.find(key);
        sqlite3_stmt* stmt = it == entries.end() ? erase : upsert;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (it != entries.end()) {
            const Entry& e = it->second;
            sqlite3_bind_int(stmt, 2, static_cast<int>(e.type));
            switch (e.type) {
                case ValueType::Int: sqlite3_bind_int64(stmt, 3, e.intValue); break;
                case ValueType::Float:
                    sqlite3_bind_int64(stmt, 3, std::bit_cast<std::uint32_t>(e.floatValue));
                    sqlite3_bind_double(stmt, 4, e.floatValue);
                    break;
                case ValueType::String:
                    sqlite3_bind_text(stmt, 5, e.stringValue.data(), static_cast<int>(e.stringValue.size()),
                                      SQLITE_STATIC);
                    break;
            }
        }
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    bool Flush() {
        int rc = Exec(db, "BEGIN IMMEDIATE");
        if (rc == SQLITE_OK && wipe) rc = Exec(db, "DELETE FROM prefs");
        for (auto it = dirty.begin(); rc == SQLITE_OK && it != dirty.end(); ++it) rc = Write(*it);
        if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
        if (rc != SQLITE_OK) {
            log.Error("settings store {}: save failed: {}", path, ErrorText(db, rc));
            if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
            return false;
        }
        log.Debug("settings store {}: saved {} change(s)", path, wipe ? dirty.size() + 1 : dirty.size());
        dirty.clear();
        wipe = false;
        ++saves;
        return true;
    }
};

SettingsStore::SettingsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SettingsStore::~SettingsStore() {
    if (impl_->access == Access::ReadWrite && (!impl_->dirty.empty() || impl_->wipe)) Save();
}

std::unique_ptr<SettingsStore> SettingsStore::OpenInMemory(Log& log) {
    return std::unique_ptr<SettingsStore>(new SettingsStore(std::make_unique<Impl>(log)));
}

std::unique_ptr<SettingsStore> SettingsStore::Open(const std::string& path, Log& log, OpenMode mode) {
    auto impl = std::make_unique<Impl>(log);
    impl->path = path;
    auto make = [&] { return std::unique_ptr<SettingsStore>(new SettingsStore(std::move(impl))); };
    auto unreadable = [&](const std::string& why) {
        if (mode == OpenMode::ReadWrite) {
            log.Error("settings store {}: {}; settings will not be kept after this run", path, why);
        } else {
            log.Error("settings store {}: {}", path, why);
        }
        impl->access = Access::Unreadable;
        impl->problem = why;
        return make();
    };
    // Adopts an open connection: prepared writes for a writable file, then every entry.
    auto adopt = [&](OpenAttempt& attempt) -> bool {
        impl->db = attempt.db;
        attempt.db = nullptr;
        if (attempt.fresh) return true;
        if ((attempt.readOnly || impl->Prepare()) && impl->Load()) return true;
        sqlite3_finalize(impl->upsert);
        sqlite3_finalize(impl->erase);
        impl->upsert = impl->erase = nullptr;
        sqlite3_close_v2(impl->db);
        impl->db = nullptr;
        return false;
    };
    auto readOnly = [&](OpenAttempt& attempt, const std::string& why) {
        if (!adopt(attempt)) return unreadable("cannot read it");
        impl->access = Access::ReadOnly;
        impl->problem = why;
        if (mode == OpenMode::ReadWrite) {
            log.Error("settings store {}: cannot write it ({}); its settings are read, but changes will not be kept "
                      "after this run",
                      path, why);
        }
        return make();
    };

    std::error_code ec;
    if (fs::is_directory(path, ec)) return unreadable("it is a folder, not a settings file");

    if (mode == OpenMode::ReadOnly) {
        if (!FileExists(path)) {
            impl->access = Access::ReadOnly;
            impl->problem = "opened read-only; there is no settings file yet";
            return make();
        }
        OpenAttempt attempt = TryOpenReadOnly(path);
        if (attempt.status != OpenStatus::Ok) return unreadable("cannot read it: " + attempt.reason);
        return readOnly(attempt, "opened read-only");
    }

    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) return unreadable("cannot create folder " + parent.string() + ": " + ec.message());
    }

    OpenAttempt attempt = TryOpen(path);
    if (attempt.status == OpenStatus::Damaged) {
        std::string dest, error;
        if (!MoveAside(path, dest, error)) return unreadable("it is unusable (" + attempt.reason + ") and " + error);
        log.Warn("settings store {} is unusable ({}); moved it to {} and started a fresh store", path, attempt.reason,
                 dest);
        attempt = TryOpen(path);
    }
    if (attempt.status == OpenStatus::Unavailable && FileExists(path)) {
        // Not writable here (a read-only file or folder): what is stored is still the player's.
        OpenAttempt ro = TryOpenReadOnly(path);
        if (ro.status == OpenStatus::Ok) return readOnly(ro, attempt.reason);
    }
    if (attempt.status != OpenStatus::Ok) return unreadable("cannot open it: " + attempt.reason);
    if (!attempt.reason.empty()) log.Warn("settings store {}: {}", path, attempt.reason);

    if (!adopt(attempt)) return unreadable("cannot use it");
    impl->access = Access::ReadWrite;
    return make();
}

int SettingsStore::GetInt(std::string_view key, int def) const {
    const Entry* e = impl_->Get(key, ValueType::Int);
    return e ? static_cast<int>(e->intValue) : def;
}

float SettingsStore::GetFloat(std::string_view key, float def) const {
    const Entry* e = impl_->Get(key, ValueType::Float);
    return e ? e->floatValue : def;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view def) const {
    const Entry* e = impl_->Get(key, ValueType::String);
    return e ? e->stringValue : std::string(def);
}

void SettingsStore::SetInt(std::string_view key, int value) {
    Entry e;
    e.key = key;
    e.type = ValueType::Int;
    e.intValue = value;
    impl_->Put(std::move(e));
}

void SettingsStore::SetFloat(std::string_view key, float value) {
    Entry e;
    e.key = key;
    e.type = ValueType::Float;
    e.floatValue = value;
    impl_->Put(std::move(e));
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
    Entry e;
    e.key = key;
    e.type = ValueType::String;
    e.stringValue = value;
    impl_->Put(std::move(e));
}

bool SettingsStore::HasKey(std::string_view key) const { return impl_->entries.find(key) != impl_->entries.end(); }

void SettingsStore::DeleteKey(std::string_view key) {
    // Marked even when absent here: a malformed row under that key on disk goes too.
    auto it = impl_->entries.find(key);
    if (it != impl_->entries.end()) impl_->entries.erase(it);
    impl_->dirty.emplace(key);
}

void SettingsStore::DeleteAll() {
    impl_->entries.clear();
    impl_->dirty.clear();
    impl_->wipe = true;
}

bool SettingsStore::Save() {
    Impl& s = *impl_;
    switch (s.access) {
        case Access::InMemory: return true;  // asked for a store in memory: nothing to make durable
        case Access::Unreadable:
            s.log.Error("settings store {} could not be opened; settings are only kept in memory", s.path);
            return false;
        case Access::ReadOnly:
            if (s.dirty.empty() && !s.wipe) return true;
            s.log.Error("settings store {} is read-only ({}); changes are only kept in memory", s.path, s.problem);
            return false;
        case Access::ReadWrite: break;
    }
    if (s.batchDepth > 0) return true;  // the batch's end saves
    if (s.dirty.empty() && !s.wipe) return true;
    return s.Flush();
}

void SettingsStore::BeginBatch() { ++impl_->batchDepth; }

bool SettingsStore::EndBatch() {
    if (impl_->batchDepth > 0 && --impl_->batchDepth > 0) return true;
    return Save();
}

void SettingsStore::AutoSave(double now) {
    Impl& s = *impl_;
    if (s.access != Access::ReadWrite || s.batchDepth > 0 || (s.dirty.empty() && !s.wipe)) return;
    if (now < s.nextAutoSave) return;
    const bool ok = s.Flush();
    s.nextAutoSave = now + (ok ? kAutoSaveInterval : kAutoSaveRetry);
}

bool SettingsStore::HasPendingWrites() const { return !impl_->dirty.empty() || impl_->wipe; }

std::uint64_t SettingsStore::saveCount() const { return impl_->saves; }

std::vector<SettingsStore::Entry> SettingsStore::Entries() const {
    std::vector<Entry> out;
    out.reserve(impl_->entries.size());
    for (const auto& [key, e] : impl_->entries) out.push_back(e);
    return out;
}

std::optional<SettingsStore::Entry> SettingsStore::Find(std::string_view key) const {
    auto it = impl_->entries.find(key);
    if (it == impl_->entries.end()) return std::nullopt;
    return it->second;
}

const std::string& SettingsStore::Path() const { return impl_->path; }

bool SettingsStore::IsPersistent() const { return impl_->access == Access::ReadWrite; }

SettingsStore::Access SettingsStore::access() const { return impl_->access; }

const std::string& SettingsStore::problem() const { return impl_->problem; }

}  // namespace engine
