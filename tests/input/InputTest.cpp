// Input on the scripted backend, stepped by a Context on a virtual clock (0.1 s frames, so the
// n-th frame sees the entries up to t = n / 10).
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"

namespace {

using namespace engine;

// Plays scripted events through the input layer and checks what a game would read back frame by
// frame: touches, mouse, keys, axes, text and wheel. Play parses a JSON script and hands it to a
// new InputSystem on the fixture's Context; Frame then steps that Context once and returns its
// Input. Play has to come before the first Frame. The tests keep the reference from the first
// Frame, and later steps update the same object behind it. The plain TEST cases use Input, the
// script parser and the key names directly, without a Context.
class Scripted : public ::testing::Test {
protected:
    void Play(const std::string& json) {
        std::string why;
        auto script = ScriptedInput::Parse(json, &why);
        ASSERT_NE(script, nullptr) << why;
        system_ = std::make_unique<InputSystem>(ctx_, std::move(script));
    }
    const Input& Frame() {
        ctx_.Step();
        return Input::Of(ctx_);
    }
    Context ctx_{{.seed = 1, .virtualDt = 0.1}};
    // Declared after ctx_, so it is destroyed first, while the Context it was built on still
    // exists.
    std::unique_ptr<InputSystem> system_;
};

TEST_F(Scripted, TwoFingersAreTrackedIndependentlyByIdWithDeltas) {
    // Device ids 5 and 9 become finger ids 0 and 1, as on a phone.
    Play(R"([
        {"t": 0.1, "touch": {"id": 5, "phase": "began", "x": 100, "y": 100}},
        {"t": 0.1, "touch": {"id": 9, "phase": "began", "x": 300, "y": 300}},
        {"t": 0.2, "touch": {"id": 5, "phase": "moved", "x": 110, "y": 100}},
        {"t": 0.2, "touch": {"id": 5, "phase": "moved", "x": 125, "y": 104}},
        {"t": 0.3, "touch": {"id": 9, "phase": "moved", "x": 300, "y": 280}},
        {"t": 0.4, "touch": {"id": 5, "phase": "ended"}},
        {"t": 0.5, "touch": {"id": 7, "phase": "began", "x": 10, "y": 10}},
        {"t": 0.6, "touch": {"id": 9, "phase": "ended"}}
    ])");
    // Both "began" entries lie at t = 0.1, so one step delivers them together, and finger ids are
    // given in the order the fingers arrive.
    const Input& in = Frame();
    ASSERT_EQ(in.touchCount(), 2);
    const Touch* a = in.FindTouch(0);
    const Touch* b = in.FindTouch(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->phase, TouchPhase::Began);
    EXPECT_EQ(b->phase, TouchPhase::Began);
    EXPECT_EQ(a->position, (Vector2{100, 100}));
    EXPECT_EQ(b->position, (Vector2{300, 300}));

    Frame();  // two moves of finger 0 add up; finger 1 holds still
    EXPECT_EQ(in.FindTouch(0)->phase, TouchPhase::Moved);
    // From (100, 100) to (110, 100) to (125, 104): the steps (10, 0) and (15, 4) sum to (25, 4).
    EXPECT_EQ(in.FindTouch(0)->deltaPosition, (Vector2{25, 4}));
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Stationary);
    EXPECT_EQ(in.FindTouch(1)->deltaPosition, Vector2::zero());

    Frame();
    // A finger with no entry in a frame turns Stationary and its delta goes back to zero, so the
    // 25 pixels of the last frame are not counted twice.
    EXPECT_EQ(in.FindTouch(0)->phase, TouchPhase::Stationary);
    EXPECT_EQ(in.FindTouch(0)->deltaPosition, Vector2::zero());
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Moved);
    EXPECT_EQ(in.FindTouch(1)->deltaPosition, (Vector2{0, -20}));
    // rawPosition stays where the finger began, although finger 0 now stands at (125, 104).
    EXPECT_EQ(in.FindTouch(0)->rawPosition, (Vector2{100, 100}));

    Frame();
    // The "ended" entry carries no position. The touch stays listed for this one frame so that a
    // game can see the end, and is dropped on the next.
    EXPECT_EQ(in.FindTouch(0)->phase, TouchPhase::Ended);
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Stationary);

    Frame();  // finger 0 is gone; a new finger takes the free id 0
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.FindTouch(0)->phase, TouchPhase::Began);
    EXPECT_EQ(in.FindTouch(0)->position, (Vector2{10, 10}));
    EXPECT_EQ(in.FindTouch(1)->position, (Vector2{300, 280}));

    Frame();
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Ended);
    Frame();
    // Finger 1 has been dropped, which leaves the finger that began at t = 0.5.
    EXPECT_EQ(in.touchCount(), 1);
    // An index past the last touch gives a touch with fingerId -1 instead of failing; here index 5
    // is asked for with one touch in the list.
    EXPECT_EQ(in.GetTouch(5).fingerId, -1);
}

