// Tweens on a virtual clock of 1/8 s per frame (exact in binary, so frame counts are exact).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/tween/TweenManager.h"

using namespace engine;

namespace {

// Most durations below are multiples of this step, so a tween's length in frames is its seconds
// times 8: 1 s takes 8 frames, 0.5 s takes 4 and 0.25 s takes 2. A different step would change
// every frame count that rests on it.
constexpr double kDt = 0.125;

// Stands in for a UI graphic: a colour and a group alpha, with setter counts.
class Panel : public Component {
public:
    float alpha = 0;
    Color color{0.2f, 0.4f, 0.6f, 1.0f};
    // Counts calls of the setter alone; a test that assigns alpha directly leaves it unchanged, so
    // a rise means that a tween wrote.
    int alphaWrites = 0;
    // The returned closures hold a bare pointer to this panel, so they may be called only while it
    // exists. The tests that destroy a panel depend on the manager dropping its tweens first.
    TweenGetter<float> getAlpha() { return [this] { return alpha; }; }
    TweenSetter<float> setAlpha() { return [this](float a) { alpha = a; ++alphaWrites; }; }
};

class TweenTest : public ::testing::Test {
protected:
    // Declared first because members are initialised in declaration order: the manager, the object
    // and the panel below are all made from this context.
    Context ctx{{.virtualDt = kDt}};
    TweenManager& tweens = TweenManager::Of(ctx);
    GameObject* go = ctx.CreateGameObject("panel");
    Panel* panel = go->AddComponent<Panel>();

    void Frames(int n) { ctx.RunFrames(n); }
};

TEST(EaseTest, KnownPoints) {
    struct Case { Ease ease; float t; float expected; };
    // The in-out curves are sampled on both sides of 0.5, where their formula changes: InOutQuad
    // gives 2 * 0.25^2 = 0.125 at 0.25, and 1 - 2 * 0.25^2 = 0.875 at 0.75. OutBounce is likewise
    // sampled in two of its arcs, the first being 7.5625 * 0.2^2 = 0.3025.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::InSine, 0.5f, 1.0f - std::sqrt(0.5f)},
        {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::OutBack, 0.5f, 1.0876975f},      // overshoots
        {Ease::OutElastic, 0.5f, 1.015625f},    // 2^-5 * sin(4.25 * 2pi/3) + 1
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutBounce, 0.2f, 0.3025f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f);
    }
}

TEST(EaseTest, EveryCurveRunsFromZeroToOneAndClampsItsInput) {
    // Walks the enum by number, so it depends on the eases being consecutive from 0 with OutBounce
    // last. An ease placed after OutBounce would not be visited.
    for (int i = 0; i <= static_cast<int>(Ease::OutBounce); ++i) {
        const Ease e = static_cast<Ease>(i);
        SCOPED_TRACE(EaseName(e));
        // Compared exactly, unlike the points inside the curve: a tween has to land on its end
        // value with no rounding left over, even for the curves that overshoot on the way.
        EXPECT_EQ(EaseValue(e, 0.0f), 0.0f);
        EXPECT_EQ(EaseValue(e, 1.0f), 1.0f);
        EXPECT_EQ(EaseValue(e, -2.0f), 0.0f);
        EXPECT_EQ(EaseValue(e, 3.0f), 1.0f);
        // NaN is false in every ordered comparison, so it can slip through a clamp made of them.
        // It has to count as the start of the curve.
        EXPECT_EQ(EaseValue(e, std::nanf("")), 0.0f);
    }
}

TEST_F(TweenTest, FloatTweenAtStartMiddleAndEnd) {
    // A start other than 0 shows that the tween reads its beginning through the getter and blends
    // from there, instead of scaling the end value.
    panel->alpha = 2;
    int completes = 0;
    TweenHandle h = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 10.0f, 1.0f)
                        .SetEase(Ease::Linear)
                        .OnComplete([&] { ++completes; });
    EXPECT_FLOAT_EQ(panel->alpha, 2);  // nothing happens before the first frame
    Frames(1);
    EXPECT_FLOAT_EQ(panel->alpha, 3);  // 2 + 8 * 0.125
    // Four frames in all, half of the 1 s: 2 + 8 * 0.5 = 6.
    Frames(3);
    EXPECT_FLOAT_EQ(panel->alpha, 6);
    EXPECT_TRUE(h.active());
    Frames(4);
    EXPECT_FLOAT_EQ(panel->alpha, 10);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(h.active());
    // Taken after the last move, so the four further frames prove that a finished tween neither
    // writes its end value again nor repeats its callback.
    const int writes = panel->alphaWrites;
    Frames(4);
    EXPECT_EQ(panel->alphaWrites, writes);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    // With no ease set, half-way gives 1 - (1 - 0.5)^2 = 0.75, where a linear tween would give
    // 0.5. The null target means that the tween is tied to no object.
    tweens.Float(nullptr, panel->getAlpha(), panel->setAlpha(), 1.0f, 1.0f);
    Frames(4);
    EXPECT_FLOAT_EQ(panel->alpha, 0.75f);
}

