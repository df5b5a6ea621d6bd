// The game window's on-foot controls, built as a match shows them and driven by scripted
// fingers and keys on the real buttons.
#include <cmath>

#include <gtest/gtest.h>

#include "game/character/CharacterMotor.h"
#include "engine/store/ContextStore.h"
#include "game/controls/GameInputController.h"
#include "game/controls/KeyBindings.h"
#include "game/persistence/GameSettings.h"
#include "game/controls/JoystickController.h"
#include "game/cameras/PlayerCameras.h"
#include "game/controls/WeaponSelectionWidget.h"
#include "game/services/FPSLogger.h"
#include "engine/network/NetworkView.h"
#include "game/multiplayer/ChatController.h"
#include "game/ui/ChatWidget.h"
#include "game/ui/GameWindow.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;
using Image = engine::ui::Image;
using game::GameWindow;

// Each test starts from a freshly built GameWindow whose touch mode was chosen beforehand and
// whose input controller steers a motor the test can read. Tests queue finger, mouse or key
// events, call Step() so that a frame consumes them, then look at the window, the controller's
// look delta or the motor's move direction. Screen positions come from laid-out rects, so layout
// has to run before a point is taken from a control.
class WindowTest : public UITest {
protected:
    // SetUp asks this through a virtual call. That works because gtest calls SetUp after
    // construction has finished; in the base constructor an override would not be seen yet.
    virtual bool TouchDevice() const { return true; }
    void SetUp() override {
        UITest::SetUp();
        // The touch mode is set before the window exists, so the controls are built and stepped
        // for the first time under the mode the test wants.
        game::SetForceTouch(ctx_, TouchDevice());
        window = ctx_.CreateGameObject("GameWindow")->AddComponent<GameWindow>();
        window->BuildControls();
        GameObject* holder = ctx_.CreateGameObject("Player");
        holder->SetActive(false);  // only its moveNormalDir matters here
        motor = holder->AddComponent<game::CharacterMotor>();
        // This link is what makes stick and key input show up in motor->moveNormalDir, the value
        // the movement checks read.
        window->gameInputController->localCharacter = motor;
        Step();
        Layout();
    }
    Vector2 Center(Component* c) { return Center(&c->gameObject()); }
    // Runs a layout pass first, because a control that was just shown or resized has no current
    // rect until then. The result is in screen coordinates, the same space that Tap and Down take.
    Vector2 Center(GameObject* g) {
        Layout();
        return RectOf(*g)->screenRect().center();
    }

    GameWindow* window = nullptr;
    game::CharacterMotor* motor = nullptr;
};

TEST_F(WindowTest, PausePanelOpensFromItsButtonAndTheBackKeyAndResumes) {
    EXPECT_FALSE(window->pausePanelShown());
    Tap(Center(window->pauseButton.get()));
    EXPECT_TRUE(window->pausePanelShown());
    Tap(Center(window->resumeButton.get()));
    EXPECT_FALSE(window->pausePanelShown());

    // Press and release are fed in separate frames, so the test can see that the press by itself
    // leaves the panel closed.
    Key(KeyCode::Escape, true);
    Step();
    EXPECT_FALSE(window->pausePanelShown()) << "opens on the release";
    Key(KeyCode::Escape, false);
    Step();
    EXPECT_TRUE(window->pausePanelShown());

    // The panel is still open from the Escape above, which is what makes its main menu button
    // reachable. One tap must raise the request exactly once and also close the panel.
    int menus = 0;
    window->MainMenuRequested.Subscribe([&] { ++menus; });
    Tap(Center(window->mainMenuButton.get()));
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(window->pausePanelShown());
}

TEST_F(WindowTest, PausePanelTakesTheFingersOfTheControlsUnderIt) {
    window->OnPause();
    Step();
    // The finger lands on the joystick's own centre, a point that would start the stick if the
    // panel did not take the press first.
    Down(1, Center(window->joystickArea.get()));
    Step();
    EXPECT_FALSE(window->joystick->isActive());
    Up(1);
    Step();
}

