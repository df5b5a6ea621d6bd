// Rect layout: anchors, pivots and sizes at two resolutions; the canvas scale factor; layout
// groups and fitters.
#include <cmath>

#include "tests/ui/UIFixture.h"

namespace uitest {
namespace {

// One row of the table: what is set on a RectTransform under the root, and the screen rects it
// must come out with. Anchors are fractions of the parent, and size goes into sizeDelta, so on a
// stretched axis it is added to the anchor span and may be negative.
struct LayoutCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, position, size;
    Rect at1280x720;  // scale 1, canvas 1280x720
    Rect at1600x720;  // match width: scale 1.25, canvas 1280x576
};

// Worked through for "offset pivot": x = 640 + 10 - 0.25 * 100 = 625 and y = 360 - 0.75 * 40 =
// 330. On the second screen the canvas is 576 high, so y = (288 - 30) * 1.25 = 322.5. "Stretched
// with insets" gives a height of (576 - 20) * 1.25 = 695.
const LayoutCase kLayouts[] = {
    {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {540, 310, 200, 100}, {675, 297.5f, 250, 125}},
    {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {100, 50}, {20, 640, 100, 50}, {25, 620, 125, 62.5f}},
    {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {20, 10, 1240, 700}, {25, 12.5f, 1550, 695}},
    {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-100, 60}, {50, 10, 1180, 60}, {62.5f, 12.5f, 1475, 75}},
    {"right edge, pivot right", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-10, 0}, {80, 200}, {1190, 260, 80, 200}, {1487.5f, 235, 100, 250}},
    {"offset pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {10, 0}, {100, 40}, {625, 330, 100, 40}, {781.25f, 322.5f, 125, 50}},
    {"left half", {0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0, 640, 720}, {0, 0, 800, 720}},
};

// Non-fatal checks, so a failing case reports all the edges that are off, and the loop goes on to
// the next case. The text in what tells the cases apart.
void ExpectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 0.01f) << what;
    EXPECT_NEAR(got.y, want.y, 0.01f) << what;
    EXPECT_NEAR(got.width, want.width, 0.01f) << what;
    EXPECT_NEAR(got.height, want.height, 0.01f) << what;
}

TEST_F(UITest, AnchorAndPivotLayoutsAtTwoResolutions) {
    // With match at 0 only the width counts: 1600 / 1280 = 1.25. Any share of the height ratio,
    // which is 1, would pull the scale below that and move every rect in the second column.
    canvasObject_->GetComponent<CanvasScaler>()->matchWidthOrHeight = 0;  // follow the width
    std::vector<RectTransform*> rects;
    for (const LayoutCase& c : kLayouts) {
        GameObject* go = ctx_.CreateGameObject(c.name, root_);
        auto* rt = RectOf(*go);
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.position;
        rt->sizeDelta = c.size;
        // Kept in table order, because the loops below pair rects[i] with kLayouts[i].
        rects.push_back(rt);
    }
    Layout();
    for (size_t i = 0; i < rects.size(); ++i) ExpectRect(rects[i]->screenRect(), kLayouts[i].at1280x720, kLayouts[i].name);
    // Only the screen changes here. The same objects are laid out again with nothing reassigned,
    // so the second column also shows that the first pass left the authored values intact.
    SetScreen(1600, 720);
    Layout();
    EXPECT_FLOAT_EQ(canvas_->scaleFactor(), 1.25f);
    for (size_t i = 0; i < rects.size(); ++i) ExpectRect(rects[i]->screenRect(), kLayouts[i].at1600x720, kLayouts[i].name);
}

TEST_F(UITest, ChildrenFollowTheirParentRect) {
    Image* panel = Box(root_, "Panel", {0, 0}, {100, 100}, {400, 200});
    GameObject* child = ctx_.CreateGameObject("Close", &panel->transform());
    auto* rt = RectOf(*child);
    // The panel's top-right corner is at (500, 300). The child's own top-right corner sits 10 in
    // from it, which gives x = 500 - 10 - 40 = 450 and y = 300 - 10 - 40 = 250.
    rt->Place({1, 1}, {-10, -10}, {40, 40});
    Layout();
    ExpectRect(rt->screenRect(), {450, 250, 40, 40}, "top-right of the panel");
    // Moving the parent by its Transform (what a tween of local position does) carries the child.
    panel->transform().SetLocalPosition(panel->transform().localPosition() + Vector3{50, 0, 0});
    Layout();
    ExpectRect(rt->screenRect(), {500, 250, 40, 40}, "after the parent moved");
    // 100 + 50: the move made through the Transform ends up in anchoredPosition. If layout put the
    // panel back from its old anchored value, the move would be lost.
    EXPECT_FLOAT_EQ(panel->rectTransform()->anchoredPosition.x, 150);
}

