#pragma once
// The game's key-value settings store: typed entries (int, float, string) under string keys,
// kept in a SQLite file in the data directory.
//
// Reads come from an in-memory copy, so a write is visible at once; writes are collected and
// flushed to disk in one transaction by Save(). Once Save() has returned true the entries survive
// a crash of the process (and, with the WAL synced on commit, a power cut). The destructor saves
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

    // Opens (or creates) the store file, creating its folder. A file that is not a usable store
    // (not a database, damaged, someone else's schema) is moved aside to
    // "<path>.corrupt-YYYYMMDD-HHMMSS" and a fresh store is started; when no file can be written
    // at all, the store lives in memory only and Save() reports false. Never returns null.
    static std::unique_ptr<SettingsStore> Open(const std::string& path, Log& log);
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
    // writes are kept and the next Save() tries again.
    bool Save();

    // Every entry, sorted by key (bytewise).
    std::vector<Entry> Entries() const;
    std::optional<Entry> Find(std::string_view key) const;

    // The file behind the store (also when Open fell back to memory); empty for OpenInMemory.
    const std::string& Path() const;
    // False when the store is in memory (asked for, or because the file could not be opened).
    bool IsPersistent() const;

    struct Impl;

private:
    explicit SettingsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Where a damaged store file is moved: "<path>.corrupt-<stamp>", or with "-2", "-3", ... appended
// when that name (or its -wal/-shm sibling) is already taken.
std::string CorruptAsideName(const std::string& path, std::string_view stamp);

}  // namespace engine