TEST_F(TweenTest, TransformTweens) {
    GameObject* parentGo = ctx.CreateGameObject("parent");
    parentGo->transform().SetPosition({10, 0, 0});
    Transform& t = go->transform();
    // Passing false keeps the child's local values, so it sits at local x 0 and world x 10. The
    // two spaces now differ, and a mix-up between them shows in the checks.
    t.SetParent(&parentGo->transform(), false);

    // The goal's world x is where the child already is, so local x has to stay 0. Were the goal
    // taken as local, x would stand at 5 half-way.
    tweens.Move(&t, {10, 4, 0}, 1.0f).SetEase(Ease::Linear);  // world
    Frames(4);
    EXPECT_NEAR(t.position().y, 2.0f, 1e-5f);
    EXPECT_NEAR(t.localPosition().x, 0.0f, 1e-5f);
    Frames(4);
    EXPECT_NEAR(t.position().x, 10.0f, 1e-5f);
    EXPECT_NEAR(t.position().y, 4.0f, 1e-5f);

    // Two tweens share one transform here without disturbing each other, since one writes position
    // and the other scale. Both last 4 frames, so after 2 of them z is 4 and the scale is half-way
    // from 1 to 3.
    tweens.MoveLocal(&t, {0, 0, 8}, 0.5f).SetEase(Ease::Linear);
    tweens.Scale(&t, 3.0f, 0.5f).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_NEAR(t.localPosition().z, 4.0f, 1e-5f);
    EXPECT_NEAR(t.localScale().x, 2.0f, 1e-5f);
    Frames(2);
    EXPECT_NEAR(t.localPosition().z, 8.0f, 1e-5f);
    EXPECT_NEAR(t.localScale().y, 3.0f, 1e-5f);
}

TEST_F(TweenTest, RotationsTakeTheShortWayOrSpinByEuler) {
    Transform& t = go->transform();
    tweens.RotateLocal(&t, Quaternion::Euler(0, 90, 0), 1.0f).SetEase(Ease::Linear);
    Frames(4);
    EXPECT_NEAR(Quaternion::Angle(t.localRotation(), Quaternion::Euler(0, 45, 0)), 0.0f, 0.05f);
    Frames(4);
    EXPECT_NEAR(Quaternion::Angle(t.localRotation(), Quaternion::Euler(0, 90, 0)), 0.0f, 0.05f);

    // A full turn: half-way it faces backwards, at the end it is back where it began.
    tweens.RotateBy(&t, {0, 360, 0}, 1.0f).SetEase(Ease::Linear);
    // The turn is added to the 90 degrees left by the first tween, so half-way is 90 + 180 = 270.
    // This middle sample is the telling one: a full turn ends in the rotation it began with, so a
    // blend between the two end rotations would not move at all and still pass the last check.
    Frames(4);
    EXPECT_NEAR(Quaternion::Angle(t.localRotation(), Quaternion::Euler(0, 270, 0)), 0.0f, 0.05f);
    Frames(4);
    EXPECT_NEAR(Quaternion::Angle(t.localRotation(), Quaternion::Euler(0, 90, 0)), 0.0f, 0.05f);
}

TEST_F(TweenTest, ColourAndAlphaOfAColour) {
    auto get = [this] { return panel->color; };
    auto set = [this](Color c) { panel->color = c; };
    // Alpha goes from 1 to 0 in 4 frames. The setter takes a whole colour, so the tween has to
    // carry the other channels through unchanged.
    tweens.FadeColor(panel, get, set, 0.0f, 0.5f).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_FLOAT_EQ(panel->color.a, 0.5f);
    EXPECT_FLOAT_EQ(panel->color.r, 0.2f);  // only alpha moves
    Frames(2);
    EXPECT_FLOAT_EQ(panel->color.a, 0.0f);
    EXPECT_FLOAT_EQ(panel->color.b, 0.6f);

    // Starts from what the fade left, alpha 0 included: after 2 of 4 frames red is (0.2 + 1) / 2 =
    // 0.6 and alpha is 0.5.
    tweens.ColorTo(panel, get, set, Color(1, 1, 1, 1), 0.5f).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_FLOAT_EQ(panel->color.r, 0.6f);
    EXPECT_FLOAT_EQ(panel->color.a, 0.5f);
}

