// The weapon in a character's hand across the members of a room: each member shows the model of
// the weapon a character holds on its copy of that character, hides it while the weapon is hidden,
// and shows a short muzzle flash (and a shell for guns that throw them) on each shot; a flame
// weapon's fire burns while it shoots and a swung weapon's model swings, on every copy.
#include "engine/core/GameObject.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterEvents.h"
#include "game/content/WeaponLooks.h"
#include "game/weapons/Weapons.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using gametest::Member;
using gametest::RoomTest;

namespace {

class WeaponLooksRoomTest : public RoomTest {
protected:
    // What the weapon set does on every member: tell each copy of the character.
    void Raise(Member& m, CharacterMotor* who, auto&& raise) {
        m.In([&] { raise(GetCharacterEvents(m.ctx), who); return 0; });
    }
    void Change(Member& m, CharacterMotor* who, const std::string& id) {
        Raise(m, who, [&](CharacterEvents& e, CharacterMotor* c) { e.WeaponChanged.Raise(c, id); });
    }
    static WeaponLooks* Looks(CharacterMotor* m) { return m ? m->GetComponent<WeaponLooks>() : nullptr; }
    static std::string HandModel(CharacterMotor* m) {
        engine::GameObject* g = Looks(m) ? Looks(m)->handModel() : nullptr;
        return g && g->activeInHierarchy() ? g->name() : "";
    }
};

TEST_F(WeaponLooksRoomTest, EveryMemberShowsTheWeaponEachCharacterHoldsAndHidesItWithTheWeapon) {
    Member& a = Join(GameMode::PvP);
    Member& b = Join(GameMode::PvP);
    const int av = a.viewOf(a.ours());
    const int bv = b.viewOf(b.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(av) && a.copyOf(bv); }));
    Steps(5);
    CharacterMotor* aOnB = b.copyOf(av);
    CharacterMotor* bOnA = a.copyOf(bv);
    ASSERT_NE(Looks(aOnB), nullptr);
    EXPECT_EQ(HandModel(aOnB), "") << "nothing in hand before a weapon is chosen";

    struct Step {
        const char* aWeapon;
        const char* bWeapon;
    };
    for (const Step& s : {Step{"pistol", "shotgun"}, Step{"sniper_rifle", "katana"}, Step{"rocket_launcher", "pistol"}}) {
        SCOPED_TRACE(std::string(s.aWeapon) + " / " + s.bWeapon);
        for (Member* m : {&a, &b}) {
            Change(*m, m == &a ? a.ours() : aOnB, s.aWeapon);
            Change(*m, m == &b ? b.ours() : bOnA, s.bWeapon);
        }
        Steps(2);
        EXPECT_EQ(HandModel(aOnB), WeaponModelTemplate(s.aWeapon)) << "B sees A's weapon";
        EXPECT_EQ(HandModel(bOnA), WeaponModelTemplate(s.bWeapon)) << "A sees B's weapon";
        EXPECT_EQ(Looks(aOnB)->weaponId(), s.aWeapon);
    }

    // Hidden (a grenade throw, death) and shown again on every copy.
    for (bool hide : {true, false}) {
        for (Member* m : {&a, &b})
            Raise(*m, m == &a ? a.ours() : aOnB, [&](CharacterEvents& e, CharacterMotor* c) { e.WeaponHidden.Raise(c, hide); });
        Steps(2);
        EXPECT_EQ(HandModel(aOnB), hide ? "" : WeaponModelTemplate("rocket_launcher")) << "hide " << hide;
        EXPECT_EQ(Looks(aOnB)->hidden(), hide);
    }

    // A weapon without a model shows nothing rather than the last one.
    Change(b, aOnB, "no_such_weapon");
    Steps(1);
    EXPECT_EQ(HandModel(aOnB), "");
}

