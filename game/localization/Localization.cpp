/*
 * Answers key lookups and fills text elements from two JSON tables, one English and one Russian,
 * kept with the current language in a record per context. Lookups reach the record through Loaded,
 * which reads both tables on first use, so a label may be enabled before a manager exists. The
 * manager's Awake chooses the language. A later change stores the choice, switches the table,
 * refills the keyed labels and then raises the event. Labels take the language's font from the
 * live manager and keep their own when there is none.
 */
#include "game/localization/Localization.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "game/core/DataRoot.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/services/SystemLanguage.h"

namespace game {

namespace {

struct LocalizationStatics {
    engine::Ref<LocalizatioManager> instance;
    std::string dataRoot;
    bool loaded = false;
    LocalizedStrings english;
    LocalizedStrings russian;
    LanguageKey currentLangKey = LanguageKey::English;
    // Until a manager picks a language, lookups answer in English.
    const LocalizedStrings* currentLocDic = nullptr;
    engine::Event<> languageChanged;
};

// The folder set explicitly wins, then the path recorded in ContextDataRoot, then a search from
// the executable's folder. An empty result means that no folder was found, which Loaded deals
// with.
std::string ResolveDataRoot(engine::Context& ctx, const LocalizationStatics& s) {
    if (!s.dataRoot.empty()) return s.dataRoot;
    if (const auto* known = ctx.FindStatic<ContextDataRoot>(); known && !known->path.empty()) return known->path;
    return FindDataRoot(ExecutableDir(), {});
}

// The tables, read on first use.
LocalizationStatics& Loaded(engine::Context& ctx) {
    auto& s = ctx.Static<LocalizationStatics>();
    if (!s.loaded) {
        const std::string root = ResolveDataRoot(ctx, s);
        if (root.empty()) {
            // Marked as loaded although nothing was read, so the error is logged once and not
            // again at each lookup. Both tables stay empty until LoadLocalizationTables is called.
            s.loaded = true;
            ctx.log().Error("localization: no data folder found; every text is \"{}\"", kNotFoundText);
        } else {
            LoadLocalizationTables(ctx, root);
        }
    }
    return s;
}

LocalizationStatics& S() { return Loaded(CurrentContext()); }

const LocalizedStrings& CurrentTable(const LocalizationStatics& s) {
    return s.currentLocDic ? *s.currentLocDic : s.english;
}

// The key is copied into a std::string because the map's find takes its own key type. The text is
// returned as a copy, so it outlives a reload of the tables.
std::string Lookup(const LocalizationStatics& s, std::string_view key) {
    const LocalizedStrings& table = CurrentTable(s);
    auto it = table.find(std::string(key));
    return it == table.end() ? std::string(kNotFoundText) : it->second;
}

void SetLanguage(LocalizationStatics& s, LanguageKey key) {
    s.currentLangKey = key;
    if (key == LanguageKey::English) s.currentLocDic = &s.english;
    else if (key == LanguageKey::Russian) s.currentLocDic = &s.russian;
}

// Reads the bytes unchanged, without newline translation. An empty file still succeeds with an
// empty text, which the JSON parser then rejects. On failure the output string is left as it was.
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    out = text.str();
    return true;
}

engine::ui::Text* TextOf(engine::Component& label, std::string_view kind) {
    auto* text = label.GetComponent<engine::ui::Text>();
    if (!text) label.context().log().Warn("{} on \"{}\" has no text element", kind, label.gameObject().name());
    return text;
}

}  // namespace

