// Device tiers, the frame counter, the shared helpers and the profanity filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Transform.h"
#include "game/persistence/StorageController.h"
#include "game/services/Device.h"
#include "game/services/FPSLogger.h"
#include "game/services/GeneralUtils.h"
#include "game/services/ProfanityFilter.h"
#include "game/services/WeakDeviceComponents.h"
#include "tests/game/GameTestUtil.h"

namespace {

using game::GeneralUtils;

// Values beyond either end of int16_t land on that end, values inside it lose their fraction
// toward zero, and NaN becomes 0. So 40000.5 gives 32767 and -1.9 gives -1, not -2. In C++ a plain
// cast of an out-of-range or NaN float to an integer is undefined, so the range has to be settled
// before the conversion.
TEST(PackingTest, ShortItSaturatesAndTruncates) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        int16_t expect;
    };
    const Case cases[] = {
        {40000.5f, 32767}, {32767.0f, 32767}, {32767.9f, 32767}, {-32768.0f, -32768}, {-32768.9f, -32768},
        {-40000.0f, -32768}, {-1.9f, -1},   {1.9f, 1},           {0.0f, 0},           {inf, 32767},
        {-inf, -32768},    {std::nanf(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GeneralUtils::ShortIt(c.x), c.expect) << c.x;
}

// The same rules with 0 as the floor: -3 clamps to 0, -0.5 also ends at 0, and 12.9 drops to 12
// instead of rounding to 13.
TEST(PackingTest, ByteItSaturatesAndTruncates) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        uint8_t expect;
    };
    const Case cases[] = {
        {300.0f, 255}, {255.0f, 255}, {255.9f, 255}, {12.9f, 12}, {-3.0f, 0}, {-0.5f, 0},
        {inf, 255},    {-inf, 0},     {std::nanf(""), 0},
    };
    // The input is streamed into the message because all rows share this one assertion line, and
    // the value tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(GeneralUtils::ByteIt(c.x), c.expect) << c.x;
}

// ColorToHex writes red, green and blue only, so alpha 7 leaves no trace in "FF0010". On the way
// back each pair is divided by 255 and alpha comes out as 1: hex 10 is 16, hence 16 / 255.
TEST(ColourTextTest, HexBothWays) {
    EXPECT_EQ(GeneralUtils::ColorToHex({255, 128, 0, 255}), "FF8000");
    EXPECT_EQ(GeneralUtils::ColorToHex({255, 0, 16, 7}), "FF0010");
    EXPECT_EQ(GeneralUtils::ColorToHex({0, 0, 0, 0}), "000000");
    const engine::Color c = GeneralUtils::HexToColor("FF0010");
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 16 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    // Lower case and an eighth digit are accepted, and the round trip through floats must return
    // the same bytes: 2B is 43, becomes 43 / 255, and comes back as 2B.
    EXPECT_EQ(GeneralUtils::ColorToHex(engine::Color32(GeneralUtils::HexToColor("1a2B3cFF"))), "1A2B3C");
    // Short or non-hexadecimal text: a default, never a read past the end.
    for (const char* bad : {"", "FF00", "GG0000", "12 456"}) {
        // The Try form reports bad text as an empty optional, while HexToColor turns it into
        // white, which a caller cannot tell from a real "FFFFFF". "12 456" has the right length,
        // so the digits must be checked as well as the count.
        EXPECT_FALSE(GeneralUtils::TryHexToColor(bad).has_value()) << bad;
        EXPECT_EQ(GeneralUtils::HexToColor(bad), engine::Color::white()) << bad;
    }
}

// Loads the word list from the test data and installs it on the context, which is how the static
// RemoveTagsAndBadWords comes to have a filter.
class TextCleaningTest : public ::testing::Test, protected game_test::GameContext {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        auto filter = game::LoadProfanityFilter(game_test::DataPath("words"), errors);
        // errors[0] is evaluated only when the assertion fails, and then the vector has at least
        // one entry.
        ASSERT_TRUE(errors.empty()) << errors[0];
        // Guards against a list that loads without errors but is nearly empty, which would
        // otherwise show up as puzzling failures in the masking rows.
        ASSERT_GT(filter->size(), 50u);
        game::SetProfanityFilter(ctx(), filter);
    }
};

