/*
 * Maps locale names to the few languages the game knows and keeps one choice per Context. Reading
 * the environment does not store anything: a caller has to pass the result to SetSystemLanguage,
 * or GetSystemLanguage keeps answering English.
 */
#include "game/services/SystemLanguage.h"

#include <cstdlib>
#include <string>

#include "engine/core/Context.h"

namespace game {

namespace {
struct SystemLanguageStatics {
    SystemLanguage language = SystemLanguage::English;
};

// ASCII only and independent of the C locale, unlike std::tolower.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

SystemLanguage SystemLanguageFromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]; BCP 47 tags use '-' between the parts.
    const size_t end = locale.find_first_of("_-.@");
    // Without a separator `end` is npos and the whole text is taken; "pt_BR@euro" is cut at 2 and
    // gives "pt".
    const std::string_view part = locale.substr(0, end);
    std::string lang;
    lang.reserve(part.size());
    for (char c : part) lang.push_back(Lower(c));

    // "C.UTF-8" arrives here as "c", so it counts as the default locale too.
    if (lang.empty() || lang == "c" || lang == "posix" || lang == "en") return SystemLanguage::English;
    if (lang == "ru") return SystemLanguage::Russian;
    if (lang == "es") return SystemLanguage::Spanish;
    if (lang == "pt") return SystemLanguage::Portuguese;
    if (lang == "fr") return SystemLanguage::French;
    if (lang == "de") return SystemLanguage::German;
    return SystemLanguage::Other;
}

SystemLanguage SystemLanguageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first non-empty variable decides even when its language is unknown: LC_ALL=it gives
        // Other although LANG may say ru.
        if (value && *value) return SystemLanguageFromLocale(value);
    }
    return SystemLanguage::English;
}

std::string_view SystemLanguageName(SystemLanguage language) {
    switch (language) {
        case SystemLanguage::English: return "English";
        case SystemLanguage::Russian: return "Russian";
        case SystemLanguage::Spanish: return "Spanish";
        case SystemLanguage::Portuguese: return "Portuguese";
        case SystemLanguage::French: return "French";
        case SystemLanguage::German: return "German";
        case SystemLanguage::Other: return "Other";
    }
    // Reached only by a value outside the enumeration; having no default case lets compilers warn
    // when a new language is not handled.
    return "Other";
}

SystemLanguage GetSystemLanguage(engine::Context& ctx) { return ctx.Static<SystemLanguageStatics>().language; }

void SetSystemLanguage(engine::Context& ctx, SystemLanguage language) {
    ctx.Static<SystemLanguageStatics>().language = language;
}

}  // namespace game