LocalizedStrings LoadLocalizedStrings(engine::Context& ctx, const std::string& path) {
    LocalizedStrings table;
    std::string text;
    if (!ReadText(path, text)) {
        ctx.log().Error("localization: {} cannot be read", path);
        return table;
    }
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        ctx.log().Error("localization: {} is not valid JSON: {}", path, e.what());
        return table;
    }
    if (!doc.is_object()) {
        ctx.log().Error("localization: {} must hold an object of key to text", path);
        return table;
    }
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) {
            ctx.log().Error("localization: {}: \"{}\" is not a text; left out", path, key);
            continue;
        }
        auto str = value.get<std::string>();
        if (str.empty()) ctx.log().Warn("localization: {}: \"{}\" has an empty text", path, key);
        if (std::find(kLocalizationKeys.begin(), kLocalizationKeys.end(), key) == kLocalizationKeys.end())
            ctx.log().Warn("localization: {}: unknown key \"{}\"", path, key);
        table.emplace(key, std::move(str));
    }
    int missing = 0;
    // Names the first missing key and then gives a total, so a file lacking 40 keys logs two
    // errors and not 40. A key left out above for not being a text counts as missing here too.
    for (std::string_view key : kLocalizationKeys) {
        if (table.count(std::string(key))) continue;
        if (missing++ == 0) ctx.log().Error("localization: {} lacks \"{}\"", path, key);
    }
    if (missing > 1) ctx.log().Error("localization: {} lacks {} keys in all", path, missing);
    return table;
}

void LoadLocalizationTables(engine::Context& ctx, const std::string& dataRoot) {
    auto& s = ctx.Static<LocalizationStatics>();
    // Assigns into the existing maps, so currentLocDic still points at the right table after a
    // reload. The loaded flag is set below even if a file failed, which keeps lookups from reading
    // it again.
    s.english = LoadLocalizedStrings(ctx, dataRoot + "/lang/english.json");
    s.russian = LoadLocalizedStrings(ctx, dataRoot + "/lang/russian.json");
    s.loaded = true;
}

// Only notes the folder. Tables already read stay as they are until LoadLocalizationTables is
// called, so this has to come before the first lookup to have an effect by itself.
void SetLocalizationDataRoot(engine::Context& ctx, std::string dataRoot) {
    ctx.Static<LocalizationStatics>().dataRoot = std::move(dataRoot);
}

// ---- LocalizatioManager

LocalizatioManager* LocalizatioManager::instance() { return CurrentContext().Static<LocalizationStatics>().instance.get(); }
LanguageKey LocalizatioManager::currentLangKey() { return S().currentLangKey; }
const LocalizedStrings& LocalizatioManager::localizedStringsEnglish() { return S().english; }
const LocalizedStrings& LocalizatioManager::localizedStringsRussian() { return S().russian; }
const LocalizedStrings& LocalizatioManager::currentLocDic() { return CurrentTable(S()); }

void LocalizatioManager::SetLanguageKey(LanguageKey key) { SetLanguage(S(), key); }

void LocalizatioManager::ChangeLanguage(LanguageKey key) {
    engine::Context& ctx = CurrentContext();
    auto& s = Loaded(ctx);
    prefs::SetInt(keys::Language, static_cast<int>(key));
    // The language is switched before the labels are refilled because Relabel looks up the current
    // table, and the event comes last so that listeners find both already changed.
    SetLanguage(s, key);
    // The labels need this push: OnEnable fills a label once and would not run its lookup again.
    for (LocalizedLabel* label : ctx.FindObjectsOfType<LocalizedLabel>(true)) label->Relabel();
    s.languageChanged.Raise();
}

engine::Event<>& LocalizatioManager::LanguageChanged() { return CurrentContext().Static<LocalizationStatics>().languageChanged; }

std::string LocalizatioManager::GetStringByKey(std::string_view key) { return Lookup(S(), key); }

engine::ui::Font* LocalizatioManager::GetLocalizedFont() const {
    const auto& s = context().Static<LocalizationStatics>();
    return s.currentLangKey == LanguageKey::Russian ? RuFont.font : EnFont.font;
}