// Only the bracket characters go; the text between them stays, so "<b>" leaves "b". A listed word
// becomes one asterisk per letter, not per byte: "ёбаный" takes twelve bytes in UTF-8 and gives
// six asterisks. Punctuation ends a word and is kept.
TEST_F(TextCleaningTest, BracketsGoAndListedWordsAreMasked) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<b>Hello</b> <color=red>room</color>", "bHello/b color=redroom/color"},
        {"what the fuck", "what the ****"},
        {"FUCK, Shit!", "****, ****!"},
        {"Scunthorpe assassin shitake", "Scunthorpe assassin shitake"},  // whole words only
        {"ну ты сука", "ну ты ****"},
        {"СУКА и Хуй", "**** и ***"},
        {"ёбаный", "******"},  // listed as "ебаный"
        {"ёлка и ещё", "ёлка и ещё"},
        {"заебись!!", "*******!!"},
        {"Ёбу", "***"},  // Ё folds to е, and "ебу" is listed
        {"<<>>", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GeneralUtils::RemoveTagsAndBadWords(c.in), c.out) << c.in;
}

// Case and Ё/е are folded both in the added word and in the text, so one entry "Ёж" matches all
// three spellings. Each is two letters in four bytes, hence two asterisks.
TEST(ProfanityFilterTest, MasksEveryLetterAndKeepsMalformedBytes) {
    game::ProfanityFilter f;
    f.AddWord("Ёж");
    f.AddWord("bad");
    EXPECT_EQ(f.Mask("ЕЖ ёж еж"), "** ** **");
    // The literal is split after \xff because a hex escape takes as many hex digits as follow, and
    // b, a and d are all hex digits. The stray byte counts as a word boundary: both neighbours are
    // masked and the byte itself is copied through.
    EXPECT_EQ(f.Mask("a bad\xff" "bad b"), "a ***\xff*** b");
    // 0xD0 opens a two-byte UTF-8 sequence whose second byte is absent, so decoding has to stop at
    // the end of the text. The word before it is still masked.
    EXPECT_EQ(f.Mask("bad\xd0"), "***\xd0");  // a truncated sequence at the end
    EXPECT_EQ(f.Mask("baddy"), "baddy");
}

// This context never gets a SetProfanityFilter call, so the masking step has nothing to work with
// and the listed word passes unchanged.
TEST(RemoveTagsTest, WithoutAFilterOnlyBracketsGo) {
    game_test::GameContext game;
    EXPECT_EQ(GeneralUtils::RemoveTagsAndBadWords("<i>shit</i>"), "ishit/i");
}

class SceneHelpersTest : public ::testing::Test, protected game_test::GameContext {};

TEST_F(SceneHelpersTest, RemoveAllChildsDestroysEveryChild) {
    auto* parent = ctx().CreateGameObject("Parent");
    // Refs are kept instead of raw pointers because a Ref tests false once its object is
    // destroyed, while a raw pointer would dangle.
    std::vector<engine::Ref<engine::GameObject>> kids;
    for (const char* n : {"a", "b", "c"}) kids.push_back(ctx().CreateGameObject(n, &parent->transform())->ref());
    auto* grandchild = ctx().CreateGameObject("g", &kids[1]->transform());
    engine::Ref<engine::GameObject> g = grandchild->ref();
    GeneralUtils::RemoveAllChilds(parent->transform());
    // The checks come after a frame, so they hold whether destruction is immediate or put off
    // until the frame runs.
    ctx().RunFrames(1);
    for (auto& k : kids) EXPECT_FALSE(k);
    EXPECT_FALSE(g);
    EXPECT_EQ(parent->transform().childCount(), 0);
}

TEST_F(SceneHelpersTest, SetLayerRecursivelyReachesEveryDescendant) {
    auto* root = ctx().CreateGameObject("root");
    auto* a = ctx().CreateGameObject("a", &root->transform());
    auto* b = ctx().CreateGameObject("b", &a->transform());
    // An inactive object at the deepest level shows that the walk does not skip objects that are
    // switched off.
    b->SetActive(false);
    GeneralUtils::SetLayerRecursively(*root, 9);
    EXPECT_EQ(root->layer(), 9);
    EXPECT_EQ(a->layer(), 9);
    EXPECT_EQ(b->layer(), 9);
}

