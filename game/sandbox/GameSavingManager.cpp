/*
 * Saves the objects placed in a scene as a JSON text under a title, lists the saved titles and
 * reads the texts back. Saving runs from CurrentSceneItems through BuildText to StoreText; loading
 * runs from GetSavedGame through Validate to ParseText. Titles are keys in the same store as the
 * game's own settings, and a separate index under all_game_titles records which keys are maps.
 * Reads by title check that index first, so a setting is not taken for a map.
 */
#include "game/sandbox/GameSavingManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonNumber.h"
#include "engine/core/Transform.h"
#include "engine/store/ContextStore.h"
#include "game/catalog/DataModel.h"
#include "game/core/GameTypes.h"
#include "game/persistence/Prefs.h"
#include "game/sandbox/InventoryObject.h"

namespace game {

namespace {

// May be null, so each user checks it: without a context, logging does nothing and saving the
// current scene fails.
engine::Context* Ctx() { return engine::Context::Current(); }

void Log(std::string_view line) {
    if (engine::Context* c = Ctx()) c->log().Info("{}", line);
}

// Cuts the index at each separator and drops empty pieces, so an empty index gives an empty list
// and a doubled or trailing separator adds no blank title.
std::vector<std::string> SplitIndex(std::string_view index) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= index.size()) {
        const size_t at = index.find(GameSavingManager::kSeparator, from);
        const std::string_view piece = index.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (!piece.empty()) out.emplace_back(piece);
        if (at == std::string_view::npos) break;
        from = at + GameSavingManager::kSeparator.size();
    }
    return out;
}

// Puts the separator between titles and not at the ends, the form that AddNewGameTitle also
// writes. No titles give an empty text.
std::string JoinIndex(const std::vector<std::string>& titles) {
    std::string out;
    for (const std::string& t : titles) {
        if (!out.empty()) out += GameSavingManager::kSeparator;
        out += t;
    }
    return out;
}

// Drops every comma that only white space separates from a closing bracket or brace (outside
// strings): stored texts end their object list with one.
std::string WithoutTrailingCommas(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            // The character after a backslash is taken as it comes, so an escaped quote does not
            // end the string and an escaped backslash does not escape what follows it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        if (c == ',') {
            size_t j = i + 1;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
            // Only the comma is left out; the white space after it is copied by the next turns.
            // "[1, ]" becomes "[1 ]", while "[1, 2]" stays as it is.
            if (j < text.size() && (text[j] == ']' || text[j] == '}')) continue;
        }
        out += c;
    }
    return out;
}

// Returns false so that a check can record its reason and fail in one statement. Functions that
// return an optional ignore the result and return nullopt themselves. A null error means the
// caller does not want the reason.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// A string member: "" when missing; false when present with another type.
bool ReadString(const nlohmann::json& o, const char* key, std::string& out, std::string* error) {
    auto it = o.find(key);
    // A JSON null counts as missing. In both cases out is left untouched, so the caller must pass
    // it in already empty.
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_string()) return Fail(error, std::string("\"") + key + "\" is not a text");
    out = it->get<std::string>();
    return true;
}

// A number member: 0 when missing; false when present with another type.
bool ReadNumber(const nlohmann::json& o, const char* key, double& out, std::string* error) {
    auto it = o.find(key);
    // As with texts, out is not written for a missing or null member; the zero comes from the
    // caller's initial value.
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_number()) return Fail(error, std::string("\"") + key + "\" is not a number");
    out = it->get<double>();
    return true;
}

// The game's own keys, stored or not yet (a fresh folder's coins come at the first start).
bool IsGameKey(std::string_view title) {
    for (std::string_view key : {keys::Currency, keys::PlayerExp, keys::isFirstLaunch, keys::IsFirstLaunch,
                                 keys::IsVibroAllowed, keys::SelectedArenaId, keys::PlayerName, keys::SelectedSkin,
                                 keys::SelectedGun, keys::SelectedHat, keys::SelectedShoes, keys::SelectedEyes,
                                 keys::SelectedSmile, keys::SelectedArmor, keys::survival_score, keys::mult_score,
                                 keys::all_game_titles, keys::MenuLaunchesCount, keys::NeverAskRate, keys::AdsGDPRConsent})
        if (title == key) return true;
    return false;
}