TEST_F(WindowTest, StickLookAndShootOnTheRealPanel) {
    game::GameInputController* gic = window->gameInputController.get();
    std::vector<std::string> ops;
    // Both handlers append to one list, so the comparisons below check the order and the number of
    // events as well as their presence.
    gic->StartShoot.Subscribe([&](float) { ops.push_back("start"); });
    gic->StopShooting.Subscribe([&] { ops.push_back("stop"); });

    const Vector2 stick{200, 200};
    Down(1, stick);
    Step();
    ASSERT_TRUE(window->joystick->isActive());
    Down(2, {800, 450});  // look area
    Step();
    // The finger put down as 2 is reported by the controller as 1: the two numberings differ, so
    // do not compare them directly.
    ASSERT_EQ(gic->lookFingerId(), 1);
    // The rect's width is in canvas units while fingers move in screen pixels, hence the scale
    // factor. A push of one whole stick width is far enough to expect full deflection, a y of 1.
    const float width = RectOf(window->joystick->joystickRect->gameObject())->size().x * window->gameWindowCanvas->scaleFactor();
    MoveTo(1, stick + Vector2{0, width});
    MoveTo(2, {820, 450});
    Step();
    // The look delta belongs to a single frame, so it is read right after the Step that consumed
    // the move: 820 - 800 = 20.
    EXPECT_NEAR(gic->mouseDelta.x, 20, 1e-3f);
    Step();
    EXPECT_NEAR(motor->moveNormalDir.y, 1, 1e-3f);
    Up(2);
    Step();

    const Vector2 shoot = Center(window->shootButton.get());  // before the press squashes it
    // Finger 1 still holds the stick here. The shoot finger must neither release it nor disturb
    // the move direction, which is checked again after finger 3 lifts.
    Down(3, shoot);
    Step();
    EXPECT_EQ(ops, (std::vector<std::string>{"start"}));
    MoveTo(3, shoot + Vector2{6, 0});  // the shoot finger also looks
    Step();
    EXPECT_NEAR(gic->mouseDelta.x, 6, 1e-3f);
    Up(3);
    Step();
    EXPECT_EQ(ops, (std::vector<std::string>{"start", "stop"}));
    EXPECT_NEAR(motor->moveNormalDir.y, 1, 1e-3f) << "the stick is still held";
    Up(1);
    // The direction gets two frames after the release before it is compared with exactly zero.
    Step();
    Step();
    EXPECT_EQ(motor->moveNormalDir.magnitude(), 0.0f);
}

TEST_F(WindowTest, StickAndLookFingersLandingInOneFrameKeepTheirRoles) {
    game::GameInputController* gic = window->gameInputController.get();
    const Vector2 stick{200, 200}, look{800, 450};
    // Both arrival orders are tried, because the role must follow from where a finger lands and
    // not from its place in the frame's event list.
    for (bool stickFirst : {true, false}) {
        SCOPED_TRACE(stickFirst ? "stick listed first" : "look listed first");
        if (stickFirst) {
            Down(1, stick);
            Down(2, look);
        } else {
            Down(2, look);
            Down(1, stick);
        }
        Step();
        ASSERT_TRUE(window->joystick->isActive());
        // The two fingers move along different axes so that a mix-up shows: if the stick's drag
        // were taken for the look, the delta would read 80 in x instead of 0 in x and 7 in y.
        MoveTo(1, stick + Vector2{80, 0});
        MoveTo(2, look + Vector2{0, 7});
        Step();
        EXPECT_NEAR(gic->mouseDelta.x, 0, 1e-3f);
        EXPECT_NEAR(gic->mouseDelta.y, 7, 1e-3f);
        Up(1);
        Up(2);
        // Both fingers are lifted and two frames pass, so the second order starts with no role
        // still held from the first.
        Step();
        Step();
    }
}

TEST_F(WindowTest, BuildingTwiceKeepsOneSetOfControls) {
    // SetUp has already built the controls once, so this is the second build on the same window.
    window->BuildControls();
    Step();
    EXPECT_EQ(ctx_.FindObjectsOfType<game::GameInputController>().size(), 1u);
    // The on-foot stick and the flight panel's, once each.
    EXPECT_EQ(ctx_.FindObjectsOfType<game::JoystickController>().size(), 2u);
}

