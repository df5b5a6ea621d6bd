// The on-foot controls on scripted fingers: a joystick on the left half, a look area on the
// right half, a shoot button over the look area. No GL: layout and events run headless.
#include <gtest/gtest.h>

#include <cmath>

#include "game/character/CharacterMotor.h"
#include "game/controls/GameInputController.h"
#include "game/controls/JoystickController.h"
#include "game/controls/LongTapButton.h"
#include "game/controls/WeaponSelectionWidget.h"
#include "engine/store/ContextStore.h"
#include "game/catalog/DataModel.h"
#include "game/core/MatchState.h"
#include "game/ui/PointerBinding.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;
using game::GameInputController;
using game::JoystickController;
using game::PointerBinding;
using game::ShootBtnMode;
using Image = engine::ui::Image;

// Side of the square joystick base. Output length is (drag / this) squared, up to 1, so a drag of
// 100 units gives 0.25.
constexpr float kBaseWidth = 200;  // canvas units

// Scripted touches pass through PointerBinding handlers into the joystick and the input
// controller, and tests read the results from the motor's moveNormalDir, from mouseDelta and from
// ops. Building is separate from SetUp so that a test can choose its screen size first. Until
// Build has run, joy, gic and motor are null.
class ControlsTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        game::SetForceTouch(ctx_, true);
    }

    // Builds the controls at the current screen size; call after SetScreen.
    void Build() {
        Layout();
        Image* area = Box(root_, "JoystickArea", {0, 0}, {0, 0}, {640, 720});
        Image* base = Box(&area->transform(), "JoystickBase", {0.5f, 0.5f}, {0, 0}, {kBaseWidth, kBaseWidth});
        // Base and knob take no raycasts, so a touch on top of them still lands on the joystick
        // area, which holds the handlers.
        base->raycastTarget = false;
        Image* knob = Box(&base->transform(), "Knob", {0.5f, 0.5f}, {0, 0}, {60, 60});
        knob->raycastTarget = false;
        Image* look = Box(root_, "LookArea", {1, 0}, {0, 0}, {640, 720});
        // A child of the look area, so pressing it also begins a look; the shoot tests check for
        // that.
        Image* shoot = Box(&look->transform(), "Shoot", {0.5f, 0.5f}, {0, 0}, {100, 100});

        GameObject* go = ctx_.CreateGameObject("Controls");
        joy = go->AddComponent<JoystickController>();
        joy->joystickSensestiveArea = RectOf(area->gameObject());
        joy->joystickRect = RectOf(base->gameObject());
        joy->joystickPoint = RectOf(knob->gameObject());
        joy->canvas = canvas_;
        gic = go->AddComponent<GameInputController>();
        gic->myJoystick = joy;

        GameObject* holder = ctx_.CreateGameObject("Player");
        holder->SetActive(false);  // only its moveNormalDir matters here
        motor = holder->AddComponent<game::CharacterMotor>();
        gic->localCharacter = motor;

        auto* a = area->gameObject().AddComponent<PointerBinding>();
        a->onDown = [this] { joy->OnTouchDown(); };
        a->onUp = [this] { joy->OnTouchUp(); };
        auto* l = look->gameObject().AddComponent<PointerBinding>();
        l->onDown = [this] { gic->GeneralListenerAreaTouchDown(); };
        l->onUp = [this] { gic->GeneralListenerAreaTouchUp(); };
        auto* s = shoot->gameObject().AddComponent<PointerBinding>();
        s->onDown = [this] { gic->ShootBtnDown(); };
        s->onUp = [this] { gic->ShootBtnUp(); };
        // Centre of the look area on a 1280x720 screen: 640 + 640 / 2 = 960 and 720 / 2 = 360. It
        // is in pixels and not multiplied by Scale(), so it fits only a scale of 1.
        shootCenter = {960, 360};

        // A non-zero strength is recorded as "start(?)", which matches no expected list and so
        // fails the comparison.
        gic->StartShoot.Subscribe([this](float strength) { ops.push_back(strength == 0 ? "start(0)" : "start(?)"); });
        gic->StopShooting.Subscribe([this] { ops.push_back("stop"); });
        Step();
    }

    // Screen pixels per canvas unit.
    float Scale() const { return canvas_->scaleFactor(); }

    JoystickController* joy = nullptr;
    GameInputController* gic = nullptr;
    game::CharacterMotor* motor = nullptr;
    Vector2 shootCenter;
    // Shoot events in order of arrival. It keeps growing until a test clears it.
    std::vector<std::string> ops;
};

