// UI tweens: anchored moves, fades of graphics and groups, colours, fills; start, middle, end and
// one completion.
#include "tests/ui/UIFixture.h"

namespace uitest {
namespace {

// Runs tweens on the fixture's fixed clock and reads the animated fields part way, at the end and
// after it. Each test puts an object under root_, starts tweens through the context's TweenManager
// and steps whole frames, 60 to a second. Layout() comes before a check of a screen rectangle,
// since the tween writes the component's value and layout turns that into pixels.
class UITweenTest : public UITest {
protected:
    // Runs frames until `seconds` of tween time have passed (a tween made outside a frame starts
    // on the next one).
    void RunSeconds(float seconds) { Step(static_cast<int>(std::lround(seconds * 60))); }
    TweenManager& tw() { return TweenManager::Of(ctx_); }
};

TEST_F(UITweenTest, AnchoredMoveAtStartMiddleAndEndCompletesOnce) {
    Image* bar = Box(root_, "Bar", {0.5f, 1}, {0, 0}, {400, 60});
    RectTransform* rt = bar->rectTransform();
    int completed = 0;
    TweenAnchored(tw(), rt, {0, -120}, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, 0);
    RunSeconds(0.5f);
    // One frame of this move is 120 / 60 = 2 units, so the tolerance of 2.5 spans a single frame
    // either way.
    EXPECT_NEAR(rt->anchoredPosition.y, -60, 2.5f);
    RunSeconds(0.5f);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, -120);
    EXPECT_EQ(completed, 1);
    RunSeconds(1);
    EXPECT_EQ(completed, 1);
    // And the screen follows the value.
    Layout();
    // Anchor and pivot sit on the top edge, so an offset of -120 puts the bar's top at 600.
    EXPECT_NEAR(rt->screenRect().yMax(), 720 - 120, 0.01f);
}

TEST_F(UITweenTest, LocalMoveOfTheTransformBecomesTheAnchoredPosition) {
    Image* panel = Box(root_, "Panel", {0.5f, 0.5f}, {0, 0}, {200, 200});
    Layout();
    const Vector3 start = panel->transform().localPosition();
    tw().MoveLocal(&panel->transform(), start + Vector3{300, 0, 0}, 0.5f).SetEase(Ease::OutBack);
    // 36 frames outlast the 30 of the tween; OutBack overshoots its target, so only the settled
    // value is compared.
    RunSeconds(0.6f);
    Layout();
    EXPECT_NEAR(panel->rectTransform()->anchoredPosition.x, 300, 0.01f);
    EXPECT_NEAR(panel->rectTransform()->screenRect().center().x, 940, 0.01f);
}

TEST_F(UITweenTest, FadesOfAGraphicAndAGroupWithScaleAndColour) {
    Image* img = Box(root_, "Flash", {0.5f, 0.5f}, {0, 0}, {100, 100});
    img->color = Color(1, 0, 0, 0);
    auto* group = img->gameObject().AddComponent<CanvasGroup>();
    TweenFade(tw(), img, 0.96f, 0.5f).SetEase(Ease::Linear);
    TweenFade(tw(), group, 0.0f, 0.5f).SetEase(Ease::Linear);
    // The delay keeps this tween off img->color until the fade has ended, as both write alpha; it
    // aims at the fade's own end value, 0.96.
    TweenColor(tw(), img, Color(0, 0, 1, 0.96f), 1.0f).SetDelay(0.5f).SetEase(Ease::Linear);
    tw().Scale(&img->transform(), 2.0f, 0.5f).SetEase(Ease::Linear);
    RunSeconds(0.25f);
    EXPECT_NEAR(img->color.a, 0.48f, 0.03f);
    EXPECT_FLOAT_EQ(img->color.r, 1);  // a fade leaves the colour alone
    EXPECT_NEAR(group->alpha, 0.5f, 0.04f);
    EXPECT_NEAR(img->transform().localScale().x, 1.5f, 0.04f);
    RunSeconds(0.25f);
    EXPECT_FLOAT_EQ(img->color.a, 0.96f);
    EXPECT_FLOAT_EQ(group->alpha, 0);
    // A group at zero alpha draws nothing.
    EXPECT_TRUE(Draw().vertices.empty());
    RunSeconds(1.0f);
    EXPECT_FLOAT_EQ(img->color.b, 1);
    EXPECT_FLOAT_EQ(img->color.r, 0);
}

TEST_F(UITweenTest, KillByTargetStopsWithoutCompleting) {
    Image* fill = Box(root_, "Fill", {0.5f, 0.5f}, {0, 0}, {100, 10});
    fill->type = Image::Type::Filled;
    fill->fillAmount = 1;
    int completed = 0;
    TweenFill(tw(), fill, 0.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    RunSeconds(0.5f);
    EXPECT_EQ(tw().Kill(fill), 1);
    const float at = fill->fillAmount;
    // A full second is longer than the half left to the tween, so one still running would show.
    RunSeconds(1);
    EXPECT_FLOAT_EQ(fill->fillAmount, at);
    EXPECT_EQ(completed, 0);
}

TEST_F(UITweenTest, UnscaledTweensRunWhileThePauseMenuStopsTime) {
    GameObject* menu = CreateObject(root_, "Pause menu", {400, 400});
    auto* group = menu->AddComponent<CanvasGroup>();
    group->alpha = 0;
    // Scaled time stands still from here, though frames go on; without SetUnscaled the alpha would
    // stay at 0.
    ctx_.SetTimeScale(0);
    TweenFade(tw(), group, 1.0f, 0.3f).SetUnscaled();
    RunSeconds(0.4f);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    ctx_.SetTimeScale(1);
}

}  // namespace
}  // namespace uitest
