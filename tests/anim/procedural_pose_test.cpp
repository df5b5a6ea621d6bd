// The procedural pose layer: parts move from the animator's states, parameters and events,
// relative to their rest pose, and come back to it exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/Anim.h"
#include "engine/core/Engine.h"

namespace {

using namespace engine;

// Builds a small five-part rig, steps an engine context by a fixed 1/60 s and compares part
// transforms with their rest values. Test code changes animator parameters or states, a step lets
// the pose component apply its drivers, and the transforms are read back afterwards. Because time
// is virtual, frame counts translate directly into clip times, and many expected values depend on
// that. The later tests cover drivers added at run time, copies, separate contexts and rejected
// driver JSON.
constexpr double kDt = 1.0 / 60;

// Layer order matters, since the tests address layers by index: Base is 0 and Air is 1. Only the
// way back to Idle has a duration, so leaving Run fades for 0.25 s. Run loops every 0.4 s, which
// is 24 frames.
const char* kRigController = R"({
  "parameters": [{"name": "ActionID", "type": "int"}, {"name": "ArmsPitch"}],
  "layers": [
    {"name": "Base", "states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Run", "length": 0.4, "loop": true}],
     "transitions": [{"to": "Run", "when": [{"param": "ActionID", "op": "==", "value": 1}]},
                     {"to": "Idle", "when": [{"param": "ActionID", "op": "==", "value": 0}], "duration": 0.25}]},
    {"name": "Air", "states": [{"name": "Empty", "length": 0}, {"name": "Jump", "length": 0.5}],
     "transitions": [{"from": "Jump", "to": "Empty", "exitTime": 1}]},
    {"name": "TopLayer", "states": [{"name": "Idle", "length": 1, "loop": true},
                                     {"name": "Attack", "length": 0.5, "loop": true, "events": [{"time": 0.01, "name": "ShootEvent"}]}]}
  ]
})";

// Two cycles per 0.4 s Run loop put the tops of the bob at 0.1 s and 0.3 s. The phase of 0.5 sets
// ShoeR half a stride away from ShoeL.
const char* kRigDrivers = R"([
  {"kind": "bob", "part": "Body", "states": ["Run"], "amplitude": 0.1, "cycles": 2},
  {"kind": "swing", "part": "ShoeL", "states": ["Run"], "amplitude": 30},
  {"kind": "swing", "part": "ShoeR", "states": ["Run"], "amplitude": 30, "phase": 0.5},
  {"kind": "squash", "part": "Body", "layer": "Air", "states": ["Jump"], "amplitude": 0.2},
  {"kind": "recoil", "part": "Arms/Gun", "event": "ShootEvent", "amplitude": 0.2, "duration": 0.1, "kickAngle": -10},
  {"kind": "pitch", "part": "Arms", "parameter": "ArmsPitch", "amplitude": 1, "min": -70, "max": 70}
])";

// Maps an Euler angle above 180 to its negative equivalent, so 350 reads as -10 and can be
// compared with signed limits.
float SignedPitch(const Transform& t) {
    float x = t.localEulerAngles().x;
    return x > 180 ? x - 360 : x;
}

class PoseTest : public ::testing::Test {
protected:
    Context ctx{{.seed = 1, .virtualDt = kDt}};
    GameObject* root = nullptr;
    Animator* anim = nullptr;
    ProceduralPose* pose = nullptr;
    Transform* body = nullptr;
    Transform* shoeL = nullptr;
    Transform* shoeR = nullptr;
    Transform* arms = nullptr;
    Transform* gun = nullptr;
    const Vector3 bodyRest{0, 1, 0};
    const Vector3 gunRest{0.3f, 0, 0.5f};

