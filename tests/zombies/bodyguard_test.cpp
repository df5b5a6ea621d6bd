// Bodyguards in a room of one on the virtual clock: called one at a time beside the player, they
// follow at their speed and distance, take as enemy whoever hurts the player from close by (never
// the player, itself or nobody), strike it in reach, and go when they die.
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "game/catalog/CatalogLoader.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterHealth.h"
#include "game/ui/BodyguardsWidget.h"
#include "game/ui/GameWindow.h"
#include "game/zombies/Bodyguard.h"
#include "game/zombies/ZombieBot.h"
#include "game/zombies/ZombieTemplates.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using gametest::Member;

namespace {

// Work on a member's objects goes through In, which hands back what the lambda returns; lambdas
// with nothing to tell return 0.
class BodyguardTest : public gametest::RoomTest {
protected:
    BodyguardTest() { catalog = LoadCatalogDir(gametest::kRoomData + "/catalog").content; }

    // Plain pointers to objects the room owns. `guard` is null if the call was refused, and it
    // must not be used once the guard has been removed; tests that wait for that keep its view id
    // instead.
    struct Scene {
        Member* m = nullptr;
        CharacterMotor* owner = nullptr;
        Bodyguard* guard = nullptr;
    };
    // The player settles for 20 steps before the guard is called, and no step runs after the call,
    // so a test sees the guard just where it was put.
    Scene Start() {
        Scene s;
        s.m = &Join(GameMode::ZombieSurvival, MapID::ZArena1);
        s.owner = s.m->ours();
        Steps(20);  // settled on the ground
        s.guard = s.m->In([&] { return CallBodyguard(*s.owner, "guard_sergeant"); });
        return s;
    }
    // Puts the guard `d` from its owner along x, on the owner's level.
    void Place(Scene& s, float d) {
        s.m->In([&] {
            s.guard->transform().SetPosition(s.owner->transform().position() + engine::Vector3{d, 0, 0});
            return 0;
        });
    }
    static float Apart(const Scene& s) {
        engine::Vector3 d = s.guard->transform().position() - s.owner->transform().position();
        // Only the distance along the ground counts, so a difference in height does not disturb
        // the follow checks.
        d.y = 0;
        return d.magnitude();
    }
    // A step is 0.02 s. The quotient is rounded because a value such as 2.8 / 0.02 can land just
    // under 140, and a bare cast would then lose a step.
    void Run(double seconds) { Steps(static_cast<int>(std::lround(seconds / 0.02))); }
    static std::string State(const Scene& s) { return std::string(s.guard->animator->GetCurrentState(0).name); }
    // Spawns a brute `d` units from the owner along z, while Place moves the guard along x. Null
    // if the spawn fails.
    zombies::BotController* ZombieAt(Scene& s, float d) {
        return s.m->In([&]() -> zombies::BotController* {
            engine::GameObject* go = s.m->net->Instantiate(zombies::kZombieBrute,
                                                           s.owner->transform().position() + engine::Vector3{0, 0, d},
                                                           engine::Quaternion::identity());
            return go ? go->GetComponent<zombies::BotController>() : nullptr;
        });
    }
};

TEST_F(BodyguardTest, CalledBesideThePlayerOneAtATime) {
    Scene s = Start();
    ASSERT_NE(s.guard, nullptr);
    EXPECT_EQ(s.guard->myOwner.get(), s.owner);
    const engine::Transform& t = s.owner->transform();
    // Three ahead and two to the left, about 3.6 units away. That is beyond the follow distance,
    // so a step before this check could already have moved the guard.
    const engine::Vector3 expected = t.position() + t.forward() * 3.0f - t.right() * 2.0f;
    EXPECT_LT(engine::Vector3::Distance(s.guard->transform().position(), expected), 0.01f);
    // Another kind of guard is refused too: the limit is one per player, not one per kind.
    EXPECT_EQ(s.m->In([&] { return CallBodyguard(*s.owner, "guard_ninja"); }), nullptr) << "one at a time";
    EXPECT_EQ(BodyguardOf(*s.owner), s.guard);
    s.m->In([&] { DestroyCurrentBodyguard(*s.owner); return 0; });
    Steps(2);
    EXPECT_EQ(BodyguardOf(*s.owner), nullptr);
    // No guard is out at this point, so the null comes from the unknown id alone, and the refusal
    // does not stand in the way of the next call.
    EXPECT_EQ(s.m->In([&] { return CallBodyguard(*s.owner, "no_such_guard"); }), nullptr);
    Bodyguard* again = s.m->In([&] { return CallBodyguard(*s.owner, "guard_robot"); });
    ASSERT_NE(again, nullptr) << "a new one once the old is gone";
    EXPECT_EQ(again->guardId, "guard_robot");
}

TEST_F(BodyguardTest, FollowsAtEightBeyondTheFollowDistanceAndIdlesASecondAfterStopping) {
    Scene s = Start();
    ASSERT_NE(s.guard, nullptr);
    Place(s, 2.0f);
    Steps(10);
    EXPECT_NEAR(Apart(s), 2.0f, 0.02f) << "inside the follow distance it stands";
    EXPECT_FALSE(s.guard->isChasing);
    Place(s, 6.0f);
    // Two steps to get going, so that the measured stretch is all at full speed: 10 steps are 0.2
    // s, which at 8 units a second makes 1.6.
    Steps(2);
    const float from = Apart(s);
    Steps(10);
    EXPECT_NEAR(from - Apart(s), 8 * 0.2f, 0.05f) << "8 units a second";
    EXPECT_TRUE(s.guard->isChasing);
    EXPECT_EQ(State(s), "Run");
    Steps(60);
    // It follows down to 2.1, and the extra 0.2 covers the 0.16 it can move in one step. From 6
    // units the way takes about half a second, well within the 60 steps.
    EXPECT_LT(Apart(s), 2.1f + 0.2f) << "it stops at the follow distance";
    ASSERT_TRUE(PumpUntil([&] { return !s.guard->isChasing; }, 80)) << "idle about a second after the last step";
    Steps(20);
    EXPECT_EQ(State(s), "Idle");
}

TEST_F(BodyguardTest, TakesAnAttackerWithinFifteenButNeverItsOwnerItselfOrNobody) {
    Scene s = Start();
    ASSERT_NE(s.guard, nullptr);
    // One on each side of the limit of 15.
    zombies::BotController* near = ZombieAt(s, 10);
    zombies::BotController* far = ZombieAt(s, 20);
    ASSERT_TRUE(near && far);
    // Raises the event by itself, with no damage done, and gives the view id of the guard's enemy
    // or 0 for none. The enemy stays from one call to the next, so the refused cases must come
    // before the accepted one.
    auto hurt = [&](int from) {
        s.m->In([&] { s.owner->DamagedBySomeone.Raise(s.owner, from); return 0; });
        return s.guard->myEnemy.get() ? s.guard->myEnemy->viewID() : 0;
    };
    EXPECT_EQ(hurt(far->ViewId()), 0) << "20 away";
    EXPECT_EQ(hurt(0), 0);
    EXPECT_EQ(hurt(s.owner->ViewId()), 0) << "its own player's grenade";
    EXPECT_EQ(hurt(s.guard->ViewId()), 0);
    EXPECT_EQ(hurt(near->ViewId()), near->ViewId()) << "10 away";
    EXPECT_EQ(hurt(s.owner->ViewId()), near->ViewId()) << "and the owner never replaces it";
}

// A zombie that strikes the player becomes the bodyguard's enemy: its hit names it.
TEST_F(BodyguardTest, AZombieThatHitsThePlayerBecomesTheEnemy) {
    Scene s = Start();
    ASSERT_NE(s.guard, nullptr);
    zombies::BotController* z = ZombieAt(s, 1.0f);
    ASSERT_NE(z, nullptr);
    Steps(1);
    const float hpBefore = s.owner->HP();
    s.m->In([&] {
        // The target is set and the blow struck by hand, so the test does not wait for the zombie
        // to choose or chase anyone.
        z->targetPlayer = s.owner;
        z->DamageTarget();
        return 0;
    });
    EXPECT_LT(s.owner->HP(), hpBefore);
    ASSERT_TRUE(s.guard->myEnemy.get());
    EXPECT_EQ(s.guard->myEnemy->viewID(), z->ViewId());
    EXPECT_EQ(s.owner->health->FragsCount, 0);
}

TEST_F(BodyguardTest, StrikesItsEnemyInReachAndDiesOnce) {
    Scene s = Start();
    ASSERT_NE(s.guard, nullptr);
    zombies::BotController* z = ZombieAt(s, 1.5f);
    ASSERT_NE(z, nullptr);
    Steps(1);  // its damage receiver starts
    s.m->In([&] {
        // Placing the guard, naming the enemy and checking for the attack happen in one go, with
        // no step between, so neither side can move out of reach.
        s.guard->transform().SetPosition(z->transform().position() + engine::Vector3{s.guard->attackDist - 0.1f, 0, 0});
        s.owner->DamagedBySomeone.Raise(s.owner, z->ViewId());
        s.guard->CheckAttack();
        return 0;
    });
    EXPECT_TRUE(s.guard->isAttacking);
    // Read once the attack has begun; the damage is expected from DamageTarget, and just one
    // portion of it.
    const float hp = z->hp;
    s.m->In([&] { s.guard->DamageTarget(); return 0; });
    EXPECT_EQ(z->hp, hp - s.guard->damagePerAttack);
    s.m->In([&] {
        // NaN compares false with everything, so a plain test for "zero or less" would let it
        // through into the health. Neither it nor a negative amount may kill the guard.
        s.guard->ApplyDamage(NAN, 0);
        s.guard->ApplyDamage(-10, 0);
        return 0;
    });
    EXPECT_FALSE(s.guard->dead());
    // The second blow falls on a guard already dead and must change nothing; the removal time is
    // checked below.
    s.m->In([&] { s.guard->ApplyDamage(1e6f, 0); s.guard->ApplyDamage(1e6f, 0); return 0; });
    EXPECT_TRUE(s.guard->dead());
    const int view = s.guard->ViewId();
    // 140 steps, 2.8 s after the death, and it is still there; 20 more make 3.2 s and it must be
    // gone.
    Run(2.8);
    EXPECT_NE(s.m->net->FindView(view), nullptr);
    Run(0.4);
    EXPECT_EQ(s.m->net->FindView(view), nullptr) << "removed 3 s after its death";
}

TEST_F(BodyguardTest, GoesWhenItsPlayersCharacterGoes) {
    Scene s = Start();
    ASSERT_NE(s.guard, nullptr);
    // Kept as a number, since the guard itself must not be touched after it goes.
    const int view = s.guard->ViewId();
    s.m->In([&] { s.m->net->Destroy(&s.owner->gameObject()); return 0; });
    Steps(3);
    EXPECT_EQ(s.m->net->FindView(view), nullptr);
}

TEST_F(BodyguardTest, WhenItsPlayerLeavesTheRoomEveryMemberDropsIt) {
    Member& a = Join(GameMode::ZombieSurvival, MapID::ZArena1);
    Member& b = Join(GameMode::ZombieSurvival, MapID::ZArena1);
    ASSERT_TRUE(AllSeeEachOther());
    Bodyguard* guard = b.In([&] { return CallBodyguard(*b.ours(), "guard_bruno"); });
    ASSERT_NE(guard, nullptr);
    const int view = guard->ViewId();
    ASSERT_TRUE(PumpUntil([&] { return a.net->FindView(view) != nullptr; }));
    // The copy has to stay while its player is in the room, or its going after the leave would
    // prove nothing.
    Steps(20);
    EXPECT_NE(a.net->FindView(view), nullptr) << "a's copy lives while b plays";
    b.In([&] { b.net->client().LeaveRoom(true); return 0; });
    EXPECT_TRUE(PumpUntil([&] { return a.net->FindView(view) == nullptr; }, 100));
}

TEST_F(BodyguardTest, TheWidgetListsWhatIsBoughtCallsOneAndComesBackAfterItsDeath) {
    Member& a = Add();
    a.In([&] {
        // Marked as bought before the room is created, so the purchase is there when the widget
        // makes its list.
        DataModel::instance()->GetGuardByShopId("guard_ninja")->shopItem.SetIsBought(true);
        MultiplayerController::SetGameType(GameMode::ZombieSurvival);
        a.mc->selectedMapID = MapID::ZArena1;
        a.mc->CreateRoom("match", 5);
        return 0;
    });
    // Both are needed: the character to call a guard for, and the joined flag of the game
    // controller.
    ASSERT_TRUE(PumpUntil([&] { return a.ours() != nullptr && a.gc()->isJoinedRoom; }));
    Steps(5);
    // Null when there is no game window, which the assert below catches.
    BodyguardsWidget* w = a.In([] { return GameWindow::instance() ? GameWindow::instance()->bodyguardsWidget.get() : nullptr; });
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->listed, std::vector<std::string>{"guard_ninja"}) << "only what is bought";
    EXPECT_TRUE(w->callShown());
    a.In([&] { w->OnClickMe(); return 0; });
    EXPECT_TRUE(w->listShown());
    a.In([&] { w->CallGuard("guard_ninja"); return 0; });
    Bodyguard* guard = BodyguardOf(*a.ours());
    ASSERT_NE(guard, nullptr);
    EXPECT_FALSE(w->listShown());
    EXPECT_FALSE(w->callShown());
    EXPECT_TRUE(w->iconShown());
    // The same click opened the list before; with a guard out it must not.
    a.In([&] { w->OnClickMe(); return 0; });
    EXPECT_FALSE(w->listShown()) << "one bodyguard at a time";
    a.In([&] { guard->ApplyDamage(1e6f, 0); return 0; });
    // Just past the 3 s a dead guard remains, so the slot is free again. `guard` is not used from
    // here on.
    Run(3.3);
    EXPECT_EQ(BodyguardOf(*a.ours()), nullptr);
    EXPECT_TRUE(w->callShown()) << "back at the call button after its death";
    EXPECT_FALSE(w->iconShown());
}

}  // namespace