// ---------------------------------------------------------------- joystick

TEST(JoystickOutput, SquareLawClampedAtOneBaseWidth) {
    // Square of a 200-unit base. A drag of 100 gives 10000 / 40000 = 0.25, while {500, 500} gives
    // 12.5 and is cut to 1.
    const float k0 = 200 * 200;
    struct Case { Vector2 d; float length; };
    const Case cases[] = {
        {{100, 0}, 0.25f},     // half a base width
        {{0, -200}, 1.0f},     // a whole width
        {{500, 500}, 1.0f},    // far past it: still unit
        {{0, 0}, 0.0f},
        {{1e-6f, 0}, 0.0f},    // no direction to take
    };
    for (const Case& c : cases) {
        const Vector2 out = JoystickController::Output(c.d, k0);
        EXPECT_NEAR(out.magnitude(), c.length, 1e-5f) << c.d.x << "," << c.d.y;
        // A zero output has no direction to compare, so those rows check length alone.
        if (c.length > 0) {
            EXPECT_NEAR(Vector2::Dot(out.normalized(), c.d.normalized()), 1.0f, 1e-5f);
        }
    }
    // With k0 at 0 the square law would divide by zero; the output must be zero instead.
    EXPECT_EQ(JoystickController::Output({50, 0}, 0).magnitude(), 0.0f);  // an unset base moves nothing
}

struct DragCase {
    Vector2 screen;     // the canvas follows 1280x720, so the scale differs
    Vector2 dragUnits;  // drag in canvas units
    // From the drag's length, not its components: {-60, 80} is 100 units long, so 0.25, and {-300,
    // 300} is about 424, so 1.
    float expected;     // output length
};

class JoystickDrag : public ControlsTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(JoystickDrag, GivesMoveNormalDirByTheBaseWidthOnScreen) {
    const DragCase c = GetParam();
    SetScreen(c.screen.x, c.screen.y);
    Build();
    const float s = Scale();
    // k0 is in squared screen pixels. At 2560x1440 the scale is 2, so the base is 400 pixels wide
    // and k0 is 160000.
    EXPECT_NEAR(joy->k0(), (s * kBaseWidth) * (s * kBaseWidth), 1e-2f);
    EXPECT_FALSE(joy->joystickRect->gameObject().activeSelf());

    const Vector2 start{200 * s, 300 * s};
    Down(1, start);
    Step();
    ASSERT_TRUE(joy->isActive());
    EXPECT_TRUE(joy->joystickRect->gameObject().activeSelf());
    // Scaling the drag with the screen keeps its ratio to the base: 100 units at scale 2 is 200
    // pixels against 400, still 0.25.
    MoveTo(1, start + c.dragUnits * s);
    Step();
    Step();  // the controller writes the character after the stick's output
    EXPECT_NEAR(motor->moveNormalDir.magnitude(), c.expected, 1e-3f);
    if (c.expected > 0) {
        // A positive dot product shows only that the motion is within 90 degrees of the drag. The
        // exact direction is checked in the JoystickOutput test.
        EXPECT_GT(Vector2::Dot(motor->moveNormalDir, c.dragUnits), 0);
    }

    Up(1);
    Step();
    Step();
    EXPECT_FALSE(joy->isActive());
    EXPECT_EQ(motor->moveNormalDir.magnitude(), 0.0f);
    EXPECT_FALSE(joy->joystickRect->gameObject().activeSelf());
}