TEST_F(TweenTest, AnchoredPositionThroughAGenericSetter) {
    Vector2 anchored{0, 0};
    // The value lives in a local variable and not in the panel: the getter and setter decide what
    // moves, while the target only says which object the tween belongs to.
    tweens.MoveAnchored(panel, [&] { return anchored; }, [&](Vector2 v) { anchored = v; }, {100, -50}, 0.5f)
        .SetEase(Ease::Linear);
    Frames(2);
    EXPECT_FLOAT_EQ(anchored.x, 50);
    EXPECT_FLOAT_EQ(anchored.y, -25);
}

TEST_F(TweenTest, DelayedTweenReadsItsStartValueWhenTheDelayEnds) {
    panel->alpha = 0;
    int starts = 0;
    // The delay takes 2 frames and the move 4. The start value is read when the delay runs out, so
    // a change made while waiting is kept and not overwritten by an older reading.
    tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 0.5f)
        .SetEase(Ease::Linear)
        .SetDelay(0.25f)
        .OnStart([&] { ++starts; });
    Frames(1);
    panel->alpha = 0.5f;  // changed during the delay
    EXPECT_EQ(panel->alphaWrites, 0);
    Frames(1);            // delay over: starts from 0.5
    EXPECT_EQ(starts, 1);
    EXPECT_FLOAT_EQ(panel->alpha, 0.5f);
    // Two of the four moving frames: 0.5 + (1 - 0.5) * 0.5 = 0.75. The frame that ended the delay
    // added no progress, so the end comes at frame 6.
    Frames(2);
    EXPECT_FLOAT_EQ(panel->alpha, 0.75f);
    Frames(2);
    EXPECT_FLOAT_EQ(panel->alpha, 1.0f);
    EXPECT_EQ(starts, 1);
}

// Makes one tween from inside a frame's Update, which code running between frames cannot do; the
// flag keeps later frames from adding more.
class Starter : public Component {
public:
    Panel* panel = nullptr;
    bool made = false;
    void Update() override {
        if (made) return;
        made = true;
        TweenManager::Of(context()).Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 0.25f).SetEase(Ease::Linear);
    }
};

TEST_F(TweenTest, ATweenMadeDuringAFrameStartsOnTheNext) {
    auto* s = go->AddComponent<Starter>();
    s->panel = panel;
    // Tweens advance after Update within a frame, so the manager would reach the new one at once
    // if it did not hold it back. The tween would then lose one of its two frames.
    Frames(1);  // Start, then Update makes the tween: it must not move in this frame
    EXPECT_EQ(panel->alphaWrites, 0);
    Frames(1);
    EXPECT_FLOAT_EQ(panel->alpha, 0.5f);
    Frames(1);
    EXPECT_FLOAT_EQ(panel->alpha, 1.0f);
}

