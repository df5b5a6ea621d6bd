#pragma once
// The entries the crash writer saves before it dies, and how the test checks them afterwards.
#include "engine/store/SettingsStore.h"

#include <string>

namespace store_test {

constexpr int kCrashEntryCount = 200;

inline std::string CrashKey(int i) { return "key-" + std::to_string(i) + (i % 3 == 0 ? " 'q'; --" : ""); }

// Mixed types so every column is exercised; the values depend on the index only.
inline void WriteCrashEntry(engine::SettingsStore& store, int i) {
    switch (i % 3) {
        case 0: store.SetInt(CrashKey(i), i * 7 - 300); break;
        case 1: store.SetFloat(CrashKey(i), static_cast<float>(i) / 3.0f); break;
        default: store.SetString(CrashKey(i), "Валюта " + std::to_string(i) + " \xF0\x9F\x8E\xAE"); break;
    }
}

inline bool CrashEntryIntact(const engine::SettingsStore& store, int i) {
    switch (i % 3) {
        case 0: return store.GetInt(CrashKey(i), -1) == i * 7 - 300;
        case 1: return store.GetFloat(CrashKey(i), -1) == static_cast<float>(i) / 3.0f;
        default: return store.GetString(CrashKey(i)) == "Валюта " + std::to_string(i) + " \xF0\x9F\x8E\xAE";
    }
}

}  // namespace store_test