TEST_F(WeaponLooksRoomTest, AShotFlashesAtTheMuzzleBrieflyAndThrowsAShellOnlyFromGunsThatHaveThem) {
    Member& a = Join(GameMode::PvP);
    Member& b = Join(GameMode::PvP);
    const int av = a.viewOf(a.ours());
    ASSERT_TRUE(PumpUntil([&] { return b.copyOf(av) != nullptr; }));
    Steps(5);
    CharacterMotor* aOnB = b.copyOf(av);

    struct Case {
        const char* weapon;
        bool flash, shell;
    };
    for (const Case& c : {Case{"assault_rifle", true, true}, Case{"revolver", true, false},
                          Case{"baseball_bat", false, false}}) {
        SCOPED_TRACE(c.weapon);
        Change(b, aOnB, c.weapon);
        Steps(1);
        WeaponLooks* looks = Looks(aOnB);
        EXPECT_FALSE(looks->flashShowing());
        Raise(b, aOnB, [&](CharacterEvents& e, CharacterMotor* m) { e.WeaponFired.Raise(m, c.weapon); });
        EXPECT_EQ(looks->flashShowing(), c.flash) << "right at the shot";
        EXPECT_EQ(looks->shellsFlying() > 0, c.shell);
        Steps(1);  // 20 ms
        EXPECT_EQ(looks->flashShowing(), c.flash) << "still showing a frame later";
        Steps(3);  // 80 ms in all
        EXPECT_FALSE(looks->flashShowing()) << "gone after its time";
        Steps(40);
        EXPECT_EQ(looks->shellsFlying(), 0) << "the shell has landed";
    }

    // Nothing flashes while the weapon is hidden.
    Change(b, aOnB, "pistol");
    Raise(b, aOnB, [&](CharacterEvents& e, CharacterMotor* m) { e.WeaponHidden.Raise(m, true); });
    Raise(b, aOnB, [&](CharacterEvents& e, CharacterMotor* m) { e.WeaponFired.Raise(m, "pistol"); });
    EXPECT_FALSE(Looks(aOnB)->flashShowing());
}

// The owner in first person sees a smaller copy of the model right in front of the lens; its flash
// and shells shrink with it, or the flash would fill half the view.
// Seated, the player looks through a vehicle camera: the model in front of the lens would hang in
// the view (a grey shape in the corner while riding); the rider holds the hand model instead.
TEST_F(WeaponLooksRoomTest, ASeatedPlayerInFirstPersonSeesNoModelAtTheLens) {
    Member& a = Join(GameMode::PvP);
    ASSERT_TRUE(a.gc()->InFirstPerson());
    Change(a, a.ours(), "assault_rifle");
    Steps(2);
    WeaponLooks* looks = Looks(a.ours());
    ASSERT_TRUE(looks && looks->firstPersonModel());
    EXPECT_TRUE(looks->firstPersonModel()->activeSelf()) << "on foot, in first person";
    a.ours()->isInCar = true;
    Steps(1);
    EXPECT_FALSE(looks->firstPersonModel()->activeSelf());
    EXPECT_EQ(HandModel(a.ours()), looks->handModel()->name());
    a.ours()->isInCar = false;
    Steps(1);
    EXPECT_TRUE(looks->firstPersonModel()->activeSelf()) << "back on foot";
}

TEST_F(WeaponLooksRoomTest, TheFirstPersonModelsEffectsShrinkWithTheModel) {
    Member& a = Join(GameMode::PvP);
    ASSERT_TRUE(a.gc()->InFirstPerson());
    Change(a, a.ours(), "assault_rifle");
    Steps(2);
    WeaponLooks* looks = Looks(a.ours());
    ASSERT_TRUE(looks && looks->handModel() && looks->firstPersonModel());
    const float k = looks->firstPersonScale;
    for (const char* effect : {"muzzleFlash", "shells"}) {
        SCOPED_TRACE(effect);
        engine::Transform* inHand = looks->handModel()->transform().Find(effect);
        engine::Transform* inView = looks->firstPersonModel()->transform().Find(effect);
        ASSERT_TRUE(inHand && inView);
        const auto* h = inHand->gameObject().GetComponent<engine::ParticleSystem>();
        const auto* v = inView->gameObject().GetComponent<engine::ParticleSystem>();
        ASSERT_TRUE(h && v);
        EXPECT_FLOAT_EQ(v->startSize, h->startSize * k);
        EXPECT_FLOAT_EQ(v->startSpeed, h->startSpeed * k);
        EXPECT_FLOAT_EQ(v->radius, h->radius * k);
    }
}