TEST_F(TweenTest, OnCompleteRunsExactlyOnce) {
    // Each poke comes one frame into a 4-frame tween, so apart from the first case the end is
    // forced early. Repeated and mixed calls have to find the tween already finished.
    struct Case { const char* name; std::function<void(TweenHandle&, int&)> poke; };
    const Case cases[] = {
        {"played to the end", [](TweenHandle&, int&) {}},
        {"completed twice", [](TweenHandle& h, int&) { h.Complete(); h.Complete(); }},
        {"completed then killed", [](TweenHandle& h, int&) { h.Complete(); h.Kill(); }},
        {"killed with completion", [](TweenHandle& h, int&) { h.Kill(true); h.Kill(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A context of its own for each case, so that no tween or frame count carries over from
        // the one before.
        Context local({.virtualDt = kDt});
        auto& tw = TweenManager::Of(local);
        float v = 0;
        int completes = 0;
        TweenHandle h = tw.Float(nullptr, [&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.5f);
        // Completing from inside onComplete must not run it again.
        h.OnComplete([&completes, h]() mutable { ++completes; h.Complete(); });
        local.RunFrames(1);
        c.poke(h, completes);
        // Far more than the 3 frames still needed: the untouched case plays out, and in the others
        // a second completion would have time to show.
        local.RunFrames(8);
        EXPECT_EQ(completes, 1);
        // Holds for the early endings too: Complete() and Kill(true) both write the end value
        // before the tween is gone.
        EXPECT_FLOAT_EQ(v, 1.0f);
    }
}

TEST_F(TweenTest, CompleteFromOwnUpdateFinishesAfterTheMove) {
    int completes = 0;
    TweenHandle h = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 1.0f).SetEase(Ease::Linear);
    // The handle is captured by value and still refers to the same tween. On the first frame the
    // move alone gives 0.125; completing from within then has to bring the value to 1 and run
    // onComplete in that same frame, with the tween still in the middle of its own update.
    h.OnUpdate([h]() mutable { h.Complete(); });
    h.OnComplete([&] { ++completes; });
    Frames(1);
    EXPECT_FLOAT_EQ(panel->alpha, 1.0f);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(h.active());
}

TEST_F(TweenTest, KillByTargetWithAndWithoutCompleting) {
    Panel* other = ctx.CreateGameObject("other")->AddComponent<Panel>();
    int completes = 0;
    tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completes; });
    tweens.Fade(other, other->getAlpha(), other->setAlpha(), 1.0f, 1.0f).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_TRUE(tweens.IsTweening(panel));
    // The call returns how many tweens it ended, and they count as gone at once, without waiting
    // for a frame.
    EXPECT_EQ(tweens.Kill(panel), 1);
    EXPECT_FALSE(tweens.IsTweening(panel));
    Frames(2);
    EXPECT_FLOAT_EQ(panel->alpha, 0.25f);  // stopped where it was
    EXPECT_EQ(completes, 0);
    EXPECT_FLOAT_EQ(other->alpha, 0.5f);   // untouched by the kill

    // Writes the end value directly, between frames, and ends the tween, which is why the kill
    // after it finds nothing and returns 0.
    EXPECT_EQ(tweens.Complete(other), 1);
    EXPECT_FLOAT_EQ(other->alpha, 1.0f);
    EXPECT_EQ(tweens.Kill(other), 0);

    // Killing an object reaches the tweens of its components, not the other way round.
    tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 0.0f, 1.0f);
    tweens.Move(&go->transform(), {1, 1, 1}, 1.0f);
    // Reaches the move but not the panel's fade, although both belong to the same object. The kill
    // by object that follows therefore has one tween left to find.
    EXPECT_EQ(tweens.Kill(&go->transform()), 1);
    EXPECT_EQ(tweens.Kill(go), 1);
}

TEST_F(TweenTest, KillByTargetReachesSequencesThatDriveIt) {
    Panel* other = ctx.CreateGameObject("other")->AddComponent<Panel>();
    int done = 0;
    TweenSequence seq = tweens.Sequence();
    seq.Append(tweens.Fade(other, other->getAlpha(), other->setAlpha(), 1.0f, 0.5f))
        .Append(tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 0.5f))
        .OnComplete([&] { ++done; });
    Frames(1);
    // Only the first part has begun, and that one drives the other panel. The sequence is still
    // found through its later part, counts as one tween, and is completed as a whole, so both
    // panels reach their end values.
    EXPECT_EQ(tweens.Kill(panel, true), 1);
    EXPECT_FLOAT_EQ(other->alpha, 1.0f);
    EXPECT_FLOAT_EQ(panel->alpha, 1.0f);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(seq.active());
}

TEST_F(TweenTest, ADestroyedTargetEndsItsTweensSilently) {
    struct Case { const char* name; bool destroyParent; bool inSequence; };
    const Case cases[] = {
        {"target itself", false, false},
        {"target's parent", true, false},
        {"part of a sequence", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context local({.virtualDt = kDt});
        auto& tw = TweenManager::Of(local);
        GameObject* parent = local.CreateGameObject("parent");
        GameObject* child = local.CreateGameObject("child", &parent->transform());
        Panel* p = child->AddComponent<Panel>();
        int calls = 0, writes = 0;
        // The write count is a local and not the panel's own counter, because it has to be read
        // after the panel has been destroyed.
        auto set = [p, &writes](float a) { p->alpha = a; ++writes; };
        if (c.inSequence) {
            tw.Sequence()
                .Append(tw.Fade(p, p->getAlpha(), set, 1.0f, 1.0f))
                .AppendCallback([&] { ++calls; })
                .OnComplete([&] { ++calls; });
        } else {
            tw.Fade(p, p->getAlpha(), set, 1.0f, 1.0f).OnComplete([&] { ++calls; });
        }
        local.RunFrames(2);
        EXPECT_EQ(writes, 2);
        // Destroying the parent takes the child and its panel along, so the tween has to end even
        // though its own target was never named in the call.
        local.Destroy(c.destroyParent ? parent : child);
        // In the frame of the Destroy call the object still exists but must not be touched.
        const Ref<Panel> ref(p);
        local.RunFrames(1);
        EXPECT_FALSE(ref);
        // The tween was to last 8 frames and this makes 13 in all, so a completion or callback
        // that was merely postponed would have shown by now.
        local.RunFrames(10);
        EXPECT_EQ(writes, 2);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(tw.activeCount(), 0u);
    }
}

// Destroys its victim from Update, that is, in the middle of a frame; clearing the pointer limits
// it to one call for each victim.
class Destroyer : public Component {
public:
    GameObject* victim = nullptr;
    void Update() override {
        if (victim) context().Destroy(victim);
        victim = nullptr;
    }
};

TEST_F(TweenTest, ATargetDestroyedInUpdateIsNotTouchedLaterInThatFrame) {
    tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 1.0f);
    Frames(1);
    const int writes = panel->alphaWrites;
    auto* d = ctx.CreateGameObject("destroyer")->AddComponent<Destroyer>();
    Frames(1);  // Destroyer starts
    EXPECT_EQ(panel->alphaWrites, writes + 1);
    // From the end of the next frame the panel pointer dangles, so the checks after it ask the
    // manager and the context and no longer read the panel's counter.
    d->victim = go;
    Frames(1);  // Update destroys, the animation hook runs after it
    EXPECT_EQ(tweens.activeCount(), 0u);
    EXPECT_EQ(ctx.Find("panel"), nullptr);
}

