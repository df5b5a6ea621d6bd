// The manager's language choice, lookups, fonts, and the two kinds of labels; the manager's life
// across scene loads.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Context.h"
#include "engine/store/ContextStore.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "game/catalog/CatalogLoader.h"
#include "game/content/StartupScenes.h"
#include "game/localization/Localization.h"
#include "game/persistence/GameSettings.h"
#include "game/persistence/Prefs.h"
#include "game/services/SystemLanguage.h"
#include "tests/game/GameTestUtil.h"

namespace {

using engine::ui::Font;
using engine::ui::Text;
using game::LanguageKey;
using game::LocalizatioManager;
using game::LocalizedLabel;
using game::LocalizedLabel2;
using game::SystemLanguage;

// Checks which language, text and font the interface ends up with, for a given device language,
// stored choice and label setup. StartOn sets the device language and builds a manager with two
// different fonts; Keyed and OwnTexts then build a text element with one of the two label kinds,
// which fills it as soon as it is built. Keyed labels read the manager's tables, which exist in
// English and Russian, while the labels with their own texts choose among six languages by the
// device. The manager's static functions answer for the Context whose Scope is current, so the
// fixtures keep one open.
struct Label2Texts {
    std::string english, russian, spanish, portuguese, french, german;
};

// Holds one Context for a test, reading the shipped tables. The labels come after StartOn in most
// tests, because a label asks for its text and font when it is filled and not later.
class LocalizationTest : public ::testing::Test {
protected:
    // scope_ is declared after ctx_, so the Context exists before it is made current and is still
    // there when the Scope closes.
    LocalizationTest() : scope_(ctx_) {
        ctx_.log().SetStderr(false);
        game::SetLocalizationDataRoot(ctx_, TT_DATA_DIR);
    }
    void SetUp() override {
        // Two distinct faces, so a test can tell which language's font a label got.
        auto& fonts = engine::ui::FontLibrary::Of(ctx_);
        enFont_ = fonts.regular();
        ruFont_ = fonts.bold();
        if (!enFont_ || !ruFont_) GTEST_SKIP() << "DejaVu fonts missing: " << fonts.lastError();
    }

    // Starts the game's language choice as on a device of the given language. The language is set
    // first because the manager reads it when it wakes. That happens when the BuildScope closes on
    // return, after the two fonts have been assigned.
    LocalizatioManager* StartOn(SystemLanguage device) {
        game::SetSystemLanguage(ctx_, device);
        engine::Context::BuildScope build(ctx_);
        auto* manager = ctx_.CreateGameObject("LocalizatioManager")->AddComponent<LocalizatioManager>();
        manager->EnFont.font = enFont_;
        manager->RuFont.font = ruFont_;
        return manager;
    }

    // A text element with its own text and face, and a keyed label on it.
    Text* Keyed(const std::string& key, bool saveMyFont = false) {
        // Without this scope the label could fill itself inside AddComponent, before its key and
        // saveMyFont are set. With it the label fills on return, so a caller can check the text
        // without running a frame.
        engine::Context::BuildScope build(ctx_);
        auto* go = ctx_.CreateGameObject("Label");
        auto* text = go->AddComponent<Text>();
        text->text = "own text";
        text->font = nullptr;  // the element's own: the default face
        auto* label = go->AddComponent<LocalizedLabel>();
        label->localizationKey = key;
        label->saveMyFont = saveMyFont;
        return text;
    }

    Text* OwnTexts(const Label2Texts& t, bool saveMyFont = false) {
        engine::Context::BuildScope build(ctx_);
        auto* go = ctx_.CreateGameObject("Label2");
        auto* text = go->AddComponent<Text>();
        text->text = "own text";
        auto* label = go->AddComponent<LocalizedLabel2>();
        label->englishText = t.english;
        label->russianText = t.russian;
        label->spanishText = t.spanish;
        label->portugueseText = t.portuguese;
        label->frenchText = t.french;
        label->germanText = t.german;
        label->saveMyFont = saveMyFont;
        return text;
    }