// The {100, 0} drag runs at both sizes and must give the same output, which fails if pixels and
// canvas units are mixed.
INSTANTIATE_TEST_SUITE_P(Controls, JoystickDrag,
                         ::testing::Values(DragCase{{1280, 720}, {100, 0}, 0.25f}, DragCase{{1280, 720}, {0, 200}, 1.0f},
                                           DragCase{{1280, 720}, {-300, 300}, 1.0f},
                                           DragCase{{2560, 1440}, {100, 0}, 0.25f},
                                           DragCase{{2560, 1440}, {-60, 80}, 0.25f}));

// The parameter is the screen size.
class JoystickPlacement : public ControlsTest, public ::testing::WithParamInterface<Vector2> {};

TEST_P(JoystickPlacement, BaseCentresOnTheTouchAndTheKnobFollowsFreely) {
    SetScreen(GetParam().x, GetParam().y);
    Build();
    const float s = Scale();
    const Vector2 at{200 * s, 300 * s};
    Down(1, at);
    Step();
    // Layout runs before the rects are read, so that they show where the touch has put the base.
    Layout();
    const Rect base = joy->joystickRect->screenRect();
    EXPECT_NEAR(base.center().x, at.x, 0.5f);
    EXPECT_NEAR(base.center().y, at.y, 0.5f);
    EXPECT_NEAR(base.width, kBaseWidth * s, 0.5f);
    // Two base widths to the right, at x = 600 on a 1280-wide screen. The limit of 1 applies to
    // the output, not to where the knob is drawn.
    const Vector2 far = at + Vector2{2 * kBaseWidth * s, 0};  // the knob goes past the base
    MoveTo(1, far);
    Step();
    Layout();
    EXPECT_NEAR(joy->joystickPoint->screenRect().center().x, far.x, 0.5f);
    EXPECT_NEAR(joy->joystickPoint->screenRect().center().y, far.y, 0.5f);
    Up(1);
    Step();
    Layout();
    EXPECT_FALSE(joy->joystickRect->gameObject().activeSelf());
}

// 960x540 covers a scale below 1: at 0.75 the touch is at {150, 225} and the base is 150 pixels
// wide.
INSTANTIATE_TEST_SUITE_P(Controls, JoystickPlacement, ::testing::Values(Vector2{1280, 720}, Vector2{2560, 1440}, Vector2{960, 540}));

TEST_F(ControlsTest, SecondTouchOnTheJoystickIsIgnored) {
    Build();
    Down(1, {200, 300});
    Step();
    Down(2, {100, 100});
    Step();
    EXPECT_EQ(joy->fingerId(), 0);  // the first finger's id
    // Still the first finger's x; had the second touch taken over, this would be 100.
    EXPECT_NEAR(joy->touchStartPos().x, 200, 1e-3f);
}

TEST_F(ControlsTest, JoystickFingerLostWithoutUpReleasesTheStick) {
    Build();
    Down(1, {200, 300});
    Step();
    MoveTo(1, {400, 300});
    Step();
    Step();
    // The finger moved 200 pixels, a whole base width, so the stick is fully deflected before the
    // finger is lost.
    ASSERT_GT(motor->moveNormalDir.magnitude(), 0.5f);
    // The device forgets the finger: no up event reaches the area.
    InputEvent e;
    e.type = InputEvent::Type::TouchCancel;
    e.touchId = 1;
    // Queued by hand because Up would send an ordinary release, which is not the case under test.
    queue_.push_back(e);
    Step();
    Step();
    EXPECT_FALSE(joy->isActive());
    EXPECT_EQ(motor->moveNormalDir.magnitude(), 0.0f);
}

// ---------------------------------------------------------------- look