TEST_F(WindowTest, MatchEndHidesTheControlsAndPlayAgainBringsThemBack) {
    window->OnMatchFinished();
    EXPECT_FALSE(window->MainUI->activeSelf());
    EXPECT_TRUE(window->matchFinishedShown);
    window->ShowMainControlsAfterMatch();
    EXPECT_TRUE(window->MainUI->activeSelf());
    // Checks the whole parent chain: the panel's own flag could be on while a parent that was left
    // off still hid it.
    EXPECT_TRUE(window->PlayerControlsPanel->activeInHierarchy());
}

TEST_F(WindowTest, AimMarkSitsAtTheCentreAndTakesTheCamerasColour) {
    // PlayerAim is one object per context, shared by its users. The test writes the colour into
    // it, and the Step carries that colour over to the sprite.
    game::PlayerAim& aim = game::PlayerAim::Of(ctx_);
    aim.aimMarkColor = game::PlayerAim::kTargetColor;
    Step();
    EXPECT_EQ(window->AimSprite->color, game::PlayerAim::kTargetColor);
    // The point (640, 360) is half of 1280 by 720; the half-pixel tolerance leaves room for
    // rounding in the layout.
    EXPECT_NEAR(aim.aimScreenPoint.x, 640, 0.5f);
    EXPECT_NEAR(aim.aimScreenPoint.y, 360, 0.5f);
    EXPECT_FALSE(window->AimSprite->raycastTarget) << "the mark must not block the look area";
}

TEST_F(WindowTest, WeaponButtonTogglesTheListOfOwnedWeapons) {
    game::WeaponSelectionWidget* w = window->weaponWidget.get();
    // Taken once and reused for all the taps, so opening and closing are both driven from the same
    // point on the screen.
    const Vector2 button = Center(w->ownButton.get());
    Tap(button);
    EXPECT_FALSE(w->isListOpen()) << "nothing owned to list: no blank panel";
    // The widget gets the owned weapons through this callback, so replacing it between two taps is
    // enough for the next tap to find two entries.
    w->activeGuns = [] { return std::vector<game::OwnedWeapon>{{"pistol", "Pistol", nullptr}, {"rifle", "Rifle", nullptr}}; };
    Tap(button);
    EXPECT_TRUE(w->isListOpen());
    EXPECT_EQ(w->btns.size(), 2u);
    // As tall as its two rows, not a tall empty panel.
    Layout();
    const float height = RectOf(*w->scroll)->size().y;
    // The lower bound shows that both rows fit inside the list; the upper bound, 0.6 of the
    // maximum, shows that the height follows the content.
    EXPECT_GT(height, 2 * RectOf(w->btns[0]->gameObject())->size().y);
    EXPECT_LT(height, 0.6f * w->listMaxHeight);
    Tap(button);
    EXPECT_FALSE(w->isListOpen()) << "the second press closes it";
    Tap(button);
    EXPECT_TRUE(w->isListOpen());
}