TEST_F(TweenTest, ATargetDestroyedByACallbackStopsTheRestOfTheSequence) {
    int later = 0;
    // The two callbacks both stand at 0.25 s and fall due in the same pass. Once the first
    // destroys the object, the sequence has to stop between them and not merely at the next frame.
    tweens.Sequence()
        .Append(tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 0.25f))
        .AppendCallback([&] { ctx.Destroy(go); })
        .AppendCallback([&] { ++later; })
        .Append(tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 0.0f, 0.25f))
        .OnComplete([&] { ++later; });
    // One second, twice the length of the sequence, so the second fade and the completion would
    // have had their turn.
    Frames(8);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, ATweenMadeForADeadTargetNeverRuns) {
    // The object is still there until the end of a frame, so its panel can still be passed below,
    // but it already counts as dead for a new tween.
    ctx.Destroy(go);
    int calls = 0;
    tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 0.25f).OnStart([&] { ++calls; });
    Frames(4);
    EXPECT_EQ(calls, 0);
}

TEST_F(TweenTest, LoopsRestartAndYoyo) {
    struct Sample { int frames; float value; };
    // The end of one pass is also the start of the next: at frame 4 a restarting tween reads 0,
    // while a yoyo stands at its turning point, 1. Only the last pass keeps its end value, so
    // three restarts end at 1 and two yoyo passes at 0.
    struct Case { const char* name; LoopType type; int loops; std::vector<Sample> samples; int completeAt; };
    // Linear 0 -> 1 over 0.5 s (4 frames); samples are cumulative frame counts.
    const Case cases[] = {
        {"restart x3", LoopType::Restart, 3, {{2, 0.5f}, {4, 0.0f}, {6, 0.5f}, {11, 0.75f}, {12, 1.0f}}, 12},
        {"yoyo x2", LoopType::Yoyo, 2, {{2, 0.5f}, {4, 1.0f}, {6, 0.5f}, {7, 0.25f}, {8, 0.0f}}, 8},
        {"yoyo x3 ends at the far end", LoopType::Yoyo, 3, {{6, 0.5f}, {10, 0.5f}, {12, 1.0f}}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context local({.virtualDt = kDt});
        auto& tw = TweenManager::Of(local);
        float v = 0;
        // Starting at -1 keeps a completion that never came apart from one at a real frame.
        int completes = 0, completedFrame = -1;
        tw.Float(nullptr, [&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.5f)
            .SetEase(Ease::Linear)
            .SetLoops(c.loops, c.type)
            .OnComplete([&] { ++completes; completedFrame = static_cast<int>(local.time().frameCount); });
        // The samples give frames since the start, so each step runs only the difference from the
        // last: samples at 2, 4 and 6 run 2 frames each.
        int at = 0;
        for (const Sample& s : c.samples) {
            local.RunFrames(s.frames - at);
            at = s.frames;
            EXPECT_NEAR(v, s.value, 1e-5f) << "after frame " << s.frames;
        }
        local.RunFrames(4);
        EXPECT_EQ(completes, 1);
        EXPECT_EQ(completedFrame, c.completeAt);
    }
}

TEST_F(TweenTest, EndlessLoopsRunUntilKilledOrCompleted) {
    int completes = 0;
    TweenHandle h = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 0.5f)
                        .SetEase(Ease::Linear)
                        .SetLoops(-1, LoopType::Yoyo)
                        .OnComplete([&] { ++completes; });
    Frames(6);  // in the second (backward) pass
    EXPECT_FLOAT_EQ(panel->alpha, 0.5f);
    // 406 frames in all. Up and down takes 8, and 406 = 50 * 8 + 6, so the tween is again 2 frames
    // into a backward pass. Completing in a forward pass would leave 1 and not 0.
    Frames(400);
    EXPECT_TRUE(h.active());
    h.Complete();  // the end of the pass it is in: a backward one, so back at the start
    EXPECT_FLOAT_EQ(panel->alpha, 0.0f);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(h.active());
}

// The game's damage flash: up to 0.96 over 0.93 s, down to 0 over 0.3 s, then hide.
TEST_F(TweenTest, SequenceOfFadesThenACallback) {
    // One frame is a hundredth of a second, so the fades take 93 and 30 frames. This step is not
    // exact in binary, hence the looser tolerances below.
    Context local({.virtualDt = 0.01});
    auto& tw = TweenManager::Of(local);
    GameObject* g = local.CreateGameObject("damageFX");
    Panel* p = g->AddComponent<Panel>();
    std::vector<std::string> events;
    tw.Sequence(p)
        .Append(tw.Fade(p, p->getAlpha(), p->setAlpha(), 0.96f, 0.93f).SetEase(Ease::Linear))
        .Append(tw.Fade(p, p->getAlpha(), p->setAlpha(), 0.0f, 0.3f).SetEase(Ease::Linear).OnStart([&] { events.push_back("down"); }))
        .AppendCallback([&] { events.push_back("hide"); g->SetActive(false); })
        .OnComplete([&] { events.push_back("complete"); });
    local.RunFrames(93);
    EXPECT_NEAR(p->alpha, 0.96f, 1e-3f);
    EXPECT_TRUE(g->activeSelf());
    local.RunFrames(15);
    EXPECT_NEAR(p->alpha, 0.48f, 1e-3f);  // the second fade starts from where the first ended
    // Frame 123 is the full 1.23 s. The last fade, the callback and the completion all fall into
    // this frame and have to run in that order.
    local.RunFrames(15);
    EXPECT_NEAR(p->alpha, 0.0f, 1e-4f);
    EXPECT_FALSE(g->activeSelf());
    EXPECT_EQ(events, (std::vector<std::string>{"down", "hide", "complete"}));
}

TEST_F(TweenTest, SequenceJoinInsertIntervalAndCallbacksAtTimes) {
    float a = 0, b = 0;
    std::vector<std::string> events;
    TweenSequence seq = tweens.Sequence();
    // The interval fills 0 to 0.25 s and the first tween 0.25 to 0.75. Join starts the second
    // beside the tween appended last, so it runs from 0.25 to 0.5. The inserted items take their
    // times from the start of the sequence, whatever was appended.
    seq.AppendInterval(0.25f)
        .Append(tweens.Float(nullptr, [&] { return a; }, [&](float x) { a = x; }, 1.0f, 0.5f).SetEase(Ease::Linear))
        .Join(tweens.Float(nullptr, [&] { return b; }, [&](float x) { b = x; }, 2.0f, 0.25f).SetEase(Ease::Linear))
        .InsertCallback(0.0f, [&] { events.push_back("at 0"); })
        .InsertCallback(0.5f, [&] { events.push_back("at 0.5"); })
        .Insert(1.0f, tweens.DelayedCall(0.25f, [&] { events.push_back("at 1.25"); }))
        .OnComplete([&] { events.push_back("complete"); });
    // The length is set by the latest end, not by the appended parts, which stop at 0.75: the
    // inserted call starts at 1 s and waits 0.25 s.
    EXPECT_DOUBLE_EQ(seq.fullDuration(), 1.25);
    Frames(1);
    EXPECT_EQ(events, std::vector<std::string>{"at 0"});
    EXPECT_FLOAT_EQ(a, 0);
    Frames(3);  // 0.5 s: both parts half-way or done
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 2.0f);
    EXPECT_EQ(events.back(), "at 0.5");
    Frames(6);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"at 0", "at 0.5", "at 1.25", "complete"}));
}