TEST_F(ControlsTest, LookDragGivesThePerFrameDelta) {
    Build();
    Down(1, {900, 200});
    Step();
    // Finger ids start at 0, so 0 is a held finger and -1 means none.
    EXPECT_EQ(gic->lookFingerId(), 0);
    // The press only sets the starting point. Without that, the view would jump by the touch
    // position.
    EXPECT_EQ(gic->mouseDelta.magnitude(), 0.0f);
    MoveTo(1, {930, 190});
    Step();
    EXPECT_NEAR(gic->mouseDelta.x, 30, 1e-3f);
    EXPECT_NEAR(gic->mouseDelta.y, -10, 1e-3f);
    Step();  // the finger holds still
    EXPECT_EQ(gic->mouseDelta.magnitude(), 0.0f);
    MoveTo(1, {925, 190});
    Step();
    // Measured from the previous position, 925 - 930 = -5, and not from the first touch at 900,
    // which would give 25.
    EXPECT_NEAR(gic->mouseDelta.x, -5, 1e-3f);
    Up(1);
    Step();
    EXPECT_EQ(gic->lookFingerId(), -1);
    Step();
    EXPECT_EQ(gic->mouseDelta.magnitude(), 0.0f);
}

// With the handlers off, nothing calls GeneralListenerAreaTouchUp, so the controller has to notice
// by itself that its finger is gone. A stale delta would keep turning the view, hence one frame is
// allowed and three more are watched.
TEST_F(ControlsTest, LookFingerLostWithoutUpStopsTheTurnAtOnce) {
    Build();
    Down(1, {900, 200});
    Step();
    MoveTo(1, {950, 200});
    Step();
    ASSERT_NEAR(gic->mouseDelta.x, 50, 1e-3f);
    // Disable the look area's handlers so the cancel reaches no pointer-up.
    for (auto* b : ctx_.FindObjectsOfType<PointerBinding>()) b->SetEnabled(false);
    InputEvent e;
    e.type = InputEvent::Type::TouchCancel;
    e.touchId = 1;
    queue_.push_back(e);
    Step();
    EXPECT_EQ(gic->mouseDelta.magnitude(), 0.0f);
    EXPECT_EQ(gic->lookFingerId(), -1);
    for (int i = 0; i < 3; ++i) {
        Step();
        EXPECT_EQ(gic->mouseDelta.magnitude(), 0.0f);
    }
}

TEST_F(ControlsTest, MoveFingerAndLookFingerAtOnce) {
    Build();
    Down(1, {200, 300});  // joystick
    Step();
    Down(2, {900, 300});  // look
    Step();
    ASSERT_TRUE(joy->isActive());
    // The stick holds finger 0, so the look finger is 1. Each control must follow its own finger.
    ASSERT_EQ(gic->lookFingerId(), 1);
    // The stick finger travels 100 pixels in all and the look finger 4 per frame. Any sideways
    // delta would mean that the stick's motion leaked into the view.
    for (int i = 1; i <= 5; ++i) {
        MoveTo(1, {200 + 20.0f * i, 300});
        MoveTo(2, {900, 300 + 4.0f * i});
        Step();
        EXPECT_NEAR(gic->mouseDelta.x, 0, 1e-3f);
        EXPECT_NEAR(gic->mouseDelta.y, 4, 1e-3f);
    }
    Step();
    // 100 pixels at scale 1 gives 10000 / 40000 = 0.25, all of it on x because the drag is
    // horizontal.
    const float d = 100 * Scale();
    EXPECT_NEAR(motor->moveNormalDir.x, d * d / joy->k0(), 1e-3f);
    EXPECT_NEAR(motor->moveNormalDir.y, 0, 1e-3f);
    // Lifting the look finger leaves the stick held, and the other way round.
    Up(2);
    Step();
    Step();
    EXPECT_TRUE(joy->isActive());
    EXPECT_EQ(gic->mouseDelta.magnitude(), 0.0f);
    // The stick should still give its 0.25 after the other finger has lifted.
    EXPECT_GT(motor->moveNormalDir.x, 0.2f);
    Up(1);
    Step();
    Step();
    EXPECT_EQ(motor->moveNormalDir.magnitude(), 0.0f);
}

// ---------------------------------------------------------------- shoot