// At its peak the damage flash is nearly opaque: it rims the view, leaving the middle (the fight,
// the one shooting) clear, and draws under the controls so they stay readable.
TEST_F(WindowTest, TheDamageFlashRimsTheViewUnderTheControls) {
    window->ShowDamageFX();
    Step(60);  // 1 s: past the 0.93 s rise, early in the fade
    Layout();
    const UIDrawList list = Draw();
    // The flash is recognised by its vertex colour: red close to 0.85, almost no green or blue,
    // more than half opaque. A change to the flash's tint or peak opacity must be matched here, or
    // the loop below finds no flash at all.
    auto isFlash = [](const UIVertex& v) {
        return std::abs(v.color.r - 0.85f) < 0.02f && v.color.g < 0.1f && v.color.b < 0.1f && v.color.a > 0.5f;
    };
    // Point-in-triangle test by the signs of three cross products. For the triangle (0,0), (4,0),
    // (0,4) the point (1,1) gives 4, 8, 4, all of one sign, so it is inside; (5,1) gives 4 and -8
    // for the first two, mixed signs, so it is outside. Mixed signs mean outside for either
    // winding, and a point on an edge counts as covered.
    auto covers = [](const UIVertex& a, const UIVertex& b, const UIVertex& c, Vector2 p) {
        auto side = [](Vector2 o, Vector2 u, Vector2 q) { return (u.x - o.x) * (q.y - o.y) - (u.y - o.y) * (q.x - o.x); };
        const float d1 = side(a.position, b.position, p), d2 = side(b.position, c.position, p), d3 = side(c.position, a.position, p);
        return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
    };
    // Both points are at the same height, so they differ only in distance from the side: the rim
    // point is 12 pixels in from the left edge.
    const Vector2 middle{640, 360}, rim{12, 360};
    const Vector2 pause = Center(window->pauseButton.get());
    bool rimRed = false;
    size_t lastFlash = 0, lastOverPause = 0;
    // Three indices make one triangle, and later triangles paint over earlier ones, so a larger i
    // means nearer the top. Writing i + 2 < size keeps the unsigned arithmetic from wrapping when
    // the list is empty.
    for (size_t i = 0; i + 2 < list.indices.size(); i += 3) {
        const UIVertex& a = list.vertices[list.indices[i]];
        const UIVertex& b = list.vertices[list.indices[i + 1]];
        const UIVertex& c = list.vertices[list.indices[i + 2]];
        // This must come before the colour check that skips ordinary triangles, as the button's
        // own triangles are not flash-coloured. If the flash were the last thing over the button,
        // lastOverPause could not exceed lastFlash and the strict comparison at the end would
        // fail.
        if (covers(a, b, c, pause)) lastOverPause = i;
        if (!isFlash(a)) continue;
        lastFlash = i;
        EXPECT_FALSE(covers(a, b, c, middle)) << "the flash covers the middle of the view";
        rimRed = rimRed || covers(a, b, c, rim);
    }
    // Without this the middle check would also pass when no flash was drawn at all.
    EXPECT_TRUE(rimRed) << "no flash at the edge";
    EXPECT_GT(lastOverPause, lastFlash) << "the pause button draws before (under) the flash";
}

TEST_F(WindowTest, TouchDeviceShowsTheOnScreenControls) {
    EXPECT_TRUE(window->touchControlsShown);
    for (GameObject* g : {window->joystickArea.get(), &window->shootButton->gameObject(), &window->jumpButton->gameObject(),
                          &window->grenadeButton->gameObject()})
        EXPECT_TRUE(g->activeInHierarchy()) << g->name();
    // An assertion rather than an expectation, because the next line dereferences the counter.
    ASSERT_TRUE(window->frameCounter);
    EXPECT_FALSE(window->frameCounter->enabled()) << "a release build has no frame counter";
}

// ---------------------------------------------------------------- desktop: mouse and keys

