// Timed sequences and delayed calls on a virtual clock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Adds nothing to Component; the tests need some component to start sequences and delayed calls
// on.
class Host : public Component {};

// The member order matters: ctx is built first because the initializers of go and host use it.
// Each test gets its own fixture, so frame counts start afresh.
class SequenceTest : public ::testing::Test {
protected:
    Context ctx{{.virtualDt = 1.0 / 60}};
    GameObject* go = ctx.CreateGameObject("host");
    Host* host = go->AddComponent<Host>();
};

// The frame number goes out through a pointer, so the target has to outlive the sequence. Callers
// preset it to -1, meaning not resumed yet.
Sequence WaitThenMark(float seconds, int64_t* frameAtResume, Context* ctx) {
    co_await Seconds{seconds};
    *frameAtResume = ctx->time().frameCount;
}

// The float 0.1f is slightly larger than 0.1, about 0.1000000015, so 6/60 compared strictly in
// double would miss it and resume on frame 7. The first case pins frame 6.
TEST_F(SequenceTest, SecondsResumeOnTheFirstFrameThatReachesTheTime) {
    struct Case { float wait; double dt; int64_t expectedFrame; };
    // Started before frame 1 (time 0): the wake-up frame is the first whose time >= wait.
    const Case cases[] = {
        {0.1f, 1.0 / 60, 6},   // 6/60 = 0.1 exactly, despite the summed rounding
        {0.1f, 0.03, 4},       // 0.09 < 0.1 <= 0.12
        {0.0f, 1.0 / 60, 1},   // zero still waits one frame
        {1.0f, 0.25, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        // Each case needs its own frame length and a clock starting at 0, so the fixture's context
        // is not used.
        Context local({.virtualDt = c.dt});
        Host* h = local.CreateGameObject("h")->AddComponent<Host>();
        int64_t resumed = -1;
        h->StartSequence(WaitThenMark(c.wait, &resumed, &local));
        // The limit of 100 frames turns a sequence that does not resume into a failed check on -1
        // instead of an endless loop.
        for (int i = 0; i < 100 && resumed < 0; ++i) local.Step();
        EXPECT_EQ(resumed, c.expectedFrame);
    }
}

TEST_F(SequenceTest, TimeScaleStretchesSecondsButNotRealtime) {
    int64_t scaled = -1, realtime = -1;
    // The pointers are passed as parameters because a coroutine copies those into its own frame.
    // Lambda captures would stay in the lambda object, which the sequence could outlive.
    auto real = [](int64_t* out, Context* c) -> Sequence {
        co_await SecondsRealtime{0.1f};
        *out = c->time().frameCount;
    };
    ctx.SetTimeScale(0.5f);
    host->StartSequence(WaitThenMark(0.1f, &scaled, &ctx));
    host->StartSequence(real(&realtime, &ctx));
    // At half speed 0.1 scaled seconds take 0.2 real seconds, which is 12 frames of 1/60, while
    // the realtime wait ends after 6.
    ctx.RunFrames(20);
    EXPECT_EQ(realtime, 6);
    EXPECT_EQ(scaled, 12);
}

TEST_F(SequenceTest, RunsAtOnceUpToTheFirstWaitAndResumesAfterUpdate) {
    std::vector<std::string> journal;
    struct Updater : Component {
        std::vector<std::string>* j;
        explicit Updater(std::vector<std::string>* lines) : j(lines) {}
        void Update() override { j->push_back("Update"); }
        void LateUpdate() override { j->push_back("LateUpdate"); }
    };
    go->AddComponent<Updater>(&journal);
    auto seq = [](std::vector<std::string>* j) -> Sequence {
        j->push_back("begin");
        co_await NextFrame{};
        j->push_back("after one frame");
        co_await NextFrame{};
        j->push_back("after two frames");
    };
    host->StartSequence(seq(&journal));
    // Checked before any frame has run: the part up to the first co_await executes inside
    // StartSequence.
    EXPECT_EQ(journal, (std::vector<std::string>{"begin"}));
    // The third frame shows just Update and LateUpdate, because the sequence ended in the second.
    ctx.RunFrames(3);
    EXPECT_EQ(journal, (std::vector<std::string>{"begin", "Update", "after one frame", "LateUpdate", "Update",
                                                 "after two frames", "LateUpdate", "Update", "LateUpdate"}));
}

TEST_F(SequenceTest, UntilAndWaitingForAnotherSequence) {
    bool flag = false;
    int64_t untilFrame = -1, joinFrame = -1;
    auto until = [](bool* f, int64_t* out, Context* c) -> Sequence {
        // The condition refers to f in the coroutine's own frame, which stays alive while the
        // sequence is suspended here.
        co_await Until{[&f] { return *f; }};
        *out = c->time().frameCount;
    };
    SequenceHandle waiting = host->StartSequence(until(&flag, &untilFrame, &ctx));
    auto join = [](SequenceHandle other, int64_t* out, Context* c) -> Sequence {
        co_await other;
        *out = c->time().frameCount;
    };
    host->StartSequence(join(waiting, &joinFrame, &ctx));
    ctx.RunFrames(5);
    EXPECT_EQ(untilFrame, -1);
    flag = true;
    // Frames 1 to 5 saw the flag false, so this is frame 6, the first in which the condition
    // holds.
    ctx.Step();
    EXPECT_EQ(untilFrame, 6);
    EXPECT_FALSE(host->IsSequenceRunning(waiting));
    // One more frame is run so that a late joiner would record 7; the 6 below shows that it
    // resumed in the same frame as the sequence it waited for.
    ctx.Step();
    EXPECT_EQ(joinFrame, 6) << "the joiner runs later in the same pass and sees the end at once";
}

// Counts once at the start and once per frame after that, so n frames give n + 1 ticks: 3 after
// the two frames below.
Sequence Forever(int* ticks) {
    while (true) {
        ++*ticks;
        co_await NextFrame{};
    }
}

TEST_F(SequenceTest, StoppedByHandleByDeactivationAndByDestroy) {
    int byHandle = 0, byDeactivate = 0, byDestroy = 0;
    SequenceHandle h = host->StartSequence(Forever(&byHandle));
    GameObject* other = ctx.CreateGameObject("other");
    Host* otherHost = other->AddComponent<Host>();
    otherHost->StartSequence(Forever(&byDeactivate));
    GameObject* doomed = ctx.CreateGameObject("doomed");
    doomed->AddComponent<Host>()->StartSequence(Forever(&byDestroy));
    ctx.RunFrames(2);
    EXPECT_EQ(byHandle, 3);

    // The three ways to stop differ in timing: stopping by handle and deactivating end the ticks
    // at 3, while Destroy allows one more frame and ends at 4.
    host->StopSequence(h);
    other->SetActive(false);
    ctx.Destroy(doomed);
    ctx.RunFrames(3);
    EXPECT_EQ(byHandle, 3);
    EXPECT_EQ(byDeactivate, 3);
    EXPECT_EQ(byDestroy, 4) << "Destroy lets the frame finish, then nothing resumes";

    other->SetActive(true);
    ctx.RunFrames(2);
    EXPECT_EQ(byDeactivate, 3) << "reactivation does not revive a stopped sequence";
    EXPECT_EQ(ctx.sequences().runningCount(), 0u);
}

TEST_F(SequenceTest, SequenceThatDeactivatesItsOwnObjectEndsCleanly) {
    int after = 0;
    // The coroutine is running when it switches its own object off. Its frame cannot be freed
    // under it, so the stop has to wait until it suspends again, and the second increment is not
    // reached.
    auto selfStop = [](GameObject* g, int* a) -> Sequence {
        co_await NextFrame{};
        g->SetActive(false);
        ++*a;  // still runs: the stop takes effect at the next suspension
        co_await NextFrame{};
        ++*a;
    };
    host->StartSequence(selfStop(go, &after));
    ctx.RunFrames(4);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(ctx.sequences().runningCount(), 0u);
}

TEST_F(SequenceTest, SequencesOnInactiveObjectsAreRefused) {
    go->SetActive(false);
    int ticks = 0;
    // Capture has to begin before the refused start, or the message would be missed. The tick
    // count of 0 shows that not even the part before the first wait ran.
    ctx.log().StartCapture();
    SequenceHandle h = host->StartSequence(Forever(&ticks));
    EXPECT_FALSE(h);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(ctx.log().CapturedContains("inactive"));
}

// ---------------------------------------------------------------- delayed calls

TEST_F(SequenceTest, InvokeByNameAndCancel) {
    std::vector<std::string> calls;
    ctx.UseVirtualClock(0.1);
    host->Invoke("Explode", 0.3f, [&] { calls.push_back("Explode@" + std::to_string(ctx.time().frameCount)); });
    // Due on frame 2, well within the five frames run below, so its absence from the list is the
    // work of the cancel.
    host->Invoke("Fizzle", 0.2f, [&] { calls.push_back("Fizzle"); });
    EXPECT_TRUE(host->IsInvoking("Explode"));
    host->CancelInvoke("Fizzle");
    EXPECT_FALSE(host->IsInvoking("Fizzle"));
    ctx.RunFrames(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"Explode@3"}));
    EXPECT_FALSE(host->IsInvoking("Explode"));
}