TEST_F(SceneHelpersTest, SingleAxisSettersKeepTheOtherTwo) {
    auto* parent = ctx().CreateGameObject("p");
    parent->transform().SetPosition({10, 0, 0});
    auto* o = ctx().CreateGameObject("o", &parent->transform());
    o->transform().SetLocalPosition({1, 2, 3});
    game::ExtensionsMethods::SetLocalPositionY(o->transform(), 7);
    EXPECT_EQ(o->transform().localPosition(), engine::Vector3(1, 7, 3));
    // World x 0 under a parent at x 10 means local x 0 - 10 = -10. The parent has no offset in y
    // or z, so those read the same in both spaces.
    game::ExtensionsMethods::SetPositionX(o->transform(), 0);
    EXPECT_EQ(o->transform().position(), engine::Vector3(0, 7, 3));
    EXPECT_EQ(o->transform().localPosition(), engine::Vector3(-10, 7, 3));
    game::ExtensionsMethods::SetLocalScaleZ(o->transform(), 4);
    EXPECT_EQ(o->transform().localScale(), engine::Vector3(1, 1, 4));
    game::ExtensionsMethods::SetLocalEulerY(o->transform(), 90);
    EXPECT_NEAR(o->transform().localEulerAngles().y, 90, 1e-3);
    game::ExtensionsMethods::SetEulerX(o->transform(), 30);
    EXPECT_NEAR(o->transform().eulerAngles().x, 30, 1e-3);
    // The y angle was set locally, yet reads 90 in world space because the parent is not rotated.
    // Setting x must not disturb it.
    EXPECT_NEAR(o->transform().eulerAngles().y, 90, 1e-3);
}

// The copy is a new component of the same type on the destination object, and CopyComponent
// returns it. SetSpeed stores into angles, so that field shows whether the values came across.
TEST_F(SceneHelpersTest, CopyComponentCopiesEveryField) {
    auto* a = ctx().CreateGameObject("a")->AddComponent<game::RotateObjest>();
    a->SetSpeed({1, 2, 3});
    auto* dest = ctx().CreateGameObject("b");
    auto* copy = GeneralUtils::CopyComponent(*a, *dest);
    EXPECT_EQ(&copy->gameObject(), dest);
    EXPECT_EQ(copy->angles, engine::Vector3(1, 2, 3));
}