class DesktopWindowTest : public WindowTest {
protected:
    // The base SetUp reads this before it builds the window, so every test of this fixture gets
    // the desktop controls.
    bool TouchDevice() const override { return false; }
    // The base SetUp must run first, since it creates the window that gic is taken from. Each
    // subscribed event then leaves one word in ops, giving the tests a single ordered record of
    // what the input raised.
    void SetUp() override {
        WindowTest::SetUp();
        gic = window->gameInputController.get();
        gic->StartShoot.Subscribe([this](float) { ops.push_back("shoot"); });
        gic->StopShooting.Subscribe([this] { ops.push_back("stop"); });
        gic->GrenadeThrow.Subscribe([this] { ops.push_back("grenade"); });
        gic->Reload.Subscribe([this] { ops.push_back("reload"); });
        gic->JetPackStartFlight.Subscribe([this] { ops.push_back("jet"); });
        gic->JetPackStopFlight.Subscribe([this] { ops.push_back("jet off"); });
        gic->SelectNextWeapon.Subscribe([this](int sign) { ops.push_back(sign > 0 ? "next" : "previous"); });
        // Two owned weapons give the number keys something to choose: the first key selects the
        // pistol, the second the rifle, and a third has no entry.
        window->weaponWidget->activeGuns = [] {
            return std::vector<game::OwnedWeapon>{{"pistol", "", nullptr}, {"rifle", "", nullptr}};
        };
        window->weaponWidget->SelectWeapon.Subscribe([this](std::string id) { ops.push_back("select " + id); });
    }
    // Only queues the event, as do the two helpers after it; nothing reacts until the next Step.
    void Mouse(Vector2 p) {
        InputEvent e;
        e.type = InputEvent::Type::MouseMove;
        e.position = p;
        queue_.push_back(e);
    }
    // The event carries its own position, so a press or release also tells where the pointer is.
    void Button(int button, bool down, Vector2 p) {
        InputEvent e;
        e.type = InputEvent::Type::MouseButton;
        e.button = button;
        e.down = down;
        e.position = p;
        queue_.push_back(e);
    }
    void Wheel(float y) {
        InputEvent e;
        e.type = InputEvent::Type::Wheel;
        e.wheel = {0, y};
        queue_.push_back(e);
    }
    // Held for a frame, then let go.
    void Press(KeyCode k) {
        Key(k, true);
        // Without a frame in between, press and release would be handled in the same Step and no
        // frame would see the key held.
        Step();
        Key(k, false);
        Step();
    }
    // Hands over the record and leaves it empty, so each comparison covers just what was raised
    // since the previous take.
    std::vector<std::string> TakeOps() { return std::exchange(ops, {}); }

    game::GameInputController* gic = nullptr;
    std::vector<std::string> ops;
};

// T opens the chat line; while it is open the keys type into it instead of moving the
// character, and the Escape that closes it does not open the pause card as well.
TEST_F(DesktopWindowTest, TheChatKeyOpensTheLineTheKeysTypeIntoItAndEscapeClosesItWithoutPausing) {
    GameObject* speaker = ctx_.CreateGameObject("Speaker");
    speaker->AddComponent<engine::NetworkView>();
    auto* chat = speaker->AddComponent<game::ChatController>();
    Step();
    // Confirms that this speaker is the context's local one before any key is sent; otherwise the
    // typing checks would be watching the wrong controller.
    ASSERT_EQ(game::ChatController::local(), chat);
    Key(KeyCode::T, true);
    Type("t");  // the key's own letter arrives with it
    Step();
    Key(KeyCode::T, false);
    Step();
    ASSERT_TRUE(chat->keyboardOpen());
    EXPECT_EQ(chat->typedText(), "") << "the open key is not the message's first letter";
    EXPECT_TRUE(window->chatWidget->inputShown);

    // W is sent both as a key and as text, as a keyboard delivers it: the key could walk the
    // character while the text goes to the line. Three frames give any walking time to show.
    Key(KeyCode::W, true);
    Type("w");
    Step(3);
    EXPECT_EQ(chat->typedText(), "w");
    EXPECT_EQ(motor->moveNormalDir.y, 0) << "typing does not walk";
    EXPECT_EQ(motor->moveNormalDir.x, 0);
    Key(KeyCode::W, false);
    Step();

    // The pause panel opens on Escape's release, so the check has to follow the whole press,
    // release frame included.
    Press(KeyCode::Escape);
    EXPECT_FALSE(chat->keyboardOpen());
    EXPECT_FALSE(window->chatWidget->inputShown);
    EXPECT_FALSE(window->pausePanelShown()) << "the Escape that closed the chat does not pause";
    Press(KeyCode::Escape);
    EXPECT_TRUE(window->pausePanelShown()) << "the next one does";
}