struct ScaleCase {
    CanvasScaler::ScaleMode mode;
    Vector2 screen;
    float match;
    float constant;
    float expected;
};

TEST_F(UITest, ScaleFactorFollowsTheReferenceResolution) {
    // At 1920x720 the width ratio is 1.5 and the height ratio 1. Match 0 takes the first, 1 the
    // second, and 0.5 their geometric mean, sqrt(1.5) or about 1.225, not the plain average 1.25.
    // Expand takes the smaller ratio: 2340x1080 gives min(1.83, 1.5) and 2048x1536 gives min(1.6,
    // 2.13).
    const ScaleCase cases[] = {
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, {1280, 720}, 0.5f, 1, 1},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, {2560, 1440}, 0.5f, 1, 2},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, {1920, 720}, 0, 1, 1.5f},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, {1920, 720}, 1, 1, 1},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, {1920, 720}, 0.5f, 1, std::sqrt(1.5f)},
        {CanvasScaler::ScaleMode::ScaleWithScreenSize, {640, 360}, 0.5f, 1, 0.5f},
        {CanvasScaler::ScaleMode::ConstantPixelSize, {1920, 1080}, 0.5f, 2, 2},
        // Expand keeps the reference inside either way: a wide phone is taller, a tablet wider.
        {CanvasScaler::ScaleMode::Expand, {1280, 720}, 0.5f, 1, 1},
        {CanvasScaler::ScaleMode::Expand, {2340, 1080}, 0.5f, 1, 1.5f},
        {CanvasScaler::ScaleMode::Expand, {2048, 1536}, 0.5f, 1, 1.6f},
    };
    auto* scaler = canvasObject_->GetComponent<CanvasScaler>();
    // One scaler serves all the rows, so each row sets the mode, match and constant again and
    // nothing carries over from the row before.
    for (const ScaleCase& c : cases) {
        scaler->uiScaleMode = c.mode;
        scaler->matchWidthOrHeight = c.match;
        scaler->scaleFactor = c.constant;
        SetScreen(c.screen.x, c.screen.y);
        Layout();
        EXPECT_NEAR(canvas_->scaleFactor(), c.expected, 1e-4f) << c.screen.x << "x" << c.screen.y << " match " << c.match;
        // The canvas is measured in its own units, screen divided by scale: 2048 / 1.6 = 1280.
        EXPECT_NEAR(canvas_->size().x, c.screen.x / c.expected, 1e-2f);
    }
}

TEST_F(UITest, TagAtScreenPointDividedByScaleLandsOnThatPoint) {
    SetScreen(1920, 1080);
    Image* tag = Box(root_, "NameTag", {0, 0}, {0, 0}, {120, 30});
    // The pivot is at the bottom centre, so the point is checked against the rect's centre in x
    // and its lower edge in y.
    tag->rectTransform()->pivot = {0.5f, 0};
    Layout();
    const Vector2 screenPoint{900, 600};
    // The scale is 1.5 here, so (900, 600) on screen becomes (600, 400) in canvas units. This
    // works without an offset because the tag is anchored to the bottom-left corner, where screen
    // coordinates also start.
    tag->rectTransform()->anchoredPosition = screenPoint * (1.0f / canvas_->scaleFactor());
    Layout();
    const Rect r = tag->rectTransform()->screenRect();
    EXPECT_NEAR(r.center().x, 900, 0.01f);
    EXPECT_NEAR(r.yMin(), 600, 0.01f);
}