// Compares without regard to letter case, so a scene name stored in other capitals still matches.
// Lengths are compared first, which keeps the index into scene within bounds. The casts are needed
// because tolower is undefined for negative char values.
bool IsKnownMapName(std::string_view scene) {
    for (std::string_view name : kMapIDNames) {
        if (name.size() != scene.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(scene[i]));
        if (same) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the text format

std::string GameSavingManager::FormatFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    // The shortest digits that read back as this float, as d.ddde±x.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    const size_t e = sci.find('e');
    std::string digits = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    // Without the point, digits holds the bare significant digits and exponent says where the
    // point belongs: 12.5 arrives as 1.25e+01, giving digits "125" and exponent 1.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    std::string out = negative ? "-" : "";
    // Very small and very large values keep an exponent, padded to two digits: 0.00001 gives
    // "1E-05" and 1e15 gives "1E+15". Values between these limits are written out in full below.
    if (exponent <= -5 || exponent >= 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + ex;
    }
    // Zeros fill the gap between the point and the first digit: 0.00012 has digits "12" and
    // exponent -4, so three zeros come first.
    if (exponent < 0) return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    const size_t whole = static_cast<size_t>(exponent) + 1;
    // When the digits end before the point does, zeros make up the rest: 1500 has digits "15" and
    // whole 4, giving "1500". Otherwise the point goes in after whole digits, so "125" with whole
    // 2 gives "12.5".
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Escapes what JSON does not allow bare between quotes: the quote, the backslash and the control
// characters below 0x20. Bytes from 0x80 up pass through unchanged, so UTF-8 text keeps its form.
std::string GameSavingManager::EscapeJsonString(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    for (const char ch : s) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below; the unsigned copy prevents that.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    out += u;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

// Writes a comma after each record, the last one included, so a list with objects ends in "},]}".
// Strict JSON forbids that comma, which is why ParseText first runs the text through
// WithoutTrailingCommas. With no items the list is plain "[]".
std::string GameSavingManager::BuildText(std::string_view sceneName, std::string_view title,
                                         const std::vector<SavedGameItem>& items) {
    std::string t = "{ \"scene_name\": \"" + EscapeJsonString(sceneName) + "\",\"custom_game_title\": \"" +
                    EscapeJsonString(title) + "\",\"objects\": [";
    for (const SavedGameItem& i : items) {
        t += "{\"catId\": " + std::to_string(i.categoryId) + ",\"id\": " + std::to_string(i.id) + ",\"prefab\": \"" +
             EscapeJsonString(i.templateName) + "\",\"px\": " + FormatFloat(i.position.x) + ",\"py\": " +
             FormatFloat(i.position.y) + ",\"pz\": " + FormatFloat(i.position.z) + ",\"rx\": " +
             FormatFloat(i.rotation.x) + ",\"ry\": " + FormatFloat(i.rotation.y) + ",\"rz\": " +
             FormatFloat(i.rotation.z) + "},";
    }
    return t + "]}";
}

// Lenient about what is absent, strict about types: a missing member reads as empty or zero, but
// one of the wrong type fails the whole text, as does an entry of the list that is not an object.
std::optional<SavedGameInfo> GameSavingManager::ParseText(std::string_view text, std::string* error) {
    // The last argument turns exceptions off, so broken input comes back as a discarded value,
    // which the next check turns into an error.
    const nlohmann::json doc = nlohmann::json::parse(WithoutTrailingCommas(text), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Fail(error, "not a saved map (no JSON object)");
        return std::nullopt;
    }
    SavedGameInfo info;
    if (!ReadString(doc, "custom_game_title", info.title, error) || !ReadString(doc, "scene_name", info.sceneName, error))
        return std::nullopt;
    // From here on items holds a list, even if an empty one, so Validate can dereference it
    // without a check.
    info.items.emplace();
    auto objects = doc.find("objects");
    if (objects == doc.end() || objects->is_null()) return info;
    if (!objects->is_array()) {
        Fail(error, "\"objects\" is not a list");
        return std::nullopt;
    }
    for (const nlohmann::json& o : *objects) {
        if (!o.is_object()) {
            Fail(error, "an object of \"objects\" is not a JSON object");
            return std::nullopt;
        }
        SavedGameItem item;
        double cat = 0, id = 0, v[6] = {};
        const char* keys[6] = {"px", "py", "pz", "rx", "ry", "rz"};
        if (!ReadNumber(o, "catId", cat, error) || !ReadNumber(o, "id", id, error) ||
            !ReadString(o, "prefab", item.templateName, error))
            return std::nullopt;
        for (int k = 0; k < 6; ++k)
            if (!ReadNumber(o, keys[k], v[k], error)) return std::nullopt;
        bool finite = std::isfinite(cat) && std::isfinite(id);
        // Compared as doubles, before the casts to float below: 1e39 is finite as a double but
        // beyond what a float holds.
        for (double d : v) finite = finite && std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
        if (!finite) continue;  // a number no float holds: this record only
        // Kept in 8 bits, as the catalog numbers them.
        item.categoryId = static_cast<uint8_t>(static_cast<int64_t>(std::fmod(std::trunc(cat), 256.0) + 256) % 256);
        item.id = static_cast<uint8_t>(static_cast<int64_t>(std::fmod(std::trunc(id), 256.0) + 256) % 256);
        item.position = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        item.rotation = {static_cast<float>(v[3]), static_cast<float>(v[4]), static_cast<float>(v[5])};
        info.items->push_back(std::move(item));
    }
    return info;
}

// Drops the "|" that StoreText refuses in a title. What is left can be empty, which StoreText
// refuses as well.
std::string GameSavingManager::CleanTitle(std::string_view typed) {
    std::string out(typed);
    std::erase(out, '|');
    return out;
}

// Adds to ParseText the checks that need game data. An unknown map name fails the whole text,
// while an object whose template cannot be spawned is only left out, and the rest of the map still
// loads.
std::optional<SavedGameInfo> GameSavingManager::Validate(std::string_view text, std::string* error) {
    std::optional<SavedGameInfo> info = ParseText(text, error);
    if (!info) return std::nullopt;
    if (!IsKnownMapName(info->sceneName)) {
        Fail(error, "unknown map \"" + info->sceneName + "\"");
        return std::nullopt;
    }
    // Only the inventory's objects are ever built from a stored text (the rebuild checks again,
    // for a text read before the catalog is there).
    if (DataModel::instance()) std::erase_if(*info->items, [](const SavedGameItem& i) { return !GameController::IsSpawnableTemplate(i.templateName); });
    return info;
}

// ---------------------------------------------------------------- the store

std::vector<SavedGameItem> GameSavingManager::CurrentSceneItems(engine::Context& ctx) {
    std::vector<SavedGameItem> items;
    for (InventoryObject* o : ctx.FindObjectsOfType<InventoryObject>()) {
        SavedGameItem i;
        i.categoryId = o->categoryId;
        i.id = o->id;
        i.templateName = o->templateName();
        i.position = o->transform().position();
        engine::Vector3 e = o->transform().eulerAngles();
        // Brings each angle into the range from 0 up to but not including 360: -90 becomes 270 and
        // 725 becomes 5. Adding 360 to a tiny negative angle can round to exactly 360, so the last
        // check turns that into 0.
        for (float* a : {&e.x, &e.y, &e.z}) {
            *a = std::fmod(*a, 360.0f);
            if (*a < 0) *a += 360.0f;
            if (*a >= 360.0f) *a = 0;
        }
        i.rotation = e;
        items.push_back(std::move(i));
    }
    return items;
}

// The title is written into the text and is also the key the text is stored under. The caller
// learns only whether it worked; the reason for a refusal goes to the log.
bool GameSavingManager::SaveCurrentGameWithName(const std::string& gameTitle) {
    engine::Context* ctx = Ctx();
    if (!ctx) return false;
    const std::string text = BuildText(ctx->activeSceneName(), gameTitle, CurrentSceneItems(*ctx));
    Log(text);
    std::string error;
    if (!StoreText(gameTitle, text, &error)) {
        ctx->log().Warn("saving \"{}\" refused: {}", gameTitle, error);
        return false;
    }
    return true;
}

// Checks the title and stores the text as given, without parsing it. Storing under a title already
// in the index replaces that map's text and leaves the index alone.
bool GameSavingManager::StoreText(const std::string& gameTitle, const std::string& text, std::string* error) {
    if (gameTitle.empty()) return Fail(error, "the title is empty");
    if (gameTitle.find('|') != std::string::npos) return Fail(error, "a title cannot hold \"|\"");
    const std::vector<std::string> listed = GetSavedGamesList();
    // A listed title is a saved map and may be overwritten, so only an unlisted one is checked
    // against the other keys of the store.
    const bool isListed = std::find(listed.begin(), listed.end(), gameTitle) != listed.end();
    // A title is a key of the same store: never one that holds something else (coins, choices).
    if (!isListed && (prefs::HasKey(gameTitle) || IsGameKey(gameTitle)))
        return Fail(error, "the title is taken by a setting");
    // The text before the index, then one save: a title is never listed without its text.
    prefs::SetString(gameTitle, text);
    if (!isListed) AddNewGameTitle(gameTitle);
    if (!prefs::Save()) return Fail(error, "the store could not save");
    return true;
}

// Appends without looking for the title first; StoreText calls it only for a title that is not
// listed yet.
void GameSavingManager::AddNewGameTitle(const std::string& title) {
    const std::string old = prefs::GetString(keys::all_game_titles);
    const std::string index = old.empty() ? title : old + std::string(kSeparator) + title;
    prefs::SetString(keys::all_game_titles, index);
    Log("list0 = " + index);
}

// Titles keep the order of the index, each at its first mention, so a newly added map comes last.
std::vector<std::string> GameSavingManager::GetSavedGamesList() {
    std::vector<std::string> titles;
    // One row per title, however often an older save listed it.
    for (std::string& t : SplitIndex(prefs::GetString(keys::all_game_titles)))
        if (std::find(titles.begin(), titles.end(), t) == titles.end()) titles.push_back(std::move(t));
    return titles;
}

// Empty for a title that is not in the index, even if the store has a key of that name: asking for
// "Currency" does not give out the coins unless a map of that name is listed.
std::string GameSavingManager::GetSavedText(const std::string& gameTitle) {
    const std::vector<std::string> listed = GetSavedGamesList();
    if (std::find(listed.begin(), listed.end(), gameTitle) == listed.end()) return {};
    return prefs::GetString(gameTitle);
}

std::optional<SavedGameInfo> GameSavingManager::GetSavedGame(const std::string& gameTitle, std::string* error) {
    const std::vector<std::string> listed = GetSavedGamesList();
    if (std::find(listed.begin(), listed.end(), gameTitle) == listed.end()) {
        Fail(error, "no saved map is called \"" + gameTitle + "\"");
        return std::nullopt;
    }
    if (!prefs::HasKey(gameTitle)) {
        Fail(error, "the saved map \"" + gameTitle + "\" has no text");
        return std::nullopt;
    }
    // Collected in a local first, so that the message can name the map before giving the reason.
    std::string why;
    std::optional<SavedGameInfo> info = Validate(prefs::GetString(gameTitle), &why);
    if (!info) {
        Fail(error, "the saved map \"" + gameTitle + "\" cannot be read: " + why);
        return std::nullopt;
    }
    // The title asked for replaces the one inside the text, so the result agrees with the index
    // even where the two differ.
    info->title = gameTitle;
    return info;
}

void GameSavingManager::RemoveGame(const std::string& gameTitle) {
    const std::string old = prefs::GetString(keys::all_game_titles);
    Log("list = " + old);
    // Leaves out each mention of the title, so one that an index lists twice is gone after a
    // single removal.
    std::vector<std::string> kept;
    for (std::string& t : SplitIndex(old))
        if (t != gameTitle) kept.push_back(std::move(t));
    const std::string index = JoinIndex(kept);
    const bool wasListed = index != old;
    prefs::SetString(keys::all_game_titles, index);
    // The shortened index is saved before the text is deleted. If the game stops in between, an
    // unlisted text may stay behind, but no listed title is left without its text.
    prefs::Save();
    Log("list0 = " + index);
    // Only a saved map's own key: an unknown title deletes nothing.
    if (!wasListed) return;
    if (engine::Context* c = Ctx())
        if (engine::SettingsStore* store = engine::GetSettingsStore(*c)) store->DeleteKey(gameTitle);
    prefs::Save();
}

}  // namespace game
