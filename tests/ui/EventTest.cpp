// Pointer routing: topmost target only, fingers one by one, drag deltas, hidden panels.
#include "tests/ui/UIFixture.h"

namespace uitest {
namespace {

TEST_F(UITest, ClickReachesTheTopmostTargetOnly) {
    Image* back = Box(root_, "Back", {0.5f, 0.5f}, {0, 0}, {300, 300});
    auto* backRec = back->gameObject().AddComponent<Recorder>();
    Image* front = Box(root_, "Front", {0.5f, 0.5f}, {50, 0}, {200, 100});
    auto* frontRec = front->gameObject().AddComponent<Recorder>();
    // A label on top that takes no raycasts does not get in the way.
    Text* label = CreateText(root_, "Label", 20, Color::white(), TextAnchor::MiddleCenter, false, {400, 400});
    ASSERT_FALSE(label->raycastTarget);

    Tap({700, 360});  // inside both
    EXPECT_EQ(frontRec->clickIds, std::vector<int>{0});
    EXPECT_TRUE(backRec->log.empty());

    Tap({540, 360});  // only the back one
    EXPECT_EQ(backRec->clickIds.size(), 1u);
    EXPECT_EQ(frontRec->clickIds.size(), 1u);
}

TEST_F(UITest, AGraphicOnTopBlocksWhatIsBelowEvenWithoutHandlers) {
    Image* button = Box(root_, "Button", {0.5f, 0.5f}, {0, 0}, {200, 100});
    auto* rec = button->gameObject().AddComponent<Recorder>();
    Image* cover = Box(root_, "Dialog shade", {0.5f, 0.5f}, {0, 0}, {1280, 720});
    Tap({640, 360});
    EXPECT_TRUE(rec->log.empty());
    cover->raycastTarget = false;
    Tap({640, 360});
    EXPECT_EQ(rec->clickIds.size(), 1u);
}

TEST_F(UITest, EventsBubbleToTheNearestParentWithAHandler) {
    Image* card = Box(root_, "Card", {0.5f, 0.5f}, {0, 0}, {300, 300});
    auto* rec = card->gameObject().AddComponent<Recorder>();
    Box(&card->transform(), "Icon", {0.5f, 0.5f}, {0, 0}, {50, 50});
    Tap({640, 360});
    EXPECT_EQ(rec->log, (std::vector<std::string>{"enter", "down", "up", "click", "exit"}));
}

TEST_F(UITest, TwoFingersPressTwoButtonsAtOnce) {
    Button* left = CreateButton(root_, "Left", ButtonStyle::Primary, {200, 100});
    RectOf(left->gameObject())->anchoredPosition = {-300, 0};
    Button* right = CreateButton(root_, "Right", ButtonStyle::Primary, {200, 100});
    RectOf(right->gameObject())->anchoredPosition = {300, 0};
    std::vector<std::string> got;
    left->onPointerDown.Subscribe([&](int id) { got.push_back("L down " + std::to_string(id)); });
    left->onPointerUp.Subscribe([&](int id) { got.push_back("L up " + std::to_string(id)); });
    right->onPointerDown.Subscribe([&](int id) { got.push_back("R down " + std::to_string(id)); });
    right->onPointerUp.Subscribe([&](int id) { got.push_back("R up " + std::to_string(id)); });

    Down(10, {340, 360});  // device ids are the device's; finger ids are handed out from 0
    Down(11, {940, 360});
    Step();
    EXPECT_EQ(got, (std::vector<std::string>{"L down 0", "R down 1"}));
    EXPECT_TRUE(left->isPressed());
    EXPECT_TRUE(right->isPressed());

    Up(10);
    Step();
    EXPECT_FALSE(left->isPressed());
    EXPECT_TRUE(right->isPressed());  // the other finger still holds it
    Up(11);
    Step();
    EXPECT_EQ(got, (std::vector<std::string>{"L down 0", "R down 1", "L up 0", "R up 1"}));
}

TEST_F(UITest, DragDeltasArePerFinger) {
    Image* a = Box(root_, "A", {0.5f, 0.5f}, {-300, 0}, {200, 200});
    Image* b = Box(root_, "B", {0.5f, 0.5f}, {300, 0}, {200, 200});
    auto* ra = a->gameObject().AddComponent<Recorder>();
    auto* rb = b->gameObject().AddComponent<Recorder>();
    Down(0, {340, 360});
    Down(1, {940, 360});
    Step();
    for (int i = 1; i <= 4; ++i) {
        MoveTo(0, {340.0f + 10 * i, 360});
        MoveTo(1, {940, 360.0f - 5 * i});
        Step();
    }
    Up(0);
    Up(1);
    Step();
    EXPECT_EQ(ra->begins, 1);
    EXPECT_EQ(rb->begins, 1);
    EXPECT_EQ(ra->dragPointer, 0);
    EXPECT_EQ(rb->dragPointer, 1);
    // The drag starts once past the threshold; from then on every move is passed on, so the
    // deltas sum to the movement after the start.
    EXPECT_FLOAT_EQ(ra->dragSum.x, 40);  // moves of 10, 10, 10, 10 (threshold reached on the first)
    EXPECT_FLOAT_EQ(ra->dragSum.y, 0);
    EXPECT_FLOAT_EQ(rb->dragSum.x, 0);
    EXPECT_FLOAT_EQ(rb->dragSum.y, -15);  // the first 5 px stay under the threshold; the move that crosses it counts
    EXPECT_EQ(ra->ends, 1);
    EXPECT_EQ(rb->ends, 1);
    // A drag is not a click.
    EXPECT_TRUE(ra->clickIds.empty());
}

TEST_F(UITest, SmallMovesStayAClick) {
    Image* a = Box(root_, "A", {0.5f, 0.5f}, {0, 0}, {200, 200});
    auto* r = a->gameObject().AddComponent<Recorder>();
    Down(0, {640, 360});
    Step();
    MoveTo(0, {645, 362});
    Step();
    Up(0);
    Step();
    EXPECT_EQ(r->begins, 0);
    EXPECT_EQ(r->clickIds.size(), 1u);
}

class ClickCounter final : public Component, public IPointerClickHandler {
public:
    std::vector<int> counts;
    void OnPointerClick(PointerEventData& e) override { counts.push_back(e.clickCount); }
};

TEST_F(UITest, QuickTapsCountAsMultiClicks) {
    Image* a = Box(root_, "A", {0.5f, 0.5f}, {0, 0}, {200, 200});
    auto* c = a->gameObject().AddComponent<ClickCounter>();
    Tap({640, 360});
    Tap({640, 360});  // well inside 0.3 s
    Step(30);         // half a second later: a new first tap
    Tap({640, 360});
    EXPECT_EQ(c->counts, (std::vector<int>{1, 2, 1}));
}

TEST_F(UITest, ReleasingElsewhereIsNoClick) {
    Image* a = Box(root_, "A", {0.5f, 0.5f}, {0, 0}, {100, 100});
    auto* r = a->gameObject().AddComponent<Recorder>();
    Down(0, {640, 360});
    Step();
    MoveTo(0, {100, 100});
    Step();
    Up(0);
    Step();
    EXPECT_EQ(r->upIds, std::vector<int>{0});
    EXPECT_TRUE(r->clickIds.empty());
}

TEST_F(UITest, HiddenPanelGetsNoEventsAndDrawsNothing) {
    Image* under = Box(root_, "Under", {0.5f, 0.5f}, {0, 0}, {400, 400});
    auto* underRec = under->gameObject().AddComponent<Recorder>();
    Image* panel = Box(root_, "Panel", {0.5f, 0.5f}, {0, 0}, {300, 300});
    auto* panelRec = panel->gameObject().AddComponent<Recorder>();
    Button* inside = CreateButton(&panel->transform(), "Inside", ButtonStyle::Primary, {100, 50});
    int clicks = 0;
    inside->onClick.Subscribe([&] { ++clicks; });
    const size_t shownVertices = Draw().vertices.size();

    panel->gameObject().SetActive(false);
    Tap({640, 360});
    EXPECT_TRUE(panelRec->log.empty());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(underRec->clickIds.size(), 1u);  // the tap goes through to what is visible
    const UIDrawList hidden = Draw();
    EXPECT_LT(hidden.vertices.size(), shownVertices);
    EXPECT_EQ(UISystem::Of(ctx_).lastGraphicCount, 1);  // only "Under"

    panel->gameObject().SetActive(true);
    Tap({640, 360});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, HidingAPressedButtonReleasesIt) {
    Button* b = CreateButton(root_, "Fire", ButtonStyle::Danger, {200, 100});
    int ups = 0;
    b->onPointerUp.Subscribe([&](int) { ++ups; });
    Down(0, {640, 360});
    Step();
    ASSERT_TRUE(b->isPressed());
    b->gameObject().SetActive(false);
    EXPECT_EQ(ups, 1);
    Up(0);
    Step();
    EXPECT_EQ(ups, 1);  // once
}

TEST_F(UITest, MaskedOutPartsTakeNoTaps) {
    Image* view = Box(root_, "Viewport", {0.5f, 0.5f}, {0, 0}, {200, 200});
    view->gameObject().AddComponent<RectMask2D>();
    Image* row = Box(&view->transform(), "Row", {0.5f, 0.5f}, {0, 150}, {200, 200});  // mostly above the viewport
    auto* r = row->gameObject().AddComponent<Recorder>();
    Tap({640, 500});  // on the row, outside the viewport
    EXPECT_TRUE(r->log.empty());
    Tap({640, 440});  // on the row, inside the viewport
    EXPECT_EQ(r->clickIds.size(), 1u);
}

TEST_F(UITest, CanvasSortOrderDecidesTheTopmost) {
    GameObject* popup = CreateCanvas(ctx_, "Popup", {1280, 720}, 0.5f, 10);
    Image* top = Box(&popup->transform(), "Top", {0.5f, 0.5f}, {0, 0}, {100, 100});
    auto* topRec = top->gameObject().AddComponent<Recorder>();
    canvas_->sortingOrder = 20;  // the first canvas now sorts above the popup
    Image* low = Box(root_, "Low", {0.5f, 0.5f}, {0, 0}, {100, 100});
    auto* lowRec = low->gameObject().AddComponent<Recorder>();
    Tap({640, 360});
    EXPECT_EQ(lowRec->clickIds.size(), 1u);
    EXPECT_TRUE(topRec->log.empty());
}

TEST_F(UITest, NonInteractableGroupsStopButtons) {
    Image* panel = Box(root_, "Panel", {0.5f, 0.5f}, {0, 0}, {300, 300});
    auto* group = panel->gameObject().AddComponent<CanvasGroup>();
    Button* b = CreateButton(&panel->transform(), "OK", ButtonStyle::Success, {200, 80});
    int clicks = 0;
    b->onClick.Subscribe([&] { ++clicks; });
    group->interactable = false;
    Tap({640, 360});
    EXPECT_EQ(clicks, 0);
    group->interactable = true;
    group->blocksRaycasts = false;  // taps go through the whole branch
    Tap({640, 360});
    EXPECT_EQ(clicks, 0);
    group->blocksRaycasts = true;
    Tap({640, 360});
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace uitest