TEST_F(DesktopWindowTest, TouchControlsHideAndALeftDragAnywhereShootsAndLooks) {
    EXPECT_FALSE(window->touchControlsShown);
    for (GameObject* g : {window->joystickArea.get(), &window->shootButton->gameObject(), &window->jumpButton->gameObject(),
                          &window->grenadeButton->gameObject(), &window->sniperButton->gameObject()})
        EXPECT_FALSE(g->activeInHierarchy()) << g->name();
    EXPECT_TRUE(window->weaponWidget->gameObject().activeInHierarchy());
    EXPECT_TRUE(window->pauseButton->gameObject().activeInHierarchy());
    // A weapon that shows the shoot or sniper button does not bring them back on a desktop.
    gic->SetShootBtnMode(game::ShootBtnMode::ShootOnUp);
    gic->ShowSniperModeBtn(true);
    // Reads the button's own flag, so a hidden parent cannot make this pass.
    EXPECT_FALSE(window->shootButton->gameObject().activeSelf());
    EXPECT_FALSE(window->sniperButton->gameObject().activeSelf());
    // The permission for sniper mode is kept apart from the button: it is granted even though the
    // button stays hidden.
    EXPECT_TRUE(gic->sniperModeAllowed());
    gic->SetShootBtnMode(game::ShootBtnMode::ShootOnDown);

    // The lower left, where the joystick sits on a phone: the drag looks, nobody walks.
    const Vector2 start{150, 150};
    // The pointer is brought to the start and given a frame of its own, so that getting there is
    // not counted as part of the drag.
    Mouse(start);
    Step();
    Button(0, true, start);
    Step();
    EXPECT_EQ(TakeOps(), (std::vector<std::string>{"shoot"}));
    EXPECT_TRUE(gic->mouseLookActive());
    Mouse(start + Vector2{30, 10});
    Step();
    EXPECT_NEAR(gic->mouseDelta.x, 30, 1e-3f);
    EXPECT_NEAR(gic->mouseDelta.y, 10, 1e-3f);
    EXPECT_FALSE(window->joystick->isActive());
    EXPECT_EQ(motor->moveNormalDir.magnitude(), 0.0f);
    Button(0, false, start + Vector2{30, 10});
    Step();
    EXPECT_EQ(TakeOps(), (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(gic->mouseLookActive());

    // The right button looks without shooting; held through a left click it keeps looking.
    Button(1, true, start);
    Step();
    EXPECT_TRUE(gic->mouseLookActive());
    // The left click begins and ends inside the right button's hold. Its release must stop the
    // shooting without ending the look, which the move after it proves.
    Button(0, true, start);
    Step();
    Button(0, false, start);
    Step();
    EXPECT_EQ(TakeOps(), (std::vector<std::string>{"shoot", "stop"}));
    Mouse(start + Vector2{-12, 0});
    Step();
    EXPECT_NEAR(gic->mouseDelta.x, -12, 1e-3f);
    Button(1, false, start + Vector2{-12, 0});
    // Release and move are queued for the same frame in that order. The 12 pixels back to the
    // start come after the button is up, so they must not turn the view.
    Mouse(start);
    Step();
    EXPECT_EQ(gic->mouseDelta.magnitude(), 0.0f);
    EXPECT_TRUE(ops.empty());
}

TEST_F(DesktopWindowTest, KeysAndTheWheelRaiseWhatTheButtonsRaise) {
    struct Case {
        KeyCode key;
        std::vector<std::string> ops;
    } cases[] = {
        {KeyCode::G, {"grenade"}},
        {KeyCode::R, {"reload"}},
        {KeyCode::F, {"jet", "jet off"}},
        {KeyCode::LeftShift, {"jet", "jet off"}},
        {KeyCode::Alpha1, {"select pistol"}},
        {KeyCode::Alpha2, {"select rifle"}},
        {KeyCode::Alpha3, {}},  // owns two
    };
    // An empty list in the table is a real expectation: that key must raise nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(KeyName(c.key));
        Press(c.key);
        EXPECT_EQ(TakeOps(), c.ops);
    }
    // Only the wheel's sign counts: -1 raises one "next", and 2 raises a single "previous", not
    // two.
    Wheel(-1);
    Step();
    Wheel(2);
    Step();
    EXPECT_EQ(TakeOps(), (std::vector<std::string>{"next", "previous"}));
    window->weaponWidget->OnClickMe();
    Wheel(-1);  // the open list scrolls instead
    Step();
    EXPECT_TRUE(ops.empty());

    Key(KeyCode::W, true);
    // The direction is checked against half deflection after 30 frames rather than for an exact
    // value after one, so the test does not depend on how quickly it builds up.
    Step(30);
    EXPECT_GT(motor->moveNormalDir.y, 0.5f);
    Key(KeyCode::W, false);
    Step(30);
}

// The keys of the settings screen: a rebound action answers its new key only, the action that
// had that key takes over the old one, and the look speed scales the mouse's drag.
TEST_F(DesktopWindowTest, ReboundKeysAndTheLookSpeedTakeEffectAtOnce) {
    // The store is attached before the first Bind, so the changes made by this test have an
    // in-memory place to go.
    engine::AttachSettingsStore(ctx_, engine::SettingsStore::OpenInMemory(ctx_.log()));
    ASSERT_TRUE(game::keybindings::Bind(game::KeyAction::Grenade, KeyCode::Q));
    // The first rebind took a key that was free in the table, this one takes a key in use and so
    // forces a swap: reload moves from R to F and the jetpack from F to R. The jetpack's other
    // key, LeftShift, is untouched by it.
    ASSERT_TRUE(game::keybindings::Bind(game::KeyAction::Reload, KeyCode::F));  // the jetpack's key
    struct Case {
        KeyCode key;
        std::vector<std::string> ops;
    } cases[] = {
        {KeyCode::Q, {"grenade"}},
        {KeyCode::G, {}},
        {KeyCode::F, {"reload"}},
        {KeyCode::R, {"jet", "jet off"}},  // the jetpack took reload's old key
        {KeyCode::LeftShift, {"jet", "jet off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KeyName(c.key));
        Press(c.key);
        EXPECT_EQ(TakeOps(), c.ops);
    }

    // A factor of 2 turns the drag of (10, -4) into a look of (20, -8). The right button is used
    // so that the drag does not shoot.
    game::settings::SetLookSensitivity(2);
    const Vector2 start{640, 360};
    Mouse(start);
    Step();
    Button(1, true, start);
    Step();
    Mouse(start + Vector2{10, -4});
    Step();
    EXPECT_NEAR(gic->mouseDelta.x, 20, 1e-3f);
    EXPECT_NEAR(gic->mouseDelta.y, -8, 1e-3f);
    Button(1, false, start + Vector2{10, -4});
    Step();
}

TEST_F(DesktopWindowTest, PausedOrTakenByTheFreeCameraTheKeysLeaveTheCharacterAlone) {
    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "pause panel" : "free camera");
        // W and F stay down through the whole interruption, so the test covers both the forced
        // letting go and the taking up again without a new press.
        Key(KeyCode::W, true);
        Key(KeyCode::F, true);
        Step(30);
        ASSERT_GT(motor->moveNormalDir.y, 0.5f);
        EXPECT_EQ(TakeOps(), (std::vector<std::string>{"jet"}));
        if (paused) window->OnPause();
        else game::SetDesktopInputTaken(ctx_, true);
        Step();
        EXPECT_EQ(motor->moveNormalDir.magnitude(), 0.0f);
        EXPECT_EQ(TakeOps(), (std::vector<std::string>{"jet off"})) << "what was held lets go";
        // Input given during the interruption must be dropped, not saved up: after the return the
        // record holds "jet" and neither a grenade nor a weapon selection.
        Press(KeyCode::G);
        Press(KeyCode::Alpha1);
        Button(1, true, {600, 300});
        Step();
        EXPECT_FALSE(gic->mouseLookActive());
        Button(1, false, {600, 300});
        Step(10);
        EXPECT_EQ(motor->moveNormalDir.magnitude(), 0.0f);
        EXPECT_TRUE(ops.empty());

        if (paused) window->OnPauseExit();
        else game::SetDesktopInputTaken(ctx_, false);
        Step(30);
        EXPECT_GT(motor->moveNormalDir.y, 0.5f) << "W still held walks again";
        EXPECT_EQ(TakeOps(), (std::vector<std::string>{"jet"}));
        Key(KeyCode::W, false);
        Key(KeyCode::F, false);
        Step(30);
        // Letting go of F may leave entries in the record. They are thrown away here, or the
        // second pass would find them in front of its own "jet".
        TakeOps();
    }
}

}  // namespace
