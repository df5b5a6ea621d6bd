#pragma once
// The game's key-value settings store: typed entries (int, float, string) under string keys,
// kept in a SQLite file in the data directory.
//
// Reads come from an in-memory copy, so a write is visible at once; writes are collected and
// flushed to disk in one transaction by Save(). Once Save() has returned true the entries survive
// a crash of the process (and, with the WAL synced on commit, a power cut). A store attached to a
// Context saves by itself at the end of frames (AutoSave, see ContextStore.h), so the game never
// has to remember to; a Batch makes several writes reach the disk as one. The destructor saves
// whatever is still pending. One thread (the main one) uses a store; it takes no locks.
#include "engine/core/Log.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SettingsStore {
public:
    enum class ValueType { Int = 0, Float = 1, String = 2 };

    struct Entry {
        std::string key;
        ValueType type = ValueType::Int;
        std::int64_t intValue = 0;  // ValueType::Int
        float floatValue = 0;       // ValueType::Float
        std::string stringValue;    // ValueType::String
    };

    enum class OpenMode {
        ReadWrite,  // the game: create the file if needed, save to it
        ReadOnly,   // tools that only look: never create, move, or write anything
    };

    // What an opened store is backed by.
    enum class Access {
        ReadWrite,   // the file; Save() writes to it
        ReadOnly,    // the file's entries (or none, when it does not exist yet); Save() fails
        Unreadable,  // the file could not be read at all; entries live in memory, Save() fails
        InMemory,    // OpenInMemory: nothing to make durable, Save() succeeds
    };

    // Writes between its start and its end reach the disk together: Save() calls inside only
    // note the wish, and the end of the outermost batch saves once. For changes that must never
    // be seen half done on disk, such as a purchase (the item and its price).
    class Batch {
    public:
        explicit Batch(SettingsStore& store) : store_(&store) { store.BeginBatch(); }
        ~Batch() { End(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch early; the result of its save (true when nothing needed one).
        bool End() {
            SettingsStore* s = store_;
            store_ = nullptr;
            return s ? s->EndBatch() : true;
        }

    private:
        SettingsStore* store_;
    };

    // The end of a frame saves pending writes at most this often (seconds of the caller's clock),
    // so a burst of changes costs one write; after a failed save it waits kAutoSaveRetry.
    static constexpr double kAutoSaveInterval = 0.25;
    static constexpr double kAutoSaveRetry = 5.0;

    // Opens (or creates) the store file, creating its folder. A file that is not a usable store
    // (not a database, damaged, someone else's schema) is moved aside to
    // "<path>.corrupt-YYYYMMDD-HHMMSS" and a fresh store is started; when no file can be written
    // at all, the store is opened read-only when the file can still be read (Access::ReadOnly),
    // else it lives in memory only (Access::Unreadable); Save() then reports false. Never null.
    // OpenMode::ReadOnly reads the file as it is: a missing file is an empty store, and a file
    // that cannot be read (damaged, a newer schema, a folder) is Unreadable and left alone.
    static std::unique_ptr<SettingsStore> Open(const std::string& path, Log& log,
                                               OpenMode mode = OpenMode::ReadWrite);
    // A store that is never written to disk; Save() succeeds. For tests and tools.
    static std::unique_ptr<SettingsStore> OpenInMemory(Log& log);

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // A read of an absent key, or of a key holding another type, gives the default.
    int GetInt(std::string_view key, int def = 0) const;
    float GetFloat(std::string_view key, float def = 0) const;
    std::string GetString(std::string_view key, std::string_view def = "") const;

    // A write replaces the entry whatever type it held.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Makes every write so far durable. False (and a log line) when it could not; the pending
    // writes are kept and the next Save() tries again. Inside a Batch it only notes the wish and
    // returns true: the batch's end saves and reports.
    bool Save();
    // What a Batch does, for holders that cannot keep one (each BeginBatch needs its EndBatch,
    // which returns the save's result when it ends the outermost batch).
    void BeginBatch();
    bool EndBatch();

    // Saves when writes are pending, no batch is open, and the last automatic save is at least
    // kAutoSaveInterval before `now` (a clock in seconds). Quiet: does nothing for a store that
    // cannot save (the failure was logged when it opened and is logged again by the last Save).
    void AutoSave(double now);
    // Writes not yet on disk.
    bool HasPendingWrites() const;
    // Transactions committed to the file since it was opened.
    std::uint64_t saveCount() const;

    // Every entry, sorted by key (bytewise).
    std::vector<Entry> Entries() const;
    std::optional<Entry> Find(std::string_view key) const;

    // The file behind the store (also when Open fell back to memory); empty for OpenInMemory.
    const std::string& Path() const;
    // True only for Access::ReadWrite: writes can be saved to the file.
    bool IsPersistent() const;
    Access access() const;
    // Why the store is not Access::ReadWrite ("it was written by a newer version...", "cannot
    // write it: ..."); empty otherwise.
    const std::string& problem() const;

    struct Impl;

private:
    explicit SettingsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Where a damaged store file is moved: "<path>.corrupt-<stamp>", or with "-2", "-3", ... appended
// when that name (or its -wal/-shm sibling) is already taken.
std::string CorruptAsideName(const std::string& path, std::string_view stamp);

}  // namespace engine