// Both conditions are needed: 1799 MB on Android is weak, 1800 is not, and 512 MB off Android is
// not weak either.
TEST(DeviceTest, WeakMeansAndroidBelow1800MB) {
    struct Case {
        game::DeviceInfo info;
        bool weak;
    };
    const Case cases[] = {
        {{true, 1799}, true}, {{true, 1800}, false}, {{true, 4096}, false}, {{false, 512}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game::Device::IsWeak(c.info), c.weak) << c.info.isAndroid << " " << c.info.systemMemoryMB;
    EXPECT_FALSE(game::Device::IsWeak(game::Device::ThisMachine()));  // a desktop build
}

class WeakDeviceTest : public ::testing::Test, protected game_test::GameContext {
protected:
    // Both flags start true, so a false one proves that the setter was called. It sits on a child
    // of the optimizer's object, which makes the optimizer reach below itself to find it.
    struct Shadows : engine::Component, game::IShadowCaster {
        bool cast = true, receive = true;
        void SetCastShadows(bool on) override { cast = on; }
        void SetReceiveShadows(bool on) override { receive = on; }
    };
    // Refs, because some of these objects may be gone by the time Build returns. The raw
    // childShadows pointer stays usable because "keep" survives in both tests.
    struct Built {
        engine::Ref<engine::GameObject> keep, destroyIfWeak, destroyIfStrong, disableOnWeak;
        Shadows* childShadows = nullptr;
    };
    // The device must be simulated before this call, since the components make their choice during
    // the two frames run here. The destroy flags are set after AddComponent returns, so the
    // optimizer has to read them later than its own creation.
    Built Build() {
        Built b;
        auto* keep = ctx().CreateGameObject("keep");
        keep->AddComponent<game::ContentOptimizer>();
        b.childShadows = ctx().CreateGameObject("child", &keep->transform())->AddComponent<Shadows>();
        auto* w = ctx().CreateGameObject("w");
        w->AddComponent<game::ContentOptimizer>()->DestroyIfWeakDevice = true;
        auto* s = ctx().CreateGameObject("s");
        s->AddComponent<game::ContentOptimizer>()->DestroyIfStrongDevice = true;
        auto* d = ctx().CreateGameObject("d");
        d->AddComponent<game::DisableOnWeak>();
        b.keep = keep->ref();
        b.destroyIfWeak = w->ref();
        b.destroyIfStrong = s->ref();
        b.disableOnWeak = d->ref();
        ctx().RunFrames(2);
        return b;
    }
};

TEST_F(WeakDeviceTest, WeakPhoneDropsContentAndShadows) {
    game::Device::SimulateWeakDevice(ctx());
    EXPECT_TRUE(game::Device::isWeakDevice());
    Built b = Build();
    EXPECT_TRUE(b.keep);
    EXPECT_FALSE(b.destroyIfWeak);
    EXPECT_TRUE(b.destroyIfStrong);
    // This object is switched off, not destroyed, so its Ref can still be dereferenced.
    EXPECT_FALSE(b.disableOnWeak->activeSelf());
    EXPECT_FALSE(b.childShadows->cast);
    EXPECT_FALSE(b.childShadows->receive);
}

TEST_F(WeakDeviceTest, StrongDeviceKeepsItsLooks) {
    // 1800 MB is the smallest Android memory size that counts as strong, so an off-by-one in the
    // threshold would show here too.
    game::Device::Simulate(ctx(), {true, 1800});
    Built b = Build();
    EXPECT_TRUE(b.destroyIfWeak);
    EXPECT_FALSE(b.destroyIfStrong);
    EXPECT_TRUE(b.disableOnWeak->activeSelf());
    EXPECT_TRUE(b.childShadows->cast);
}

class FrameCounterTest : public ::testing::Test, protected game_test::GameContext {};

TEST_F(FrameCounterTest, AveragesOverTheIntervalAndTracksMinAndMax) {
    auto* sc = ctx().CreateGameObject("sc")->AddComponent<game::StorageController>();
    // Set before any frame runs, so the frame counter finds the flag in place when it starts.
    sc->isDevelopmentBuild = true;
    // Placed switched off, as a scene does; a development build turns it on.
    auto* go = ctx().CreateGameObject("fps");
    go->SetActive(false);
    auto* fps = go->AddComponent<game::FPSLogger>();
    fps->SetEnabled(false);
    go->SetActive(true);
    ctx().RunFrames(2);
    EXPECT_TRUE(fps->enabled());
    ctx().UseVirtualClock(0.02);
    // Thirty steps of 0.02 s make 0.6 s, enough to complete an averaging interval at 1 / 0.02 =
    // 50.
    for (int i = 0; i < 30; ++i) ctx().StepBy(0.02);
    EXPECT_EQ(fps->currnetFPS, 50);
    ctx().SetTimeScale(0);  // paused frames are skipped, not divided by
    for (int i = 0; i < 10; ++i) ctx().StepBy(0.02);
    ctx().SetTimeScale(1);
    // Three seconds of slow frames, so that the last interval holds nothing but 0.1 s steps and
    // averages 10. An interval mixing both speeds would fall between 10 and 50 and leave the
    // minimum and maximum alone.
    for (int i = 0; i < 30; ++i) ctx().StepBy(0.1);
    EXPECT_EQ(fps->currnetFPS, 10);
    EXPECT_EQ(fps->minFPS, 10);
    EXPECT_EQ(fps->maxFPS, 50);
    EXPECT_EQ(fps->fpsLabel(), "F:10");
    EXPECT_EQ(fps->pingLabel(), "P:0");
}

TEST_F(FrameCounterTest, ReleaseBuildLeavesItAsConfigured) {
    // The development flag keeps its default here, and activating the object must not enable the
    // component.
    ctx().CreateGameObject("sc")->AddComponent<game::StorageController>();
    auto* go = ctx().CreateGameObject("fps");
    go->SetActive(false);
    auto* fps = go->AddComponent<game::FPSLogger>();
    fps->SetEnabled(false);
    go->SetActive(true);
    ctx().RunFrames(2);
    EXPECT_FALSE(fps->enabled());
}

TEST_F(SceneHelpersTest, RotateObjestSpinsAboutItsOwnAxesUntilStopped) {
    auto* o = ctx().CreateGameObject("spin");
    o->transform().SetRotation(engine::Quaternion::Euler(0, 90, 0));
    auto* r = o->AddComponent<game::RotateObjest>();
    r->SetSpeed({0, 0, 45});
    ctx().RunFrames(1);  // Start
    for (int i = 0; i < 50; ++i) ctx().StepBy(0.02);  // 1 s
    // The turn is multiplied on the right, which applies it about the object's own axes. With the
    // factors swapped it would be about the world's z axis.
    const engine::Quaternion expect = engine::Quaternion::Euler(0, 90, 0) * engine::Quaternion::Euler(0, 0, 45);
    // At 45 degrees a second one 0.02 s step turns 0.9 degrees, so the tolerance admits one step
    // more or less.
    EXPECT_NEAR(engine::Quaternion::Angle(o->transform().rotation(), expect), 0, 1.0f);
    r->Stop();
    const engine::Quaternion held = o->transform().rotation();
    // Still spinning, the object would turn 22.5 degrees in this half second.
    ctx().StepBy(0.5);
    EXPECT_NEAR(engine::Quaternion::Angle(o->transform().rotation(), held), 0, 1e-3);
}

}  // namespace