TEST_F(Scripted, AFingerLostWithoutAnEndIsCanceled) {
    Play(R"([
        {"t": 0.1, "touch": {"id": 3, "phase": "began", "x": 50, "y": 50}},
        {"t": 0.1, "touch": {"id": 4, "phase": "began", "x": 80, "y": 50}},
        {"t": 0.3, "touch": {"id": 3, "phase": "lost"}},
        {"t": 0.5, "touch": {"id": 4, "phase": "began", "x": 90, "y": 90}}
    ])");
    const Input& in = Frame();
    EXPECT_EQ(in.touchCount(), 2);
    // Nothing is scripted for t = 0.2; the second step reaches the "lost" entry at 0.3.
    Frame();
    Frame();
    ASSERT_NE(in.FindTouch(0), nullptr);
    EXPECT_EQ(in.FindTouch(0)->phase, TouchPhase::Canceled);
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Stationary);
    Frame();
    // A canceled touch goes the same way as an ended one: listed for one frame, then gone.
    EXPECT_EQ(in.FindTouch(0), nullptr);
    // A second "began" for a finger still down: the old touch is canceled, a new one begins.
    Frame();
    // The canceled touch and its successor share this frame, so the count is 2. Device id 4 was
    // finger 1, which is still taken by the canceled touch, and the new touch gets the free id 0.
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Canceled);
    EXPECT_EQ(in.FindTouch(0)->phase, TouchPhase::Began);
    EXPECT_EQ(in.FindTouch(0)->position, (Vector2{90, 90}));
}

TEST_F(Scripted, LosingFocusCancelsFingersAndReleasesKeysAndButtons) {
    Play(R"([
        {"t": 0.1, "touch": {"id": 1, "phase": "began", "x": 5, "y": 5}},
        {"t": 0.1, "key": "W", "down": true},
        {"t": 0.1, "mouse": {"x": 1, "y": 1, "button": 1, "down": true}},
        {"t": 0.2, "focus": false}
    ])");
    const Input& in = Frame();
    EXPECT_TRUE(in.GetKey(KeyCode::W));
    // The script has no release for the key, the button or the finger; the focus entry alone must
    // produce them, or they would stay down after the window is left.
    Frame();
    EXPECT_FALSE(in.GetKey(KeyCode::W));
    EXPECT_TRUE(in.GetKeyUp(KeyCode::W));
    EXPECT_TRUE(in.GetMouseButtonUp(1));
    // The one touch is the finger. Mouse button 1 adds none, unlike button 0, which stands in for
    // a finger.
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Canceled);
}