TEST_F(SequenceTest, InvokeRepeatingKeepsItsPeriodAndRunsWhileInactive) {
    ctx.UseVirtualClock(0.1);
    std::vector<int64_t> frames;
    // The calls fall due at 0.2, 0.5 and 0.8 seconds, which are frames 2, 5 and 8. The last two
    // come after the object is deactivated, which would have stopped a sequence.
    host->InvokeRepeating("Tick", 0.2f, 0.3f, [&] { frames.push_back(ctx.time().frameCount); });
    ctx.RunFrames(3);
    go->SetActive(false);
    ctx.RunFrames(6);
    EXPECT_EQ(frames, (std::vector<int64_t>{2, 5, 8}));
    host->CancelInvoke();
    // The next call would be due at 1.1 seconds, frame 11, which these frames pass, so a count
    // still at 3 proves the cancel.
    ctx.RunFrames(5);
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_FALSE(host->IsInvoking());
}

TEST_F(SequenceTest, InvokeStopsWhenTheObjectIsDestroyed) {
    int calls = 0;
    // The period is shorter than a frame, so the test assumes no exact number of calls per frame
    // and compares counts before and after.
    host->InvokeRepeating("Tick", 0, 0.01f, [&] { ++calls; });
    ctx.Step();
    const int before = calls;
    EXPECT_GT(before, 0);
    ctx.Destroy(go);
    ctx.Step();
    const int atDestroy = calls;
    EXPECT_GT(atDestroy, before) << "the calls of the destroying frame still run";
    ctx.RunFrames(3);
    EXPECT_EQ(calls, atDestroy) << "none after it";
}

