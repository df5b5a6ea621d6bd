/*
 * Turns the words after prefs into one operation on a settings store and an exit code.
 * RunPrefsInFolder rejects bad usage before touching the folder, then opens the store read-only
 * for dump and get, or under the folder's lock for set and delete. It passes the same words on to
 * RunPrefsCommand, which picks the handler and works equally on a store its caller already holds.
 * Both edits end in SaveOrFail, so a change that could not be saved is reported as a failure.
 */
#include "apps/tumbletown/PrefsCommand.h"

#include "engine/platform/DataDir.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <filesystem>
#include <cmath>
#include <map>
#include <optional>
#include <system_error>

namespace engine_app {

namespace {

using ValueType = engine::SettingsStore::ValueType;
using Entry = engine::SettingsStore::Entry;

// Floats kept as float, so the dump writes the shortest text that reads back to the same float.
using FloatJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

constexpr int kOk = 0;
constexpr int kFailed = 1;
// Set returns this too, for a value that does not parse or an unknown type.
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: tumbletown prefs dump\n"
    "       tumbletown prefs get KEY\n"
    "       tumbletown prefs set KEY int|float|string VALUE\n"
    "       tumbletown prefs delete KEY\n";

// The same words that Set accepts, so a type shown by dump can be given back to set.
const char* TypeName(ValueType type) {
    switch (type) {
        case ValueType::Int: return "int";
        case ValueType::Float: return "float";
        case ValueType::String: return "string";
    }
    return "?";
}

// Without a precision, to_chars writes the shortest text that reads back to the same float, so
// 0.1f gives 0.1. That text fits easily in 64 bytes, hence no check of the error code.
std::string FloatText(float value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// The whole text must be one number. from_chars stops at the first character it cannot use, so
// 12abc yields 12 but leaves res.ptr short of end and is refused. 3000000000 fails as out of
// range, and a leading space or plus sign is refused as well.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto res = std::from_chars(text.data(), end, value);
    if (text.empty() || res.ec != std::errc() || res.ptr != end) return std::nullopt;
    return value;
}

// Follows the same whole-text rule as ParseInt and takes both 1.5 and 1e3. from_chars also accepts
// inf and nan, which is why isfinite is tested; 1e50 is already refused as out of range.
std::optional<float> ParseFloat(const std::string& text) {
    float value = 0;
    const char* end = text.data() + text.size();
    auto res = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || res.ec != std::errc() || res.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

int Usage(std::ostream& err) {
    err << kUsageText;
    return kUsage;
}

// Last step of set and delete: the edit has been made in the store object by now, and only a
// successful Save turns it into exit code 0.
int SaveOrFail(engine::SettingsStore& store, std::ostream& err) {
    if (store.Save()) return kOk;
    err << "prefs: could not save the settings store" << (store.Path().empty() ? "" : " " + store.Path())
        << "; the change is lost\n";
    return kFailed;
}

// Gathers the entries under their keys, so an int 3 stored as volume becomes
// {"volume":{"type":"int","value":3}}. FloatJson keeps objects in a std::map, so the keys come out
// sorted whatever the order of Entries().
int Dump(const engine::SettingsStore& store, std::ostream& out, std::ostream& err) {
    FloatJson doc = FloatJson::object();
    for (const Entry& e : store.Entries()) {
        FloatJson value;
        switch (e.type) {
            case ValueType::Int: value = e.intValue; break;
            case ValueType::Float: value = e.floatValue; break;  // NaN and infinities come out as null
            case ValueType::String: value = e.stringValue; break;
        }
        // The library makes an object, not an array, of a braced list whose elements are all pairs
        // starting with a string.
        doc[e.key] = FloatJson{{"type", TypeName(e.type)}, {"value", std::move(value)}};
    }
    std::string text;
    // The strict dump goes first, so the replacing one and its warning run only when some text is
    // not UTF-8.
    try {
        text = doc.dump();
    } catch (const FloatJson::type_error&) {
        // JSON text must be UTF-8; the store may hold any bytes.
        text = doc.dump(-1, ' ', false, FloatJson::error_handler_t::replace);
        err << "prefs: some keys or values are not valid UTF-8; shown with U+FFFD in their place\n";
    }
    out << text << '\n';
    return kOk;
}

// Prints no type, so an int 5 and a string 5 look the same here; dump tells them apart.
int Get(const engine::SettingsStore& store, const std::string& key, std::ostream& out, std::ostream& err) {
    std::optional<Entry> e = store.Find(key);
    if (!e) {
        err << "prefs: no entry '" << key << "'\n";
        return kFailed;
    }
    switch (e->type) {
        case ValueType::Int: out << e->intValue; break;
        // Streaming the float directly would round to six digits by default, turning 0.1234567
        // into 0.123457.
        case ValueType::Float: out << FloatText(e->floatValue); break;
        case ValueType::String: out << e->stringValue; break;
    }
    out << '\n';
    return kOk;
}

// Parses before touching the store, so a bad value or type leaves it unchanged and unsaved. The
// type word alone decides what is stored: 5 given as string stays text.
int Set(engine::SettingsStore& store, const std::string& key, const std::string& type, const std::string& text,
        std::ostream& err) {
    if (type == "int") {
        std::optional<int> v = ParseInt(text);
        if (!v) {
            err << "prefs: '" << text << "' is not an int (whole number from -2147483648 to 2147483647)\n";
            return kUsage;
        }
        store.SetInt(key, *v);
    } else if (type == "float") {
        std::optional<float> v = ParseFloat(text);
        if (!v) {
            err << "prefs: '" << text << "' is not a finite float\n";
            return kUsage;
        }
        store.SetFloat(key, *v);
    } else if (type == "string") {
        store.SetString(key, text);
    } else {
        err << "prefs: unknown type '" << type << "' (int, float or string)\n";
        return kUsage;
    }
    return SaveOrFail(store, err);
}

// An absent key only earns a message; the save still runs and alone decides the exit code.
int Delete(engine::SettingsStore& store, const std::string& key, std::ostream& err) {
    if (!store.HasKey(key)) err << "prefs: no entry '" << key << "'; nothing to delete\n";
    store.DeleteKey(key);
    return SaveOrFail(store, err);
}

}  // namespace

int RunPrefsCommand(engine::SettingsStore& store, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
    if (args.empty()) return Usage(err);
    const std::string& verb = args[0];
    if (verb == "dump" && args.size() == 1) return Dump(store, out, err);
    if (verb == "get" && args.size() == 2) return Get(store, args[1], out, err);
    if (verb == "set" && args.size() == 4) return Set(store, args[1], args[2], args[3], err);
    if (verb == "delete" && args.size() == 2) return Delete(store, args[1], err);
    return Usage(err);
}

int RunPrefsInFolder(const std::string& dir, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err, engine::Log& log) {
    // The same verbs and word counts as in RunPrefsCommand, needed here to choose how to open the
    // store. A verb added only there would be refused here as bad usage.
    const bool reads = !args.empty() && ((args[0] == "dump" && args.size() == 1) || (args[0] == "get" && args.size() == 2));
    const bool writes =
        !args.empty() && ((args[0] == "set" && args.size() == 4) || (args[0] == "delete" && args.size() == 2));
    if (!reads && !writes) return Usage(err);
    const std::string path = (std::filesystem::path(dir) / "settings.db").string();

    if (reads) {
        std::error_code ec;
        // Refuses only a path that exists and is not a folder; a missing one goes on to the open
        // below. The error_code overloads report trouble without throwing.
        if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) {
            err << "prefs: the data folder " << dir << " is not a folder\n";
            return kFailed;
        }
        auto store = engine::SettingsStore::Open(path, log, engine::SettingsStore::OpenMode::ReadOnly);
        if (store->access() == engine::SettingsStore::Access::Unreadable) {
            err << "prefs: cannot read the settings store " << path << ": " << store->problem() << "\n";
            return kFailed;
        }
        return RunPrefsCommand(*store, args, out, err);
    }

    std::string error;
    if (!engine::EnsureDirectory(dir, error)) {
        err << "prefs: cannot use the data folder " << dir << ": " << error << "\n";
        return kFailed;
    }
    // Taken before the store is opened and released after the store is gone, so reading, changing
    // and saving all happen under the lock.
    engine::DataDirLock lock = engine::DataDirLock::Acquire(dir);
    if (lock.status() == engine::DataDirLock::Status::InUse) {
        err << "prefs: " << lock.message() << "; close it first, or its next save would undo this change\n";
        return kFailed;
    }
    // Failed: a folder where no lock file can be made cannot take the change either; the store
    // below says why.
    auto store = engine::SettingsStore::Open(path, log);
    // Checked before the edit, so a store that cannot keep changes fails with its own reason and
    // is not edited first.
    if (!store->IsPersistent()) {
        err << "prefs: cannot write the settings store " << path << ": " << store->problem() << "\n";
        return kFailed;
    }
    return RunPrefsCommand(*store, args, out, err);
}

}  // namespace engine_app
