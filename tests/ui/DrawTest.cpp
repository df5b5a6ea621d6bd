// What the UI hands the renderer: draw order, clipping, fills, and a real picture through GL.
#include <cstdlib>

#include "tests/ui/UIFixture.h"
#include "tests/ui/UIScreenshotFixture.h"

namespace uitest {
namespace {

Rect Bounds(const UIDrawList& list) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const UIVertex& v : list.vertices) {
        x0 = std::min(x0, v.position.x); y0 = std::min(y0, v.position.y);
        x1 = std::max(x1, v.position.x); y1 = std::max(y1, v.position.y);
    }
    return Rect::MinMaxRect(x0, y0, x1, y1);
}

TEST_F(UITest, DrawsInHierarchyOrderChildrenOverParents) {
    Image* a = Box(root_, "A", {0.5f, 0.5f}, {0, 0}, {100, 100});
    a->color = Color(1, 0, 0, 1);
    Image* child = Box(&a->transform(), "A child", {0.5f, 0.5f}, {0, 0}, {50, 50});
    child->color = Color(0, 1, 0, 1);
    Image* b = Box(root_, "B", {0.5f, 0.5f}, {0, 0}, {100, 100});
    b->color = Color(0, 0, 1, 1);
    UIDrawList list = Draw();
    ASSERT_EQ(list.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(list.vertices[0].color.r, 1);
    EXPECT_FLOAT_EQ(list.vertices[4].color.g, 1);
    EXPECT_FLOAT_EQ(list.vertices[8].color.b, 1);
    // Plain quads share one draw call.
    EXPECT_EQ(list.commands.size(), 1u);
    b->transform().SetAsFirstSibling();
    list = Draw();
    EXPECT_FLOAT_EQ(list.vertices[0].color.b, 1);
}

TEST_F(UITest, MasksClipChildrenToTheirRect) {
    Image* view = Box(root_, "View", {0.5f, 0.5f}, {0, 0}, {200, 100});
    auto* mask = view->gameObject().AddComponent<Mask>();
    mask->showMaskGraphic = false;
    Box(&view->transform(), "Wide", {0.5f, 0.5f}, {60, 0}, {400, 400});
    UIDrawList list = Draw();
    ASSERT_FALSE(list.vertices.empty());
    const Rect b = Bounds(list);
    EXPECT_NEAR(b.xMin(), 540, 0.01f);
    EXPECT_NEAR(b.xMax(), 740, 0.01f);
    EXPECT_NEAR(b.yMin(), 310, 0.01f);
    EXPECT_NEAR(b.yMax(), 410, 0.01f);
    // Texture coordinates are cut with the shape: the visible part of the child's 0..1 range.
    float u0 = 1, u1 = 0;
    for (const UIVertex& v : list.vertices) { u0 = std::min(u0, v.uv.x); u1 = std::max(u1, v.uv.x); }
    EXPECT_NEAR(u0, (540.0f - 500) / 400, 1e-4f);
    EXPECT_NEAR(u1, (740.0f - 500) / 400, 1e-4f);
}

struct FillCase {
    Image::FillMethod method;
    int origin;
    float amount;
    Rect expect;  // bounds on screen of a 200x100 image at (540, 310)
};

TEST_F(UITest, FillsCoverTheirShare) {
    const FillCase cases[] = {
        {Image::FillMethod::Horizontal, Image::Left, 0.25f, {540, 310, 50, 100}},
        {Image::FillMethod::Horizontal, Image::Right, 0.25f, {690, 310, 50, 100}},
        {Image::FillMethod::Vertical, Image::Bottom, 0.5f, {540, 310, 200, 50}},
        {Image::FillMethod::Vertical, Image::Top, 0.5f, {540, 360, 200, 50}},
        {Image::FillMethod::Radial360, 2, 0.25f, {640, 360, 100, 50}},  // from the top, clockwise: the top-right quarter
        {Image::FillMethod::Radial360, 2, 1.0f, {540, 310, 200, 100}},
    };
    Image* img = Box(root_, "Fill", {0.5f, 0.5f}, {100, 0}, {200, 100});
    img->rectTransform()->anchoredPosition = {0, 0};
    img->type = Image::Type::Filled;
    for (const FillCase& c : cases) {
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillAmount = c.amount;
        const Rect b = Bounds(Draw());
        EXPECT_NEAR(b.x, c.expect.x, 0.05f) << static_cast<int>(c.method) << " " << c.amount;
        EXPECT_NEAR(b.y, c.expect.y, 0.05f) << static_cast<int>(c.method) << " " << c.amount;
        EXPECT_NEAR(b.width, c.expect.width, 0.05f) << static_cast<int>(c.method) << " " << c.amount;
        EXPECT_NEAR(b.height, c.expect.height, 0.05f) << static_cast<int>(c.method) << " " << c.amount;
    }
    img->fillAmount = 0;
    EXPECT_TRUE(Draw().vertices.empty());
}

TEST_F(UITest, SlicedPanelsKeepTheirCorners) {
    Theme& t = Theme::Of(ctx_);
    Image* panel = CreatePanel(root_, "Card", t.panel, {600, 80}, false);
    UIMesh mesh;
    panel->PopulateMesh(mesh, Rect(-300, -40, 600, 80), 1);
    ASSERT_EQ(mesh.parts.size(), 1u);
    EXPECT_EQ(mesh.parts[0].vertices.size(), 9u * 4);
    // The bottom-left corner piece stays at the border size however wide the panel is.
    const auto& v = mesh.parts[0].vertices;
    EXPECT_FLOAT_EQ(v[2].position.x - v[0].position.x, t.panelSprite->border.x);
    // A panel too small for its corners shrinks them rather than turning them inside out.
    mesh.Clear();
    panel->PopulateMesh(mesh, Rect(0, 0, 20, 20), 1);
    for (const UIVertex& q : mesh.parts[0].vertices) {
        EXPECT_GE(q.position.x, -1e-4f);
        EXPECT_LE(q.position.x, 20 + 1e-4f);
    }
}

TEST_F(UITest, PreserveAspectFitsTheSprite) {
    Image* icon = CreateIcon(root_, Icon::Coin, 100);
    icon->rectTransform()->sizeDelta = {200, 100};
    const Rect b = Bounds(Draw());
    EXPECT_NEAR(b.width, 100, 0.01f);
    EXPECT_NEAR(b.center().x, 640, 0.01f);
}

// ---- through the real renderer

class UIScreenshot : public UIScreenshotTest {
protected:
    void SetUp() override {
        UITest::SetUp();
        OpenScreen(320, 180);
    }
};

TEST_F(UIScreenshot, PanelsAndTextDrawOverTheScene) {
    // 320x180 is a quarter of the reference: the canvas scale is 0.25.
    Image* red = Box(root_, "Red", {0, 0}, {0, 0}, {400, 200});  // 100x50 pixels at the bottom-left
    red->color = Color(1, 0, 0, 1);
    Image* half = Box(root_, "Blue glass", {0, 0}, {200, 0}, {400, 200});
    half->color = Color(0, 0, 1, 0.5f);
    Text* label = CreateText(root_, "ЖЖЖЖ", 120, Color(0, 0, 0, 1), TextAnchor::MiddleCenter, true, {1280, 300});
    RectOf(label->gameObject())->Place({0.5f, 1}, {0, 0}, {1280, 300});
    RectOf(label->gameObject())->pivot = {0.5f, 1};
    engine::Image img = Shot();
    ASSERT_EQ(img.width, 320);
    const Color32 r = At(img, 20, 20);
    EXPECT_GT(r.r, 240);
    EXPECT_LT(r.g, 20);
    const Color32 mix = At(img, 75, 20);  // blue over red, half and half
    EXPECT_GT(mix.r, 100);
    EXPECT_GT(mix.b, 100);
    // The text makes dark pixels in the top band; the sky elsewhere there is bright or black.
    int dark = 0;
    for (int y = 110; y < 180; ++y)
        for (int x = 100; x < 220; ++x) {
            const Color32 c = At(img, x, y);
            if (c.r < 40 && c.g < 40 && c.b < 40) ++dark;
        }
    EXPECT_GT(dark, 200);
    EXPECT_GT(render_->lastFrame().uiDrawCalls, 0);
}

TEST_F(UIScreenshot, HiddenPanelsLeaveNoPixels) {
    Image* red = Box(root_, "Red", {0, 0}, {0, 0}, {400, 200});
    red->color = Color(1, 0, 0, 1);
    red->gameObject().SetActive(false);
    engine::Image img = Shot();
    EXPECT_LT(At(img, 20, 20).r, 100);
    EXPECT_EQ(render_->lastFrame().uiDrawCalls, 0);
}

}  // namespace
}  // namespace uitest