    // A failed ASSERT here keeps the test body from running, so tests can use the pointers without
    // checking them.
    void SetUp() override {
        root = ctx.CreateGameObject("Player");
        auto child = [&](const char* name, Transform* parent, Vector3 at) {
            GameObject* go = ctx.CreateGameObject(name, parent);
            go->transform().SetLocalPosition(at);
            return &go->transform();
        };
        body = child("Body", &root->transform(), bodyRest);
        shoeL = child("ShoeL", &root->transform(), {-0.2f, 0.1f, 0});
        shoeR = child("ShoeR", &root->transform(), {0.2f, 0.1f, 0});
        arms = child("Arms", &root->transform(), {0, 1.5f, 0});
        // Gun hangs under Arms rather than the root, matching the driver path "Arms/Gun".
        gun = child("Gun", arms, gunRest);
        std::string error;
        auto controller = AnimatorController::FromJson(kRigController, &error);
        ASSERT_TRUE(controller) << error;
        auto drivers = ProceduralPose::DriversFromJson(kRigDrivers, &error);
        ASSERT_TRUE(drivers) << error;
        anim = root->AddComponent<Animator>(controller);
        pose = root->AddComponent<ProceduralPose>(*drivers);
    }
};

TEST_F(PoseTest, RunningBobsTheBodyAndSwingsTheShoesInTurn) {
    anim->SetInteger("ActionID", 1);
    float lowest = 1e9f, highest = -1e9f;
    int opposite = 0, samples = 0;
    for (int i = 0; i < 48; ++i) {  // two strides
        ctx.StepBy(kDt);
        const float y = body->localPosition().y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        const float l = SignedPitch(*shoeL), r = SignedPitch(*shoeR);
        // Near the zero crossing the sign says little, so only frames with a clear swing are
        // compared.
        if (std::fabs(l) > 5) {
            ++samples;
            opposite += (l > 0) != (r > 0) ? 1 : 0;
            EXPECT_NEAR(l, -r, 0.1f);
        }
        EXPECT_LE(std::fabs(l), 30.01f);
    }
    EXPECT_GE(lowest, bodyRest.y - 1e-6f);  // a bounce up, never into the ground
    EXPECT_NEAR(highest, bodyRest.y + 0.1f, 0.005f);
    // Guards the next check: with no samples, zero would equal zero and prove nothing.
    EXPECT_GT(samples, 20);
    EXPECT_EQ(opposite, samples);
}

TEST_F(PoseTest, PartsComeBackExactlyToRestAfterLongRuns) {
    anim->SetInteger("ActionID", 1);
    // 3000 frames are 50 s, or 125 strides, enough for a small error per frame to add up. The
    // comparisons below are exact for that reason.
    ctx.RunFrames(3000);
    anim->SetInteger("ActionID", 0);
    ctx.RunFrames(30);  // past the 0.25 s fade
    EXPECT_EQ(body->localPosition().x, bodyRest.x);
    EXPECT_EQ(body->localPosition().y, bodyRest.y);
    EXPECT_EQ(body->localPosition().z, bodyRest.z);
    const Quaternion q = shoeL->localRotation();
    // x of 0 and w of 1 belong to the identity rotation, the shoe's rest.
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}

TEST_F(PoseTest, ACrossFadeBlendsTheMotionOutWithoutAPop) {
    anim->SetInteger("ActionID", 1);
    ctx.RunFrames(6);  // 0.1 s: the bob is at its top (two bounces per 0.4 s)
    const float before = body->localPosition().y - bodyRest.y;
    ASSERT_GT(before, 0.09f);
    anim->SetInteger("ActionID", 0);
    ctx.StepBy(kDt);
    ASSERT_TRUE(anim->IsInTransition(0));
    const float first = body->localPosition().y - bodyRest.y;
    // One step is about 0.017 s of the 0.25 s fade, roughly 7 percent, so a blend must keep most
    // of the offset while a cut would drop to zero.
    EXPECT_GT(first, 0.5f * before);  // still mostly there: faded, not cut
    EXPECT_LT(first, before);
}