TEST_F(TweenTest, SequenceLoopsRewindOrReverseTheirParts) {
    struct Case { LoopType type; float afterFirstPassPlusOne; int callbacks; };
    // One part 0 -> 1 over 0.5 s then a callback; 2 loops; sample one frame into the second pass.
    const Case cases[] = {
        {LoopType::Restart, 0.25f, 2},  // rewound to 0, then forward again; the callback runs each pass
        {LoopType::Yoyo, 1.0f, 1},      // the backward pass crosses the callback backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type == LoopType::Restart ? "restart" : "yoyo");
        Context local({.virtualDt = kDt});
        auto& tw = TweenManager::Of(local);
        float v = 0;
        int callbacks = 0, completes = 0;
        tw.Sequence()
            .Append(tw.Float(nullptr, [&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.5f).SetEase(Ease::Linear))
            .AppendInterval(0.125f)
            .AppendCallback([&] { ++callbacks; })
            .SetLoops(2, c.type)
            .OnComplete([&] { ++completes; });
        // One pass is 0.5 + 0.125 s, or 5 frames, so this is one frame into the second. A restart
        // has moved a quarter of the way from 0. A yoyo has only gone back through the interval,
        // which leaves the value at 1.
        local.RunFrames(6);
        EXPECT_NEAR(v, c.afterFirstPassPlusOne, 1e-5f);
        local.RunFrames(10);
        EXPECT_EQ(callbacks, c.callbacks);
        EXPECT_EQ(completes, 1);
        EXPECT_NEAR(v, c.type == LoopType::Restart ? 1.0f : 0.0f, 1e-5f);
    }
}

TEST_F(TweenTest, ASequenceInsideASequence) {
    float v = 0;
    std::vector<std::string> events;
    TweenSequence inner = tweens.Sequence();
    inner.Append(tweens.Float(nullptr, [&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.25f).SetEase(Ease::Linear))
        .AppendCallback([&] { events.push_back("inner"); })
        .SetLoops(2, LoopType::Yoyo);  // up and back down: 0.5 s
    TweenSequence outer = tweens.Sequence();
    outer.AppendCallback([&] { events.push_back("begin"); })
        .Append(inner)
        .AppendCallback([&] { events.push_back("end"); });
    // The inner sequence counts with its loops: 2 * 0.25 s. The callbacks take no time.
    EXPECT_DOUBLE_EQ(outer.fullDuration(), 0.5);
    Frames(2);
    EXPECT_FLOAT_EQ(v, 1.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(v, 0.5f);
    Frames(1);
    EXPECT_FLOAT_EQ(v, 0.0f);
    // The inner callback stands at the turning point and runs once; the pass back down does not
    // repeat it.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "inner", "end"}));
    EXPECT_FALSE(outer.active());
}

// The game's respawn flash: finish any running fade at once, fade to 0.75 over 0.6 s, and at
// 0.9 s fade to 0 over 0.3 s while the panel is switched off.
TEST_F(TweenTest, RestartingAFlashFinishesTheRunningOne) {
    int hides = 0;
    auto show = [&] {
        tweens.Complete(panel);  // runs the old flash's remaining callbacks, so before switching on
        go->SetActive(true);
        // The sequence names the panel as its target, so the Complete() call above finds it the
        // next time round and finishes it, callbacks included.
        tweens.Sequence(panel)
            .Append(tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 0.75f, 0.6f))
            .Insert(0.9f, tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 0.0f, 0.3f))
            .InsertCallback(0.9f, [&] { ++hides; go->SetActive(false); });
    };
    show();
    Frames(2);
    show();  // the first one ends at once: alpha 0, panel off, then on again
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(go->activeSelf());
    // 1 s, just past the mark at 0.9 s where the second flash switches the panel off. Its last
    // fade ends at 1.2 s, within the two frames that follow.
    Frames(8);
    EXPECT_EQ(hides, 2);
    EXPECT_FALSE(go->activeSelf());
    Frames(2);
    EXPECT_NEAR(panel->alpha, 0.0f, 1e-5f);  // the last fade ran on the inactive panel
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, PartsMustBeFresh) {
    ctx.log().StartCapture();
    TweenHandle running = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 1.0f);
    TweenHandle endless = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 1.0f).SetLoops(-1);
    Frames(1);
    TweenSequence seq = tweens.Sequence();
    // Both have run for a frame and are refused, which leaves the sequence empty with length 0. An
    // endless tween that has not started is needed to reach the other refusal.
    seq.Append(running).Append(endless);
    EXPECT_TRUE(ctx.log().CapturedContains("already started"));
    EXPECT_DOUBLE_EQ(seq.fullDuration(), 0.0);
    TweenHandle fresh = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 1.0f).SetLoops(-1);
    seq.Append(fresh);
    EXPECT_TRUE(ctx.log().CapturedContains("endless"));
    TweenSequence other = tweens.Sequence();
    TweenHandle part = tweens.DelayedCall(0.5f, [] {});
    // The first sequence takes the part and grows to 0.5 s; the second has to refuse it and stay
    // at 0, so that no tween is driven from two places.
    seq.Append(part);
    other.Append(part);
    EXPECT_TRUE(ctx.log().CapturedContains("already part of a sequence"));
    EXPECT_DOUBLE_EQ(seq.fullDuration(), 0.5);
    EXPECT_DOUBLE_EQ(other.fullDuration(), 0.0);
    part.Kill();  // a part is controlled through its sequence
    EXPECT_TRUE(part.active());
}