    engine::Context ctx_{{.seed = 1, .virtualDt = 0.02}};
    engine::Context::Scope scope_;
    Font* enFont_ = nullptr;
    Font* ruFont_ = nullptr;
};

// Six different words, so the text shown tells which field it was taken from.
const Label2Texts kPlayEverywhere{"Play", "Играть", "Jugar", "Jogar", "Jouer", "Spielen"};

TEST_F(LocalizationTest, AGermanDeviceReadsEnglishKeyedTextsAndItsOwnGermanText) {
    auto* manager = StartOn(SystemLanguage::German);
    // There is no German table, so the keyed lookups fall back to English. The label with its own
    // texts below still finds its German one.
    EXPECT_EQ(LocalizatioManager::currentLangKey(), LanguageKey::English);
    EXPECT_EQ(manager->GetLocalizedFont(), enFont_);

    Text* play = Keyed("play");
    Text* kicked = Keyed("me_was_kicked_msg");
    EXPECT_EQ(play->text, "Play");
    EXPECT_EQ(play->font, enFont_);
    EXPECT_EQ(kicked->text, "You was kicked from the room");

    Text* own = OwnTexts(kPlayEverywhere);
    EXPECT_EQ(own->text, "Spielen");
    EXPECT_EQ(own->font, enFont_);
}

TEST_F(LocalizationTest, ARussianDeviceReadsRussianWithTheRussianFont) {
    auto* manager = StartOn(SystemLanguage::Russian);
    EXPECT_EQ(LocalizatioManager::currentLangKey(), LanguageKey::Russian);
    EXPECT_EQ(LocalizatioManager::GetStringByKey("raund_completed"), "Раунд окончен");
    EXPECT_EQ(manager->GetLocalizedFont(), ruFont_);

    Text* round = Keyed("raund_completed");
    EXPECT_EQ(round->text, "Раунд окончен");
    EXPECT_EQ(round->font, ruFont_);
    Text* own = OwnTexts(kPlayEverywhere);
    EXPECT_EQ(own->text, "Играть");
    EXPECT_EQ(own->font, ruFont_);
}

TEST_F(LocalizationTest, AKeyInNeitherTableIsNotFoundInEitherLanguage) {
    // Before any manager picks, lookups answer from the English table.
    EXPECT_EQ(LocalizatioManager::GetStringByKey("raund_completed"), "Raund completed");
    StartOn(SystemLanguage::Russian);
    // SetLanguageKey switches the lookups directly, so both tables are tried under one manager.
    for (auto key : {LanguageKey::Russian, LanguageKey::English}) {
        LocalizatioManager::SetLanguageKey(key);
        EXPECT_EQ(LocalizatioManager::GetStringByKey("no_such_key"), "not found");
        EXPECT_EQ(LocalizatioManager::GetStringByKey(""), "not found");
        EXPECT_EQ(LocalizatioManager::GetStringByKey("Play"), "not found");  // keys are case-sensitive
    }
    // A label shows the failed lookup's "not found" in place of its own text, which makes a
    // mistyped key visible on screen.
    EXPECT_EQ(Keyed("no_such_key")->text, "not found");
}

TEST_F(LocalizationTest, AnEmptyKeyKeepsTheTextAndOnlyChangesTheFont) {
    StartOn(SystemLanguage::Russian);
    Text* text = Keyed("");
    // An empty key does not go through the lookup, which would have answered "not found".
    EXPECT_EQ(text->text, "own text");
    EXPECT_EQ(text->font, ruFont_);

    Text* kept = Keyed("", /*saveMyFont=*/true);
    EXPECT_EQ(kept->text, "own text");
    // The null font is the element's own default face, so null here means that the label did not
    // touch it.
    EXPECT_EQ(kept->font, nullptr);

    Text* keyedKept = Keyed("play", /*saveMyFont=*/true);
    EXPECT_EQ(keyedKept->text, "Играть");
    EXPECT_EQ(keyedKept->font, nullptr);
}

TEST_F(LocalizationTest, SetTextByKeySetsTheFontEvenWhenTheLabelKeepsItsOwn) {
    StartOn(SystemLanguage::Russian);
    Text* text = Keyed("play", /*saveMyFont=*/true);
    // saveMyFont holds for the label's own filling. A later call from code replaces the font as
    // well as the text.
    text->gameObject().GetComponent<LocalizedLabel>()->SetTextByKey("apply");
    EXPECT_EQ(text->text, "Применить");
    EXPECT_EQ(text->font, ruFont_);
}

TEST_F(LocalizationTest, ALabelFillsWhenFirstShownNotWhenBuilt) {
    StartOn(SystemLanguage::English);
    engine::GameObject* go = nullptr;
    Text* text = nullptr;
    {
        engine::Context::BuildScope build(ctx_);
        go = ctx_.CreateGameObject("Hidden");
        // Inactive before the label is added, so closing the BuildScope does not fill it.
        go->SetActive(false);
        text = go->AddComponent<Text>();
        text->text = "own text";
        go->AddComponent<LocalizedLabel>()->localizationKey = "back";
    }
    EXPECT_EQ(text->text, "own text");
    // Activation fills the label at once; no frame has to run in between.
    go->SetActive(true);
    EXPECT_EQ(text->text, "Back");
    // Shown again after code changed the text: the label leaves it alone.
    text->text = "Back (2)";
    // The label fills once in its life. Filling again on each activation would overwrite text that
    // code has set since.
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_EQ(text->text, "Back (2)");
}

TEST_F(LocalizationTest, OwnTextsPickTheDevicesLanguageElseEnglish) {
    struct Case {
        SystemLanguage device;
        Label2Texts texts;
        const char* shown;
    };
    const Case cases[] = {
        {SystemLanguage::English, kPlayEverywhere, "Play"},
        {SystemLanguage::Spanish, kPlayEverywhere, "Jugar"},
        {SystemLanguage::Portuguese, kPlayEverywhere, "Jogar"},
        {SystemLanguage::French, kPlayEverywhere, "Jouer"},
        {SystemLanguage::German, kPlayEverywhere, "Spielen"},
        {SystemLanguage::Russian, kPlayEverywhere, "Играть"},
        {SystemLanguage::Other, kPlayEverywhere, "Play"},
        {SystemLanguage::French, {"Play", "Играть", "Jugar", "Jogar", "", "Spielen"}, "Play"},
        {SystemLanguage::German, {"", "Играть", "", "", "", ""}, ""},
        {SystemLanguage::English, {"", "Играть", "Jugar", "", "", ""}, ""},
    };
    // No manager is started here: this kind of label goes by the device's language alone. An empty
    // text falls back to the English one and no further, so a German device with just a Russian
    // text shows nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(game::SystemLanguageName(c.device)) + " device");
        // Set before the label is built, since the label reads it while filling.
        game::SetSystemLanguage(ctx_, c.device);
        EXPECT_EQ(OwnTexts(c.texts)->text, c.shown);
    }
}