// A holds the trigger with a flamethrower, then with a katana, as a player does: the shots reach B
// through the room, and the looks on both members follow them.
class WeaponLooksShootingTest : public WeaponLooksRoomTest {
protected:
    void SetUp() override {
        a = &Join(GameMode::PvP);
        b = &Join(GameMode::PvP);
        av = a->viewOf(a->ours());
        ASSERT_TRUE(PumpUntil([&] { return b->copyOf(av) != nullptr; }));
        Steps(5);
    }
    void Arm(const char* id) {
        a->In([&] {
            auto* set = a->ours()->GetComponent<PlayerWeaponManager>();
            if (BaseWeaponScript* w = set->GetGunById(id)) set->ActiveGuns.push_back(w);
            set->SelectWeaponById(id);
            return 0;
        });
        Steps(10);
    }
    void Trigger(bool down) {
        a->In([&] {
            CharacterMotor* me = a->ours();
            if (!down) return me->StopShooting(), 0;
            me->SetTargetAndLookPoint(me->transform().position() + engine::Vector3{0, 1, 30});
            me->StartShoot(0);
            return 0;
        });
    }
    // A's looks on its own member (the first-person model) and on B's copy (the hand model).
    std::vector<WeaponLooks*> Both() { return {Looks(a->ours()), Looks(b->copyOf(av))}; }
    template <class P> bool OnBoth(P pred) {
        for (WeaponLooks* l : Both())
            if (!l || !pred(*l)) return false;
        return true;
    }

    Member* a = nullptr;
    Member* b = nullptr;
    int av = 0;
};

TEST_F(WeaponLooksShootingTest, TheFlameBurnsWhileTheTriggerIsHeldAndGoesOutAfter) {
    Arm("flamethrower");
    ASSERT_TRUE(OnBoth([](WeaponLooks& l) { return l.weaponId() == "flamethrower"; }));
    ASSERT_NE(Looks(a->ours())->firstPersonModel(), nullptr) << "A looks through its own eyes";
    EXPECT_TRUE(OnBoth([](WeaponLooks& l) { return !l.flameBurning(); })) << "cold before the trigger";

    Trigger(true);
    ASSERT_TRUE(PumpUntil([&] { return OnBoth([](WeaponLooks& l) { return l.flameBurning(); }); }, 50));
    for (int i = 0; i < 40; ++i) {
        Step();
        ASSERT_TRUE(OnBoth([](WeaponLooks& l) { return l.flameBurning(); })) << "held for " << i << " frames";
        ASSERT_TRUE(OnBoth([](WeaponLooks& l) { return !l.flashShowing(); })) << "fire, not a muzzle flash";
    }
    Trigger(false);
    Steps(20);
    EXPECT_TRUE(OnBoth([](WeaponLooks& l) { return !l.flameBurning(); })) << "out once the trigger lets go";

    // Lit again by the next press, and put out with the weapon when it is hidden.
    Trigger(true);
    ASSERT_TRUE(PumpUntil([&] { return OnBoth([](WeaponLooks& l) { return l.flameBurning(); }); }, 50));
    for (auto* m : {a, b})
        Raise(*m, m == a ? a->ours() : b->copyOf(av), [](CharacterEvents& e, CharacterMotor* c) { e.WeaponHidden.Raise(c, true); });
    EXPECT_TRUE(OnBoth([](WeaponLooks& l) { return !l.flameBurning(); }));
    Trigger(false);
}

TEST_F(WeaponLooksShootingTest, EachSwingTurnsTheModelOutAndBackToRest) {
    Arm("katana");
    ASSERT_TRUE(OnBoth([](WeaponLooks& l) { return l.weaponId() == "katana"; }));
    EXPECT_TRUE(OnBoth([](WeaponLooks& l) { return l.swingAngle() < 1; }));
    Trigger(true);
    ASSERT_TRUE(PumpUntil([&] { return OnBoth([](WeaponLooks& l) { return l.swingAngle() > 45; }); }, 40))
        << "mid-swing on both members";
    Trigger(false);
    Steps(30);
    EXPECT_TRUE(OnBoth([](WeaponLooks& l) { return l.swingAngle() < 1; })) << "back at rest";

    // A gun does not swing: its shots only kick.
    Arm("pistol");
    Trigger(true);
    for (int i = 0; i < 30; ++i) {
        Step();
        ASSERT_TRUE(OnBoth([](WeaponLooks& l) { return l.swingAngle() < 1; })) << "frame " << i;
    }
    Trigger(false);
}

}  // namespace