TEST_F(ControlsTest, ShootModesReportTheirOperations) {
    Build();
    // Both lists hold everything since the row began, so afterUp repeats what afterDown already
    // had.
    struct Case { ShootBtnMode mode; std::vector<std::string> afterDown, afterUp; };
    const Case cases[] = {
        {ShootBtnMode::ShootOnDown, {"start(0)"}, {"start(0)", "stop"}},
        {ShootBtnMode::ShootOnUp, {}, {"start(0)", "stop"}},  // starts and stops in one frame
    };
    for (const Case& c : cases) {
        ops.clear();
        gic->SetShootBtnMode(c.mode);
        Down(1, shootCenter);
        Step();
        EXPECT_EQ(ops, c.afterDown) << static_cast<int>(c.mode);
        EXPECT_EQ(gic->lookFingerId(), 0);  // the shoot button also looks
        Up(1);
        Step();
        EXPECT_EQ(ops, c.afterUp) << static_cast<int>(c.mode);
        EXPECT_EQ(gic->lookFingerId(), -1);
    }
}

TEST_F(ControlsTest, StopAllReleasesEverything) {
    Build();
    Down(1, {200, 300});
    Step();
    Down(2, shootCenter);
    Step();
    // Drops whatever the press recorded, so that the list below holds only what StopAll causes.
    ops.clear();
    gic->StopAll();
    // No Step comes before these checks: StopAll has to release the stick, the look finger and the
    // trigger within the call.
    EXPECT_FALSE(joy->isActive());
    EXPECT_EQ(gic->lookFingerId(), -1);
    EXPECT_EQ(ops, (std::vector<std::string>{"stop"}));
}

// ---------------------------------------------------------------- jump and long tap

TEST_F(ControlsTest, HeldJumpStartsTheJetpackAfterTheDelay) {
    Build();
    int starts = 0, stops = 0;
    gic->JetPackStartFlight.Subscribe([&] { ++starts; });
    gic->JetPackStopFlight.Subscribe([&] { ++stops; });
    gic->OnJumpBtn();
    Step(10);  // 1/6 s
    gic->OnJumpBtnUp();
    EXPECT_EQ(starts, 0);
    // Releasing raises the stop event even though no flight had started, so subscribers must
    // accept a stop without a start.
    EXPECT_EQ(stops, 1);
    gic->OnJumpBtn();
    Step(25);  // past 0.3 s
    // Exactly one start, so the first press's wait ended with its release and did not fire later.
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(gic->jetpackWaitRunning());
    // In the air for a while: the jetpack starts on the next frame.
    gic->OnJumpBtnUp();
    // Set before the press, since time already spent in the air is what lets the jetpack skip the
    // delay.
    motor->timeInAir = 0.5f;
    gic->OnJumpBtn();
    Step();
    EXPECT_EQ(starts, 2);
}

TEST_F(ControlsTest, LongTapReportsProgressOnEveryRelease) {
    Build();
    GameObject* go = ctx_.CreateGameObject("LongTap");
    auto* btn = go->AddComponent<game::LongTapButton>();
    GameObject* fill = ctx_.CreateGameObject("Fill", &go->transform());
    auto* img = fill->AddComponent<Image>();
    auto* radial = fill->AddComponent<game::LongBtnTapRadialImage>();
    radial->img = img;
    // -1 is outside the progress range, so a callback that never ran cannot pass for a reported
    // value.
    float incomplete = -1, up = -1;
    int complete = 0;
    btn->OnLongTapUpIncomplete.Subscribe([&](float p) { incomplete = p; });
    btn->OnLongTapComplete.Subscribe([&] { ++complete; });
    btn->TouchUp = [&](float f) { up = f; };
    Step();
    EXPECT_EQ(img->fillAmount, 0.0f);
    btn->OnTouchDown();
    // 53 frames of 1/60 s are about 0.88 s, or 0.49 of the period, which the 0.03 tolerance
    // covers.
    Step(53);  // 0.9 s: half of PeriodTime
    EXPECT_NEAR(img->fillAmount, 0.5f, 0.03f);
    btn->OnTouchUp();
    EXPECT_NEAR(incomplete, 0.5f, 0.03f);
    EXPECT_NEAR(up, 0.5f, 0.03f);
    // The fill is cleared by the release itself, with no frame in between.
    EXPECT_EQ(img->fillAmount, 0.0f);
    EXPECT_EQ(complete, 0);
    btn->OnTouchDown();
    // 120 frames are 2 s, past the full period of 1.8 s, and holding on must not complete the tap
    // twice.
    Step(120);
    EXPECT_EQ(complete, 1);
    btn->OnTouchUp();
    EXPECT_GT(incomplete, 0.99f);  // raised even after a completed tap
}