TEST_F(Scripted, TheMouseActsAsFingerZero) {
    Play(R"([
        {"t": 0.1, "mouse": {"x": 50, "y": 60, "button": 0, "down": true}},
        {"t": 0.2, "mouse": {"x": 70, "y": 65}},
        {"t": 0.3, "mouse": {"x": 70, "y": 65, "button": 0, "down": false}},
        {"t": 0.4, "mouse": {"x": 90, "y": 65}}
    ])");
    const Input& in = Frame();
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).fingerId, 0);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.GetTouch(0).position, (Vector2{50, 60}));
    Frame();
    EXPECT_TRUE(in.GetMouseButton(0));
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, (Vector2{20, 5}));
    // The mouse axis is the plain movement of the frame, 70 - 50 = 20, without the easing that the
    // key axes have.
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 20);
    Frame();
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    Frame();  // moving with the button up is no touch
    EXPECT_EQ(in.touchCount(), 0);
    // The position keeps following the mouse even when no touch comes of it.
    EXPECT_EQ(in.mousePosition(), (Vector3{90, 65, 0}));
}

TEST(InputState, MouseWithoutTouchSimulationMakesNoTouches) {
    Input in;
    in.simulateTouchWithMouse = false;
    InputEvent down;
    down.type = InputEvent::Type::MouseButton;
    down.button = 0;
    down.down = true;
    // The events go straight into BeginFrame, so the switch has to be set before this call, which
    // is where a press would become a touch.
    in.BeginFrame(0.016f, {down});
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(Scripted, ATapWithinOneFrameShowsBeganThenEnded) {
    Play(R"([
        {"t": 0.1, "touch": {"id": 2, "phase": "began", "x": 5, "y": 5}},
        {"t": 0.1, "touch": {"id": 2, "phase": "ended"}}
    ])");
    const Input& in = Frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    // Both entries fall into the first frame, but a touch has one phase per frame. The end is held
    // back for a frame; otherwise a quick tap would show no Began at all.
    Frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(Scripted, KeysHaveDownHeldUpAndDriveTheAxes) {
    Play(R"([
        {"t": 0.1, "key": "W", "down": true},
        {"t": 0.1, "key": "LeftArrow", "down": true},
        {"t": 0.1, "key": "D", "down": true},
        {"t": 0.4, "key": "W", "down": false},
        {"t": 0.4, "text": "hi "},
        {"t": 0.4, "text": "there"},
        {"t": 0.4, "wheel": {"x": 0, "y": -2}}
    ])");
    const Input& in = Frame();
    EXPECT_TRUE(in.GetKeyDown(KeyCode::W));
    EXPECT_TRUE(in.GetKey(KeyCode::W));
    EXPECT_FLOAT_EQ(in.GetAxisRaw("Vertical"), 1);
    EXPECT_FLOAT_EQ(in.GetAxisRaw("Horizontal"), 0);  // left and right together cancel
    // The eased axis moves by 3 per second: 3 * 0.1 s = 0.3 after the first frame, while the raw
    // axis is at 1 at once.
    EXPECT_NEAR(in.GetAxis("Vertical"), 0.3f, 1e-4f);  // eases in
    Frame();
    EXPECT_FALSE(in.GetKeyDown(KeyCode::W));
    EXPECT_TRUE(in.GetKey(KeyCode::W));
    Frame();
    // Third frame with W held: 0.3 + 0.3 + 0.3 = 0.9, still short of the raw value 1.
    EXPECT_NEAR(in.GetAxis("Vertical"), 0.9f, 1e-4f);
    Frame();
    EXPECT_TRUE(in.GetKeyUp(KeyCode::W));
    EXPECT_FALSE(in.GetKey(KeyCode::W));
    EXPECT_FLOAT_EQ(in.GetAxisRaw("Vertical"), 0);
    // The release takes one step back, 0.9 - 0.3 = 0.6, although the raw axis has already dropped
    // to 0.
    EXPECT_NEAR(in.GetAxis("Vertical"), 0.6f, 1e-4f);  // eases out
    // Text entries of the same frame are joined in script order, the trailing space of "hi "
    // included.
    EXPECT_EQ(in.inputString(), "hi there");
    EXPECT_FLOAT_EQ(in.mouseScrollDelta().y, -2);
    Frame();
    // Text and wheel belong to one frame and are cleared on the next, unlike a held key.
    EXPECT_EQ(in.inputString(), "");
    EXPECT_FLOAT_EQ(in.mouseScrollDelta().y, 0);
}