TEST_F(TweenTest, PauseAndPlay) {
    TweenHandle h = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 1.0f).SetEase(Ease::Linear);
    Frames(2);
    h.Pause();
    Frames(4);
    EXPECT_FLOAT_EQ(panel->alpha, 0.25f);
    EXPECT_TRUE(h.paused());
    // Goes on from where it stopped, with the paused frames not made up: 2 + 2 moving frames of 8
    // give 0.5.
    h.Play();
    Frames(2);
    EXPECT_FLOAT_EQ(panel->alpha, 0.5f);

    EXPECT_EQ(tweens.Pause(panel), 1);
    Frames(2);
    EXPECT_FLOAT_EQ(panel->alpha, 0.5f);
    // Also wakes tweens that were paused by target. Four more frames make 8 moving ones, the full
    // second.
    tweens.PlayAll();
    Frames(4);
    EXPECT_FLOAT_EQ(panel->alpha, 1.0f);
}

TEST_F(TweenTest, UnscaledTweensRunWhileTimeStands) {
    float scaled = 0, unscaled = 0;
    tweens.Float(nullptr, [&] { return scaled; }, [&](float x) { scaled = x; }, 1.0f, 0.5f).SetEase(Ease::Linear);
    tweens.Float(nullptr, [&] { return unscaled; }, [&](float x) { unscaled = x; }, 1.0f, 0.5f)
        .SetEase(Ease::Linear)
        .SetUnscaled();
    ctx.SetTimeScale(0);
    Frames(2);
    EXPECT_FLOAT_EQ(scaled, 0.0f);
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
    ctx.SetTimeScale(0.5f);
    // At half speed two frames are worth 0.125 s to the scaled tween, a quarter of its 0.5 s. The
    // unscaled one gets both in full and ends.
    Frames(2);
    EXPECT_FLOAT_EQ(scaled, 0.25f);
    EXPECT_FLOAT_EQ(unscaled, 1.0f);
}