// ---------------------------------------------------------------- desktop

class DesktopControlsTest : public ControlsTest {
protected:
    // The base SetUp forces touch on, so it has to run first and be overruled here. Build comes
    // later, in the test, and so runs with touch already off.
    void SetUp() override {
        ControlsTest::SetUp();
        game::SetForceTouch(ctx_, false);
        ASSERT_FALSE(game::IsTouchDevice(ctx_));
    }
    // Queues a move with no button pressed; it takes effect on the next Step.
    void Mouse(Vector2 p) {
        InputEvent e;
        e.type = InputEvent::Type::MouseMove;
        e.position = p;
        queue_.push_back(e);
    }
};

TEST_F(DesktopControlsTest, KeysMoveWhileTheStickIsIdleAndTheMouseLooks) {
    Build();
    Key(KeyCode::W, true);
    Step(30);  // the axis eases in
    EXPECT_GT(motor->moveNormalDir.y, 0.5f);
    EXPECT_NEAR(motor->moveNormalDir.x, 0, 1e-3f);
    Key(KeyCode::W, false);
    // The axis needs time to ease out as well, so the check waits the same half second.
    Step(30);
    EXPECT_NEAR(motor->moveNormalDir.magnitude(), 0, 1e-3f);

    // Puts the mouse in a known place before looking starts, so that the next move gives 712 - 700
    // = 12 and 395 - 400 = -5.
    Mouse({700, 400});
    Step();
    gic->GeneralListenerAreaTouchDown();
    EXPECT_TRUE(gic->mouseLookActive());
    Mouse({712, 395});
    Step();
    EXPECT_NEAR(gic->mouseDelta.x, 12, 1e-3f);
    EXPECT_NEAR(gic->mouseDelta.y, -5, 1e-3f);
    gic->GeneralListenerAreaTouchUp();
    Mouse({760, 395});
    Step();
    EXPECT_EQ(gic->mouseDelta.magnitude(), 0.0f);  // the mouse moves, the view does not
}

// ---------------------------------------------------------------- weapon button

class WeaponWidgetTest : public ControlsTest {
protected:
    // Calls Build itself, so tests on this fixture must not build the controls again.
    void SetUp() override {
        ControlsTest::SetUp();
        Build();
        GameObject* go = ctx_.CreateGameObject("Weapon", root_);
        RectOf(*go);
        w = go->AddComponent<game::WeaponSelectionWidget>();
        list = ctx_.CreateGameObject("Scroll", root_);
        RectOf(*list)->Place({0.5f, 0.5f}, {0, 0}, {200, 400});
        list->AddComponent<VerticalLayoutGroup>();  // one row per weapon
        w->scroll = list;
        w->scollContent = &list->transform();
        w->SelectWeapon.Subscribe([this](std::string id) { picked.push_back(std::move(id)); });
        Step();
    }
    game::WeaponSelectionWidget* w = nullptr;
    GameObject* list = nullptr;
    std::vector<std::string> picked;
};

