// The device's language from a POSIX locale name and from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "game/services/SystemLanguage.h"

namespace {

using game::SystemLanguage;

// Checks how the device's language is derived, first from a locale name given directly, then from
// the process environment. The table of LocaleCase rows covers the mapping of names; the
// LocaleEnvironment fixture covers which variable supplies the name. Since the environment belongs
// to the whole process, the fixture clears the three variables before its test and restores them
// afterwards.
struct LocaleCase {
    const char* locale;
    SystemLanguage expected;
};

TEST(SystemLanguageFromLocale, MapsTheLanguagePartOfEveryForm) {
    // The language is the part before "_", "-", "." or "@", in either letter case; country and
    // encoding do not matter. "C", "POSIX" and the empty name count as English, while a language
    // without a value of its own gives Other.
    const LocaleCase cases[] = {
        {"ru_RU.UTF-8", SystemLanguage::Russian},
        {"ru_UA", SystemLanguage::Russian},
        {"ru", SystemLanguage::Russian},
        {"RU_ru.utf8", SystemLanguage::Russian},
        {"ru-RU", SystemLanguage::Russian},
        {"de_DE", SystemLanguage::German},
        {"de_AT@euro", SystemLanguage::German},
        {"en_US", SystemLanguage::English},
        {"en_GB.UTF-8", SystemLanguage::English},
        {"C", SystemLanguage::English},
        {"C.UTF-8", SystemLanguage::English},
        {"POSIX", SystemLanguage::English},
        {"", SystemLanguage::English},
        {"es_ES.UTF-8", SystemLanguage::Spanish},
        {"es_MX", SystemLanguage::Spanish},
        {"pt_BR", SystemLanguage::Portuguese},
        {"pt_PT.ISO-8859-1", SystemLanguage::Portuguese},
        {"fr_FR", SystemLanguage::French},
        {"fr_CA.UTF-8", SystemLanguage::French},
        {"uk_UA.UTF-8", SystemLanguage::Other},
        {"ja_JP.eucJP", SystemLanguage::Other},
        {"rus", SystemLanguage::Other},   // three letters are another language code, not "ru"
        {"r", SystemLanguage::Other},
        {"garbage text", SystemLanguage::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(game::SystemLanguageFromLocale(c.locale), c.expected)
            << "\"" << c.locale << "\" gave " << game::SystemLanguageName(game::SystemLanguageFromLocale(c.locale));
    }
}

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment : public ::testing::Test {
protected:
    // In order of precedence, strongest first. saved_ uses the same indexes, so a further name
    // needs a larger saved_ and larger loop bounds.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kNames[i]);
            // The value is copied, because the pointer from getenv may not survive the changes
            // that follow. nullopt keeps "not set" apart from "set but empty".
            saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(kNames[i]);
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            // The last argument 1 overwrites what the test has set. A variable that was not there
            // before is removed, not left empty.
            if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }
    std::optional<std::string> saved_[3];
};

TEST_F(LocaleEnvironment, FollowsThePosixOrderAndSkipsEmptyVariables) {
    EXPECT_EQ(game::SystemLanguageFromEnvironment(), SystemLanguage::English);  // nothing set: "C"

    // The variables are added from the weakest to the strongest, so each answer shows the new one
    // overruling those already set.
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(game::SystemLanguageFromEnvironment(), SystemLanguage::German);

    setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
    EXPECT_EQ(game::SystemLanguageFromEnvironment(), SystemLanguage::Russian);

    setenv("LC_ALL", "", 1);  // empty counts as unset
    EXPECT_EQ(game::SystemLanguageFromEnvironment(), SystemLanguage::Russian);

    // Now that it has a value, LC_ALL wins over the Russian LC_MESSAGES and the German LANG, both
    // still set.
    setenv("LC_ALL", "fr_FR", 1);
    EXPECT_EQ(game::SystemLanguageFromEnvironment(), SystemLanguage::French);
}

}  // namespace
