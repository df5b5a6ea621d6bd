// Widgets driven by fingers and keys: input fields (Cyrillic, limits, the keyboard facade),
// toggles, sliders, scroll views, dropdowns, button states.
#include "tests/ui/UIFixture.h"

namespace uitest {
namespace {

// Plays the user against real widgets: each test creates one or more under root_, taps, drags or
// types through the fixture's queue, steps, and compares the widget's state with what its
// callbacks collected. InputFieldTest adds a ready field and records its two events, ended and
// submitted, apart, because leaving a field raises only the first while Return or Done raises
// both. The other widget tests use UITest directly, and the keyboard facade is also tested with a
// bare context.
class InputFieldTest : public UITest {
protected:
    void SetUp() override {
        // The base call comes first, since it creates root_, which the field needs as its parent.
        UITest::SetUp();
        field = CreateInputField(root_, "Name", 5, {400, 80});
        field->onEndEdit.Subscribe([this](const std::string& s) { ended.push_back(s); });
        field->onSubmit.Subscribe([this](const std::string& s) { submitted.push_back(s); });
    }
    InputField* field = nullptr;
    std::vector<std::string> ended, submitted;
};

TEST_F(InputFieldTest, TakesCyrillicAndKeepsItsLimit) {
    Tap({640, 360});
    ASSERT_TRUE(field->isFocused());
    // Eleven characters arrive in one event, so the limit of five has to cut inside it.
    Type("Привет, мир");
    Step();
    EXPECT_EQ(field->text(), std::string("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5"));  // five whole letters, no torn byte
    EXPECT_EQ(Utf8Length(field->text()), 5u);
    Key(KeyCode::Backspace, true);
    Step();
    // This release stays queued until the next Step(), which delivers it ahead of the text typed
    // below.
    Key(KeyCode::Backspace, false);
    EXPECT_EQ(field->text(), "Прив");  // one letter, two bytes
    // Four letters are left, so one place is free: the ё takes it and the exclamation mark is
    // dropped.
    Type("ё!");
    Step();
    EXPECT_EQ(field->text(), "Привё");
    Key(KeyCode::Return, true);
    Step();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(submitted, std::vector<std::string>{"Привё"});
    EXPECT_EQ(ended, std::vector<std::string>{"Привё"});
}

TEST_F(InputFieldTest, SetTextDropsControlCharactersAndCutsAtTheLimit) {
    // The literal is split because d, e and f are hex digits and would otherwise extend the \x7F
    // escape. Without the three control characters seven letters remain, and the limit keeps five.
    field->SetText("a\nb\tc\x7F" "defg");
    EXPECT_EQ(field->text(), "abcde");
    // A limit of 0 means none, so all 42 characters stay.
    field->characterLimit = 0;
    field->SetText("Съешь же ещё этих мягких французских булок");
    EXPECT_EQ(Utf8Length(field->text()), 42u);
}

TEST_F(InputFieldTest, ShownTextIsNeverMarkup) {
    field->characterLimit = 0;
    field->SetText("<color=#FF0000>hi</color>");
    Step();
    Text* shown = field->textComponent.get();
    ASSERT_NE(shown, nullptr);
    // With rich text off, tags a player types show as plain characters instead of colouring the
    // text.
    EXPECT_FALSE(shown->supportRichText);
}

TEST_F(InputFieldTest, TappingElsewhereEndsEditing) {
    Tap({640, 360});
    ASSERT_TRUE(field->isFocused());
    Type("Да");
    Step();
    // The box fills the bottom left corner up to (100, 100), so the tap at (50, 50) lands on a
    // raycast target that is not the field.
    Box(root_, "Elsewhere", {0, 0}, {0, 0}, {100, 100});
    Tap({50, 50});
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, std::vector<std::string>{"Да"});
    EXPECT_TRUE(submitted.empty());
}

TEST_F(InputFieldTest, OnScreenKeyboardTypesAndFinishes) {
    // Set before the tap, because gaining focus is what brings the keyboard up.
    TouchScreenKeyboard::SetOnScreen(ctx_, true);
    Tap({640, 360});
    TouchScreenKeyboard* kb = TouchScreenKeyboard::current(ctx_);
    ASSERT_NE(kb, nullptr);
    EXPECT_TRUE(kb->active());
    // The keyboard panel is up: its Done key is a button somewhere on screen.
    Button* done = nullptr;
    // The test holds no pointer to the panel, so it finds the key by its object's name.
    for (Button* b : ctx_.FindObjectsOfType<Button>())
        if (b->gameObject().name() == "Done Button") done = b;
    ASSERT_NE(done, nullptr);
    kb->Type("Ира");
    Step();
    EXPECT_EQ(field->text(), "Ира");
    Layout();
    Tap(done->GetComponent<RectTransform>()->screenRect().center());
    EXPECT_TRUE(kb->done());
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(submitted, std::vector<std::string>{"Ира"});
}

TEST_F(InputFieldTest, ASecondFieldTakesTheOnScreenKeyboardWithoutMixingTexts) {
    TouchScreenKeyboard::SetOnScreen(ctx_, true);
    field->SetText("Аня");
    InputField* other = CreateInputField(root_, "Chat", 0, {400, 80});
    // Raised by 200 from the centre, the second field is hit at y = 360 + 200 = 560.
    RectOf(other->gameObject())->anchoredPosition = {0, 200};
    other->SetText("привет");
    Tap({640, 360});
    ASSERT_TRUE(field->isFocused());
    Tap({640, 560});
    EXPECT_TRUE(other->isFocused());
    EXPECT_FALSE(field->isFocused());
    // The keyboard is asked for again after the focus moved, so the character goes to whichever
    // one serves the second field.
    TouchScreenKeyboard::current(ctx_)->Type("!");
    Step();
    EXPECT_EQ(other->text(), "привет!");
    EXPECT_EQ(field->text(), "Аня");
}

TEST(KeyboardFacade, OpenReadDoneAndCancel) {
    Context ctx(Context::Options{.seed = 1, .virtualDt = 1.0 / 60});
    TouchScreenKeyboard* kb = TouchScreenKeyboard::Open(ctx, "Привет", 4);
    EXPECT_EQ(kb->text, "Прив");  // the opening text obeys the limit too
    EXPECT_TRUE(kb->active());
    // One letter off leaves three; the two typed next would make five, and the limit of 4 drops
    // the last.
    kb->Backspace();
    kb->Type("ет");
    EXPECT_EQ(kb->text, "Прие");
    // The argument means cancel: false ends as done, true as cancelled, and a finished keyboard
    // reports just one of the two.
    kb->Finish(false);
    EXPECT_TRUE(kb->done());
    EXPECT_FALSE(kb->wasCanceled());
    kb = TouchScreenKeyboard::Open(ctx, "", 0);
    EXPECT_TRUE(kb->active());
    kb->Finish(true);
    EXPECT_TRUE(kb->wasCanceled());
    EXPECT_FALSE(kb->done());
}

TEST_F(UITest, ToggleGroupKeepsOneOn) {
    auto* group = root_->gameObject().AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    for (int i = 0; i < 3; ++i) {
        Toggle* t = CreateToggle(root_, "Option", i == 0, {300, 50});
        // The rows lie at 100, 0 and -100 from the centre, which is y = 460, 360 and 260 on
        // screen.
        RectOf(t->gameObject())->anchoredPosition = {0, 100.0f - 100 * i};
        t->SetGroup(group);
        toggles.push_back(t);
    }
    Tap({640, 260});  // the third
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_FALSE(toggles[1]->isOn());
    EXPECT_TRUE(toggles[2]->isOn());
    Tap({640, 260});  // tapping the one that is on keeps it on
    EXPECT_TRUE(toggles[2]->isOn());
    EXPECT_EQ(group->ActiveToggle(), toggles[2]);
    // The check mark shows the state.
    EXPECT_TRUE(toggles[2]->graphic->gameObject().activeSelf());
    EXPECT_FALSE(toggles[0]->graphic->gameObject().activeSelf());
    // The same tap that kept the toggle on above may now turn it off, leaving the group with no
    // active one.
    group->allowSwitchOff = true;
    Tap({640, 260});
    EXPECT_EQ(group->ActiveToggle(), nullptr);
}

TEST_F(UITest, SliderFollowsTheFinger) {
    Slider* s = CreateSlider(root_, 0.5f, {400, 40});
    s->minValue = 0;
    s->maxValue = 10;
    s->wholeNumbers = true;
    std::vector<float> values;
    s->onValueChanged.Subscribe([&](float v) { values.push_back(v); });
    Layout();
    // The track is the fill's parent; unlike the fill it keeps its size as the value changes, so
    // it can be measured once.
    const Rect area = s->fillRect->parentRect()->screenRect();
    // 0.21 of the range 0 to 10 is 2.1, which becomes 2; the move to 0.79 gives 7.9 and must round
    // up to 8, so cutting off the fraction would fail.
    Down(0, {area.xMin() + area.width * 0.21f, 360});
    Step();
    EXPECT_FLOAT_EQ(s->value(), 2);
    MoveTo(0, {area.xMin() + area.width * 0.79f, 360});
    Step();
    EXPECT_FLOAT_EQ(s->value(), 8);
    MoveTo(0, {area.xMax() + 300, 360});  // past the end: held at the end
    Step();
    EXPECT_FLOAT_EQ(s->value(), 10);
    Up(0);
    Step();
    // One entry per change: lifting the finger adds none.
    EXPECT_EQ(values, (std::vector<float>{2, 8, 10}));
    Layout();
    EXPECT_NEAR(s->fillRect->screenRect().xMax(), area.xMax(), 0.01f);
}

TEST_F(UITest, ScrollViewScrollsByDragAndStopsAtTheEnds) {
    ScrollRect* sr = CreateScrollView(root_, {300, 200}, 0);
    // Without inertia the content rests where the finger leaves it, so exact positions can be
    // compared.
    sr->inertia = false;
    for (int i = 0; i < 10; ++i) {
        Button* row = CreateButton(&sr->content->transform(), "Row", ButtonStyle::Neutral, {280, 50});
        (void)row;
    }
    Layout();
    const float contentH = sr->content->rect().height;
    EXPECT_FLOAT_EQ(contentH, 6 + 10 * 50 + 6);
    EXPECT_NEAR(sr->normalizedPosition().y, 1, 1e-4f);  // starts at the top
    Down(0, {640, 360});
    Step();
    // Ten moves of 10 add up to 100, and the check below wants all of it, with nothing lost to the
    // start of the drag.
    for (int i = 1; i <= 10; ++i) {
        MoveTo(0, {640, 360.0f + 10 * i});
        Step();
    }
    Up(0);
    Step();
    const float scrolled = sr->content->anchoredPosition.y;
    EXPECT_NEAR(scrolled, 100, 0.01f);
    // Dragging far past the bottom stops at the last row.
    Down(0, {640, 360});
    Step();
    // A short move starts the drag before the long one, which then goes 1020 further, far beyond
    // the content's height of 512.
    MoveTo(0, {640, 380});
    Step();
    MoveTo(0, {640, 1400});
    Step();
    Up(0);
    Step();
    const float viewH = sr->viewport->rect().height;
    EXPECT_NEAR(sr->content->anchoredPosition.y, contentH - viewH, 0.01f);
    EXPECT_NEAR(sr->normalizedPosition().y, 0, 1e-4f);
}

TEST_F(UITest, ScrollingARowDoesNotClickIt) {
    ScrollRect* sr = CreateScrollView(root_, {300, 200}, 0);
    int clicks = 0;
    for (int i = 0; i < 10; ++i) {
        Button* row = CreateButton(&sr->content->transform(), "Row", ButtonStyle::Neutral, {280, 50});
        row->onClick.Subscribe([&] { ++clicks; });
    }
    Down(0, {640, 360});
    Step();
    // 40 units are enough to turn the press into a scroll, so the release must not count as a
    // click on the row under it.
    MoveTo(0, {640, 400});
    Step();
    Up(0);
    Step();
    EXPECT_EQ(clicks, 0);
    // A tap without movement shows that the rows still react after a scroll.
    Tap({640, 360});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, DropdownOpensListAndPicks) {
    Dropdown* d = CreateDropdown(root_, {"Высокое", "Среднее", "Низкое"}, {300, 60});
    std::vector<int> picked;
    d->onValueChanged.Subscribe([&](int v) { picked.push_back(v); });
    Step();
    EXPECT_EQ(d->captionText->text, "Высокое");
    Tap({640, 360});
    ASSERT_TRUE(d->isExpanded());
    // The list has just been created and needs a layout pass before its rows can be hit.
    Layout();
    // The rows hang below the dropdown, 60 units each: the second one is at -60 -6 -30.
    Tap({640, 360 - 30 - 6 - 6 - 60 - 30});
    // The tap was at 360 - 30 - 6 - 6 - 60 - 30 = 228: half the dropdown, two gaps, the whole
    // first row and half the second, hence index 1.
    EXPECT_FALSE(d->isExpanded());
    EXPECT_EQ(picked, std::vector<int>{1});
    EXPECT_EQ(d->captionText->text, "Среднее");
    // A tap outside the open list closes it without a change.
    Tap({640, 360});
    ASSERT_TRUE(d->isExpanded());
    Tap({50, 700});
    EXPECT_FALSE(d->isExpanded());
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(UITest, ButtonTintsForPressedAndDisabled) {
    Button* b = CreateButton(root_, "OK", ButtonStyle::Primary, {200, 80});
    // The button's state goes into tint, separate from color, so the last check can compare color
    // with the theme.
    Graphic* g = b->targetGraphic.get();
    ASSERT_NE(g, nullptr);
    int clicks = 0;
    b->onClick.Subscribe([&] { ++clicks; });
    Down(0, {640, 360});
    Step();
    EXPECT_LT(g->tint.r, 1.0f);
    EXPECT_LT(b->transform().localScale().x, 1.0f);  // the press squash
    Up(0);
    Step();
    EXPECT_FLOAT_EQ(g->tint.r, 1.0f);
    EXPECT_FLOAT_EQ(b->transform().localScale().x, 1.0f);
    b->interactable = false;
    Step();
    EXPECT_LT(g->tint.a, 1.0f);
    Tap({640, 360});
    // The one click is from the press and release above; the tap on the disabled button adds
    // nothing.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(g->color.r, Theme::Of(ctx_).primary.r);  // the game's colour is untouched
}

}  // namespace
}  // namespace uitest