TEST_F(LocalizationTest, OwnTextsKeepTheirFontWithoutAManagerOrWhenAsked) {
    game::SetSystemLanguage(ctx_, SystemLanguage::Russian);
    Text* noManager = OwnTexts(kPlayEverywhere);
    EXPECT_EQ(noManager->text, "Играть");
    // The text needs no manager, but the font comes from one, so without it the element stays on
    // its own face.
    EXPECT_EQ(noManager->font, nullptr);

    StartOn(SystemLanguage::Russian);
    Text* kept = OwnTexts(kPlayEverywhere, /*saveMyFont=*/true);
    EXPECT_EQ(kept->font, nullptr);
}

TEST_F(LocalizationTest, TheLanguageIsChosenOnceAndASecondManagerGoes) {
    auto* first = StartOn(SystemLanguage::Russian);
    engine::Ref<LocalizatioManager> firstRef(first);
    // This also changes the device's language to English, yet the language chosen by the first
    // manager must stay.
    auto* second = StartOn(SystemLanguage::English);
    engine::Ref<LocalizatioManager> secondRef(second);
    // The check comes after a frame has run, by which time the second manager must be destroyed. A
    // Ref turns false when its object is gone, where a plain pointer would dangle.
    ctx_.RunFrames(1);
    EXPECT_TRUE(firstRef);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(LocalizatioManager::instance(), first);
    EXPECT_EQ(LocalizatioManager::currentLangKey(), LanguageKey::Russian);
}