TEST_F(PoseTest, EachShotKicksTheGunAndItRecovers) {
    // A component reading the gun in LateUpdate sees the kick of this frame's shot.
    struct Probe final : Component {
        Transform* gun = nullptr;
        std::vector<float> z;
        void LateUpdate() override { z.push_back(gun->localPosition().z); }
    };
    auto* probe = root->AddComponent<Probe>();
    // Must be set before the next step, because LateUpdate dereferences it.
    probe->gun = gun;
    // Records a resting z first, giving the kick count below an earlier sample to compare with.
    ctx.StepBy(kDt);
    anim->Play("TopLayer.Attack");
    ctx.StepBy(kDt);  // the shot at 0.01 fires in this frame
    // The full 0.2 kick shows in the frame of the shot: 0.5 at rest becomes 0.3.
    EXPECT_NEAR(probe->z.back(), gunRest.z - 0.2f, 1e-5f);
    EXPECT_LT(SignedPitch(*gun), -9.9f);
    // Seven frames are about 0.117 s.
    ctx.RunFrames(7);  // past the 0.1 s recovery
    EXPECT_EQ(gun->localPosition().z, gunRest.z);
    ctx.RunFrames(30);  // the loop's next shot at 0.51 s kicks again
    int kicks = 0;
    // Counts crossings below 0.31 rather than low frames, so a kick lasting several frames counts
    // once. The 38 frames since Play cover 0.63 s, which holds the shots at 0.01 s and 0.51 s but
    // not the one at 1.01 s.
    for (size_t i = 1; i < probe->z.size(); ++i) kicks += probe->z[i] < gunRest.z - 0.19f && probe->z[i - 1] >= gunRest.z - 0.19f;
    EXPECT_EQ(kicks, 2);
}

TEST_F(PoseTest, AJumpStretchesThenSquashesAndSettles) {
    anim->Play("Air.Jump");
    std::vector<float> sy;
    // 40 steps are 0.67 s, past the 0.5 s jump, so the exit to Empty has happened by the end.
    // Entry i is taken after i + 1 steps.
    for (int i = 0; i < 40; ++i) {
        ctx.StepBy(kDt);
        sy.push_back(body->localScale().y);
    }
    EXPECT_GT(sy[6], 1.1f);   // 0.12 s of 0.5: stretched
    EXPECT_LT(body->localScale().x, 1.0f + 1e-6f);
    EXPECT_LT(sy[21], 0.9f);  // 0.37 s: squashed
    EXPECT_EQ(sy.back(), 1.0f);
    EXPECT_EQ(anim->GetCurrentState(1).name, "Empty");
}

TEST_F(PoseTest, ArmsFollowThePitchParameterWithinLimits) {
    struct Case { float pitch; float expected; };
    // 100 and -300 lie outside the driver's -70 to 70 and must stop at the limits. The closing 0
    // shows that the arms leave a limit again.
    for (Case c : {Case{20, 20}, Case{-45, -45}, Case{100, 70}, Case{-300, -70}, Case{0, 0}}) {
        anim->SetFloat("ArmsPitch", c.pitch);
        ctx.StepBy(kDt);
        EXPECT_NEAR(SignedPitch(*arms), c.expected, 0.01f) << c.pitch;
    }
}

TEST_F(PoseTest, AnOutsideWriteBecomesTheNewRest) {
    anim->SetInteger("ActionID", 1);
    ctx.RunFrames(10);
    // Written while the bob is displacing the body, so the new rest must be 2 itself, without the
    // current offset mixed in.
    body->SetLocalPosition({0, 2, 0});  // game code moves the part itself
    ctx.RunFrames(50);
    anim->SetInteger("ActionID", 0);
    ctx.RunFrames(30);
    EXPECT_EQ(body->localPosition().y, 2.0f);
}