TEST_F(SequenceTest, CancelInsideItsOwnCallStopsTheRepeat) {
    int calls = 0;
    // With a period shorter than a frame the next repeat can already be due in the same frame, so
    // the cancel has to take effect at once.
    host->InvokeRepeating("Once", 0, 0.01f, [&] { ++calls; host->CancelInvoke("Once"); });
    ctx.RunFrames(5);
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- events

TEST(EventTest, SubscribeAndUnsubscribeDuringARaise) {
    Event<int> ev;
    std::vector<std::string> calls;
    EventToken a, b, c, late;
    // The handler captures the variable a, which receives its token when Subscribe returns. That
    // is early enough, because handlers run during Raise.
    a = ev.Subscribe([&](int v) { calls.push_back("a" + std::to_string(v)); ev.Unsubscribe(a); });
    b = ev.Subscribe([&](int v) {
        calls.push_back("b" + std::to_string(v));
        ev.Unsubscribe(c);  // c has not run yet in this raise: it must not
        // The check on late keeps the second raise from subscribing it again. A handler added
        // during a raise first runs in the next one, so late2 appears but late1 does not. In that
        // second raise Unsubscribe(c) also meets a token already cleared.
        if (!late) late = ev.Subscribe([&](int w) { calls.push_back("late" + std::to_string(w)); });
    });
    c = ev.Subscribe([&](int v) { calls.push_back("c" + std::to_string(v)); });
    ev.Raise(1);
    ev.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "b2", "late2"}));
    EXPECT_EQ(ev.subscriberCount(), 2u);
    EXPECT_FALSE(a) << "Unsubscribe clears the token";
}

TEST(EventTest, ClearDuringRaiseAndNestedRaise) {
    Event<> ev;
    int outer = 0, inner = 0;
    bool nested = false;
    ev.Subscribe([&] {
        ++outer;
        // The flag is set before the nested Raise; otherwise the handler would raise again without
        // end.
        if (!nested) { nested = true; ev.Raise(); }
    });
    ev.Subscribe([&] { ++inner; ev.Clear(); });
    ev.Raise();
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(inner, 1) << "cleared inside the nested raise, so the outer raise skips it";
    EXPECT_TRUE(ev.empty());
}

}  // namespace

namespace {

// A wait whose condition owns something (a shared request), destroyed while the sequence waits
// on it: the capture must be released exactly once.
TEST_F(SequenceTest, WaitConditionCapturesAreReleasedOnceWhenTheOwnerGoes) {
    auto request = std::make_shared<int>(7);
    std::weak_ptr<int> watch = request;
    // The sequence takes the pointer by value, so its coroutine frame shares ownership, and the
    // condition reaches it by reference. The value stays 7, so the first wait does not end and the
    // sequence is still suspended when its owner is destroyed.
    auto seq = [](std::shared_ptr<int> r) -> Sequence {
        co_await Until{[&r] { return *r == 0; }};
        co_await Until{[&r] { return *r == 1; }};
    };
    host->StartSequence(seq(request));
    // Drops the test's own share, leaving the suspended sequence as the one owner that the weak
    // pointer can see.
    request.reset();
    ctx.RunFrames(3);
    EXPECT_FALSE(watch.expired()) << "the waiting sequence still holds it";
    ctx.Destroy(go);
    ctx.RunFrames(2);
    EXPECT_TRUE(watch.expired());
}

TEST_F(SequenceTest, WaitConditionReleasedAfterItHolds) {
    auto flag = std::make_shared<bool>(false);
    std::weak_ptr<bool> watch = flag;
    int after = 0;
    auto seq = [](std::shared_ptr<bool> f, int* a) -> Sequence {
        co_await Until{[&f] { return *f; }};
        ++*a;
        co_await NextFrame{};
        ++*a;
    };
    host->StartSequence(seq(flag, &after));
    ctx.RunFrames(2);
    *flag = true;
    // Reset comes after the write because the pointer is null from here on. The sequence's share
    // keeps the value readable for the condition.
    flag.reset();
    // The first of these frames ends the wait and the second runs the sequence to its end, which
    // gives 2 and frees the coroutine frame together with its share.
    ctx.RunFrames(3);
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