void LocalizatioManager::Awake() {
    auto& s = Loaded(context());
    // A duplicate leaves before touching the language, and duplicate_ makes its OnDestroy leave
    // the registered manager alone.
    if (s.instance && s.instance.get() != this) {
        // The start scene entered again: the first manager keeps its language.
        duplicate_ = true;
        context().Destroy(&gameObject());
        return;
    }
    s.instance = this;
    context().DontDestroyOnLoad(&gameObject());
    // The player's stored choice first; else Russian only for a Russian device, English for
    // every other language.
    const int stored = prefs::GetInt(keys::Language, -1);
    // The -1 default matches neither language, so no stored choice, or a stored number other than
    // 0 and 1, falls through to the device's language.
    if (stored == static_cast<int>(LanguageKey::English) || stored == static_cast<int>(LanguageKey::Russian)) {
        SetLanguage(s, static_cast<LanguageKey>(stored));
        context().log().Info("localization: texts in {} (the player's choice)", stored == 1 ? "Russian" : "English");
        return;
    }
    const SystemLanguage system = GetSystemLanguage(context());
    SetLanguage(s, system == SystemLanguage::Russian ? LanguageKey::Russian : LanguageKey::English);
    context().log().Info("localization: {} device, texts in {}", SystemLanguageName(system),
                         system == SystemLanguage::Russian ? "Russian" : "English");
}

void LocalizatioManager::OnDestroy() {
    if (duplicate_) return;
    auto& s = context().Static<LocalizationStatics>();
    if (s.instance.get() == this) s.instance.Reset();
}

// ---- LocalizedLabel

void LocalizedLabel::SetTextByKey(std::string_view key) {
    auto* text = TextOf(*this, "LocalizedLabel");
    if (!text) return;
    text->text = Lookup(Loaded(context()), key);
    if (auto* manager = context().Static<LocalizationStatics>().instance.get()) text->font = manager->GetLocalizedFont();
}

void LocalizedLabel::Relabel() {
    if (localizationKey.empty()) return;
    auto* text = TextOf(*this, "LocalizedLabel");
    if (!text) return;
    text->text = Lookup(Loaded(context()), localizationKey);
    if (saveMyFont) return;
    if (auto* manager = context().Static<LocalizationStatics>().instance.get()) text->font = manager->GetLocalizedFont();
}

void LocalizedLabel::OnEnable() {
    if (applied_) return;
    // Set before the text element is looked for, so a missing one is warned about once here, and a
    // later enabling does not overwrite a text set by code meanwhile. The copy constructor leaves
    // it false, so a clone fills itself on its own first enabling.
    applied_ = true;
    auto* text = TextOf(*this, "LocalizedLabel");
    if (!text) return;
    if (!localizationKey.empty()) text->text = Lookup(Loaded(context()), localizationKey);
    if (saveMyFont) return;
    // Without a manager there is no language font to give; the element keeps its own.
    if (auto* manager = context().Static<LocalizationStatics>().instance.get()) text->font = manager->GetLocalizedFont();
}

// ---- LocalizedLabel2

void LocalizedLabel2::OnEnable() {
    if (applied_) return;
    applied_ = true;
    auto* text = TextOf(*this, "LocalizedLabel2");
    if (!text) return;

    const SystemLanguage system = GetSystemLanguage(context());
    // English is the fallback. A German device gets germanText if it is filled and englishText if
    // not; a device in a language outside the list gets englishText as well. The device's language
    // decides, so ChangeLanguage does not affect this text.
    const std::string* chosen = &englishText;
    if (system != SystemLanguage::English || englishText.empty()) {
        const std::pair<SystemLanguage, const std::string*> others[] = {
            {SystemLanguage::Russian, &russianText},       {SystemLanguage::Spanish, &spanishText},
            {SystemLanguage::Portuguese, &portugueseText}, {SystemLanguage::French, &frenchText},
            {SystemLanguage::German, &germanText}};
        for (const auto& [language, candidate] : others) {
            if (language == system && !candidate->empty()) {
                chosen = candidate;
                break;
            }
        }
    }
    text->text = *chosen;

    if (saveMyFont) return;
    if (auto* manager = context().Static<LocalizationStatics>().instance.get()) text->font = manager->GetLocalizedFont();
}

}  // namespace game