TEST_F(PoseTest, TwoNamesForOnePartShareItsRest) {
    // A path and a bare name reaching the same transform: the two bobs must add up, not take
    // each other's writes as a new rest (which walks the part away a little every frame).
    GameObject* inner = ctx.CreateGameObject("Inner", body);
    pose->AddDriver({.kind = PoseDriverKind::Bob, .part = "Body/Inner", .states = {"Run"}, .amplitude = 0.5f});
    pose->AddDriver({.kind = PoseDriverKind::Bob, .part = "Inner", .states = {"Run"}, .amplitude = 0.25f});
    anim->SetInteger("ActionID", 1);
    float highest = 0;
    // 600 frames are 25 strides, so a rest that crept each frame would push the peak beyond 0.5 +
    // 0.25 = 0.75.
    for (int i = 0; i < 600; ++i) {
        ctx.StepBy(kDt);
        highest = std::max(highest, inner->transform().localPosition().y);
    }
    EXPECT_NEAR(highest, 0.75f, 0.01f);
    anim->SetInteger("ActionID", 0);
    ctx.RunFrames(30);
    EXPECT_EQ(inner->transform().localPosition().y, 0.0f);
}

TEST_F(PoseTest, SwitchedOffTheRigStandsAtRestAndResumes) {
    anim->SetInteger("ActionID", 1);
    ctx.RunFrames(6);
    ASSERT_GT(body->localPosition().y, bodyRest.y + 0.05f);
    pose->SetEnabled(false);
    // Checked before any step: disabling itself must put the part back.
    EXPECT_EQ(body->localPosition().y, bodyRest.y);
    ctx.RunFrames(3);
    EXPECT_EQ(body->localPosition().y, bodyRest.y);
    pose->SetEnabled(true);
    // The animator keeps running while the pose is off, so 6 + 3 + 9 = 18 frames make 0.3 s.
    ctx.RunFrames(9);  // 0.3 s into the run: the top of the second bounce, in step with the state
    EXPECT_GT(body->localPosition().y, bodyRest.y + 0.09f);
    ctx.Destroy(root);  // going away mid-pose is quiet
    ctx.StepBy(kDt);
}

TEST_F(PoseTest, ADriverAddedMidPoseKeepsTheRest) {
    anim->SetInteger("ActionID", 1);
    ctx.RunFrames(6);  // the body is at the top of its bob
    ASSERT_GT(body->localPosition().y, bodyRest.y + 0.05f);
    // Body is already displaced by its bob here. Taking the current position as rest would leave
    // it above 1 after the run.
    pose->AddDriver({.kind = PoseDriverKind::Swing, .part = "Body", .states = {"Run"}, .amplitude = 5, .axis = {0, 0, 1}});
    ctx.RunFrames(60);
    anim->SetInteger("ActionID", 0);
    ctx.RunFrames(30);
    EXPECT_EQ(body->localPosition().y, bodyRest.y);
}

TEST_F(PoseTest, PitchCanFollowAnotherPart) {
    GameObject* head = ctx.CreateGameObject("Head", body);
    // Amplitude scales the source's pitch: 40 degrees on Arms times 0.5 gives 20 on Head. Head
    // sits under Body, not Arms, so it inherits nothing from the arms.
    pose->AddDriver({.kind = PoseDriverKind::PitchFollow, .part = "Head", .amplitude = 0.5f, .axis = {1, 0, 0}, .source = "Arms"});
    anim->SetFloat("ArmsPitch", 40);
    ctx.RunFrames(2);
    EXPECT_NEAR(SignedPitch(head->transform()), 20.0f, 0.01f);
}

TEST_F(PoseTest, AMissingPartIsReportedAndTheRestStillMoves) {
    // Capture starts before the driver is added, so a report is caught whether it comes then or
    // during a step.
    ctx.log().StartCapture();
    pose->AddDriver({.kind = PoseDriverKind::Bob, .part = "Tail", .amplitude = 1});
    anim->SetInteger("ActionID", 1);
    ctx.RunFrames(6);
    EXPECT_TRUE(ctx.log().CapturedContains("Tail"));
    EXPECT_GT(body->localPosition().y, bodyRest.y + 0.05f);
}