TEST_F(TweenTest, CallbacksMayMakeAndKillTweens) {
    float v = 0;
    // Outlives the callback that fills it in, so the new tween can still be checked after the
    // frame.
    TweenHandle second;
    TweenHandle victim = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 10.0f);
    tweens.DelayedCall(0.125f, [&] {
        victim.Kill();
        tweens.KillAll();  // reaches itself too: it has already completed
        second = tweens.Float(nullptr, [&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.25f).SetEase(Ease::Linear);
    });
    Frames(1);
    EXPECT_FALSE(victim.active());
    EXPECT_TRUE(second.active());
    EXPECT_FLOAT_EQ(v, 0.0f);  // made during the pass: waits for the next frame
    Frames(1);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST_F(TweenTest, EachContextHasItsOwnManager) {
    Context other({.virtualDt = kDt});
    auto& mine = TweenManager::Of(ctx);
    auto& theirs = TweenManager::Of(other);
    EXPECT_EQ(&mine, &tweens);
    EXPECT_NE(&mine, &theirs);
    float v = 0;
    theirs.Float(nullptr, [&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.25f).SetEase(Ease::Linear);
    // Running one context must not advance tweens of another; the same tween then finishes in two
    // frames of its own.
    Frames(4);
    EXPECT_FLOAT_EQ(v, 0.0f);
    other.RunFrames(2);
    EXPECT_FLOAT_EQ(v, 1.0f);
}

TEST_F(TweenTest, HandlesOutliveTheirTweensQuietly) {
    // Ends within a single frame, so everything done through the handle below meets a tween that
    // is already gone. Chained setters, Pause() and Kill(true) have to do nothing then, and the
    // chain has to stay usable.
    TweenHandle h = tweens.Fade(panel, panel->getAlpha(), panel->setAlpha(), 1.0f, 0.125f);
    Frames(2);
    EXPECT_FALSE(h.active());
    h.SetEase(Ease::OutBounce).SetLoops(3).Pause();
    h.Kill(true);
    // A handle that never had a tween behaves like one whose tween has ended: calls do nothing, it
    // is inactive, and its elapsed time reads 0.
    TweenHandle empty;
    empty.Complete();
    EXPECT_FALSE(empty.active());
    EXPECT_EQ(empty.elapsed(), 0.0);
}

}  // namespace