// The player's choice in the settings: stored, it wins over the device's language at the next
// start; a change re-reads every keyed label, shown or hidden, in its language's font.
TEST_F(LocalizationTest, ThePlayersChoiceIsStoredAndWinsOverTheDevice) {
    // The store has to be in place before the manager starts, since that is when a stored choice
    // is looked up.
    engine::AttachSettingsStore(ctx_, engine::SettingsStore::OpenInMemory(ctx_.log()));
    StartOn(SystemLanguage::English);
    Text* shown = Keyed("raund_completed");
    Text* hidden = Keyed("back");
    // The label was filled while active and is hidden afterwards, so it has an English text that
    // the change must replace.
    hidden->gameObject().SetActive(false);
    ctx_.RunFrames(1);
    EXPECT_EQ(shown->text, "Raund completed");
    int raised = 0;
    LocalizatioManager::LanguageChanged().Subscribe([&] { ++raised; });
    LocalizatioManager::ChangeLanguage(LanguageKey::Russian);
    EXPECT_EQ(raised, 1);
    // The default -1 is not a language, so a choice that was not stored cannot pass for Russian,
    // which is kept as 1.
    EXPECT_EQ(game::prefs::GetInt(game::keys::Language, -1), 1);
    EXPECT_EQ(shown->text, "Раунд окончен");
    EXPECT_EQ(shown->font, ruFont_);
    // Hidden labels are updated too. As a label does not fill again when shown, it would otherwise
    // come back in the old language.
    EXPECT_EQ(hidden->text, LocalizatioManager::localizedStringsRussian().at("back"));

    // A new game on this store, on an English device: Russian, as chosen. A stored value that
    // is not a language leaves the device's choice.
    for (const auto& [stored, expected] : {std::pair{1, LanguageKey::Russian}, std::pair{7, LanguageKey::English}}) {
        engine::Context other{{.seed = 1, .virtualDt = 0.02}};
        // Until the end of this pass the static functions answer for the other Context; then the
        // fixture's Context is current again.
        engine::Context::Scope otherScope(other);
        other.log().SetStderr(false);
        engine::AttachSettingsStore(other, engine::SettingsStore::OpenInMemory(other.log()));
        // Written before the manager is created: 1 is Russian and must beat the English device, 7
        // is no language and must be ignored.
        game::prefs::SetInt(game::keys::Language, stored);
        game::SetLocalizationDataRoot(other, TT_DATA_DIR);
        game::SetSystemLanguage(other, SystemLanguage::English);
        {
            engine::Context::BuildScope build(other);
            other.CreateGameObject("LocalizatioManager")->AddComponent<LocalizatioManager>();
        }
        EXPECT_EQ(LocalizatioManager::currentLangKey(), expected) << stored;
    }
}

// The start scene makes the manager; it is still there in the menu.
class LocalizationStartupTest : public ::testing::Test, protected game_test::GameContext {};

TEST_F(LocalizationStartupTest, TheManagerSurvivesSceneLoads) {
    // Capturing starts before anything is loaded, so that a table that cannot be read on the way
    // to the menu is noticed at the end.
    ctx().log().StartCapture();
    game::SetLocalizationDataRoot(ctx(), TT_DATA_DIR);
    game::SetSystemLanguage(ctx(), SystemLanguage::Russian);
    auto loaded = game::LoadCatalogDir(game_test::DataPath("catalog"));
    ASSERT_TRUE(loaded.ok());
    game::RegisterStartupScenes(ctx(), {std::make_shared<const game::CatalogContent>(loaded.content), false});
    ctx().LoadScene(game::kLoadingSceneName);
    ctx().RunFrames(1);
    // A Ref, so that the checks after the scene change can tell the surviving manager from a
    // destroyed one.
    engine::Ref<LocalizatioManager> manager(LocalizatioManager::instance());
    ASSERT_TRUE(manager);
    // At most 50 frames: a start that never reaches the menu fails in the check below instead of
    // hanging the test.
    for (int i = 0; i < 50 && ctx().activeSceneName() != game::kMainMenuSceneName; ++i) ctx().RunFrames(1);
    ASSERT_EQ(ctx().activeSceneName(), game::kMainMenuSceneName);
    EXPECT_TRUE(manager);
    EXPECT_EQ(LocalizatioManager::instance(), manager.get());
    EXPECT_EQ(LocalizatioManager::GetStringByKey("play"), "Играть");
    EXPECT_FALSE(ctx().log().CapturedContains("cannot be read"));

    // Back to the start scene: still one manager.
    ctx().LoadScene(game::kLoadingSceneName);
    ctx().RunFrames(2);
    // The start scene brings a manager again, and the newcomer has to give way: one is left, and
    // the Ref shows that it is the first.
    EXPECT_EQ(ctx().FindObjectsOfType<LocalizatioManager>().size(), 1u);
    EXPECT_TRUE(manager);
}

}  // namespace