TEST(ScriptErrors, BadScriptsAreRefusedWithAReason) {
    struct Case {
        const char* json;
        // A fragment that the message must contain, so its remaining wording may change freely.
        // Entries are counted from 0: "entry 1" is the second one.
        const char* reason;
    } cases[] = {
        {"{", "not JSON"},
        {R"({"t": 1})", "list"},
        {R"([3])", "entry 0: not an object"},
        {R"([{"key": "W", "down": true}])", "\"t\""},
        {R"([{"t": -1, "key": "W", "down": true}])", "\"t\""},
        {R"([{"t": 0, "key": "Hyperspace", "down": true}])", "unknown key"},
        {R"([{"t": 0, "key": "W"}])", "\"down\""},
        {R"([{"t": 0, "key": "W", "down": true}, {"t": 1, "touch": {"id": 0, "phase": "wiggle", "x": 1, "y": 1}}])", "entry 1"},
        {R"([{"t": 0, "touch": {"id": 0.5, "phase": "began", "x": 1, "y": 1}}])", "integer"},
        {R"([{"t": 0, "touch": {"id": 0, "phase": "began", "x": 1}}])", "\"y\""},
        {R"([{"t": 0, "mouse": {"x": 1, "y": 1, "button": 5, "down": true}}])", "button"},
        {R"([{"t": 0, "jump": true}])", "needs one of"},
    };
    for (auto& c : cases) {
        std::string why;
        EXPECT_EQ(ScriptedInput::Parse(c.json, &why), nullptr) << c.json;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.json << " gave: " << why;
    }
    std::string why;
    // Load reports a missing file in the same way as a bad script, with a null result and a
    // reason.
    EXPECT_EQ(ScriptedInput::Load("/nonexistent/script.json", &why), nullptr);
    EXPECT_NE(why.find("cannot read"), std::string::npos);
}

TEST(ScriptOrder, EntriesPlayInTimeOrderWhateverTheFileOrder) {
    std::string why;
    auto s = ScriptedInput::Parse(R"([{"t": 0.5, "key": "A", "down": true}, {"t": 0.2, "key": "B", "down": true}])", &why);
    ASSERT_NE(s, nullptr) << why;
    std::vector<InputEvent> out;
    // Only B at 0.2 is due by 0.3, although A is written first. A at 0.5 is still waiting, so the
    // script is not finished yet.
    s->Poll(0.3, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, KeyCode::B);
    EXPECT_FALSE(s->finished());
    s->Poll(1, out);
    EXPECT_TRUE(s->finished());
    // The duration is the time of the latest entry, 0.5, and not that of the last one written,
    // 0.2.
    EXPECT_DOUBLE_EQ(s->duration(), 0.5);
}

TEST(KeyNames, NamesAndCodesRoundTrip) {
    struct Case {
        const char* name;
        KeyCode key;
    } cases[] = {{"W", KeyCode::W},           {"w", KeyCode::W},           {"Space", KeyCode::Space},
                 {"left", KeyCode::LeftArrow}, {"UpArrow", KeyCode::UpArrow}, {"Enter", KeyCode::Return},
                 {"7", KeyCode::Alpha7},       {"Alpha0", KeyCode::Alpha0}, {"F11", KeyCode::F11},
                 {"F13", KeyCode::None},       {"", KeyCode::None},         {"Shiftt", KeyCode::None}};
    // Names are matched without regard to case and some have short forms, such as "left" or "7".
    // An unknown or empty name gives None.
    for (auto& c : cases) EXPECT_EQ(KeyCodeFromName(c.name), c.key) << c.name;
    // Walks the codes from 1 up to Count, so a code added before Count fails here until its name
    // leads back to it.
    for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k)
        EXPECT_EQ(KeyCodeFromName(KeyName(static_cast<KeyCode>(k))), static_cast<KeyCode>(k)) << KeyName(static_cast<KeyCode>(k));
}

}  // namespace