TEST_F(WeaponWidgetTest, ListFillsFromTheWeaponSetTogglesAndAPickClosesIt) {
    EXPECT_EQ(game::WeaponSelectionWidget::instance(), w);
    EXPECT_FALSE(list->activeSelf());
    Text* t[3];
    for (int i = 0; i < 3; ++i) t[i] = CreateText(root_, "");
    w->ammoCountLabel = t[0];
    w->magazineCapacityLabel = t[1];
    w->totalLabel = t[2];
    w->SetAmmoCount(7, 30, 120);
    EXPECT_EQ(t[0]->text, "7");
    EXPECT_EQ(t[1]->text, "30");
    EXPECT_EQ(t[2]->text, "120");

    std::vector<game::OwnedWeapon> owned{{"pistol", "Pistol", nullptr}, {"shotgun", "Shotgun", nullptr}};
    // Captures owned by reference, so the weapon added further down is seen the next time the list
    // opens.
    w->activeGuns = [&] { return owned; };
    w->OnClickMe();
    ASSERT_EQ(w->btns.size(), 2u);
    EXPECT_TRUE(list->activeSelf());
    EXPECT_EQ(w->btns[1]->GetComponentInChildren<Text>()->text, "Shotgun");
    w->OnClickMe();  // the second press closes it
    EXPECT_FALSE(list->activeSelf());
    owned.push_back({"sniper", "Sniper", nullptr});
    w->OnClickMe();  // rebuilt, not appended
    // Three, not five: the two old rows are dropped before the list is filled again.
    ASSERT_EQ(w->btns.size(), 3u);
    EXPECT_TRUE(list->activeSelf());
    Step();

    // The new rows need a layout pass before their screen rects can be used to aim the tap.
    Layout();
    Tap(w->btns[1]->GetComponent<RectTransform>()->screenRect().center());
    EXPECT_EQ(picked, (std::vector<std::string>{"shotgun"}));
    EXPECT_FALSE(list->activeSelf());

    // The number keys pick by place; past the end nothing happens.
    w->SelectOwnedWeapon(2);
    // Places count from 0, so with three weapons 2 was the sniper and 3 is the first past the end.
    // The list is closed by now, and picking by place works all the same.
    w->SelectOwnedWeapon(3);
    EXPECT_EQ(picked, (std::vector<std::string>{"shotgun", "sniper"}));
}

TEST_F(WeaponWidgetTest, WithoutAWeaponSetTheCatalogsOwnedWeaponsAreListed) {
    w->OnClickMe();  // no weapon set and no catalog: nothing to list, no blank panel
    EXPECT_TRUE(w->btns.empty());
    EXPECT_FALSE(list->activeSelf());

    engine::AttachSettingsStore(ctx_, engine::SettingsStore::OpenInMemory(ctx_.log()));
    game::CatalogContent content;
    // Makes a weapon that is owned only if free, until SetIsBought is called on it.
    auto weapon = [](const char* id, bool free) {
        game::WeaponEntry e;
        e.shopItem.id = id;
        e.shopItem.name = std::string("The ") + id;
        e.shopItem.isFreeGood = free;
        return e;
    };
    content.Weapons = {weapon("pistol", true), weapon("rifle", false), weapon("shotgun", false)};
    ctx_.CreateGameObject("DataModel")->AddComponent<game::DataModel>(content);
    // Set on the local content after the DataModel was created from it, yet the widget has to see
    // the shotgun as owned. That leaves the rifle as the one weapon not listed.
    content.Weapons[2].shopItem.SetIsBought(true);
    w->OnClickMe();
    ASSERT_EQ(w->btns.size(), 2u);
    EXPECT_TRUE(list->activeSelf());
    EXPECT_EQ(w->btns[0]->GetComponentInChildren<Text>()->text, "The pistol");
    // The place counts owned weapons, not catalog entries: 1 is the shotgun here, although the
    // rifle is at index 1 in the catalog.
    w->SelectOwnedWeapon(1);
    EXPECT_EQ(picked, (std::vector<std::string>{"shotgun"}));
}

TEST_F(ControlsTest, WeaponButtonIsHiddenInFunPhysics) {
    // The mode is set before the widget exists, so it is already in place for the widget's first
    // frame. The whole object is switched off, not just its list.
    game::GetMatchState(ctx_).gameType = game::GameMode::FunPhysics;
    GameObject* go = ctx_.CreateGameObject("Weapon", root_);
    go->AddComponent<game::WeaponSelectionWidget>();
    Step();
    EXPECT_FALSE(go->activeSelf());
}

}  // namespace
