#pragma once
// The device's language, next to the other device facts: one per running game, English until the
// app tells it otherwise (from the environment's locale or a command-line flag).
#include <string_view>

namespace engine { class Context; }

namespace game {

enum class SystemLanguage { English, Russian, Spanish, Portuguese, French, German, Other };

// A POSIX locale name ("ru_RU.UTF-8", "de_DE", "pt_BR@euro", also "ru-RU") by its language
// part, case-insensitively. "C", "POSIX" and "" are the default locale, whose messages are
// English; a language the game does not know is Other.
SystemLanguage SystemLanguageFromLocale(std::string_view locale);

// The locale that decides message language, in the POSIX order: LC_ALL, then LC_MESSAGES, then
// LANG (an empty variable counts as unset).
SystemLanguage SystemLanguageFromEnvironment();

std::string_view SystemLanguageName(SystemLanguage language);

SystemLanguage GetSystemLanguage(engine::Context& ctx);
void SetSystemLanguage(engine::Context& ctx, SystemLanguage language);

}  // namespace game