TEST_F(PoseTest, ACopyDrivesItsOwnPartsFromItsOwnAnimator) {
    ctx.StepBy(kDt);  // the original has found its animator
    GameObject* copy = ctx.Instantiate(*root);
    auto* copyAnim = copy->GetComponent<Animator>();
    Transform* copyBody = copy->transform().Find("Body");
    ASSERT_TRUE(copyAnim && copyBody);
    copyAnim->SetInteger("ActionID", 1);  // only the copy runs
    ctx.RunFrames(6);
    EXPECT_GT(copyBody->localPosition().y, bodyRest.y + 0.05f);
    // The original must stay exactly at rest, which fails if the copy's drivers still reach the
    // original's parts or the original listens to the copy's animator.
    EXPECT_EQ(body->localPosition().y, bodyRest.y);
}

TEST(PoseContexts, TwoContextsAnimateApart) {
    Context a({.seed = 1, .virtualDt = kDt}), b({.seed = 2, .virtualDt = kDt});
    AnimatorController c;
    c.AddLayer("L").AddState("Loop", 1, true);
    ASSERT_TRUE(c.Validate());
    // Both animators read one const controller, so their playback times have to live outside it.
    auto shared = std::make_shared<const AnimatorController>(c);
    auto* animA = a.CreateGameObject("A")->AddComponent<Animator>(shared);
    auto* animB = b.CreateGameObject("B")->AddComponent<Animator>(shared);
    a.RunFrames(30);
    b.RunFrames(6);
    // 30 frames give 0.5 s and 6 frames give 0.1 s, both inside the 1 s loop, so neither time has
    // wrapped.
    EXPECT_NEAR(animA->GetCurrentState(0).time, 0.5f, 1e-4f);
    EXPECT_NEAR(animB->GetCurrentState(0).time, 0.1f, 1e-4f);
}

// One rejected input: `mentions` is text the error must contain, so a refusal for another reason
// still fails the test.
struct BadDrivers {
    const char* label;
    const char* json;
    const char* mentions;
    // Makes GoogleTest print the label instead of the raw bytes of the struct.
    friend void PrintTo(const BadDrivers& c, std::ostream* os) { *os << c.label; }
};

class PoseDriverJsonErrors : public ::testing::TestWithParam<BadDrivers> {};

TEST_P(PoseDriverJsonErrors, AreRefused) {
    std::string error;
    EXPECT_FALSE(ProceduralPose::DriversFromJson(GetParam().json, &error));
    EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
}

// Labels become test names, so they must be unique and free of spaces and punctuation. In
// HugeValue, 1e300 fits a double but exceeds the float range of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Data, PoseDriverJsonErrors,
    ::testing::Values(BadDrivers{"NotJson", "[{", "not valid JSON"},
                      BadDrivers{"NotArray", "{}", "array"},
                      BadDrivers{"UnknownKind", R"([{"kind": "wobble", "part": "Body"}])", "wobble"},
                      BadDrivers{"NoPart", R"([{"kind": "bob"}])", "part"},
                      BadDrivers{"RecoilWithoutEvent", R"([{"kind": "recoil", "part": "Gun"}])", "event"},
                      BadDrivers{"PitchWithoutSource", R"([{"kind": "pitch", "part": "Arms"}])", "parameter"},
                      BadDrivers{"BadAxis", R"([{"kind": "bob", "part": "Body", "axis": [0, 1]}])", "axis"},
                      BadDrivers{"WrongKindOfValue", R"([{"kind": "bob", "part": "Body", "amplitude": "big"}])", "bad value"},
                      BadDrivers{"HugeValue", R"([{"kind": "bob", "part": "Body", "amplitude": 1e300}])", "bad value"},
                      BadDrivers{"NameOfTheWrongKind", R"([{"kind": 3, "part": "Body"}])", "bad value"}),
    [](const auto& tc) { return std::string(tc.param.label); });

}  // namespace