TEST_F(UITest, VerticalGroupStacksChildrenAndFitterSizesContent) {
    GameObject* list = ctx_.CreateGameObject("List", root_);
    auto* lrt = RectOf(*list);
    lrt->Place({0.5f, 1}, {0, -20}, {300, 0});
    auto* v = list->AddComponent<VerticalLayoutGroup>();
    v->padding = {10, 10, 5, 5};
    v->spacing = 4;
    // With both height switches off the rows keep their own 40, 60 and 20. Width is left to the
    // group, which is why rows made 50 wide end up at 280.
    v->childControlHeight = false;
    v->childForceExpandHeight = false;
    // The list is created with height 0; the fitter gives it the height its group asks for.
    auto* fit = list->AddComponent<ContentSizeFitter>();
    fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    std::vector<RectTransform*> rows;
    for (float h : {40.0f, 60.0f, 20.0f}) {
        GameObject* row = ctx_.CreateGameObject("Row", list ? &list->transform() : nullptr);
        auto* rt = RectOf(*row);
        rt->sizeDelta = {50, h};
        rows.push_back(rt);
    }
    GameObject* hidden = ctx_.CreateGameObject("Hidden row", &list->transform());
    RectOf(*hidden)->sizeDelta = {50, 500};
    hidden->SetActive(false);  // inactive rows take no space
    Layout();
    // 138 in all: three rows, two gaps and the padding at both ends. Counting the hidden row and
    // one more gap would make it 642.
    EXPECT_FLOAT_EQ(lrt->rect().height, 5 + 40 + 4 + 60 + 4 + 20 + 5);
    const Rect list_ = lrt->screenRect();
    const Rect first = rows[0]->screenRect(), second = rows[1]->screenRect(), third = rows[2]->screenRect();
    // Screen y grows upwards, so the first child has the highest yMax and each later one hangs
    // below the row before it.
    EXPECT_FLOAT_EQ(first.yMax(), list_.yMax() - 5);
    EXPECT_FLOAT_EQ(second.yMax(), first.yMin() - 4);
    EXPECT_FLOAT_EQ(third.yMax(), second.yMin() - 4);
    EXPECT_FLOAT_EQ(first.width, 280);  // controlled width fills the padding box
    EXPECT_FLOAT_EQ(first.xMin(), list_.xMin() + 10);
}

TEST_F(UITest, HorizontalGroupSharesWidthAndGridWraps) {
    GameObject* bar = ctx_.CreateGameObject("Bar", root_);
    RectOf(*bar)->Place({0, 0}, {0, 0}, {310, 50});
    auto* h = bar->AddComponent<HorizontalLayoutGroup>();
    h->spacing = 10;
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 3; ++i) cells.push_back(RectOf(*ctx_.CreateGameObject("Cell", &bar->transform())));
    // Zero sizes leave the cells nothing of their own, so the widths checked below come wholly
    // from the group: (310 - 2 * 10) / 3 = 96.667, with a step of 106.667 from cell to cell.
    for (auto* c : cells) c->sizeDelta = {0, 0};
    Layout();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(cells[i]->screenRect().width, 96.66667f);
        EXPECT_NEAR(cells[i]->screenRect().xMin(), i * 106.66667f, 1e-3f);
        EXPECT_FLOAT_EQ(cells[i]->screenRect().height, 50);
    }

    GameObject* gridObj = ctx_.CreateGameObject("Grid", root_);
    RectOf(*gridObj)->Place({0, 1}, {0, 0}, {330, 400});
    auto* grid = gridObj->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    grid->spacing = {10, 10};
    std::vector<RectTransform*> items;
    // Seven items make rows of 3, 3 and 1, so the last row is only partly filled.
    for (int i = 0; i < 7; ++i) items.push_back(RectOf(*ctx_.CreateGameObject("Item", &gridObj->transform())));
    Layout();
    // 330 wide fits three 100-wide cells with 10 between them.
    const Rect g = RectOf(*gridObj)->screenRect();
    EXPECT_FLOAT_EQ(items[0]->screenRect().xMin(), g.xMin());
    // Two steps of 100 + 10. The same reckoning downwards gives 50 + 10 = 60 for the second row
    // and 120 for the third.
    EXPECT_FLOAT_EQ(items[2]->screenRect().xMin(), g.xMin() + 220);
    EXPECT_FLOAT_EQ(items[3]->screenRect().xMin(), g.xMin());
    EXPECT_FLOAT_EQ(items[3]->screenRect().yMax(), g.yMax() - 60);
    EXPECT_FLOAT_EQ(items[6]->screenRect().yMax(), g.yMax() - 120);
    // Axis 1 is the vertical one: 3 * 50 + 2 * 10 = 170. It follows from the rows needed, not from
    // the 400 the grid was given.
    EXPECT_FLOAT_EQ(grid->Preferred(*RectOf(*gridObj), 1), 170);
}

}  // namespace
}  // namespace uitest
