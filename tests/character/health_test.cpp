// Hit points, death, respawn, frags and pause across members of one room, and the ghost, the
// pickups and the damage receiver on a lone character.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/Renderers.h"
#include "game/controls/HeadlessDriver.h"
#include "game/character/CharacterCalls.h"
#include "game/character/Health.h"
#include "game/cameras/PlayerCameras.h"
#include "game/character/PlayerClothingManager.h"
#include "game/character/PlayerGhost.h"
#include "game/character/Pickups.h"
#include "game/arena/ArenaScript.h"
#include "game/core/MatchState.h"
#include "game/ui/GameWindow.h"
#include "tests/character/Fixtures.h"

using namespace game;
using chartest::Member;
using chartest::RoomTest;

namespace {

// Full health. Amounts in the tests are chosen against it: 25 leaves 45, a further 5 leaves 40,
// and 100 kills in one hit.
constexpr float kMaxHP = 70;

// A character exists once per member, so a pointer is good for one member and the view id is what
// names the same character everywhere. The tests keep the ids in av, bv and cv and turn them into
// a local object with copyOf before reading or changing anything.
class HealthTest : public RoomTest {
protected:
    // Three members of a room in `mode`, each seeing the others' characters.
    void ThreeMembers(GameMode mode = GameMode::PvP) {
        // The join order matters later: tests that index by member take 0 as A and 1 as B.
        a = &Join(mode);
        b = &Join(mode);
        c = &Join(mode);
        ASSERT_TRUE(AllSeeEachOther());
        // Taken after all three see each other, because the ids are then used to look up copies on
        // the other members.
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        cv = c->viewOf(c->ours());
        // Lets the traffic of joining settle, so that what a test sees afterwards comes from its
        // own actions.
        Steps(10);
    }
    // `shooter`'s member hits its copy of the character `target` through its damage receiver, as
    // a weapon there would.
    void Hit(Member& shooter, int target, float dmg, int fromWhom) {
        // Runs inside the shooter's member and hits the shooter's local copy, not the victim's own
        // object, so the damage has to travel to the owner. fromWhom is the view id that gets the
        // blame, and 0 stands for no networked source.
        shooter.In([&] {
            shooter.copyOf(target)->GetComponent<DamageReciver2>()->Damage(dmg, fromWhom);
            return 0;
        });
    }
    // Every member's copy of the character `view`.
    std::vector<CharacterMotor*> Copies(int view) {
        // The result follows the order of members, so index i here is the same member as
        // members[i].
        std::vector<CharacterMotor*> out;
        for (auto& m : members) out.push_back(m->copyOf(view));
        return out;
    }
    // The singleton is read inside In so that the answer is this member's own window. The tests
    // compare A's window with B's and would learn nothing from a shared one.
    static GameWindow* Window(Member& m) { return m.In([] { return GameWindow::instance(); }); }
    static CarOrPlayerSwitcher* Cameras(Member& m) { return m.In([] { return CarOrPlayerSwitcher::instance(); }); }
    static bool ColliderOn(CharacterMotor* m) { return m->characterController.get()->enabled(); }
    static bool AtARespawnPoint(Member& m, engine::Vector3 p) {
        // Compares by distance with a small tolerance instead of exact equality, and accepts
        // whichever point matches, since the choice of respawn point is random.
        return m.In([&] {
            for (auto& point : ArenaScript::instance()->RespawnPoints)
                if (engine::Vector3::Distance(point->position(), p) < 0.01f) return true;
            return false;
        });
    }

    Member* a = nullptr;
    Member* b = nullptr;
    Member* c = nullptr;
    int av = 0, bv = 0, cv = 0;
};

// Follows one hit from B's copy of A to A itself and back out to all three members, then checks
// that flash and health bar belong to the victim's member.
TEST_F(HealthTest, DamageFromAnotherMemberReachesTheOwnerAndEveryCopyShowsTheNewHP) {
    ThreeMembers();
    std::vector<int> damagedBy;
    // Subscribed on the owner's object only. Comparing the whole list with a single bv later also
    // proves that one hit raises the event once.
    a->ours()->DamagedBySomeone.Subscribe([&](CharacterMotor*, int from) { damagedBy.push_back(from); });
    Hit(*b, av, 25, bv);
    // Read before any step has run, so the damage is still on its way and B's copy must show the
    // old 70.
    EXPECT_EQ(b->copyOf(av)->HP(), kMaxHP) << "only the owner writes the hit points";
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) {
        EXPECT_FLOAT_EQ(copy->HP(), 45);
        EXPECT_EQ(copy->health->lastDamagedMeViewId, bv);
    }
    EXPECT_EQ(damagedBy, std::vector<int>{bv});
    EXPECT_EQ(Window(*a)->damageFXShown, 1);
    EXPECT_EQ(Window(*b)->damageFXShown, 0) << "the flash is the victim's";
    HipPointsWidget* bar = a->In([] { return HipPointsWidget::instance(); });
    EXPECT_FLOAT_EQ(bar->shownHP, 45);
    EXPECT_FLOAT_EQ(bar->shownMax, kMaxHP);
    // Counted after the first hit has settled and compared after the second, so an update of B's
    // bar caused by A's health would show as a difference.
    const int otherBars = b->In([] { return HipPointsWidget::instance()->hpUpdates; });
    Hit(*c, av, 5, cv);
    Steps(10);
    EXPECT_FLOAT_EQ(a->ours()->HP(), 40);
    EXPECT_EQ(b->In([] { return HipPointsWidget::instance()->hpUpdates; }), otherBars) << "another's health is not our bar";
}

// B sends each call through its own view of A's character with target All, so the receivers must
// refuse it by comparing the sender with the owner. The state of all copies must stay as it was.
TEST_F(HealthTest, CallsOnlyTheOwnerMaySendAreDroppedFromAnyoneElse) {
    ThreeMembers();
    // A real hit comes first so that the state differs from the defaults: 70 - 20 = 50 hit points
    // and bv as the last attacker. A forged respawn that got through would clear the attacker,
    // which could not be seen if it were already 0.
    Hit(*b, av, 20, bv);
    Steps(10);
    ASSERT_FLOAT_EQ(a->ours()->HP(), 50);
    struct Forged {
        const char* name;
        std::function<void(engine::NetworkView&)> send;
    };
    const Forged forged[] = {
        {"UpdateHP", [](engine::NetworkView& v) { v.RPC(game::kUpdateHP, net::RpcTarget::All, 0.0f); }},
        {"UpdateFragsCountRPC", [](engine::NetworkView& v) { v.RPC(game::kUpdateFragsCountRPC, net::RpcTarget::All, 99); }},
        {"RespawnRPC", [](engine::NetworkView& v) { v.RPC(game::kRespawnRPC, net::RpcTarget::All); }},
        {"EnterPauseModeRPC", [](engine::NetworkView& v) { v.RPC(game::kEnterPauseModeRPC, net::RpcTarget::All); }},
    };
    for (const Forged& f : forged) {
        SCOPED_TRACE(f.name);
        b->In([&] {
            f.send(*b->copyOf(av)->view());
            return 0;
        });
        Steps(10);
        for (CharacterMotor* copy : Copies(av)) {
            EXPECT_FLOAT_EQ(copy->HP(), 50);
            EXPECT_TRUE(copy->IsAlive());
            EXPECT_TRUE(ColliderOn(copy));
            EXPECT_EQ(copy->health->FragsCount, 0);
            EXPECT_FALSE(copy->health->isRespawning());
            EXPECT_EQ(copy->health->lastDamagedMeViewId, bv) << "a forged respawn resets nothing";
            EXPECT_FALSE(copy->health->isInPauseMode);
        }
        // Unchanged state alone could also mean that the call was lost on the way. The log line on
        // A shows that it arrived and was refused by name.
        EXPECT_TRUE(a->ctx.log().CapturedContains(std::string("\"") + f.name + "\" from actor"));
    }
    // Leaving the pause: the owner enters it for real, a forged leave changes nothing.
    a->In([&] { a->ours()->EnterPauseMode(); return 0; });
    Steps(10);
    b->In([&] { return b->copyOf(av)->view()->RPC(game::kOutFromPauseModeRPC, net::RpcTarget::All); });
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) EXPECT_TRUE(copy->health->isInPauseMode);
}

// Sends the call directly instead of through the damage receiver, so the check on the receiving
// side is what gets tested. Bad damage must leave no trace at all: no change of health, no
// attacker remembered and no flash.
TEST_F(HealthTest, DamageThatIsNotANumberOrNegativeIsDropped) {
    ThreeMembers();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -30.0f};
    for (float dmg : bad) {
        SCOPED_TRACE(dmg);
        b->In([&] { return b->copyOf(av)->view()->RPC(game::kDamageRPC, net::RpcTarget::All, dmg, bv); });
        Steps(10);
        for (CharacterMotor* copy : Copies(av)) {
            EXPECT_FLOAT_EQ(copy->HP(), kMaxHP);
            EXPECT_EQ(copy->health->lastDamagedMeViewId, 0);
        }
    }
    EXPECT_EQ(Window(*a)->damageFXShown, 0);
}

TEST_F(HealthTest, TheOwnersHitPointsAreHeldToTheRange) {
    ThreeMembers();
    struct Case { float sent; float shown; bool alive; };
    // The order matters because the cases share one character. The NaN row expects the 70 left by
    // the row before it, and the fatal row comes last because nothing here respawns the character.
    const Case cases[] = {
        {1000, kMaxHP, true},
        {std::numeric_limits<float>::quiet_NaN(), kMaxHP, true},  // dropped
        {-5, 0, false},                                           // below zero is zero, and a death
    };
    for (Case k : cases) {
        SCOPED_TRACE(k.sent);
        a->In([&] { return a->ours()->view()->RPC(game::kUpdateHP, net::RpcTarget::All, k.sent); });
        Steps(10);
        for (CharacterMotor* copy : Copies(av)) {
            EXPECT_EQ(copy->HP(), k.shown);
            EXPECT_EQ(ColliderOn(copy), k.alive);
        }
    }
    a->In([&] { return a->ours()->view()->RPC(game::kUpdateFragsCountRPC, net::RpcTarget::All, -3); });
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) EXPECT_EQ(copy->health->FragsCount, 0) << "no negative frags";
}

// Pins the order of the death step on each copy: the collider goes off, the killer's member counts
// the frag, the listeners hear of it, and last the shooting flag is cleared. Listeners may rely on
// that order.
TEST_F(HealthTest, ExactlyZeroRunsTheDeathStepOnceOnEveryCopyInOrder) {
    ThreeMembers();
    a->copyOf(bv)->playerInfo.name = "Killer";
    // What a listener found at the moment of death. The values have to be recorded there, because
    // after the steps the order in which they changed is lost.
    struct Seen {
        int deaths = 0;
        bool colliderOffFirst = false;
        int killerFragsThen = -1;
        bool shootingThen = true;
    };
    // Sized up front, since the listeners hold a reference to it and write by index.
    std::vector<Seen> seen(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        CharacterMotor* copy = members[i]->copyOf(av);
        copy->isNowShooting = true;
        CharacterMotor* killer = members[i]->copyOf(bv);
        // The loop's own variables are captured by value because the listener runs long after the
        // loop has ended.
        copy->PlayerCrashed.Subscribe([&, i, copy, killer](CharacterMotor* who) {
            EXPECT_EQ(who, copy);
            ++seen[i].deaths;
            seen[i].colliderOffFirst = !ColliderOn(copy);
            seen[i].killerFragsThen = killer->health->FragsCount;
            seen[i].shootingThen = copy->isNowShooting;
        });
    }
    // Two hits of 50 against 70: the first leaves 20 and the second would give -30, so the result
    // has to be held at exactly 0 for the equality checks below.
    Hit(*b, av, 50, bv);
    Steps(10);
    Hit(*b, av, 50, bv);  // more than is left: exactly 0
    Steps(10);
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        CharacterMotor* copy = members[i]->copyOf(av);
        EXPECT_EQ(copy->HP(), 0.0f);
        EXPECT_FALSE(copy->IsAlive());
        EXPECT_EQ(seen[i].deaths, 1);
        EXPECT_TRUE(seen[i].colliderOffFirst) << "the collider goes before the listeners hear of it";
        EXPECT_TRUE(seen[i].shootingThen) << "the weapon is put away after the listeners heard";
        EXPECT_FALSE(copy->isNowShooting);
        EXPECT_EQ(copy->health->lastKillerId, bv);
    }
    // Checked for the killer's member alone. The others get the new count as a separate message,
    // so what they held at the moment of death is not fixed.
    EXPECT_EQ(seen[1].killerFragsThen, 1) << "the killer's member counts the frag before it hears of the death";
    for (CharacterMotor* copy : Copies(bv)) EXPECT_EQ(copy->health->FragsCount, 1) << "the frag count reaches every member";
    for (CharacterMotor* copy : Copies(cv)) EXPECT_EQ(copy->health->FragsCount, 0);
    for (CharacterMotor* copy : Copies(av)) EXPECT_EQ(copy->health->FragsCount, 0);
    EXPECT_EQ(Window(*b)->fragsCountUpdates, 1);
    EXPECT_EQ(Window(*c)->fragsCountUpdates, 0);
    EXPECT_EQ(a->ours()->LastKiller(), a->copyOf(bv));
    EXPECT_TRUE(Window(*a)->yourLastEnemyNameShown);
    EXPECT_EQ(Window(*a)->yourLastEnemyName, "Killer");
    EXPECT_FALSE(Window(*c)->yourLastEnemyNameShown);
    // The run summary reads the dead character.
    const auto summary = PlayerSummary(a->ctx);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->state, "Dead");
    EXPECT_EQ(summary->hp, 0.0f);

    // A dead character only flashes.
    const int flashes = Window(*a)->damageFXShown;
    Hit(*c, av, 10, cv);
    Steps(10);
    EXPECT_EQ(Window(*a)->damageFXShown, flashes + 1);
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i]->copyOf(av)->HP(), 0.0f);
        EXPECT_EQ(seen[i].deaths, 1);
        EXPECT_EQ(members[i]->copyOf(av)->health->lastKillerId, bv);
    }
    for (CharacterMotor* copy : Copies(cv)) EXPECT_EQ(copy->health->FragsCount, 0) << "hitting the dead earns nothing";
}

// Runs one kill per row and checks both the personal frags and the team scores on all members. A
// frag needs a networked killer who is not the victim and, in a team fight, is on the other team.
TEST_F(HealthTest, WhoEarnsTheFrag) {
    enum Killer { Other, Self, Nothing };
    struct Case {
        const char* what;
        GameMode mode;
        TeamID killerTeam, victimTeam;
        Killer killer;
        int frags;  // the killer's, on every member
        int teamA, teamB;
    };
    const Case cases[] = {
        {"free-for-all", GameMode::PvP, TeamID::None, TeamID::None, Other, 1, 0, 0},
        {"own weapon", GameMode::PvP, TeamID::None, TeamID::None, Self, 0, 0, 0},
        {"no networked source", GameMode::PvP, TeamID::None, TeamID::None, Nothing, 0, 0, 0},
        {"team mate", GameMode::TeamFight, TeamID::TeamA, TeamID::TeamA, Other, 0, 0, 0},
        {"other team", GameMode::TeamFight, TeamID::TeamB, TeamID::TeamA, Other, 1, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each row gets a new room, so frags and scores start from zero. ThreeMembers then points
        // a, b and c at the new members, as the old pointers are dead after the clear.
        members.clear();
        ThreeMembers();  // teams are set by hand below
        // Mode and teams are written on each member and copy by hand, after a plain PvP join,
        // because each member judges the kill from its own state.
        for (auto& m : members) GetMatchState(m->ctx).gameType = k.mode;
        for (CharacterMotor* copy : Copies(bv)) copy->myTeam = k.killerTeam;
        for (CharacterMotor* copy : Copies(av)) copy->myTeam = k.victimTeam;
        // With Other the source is bv, with Self it is av, and with Nothing it is 0. In the last
        // case the hit still goes through B's copy of A, so only the missing source can deny B the
        // frag.
        const int source = k.killer == Other ? bv : k.killer == Self ? av : 0;
        Hit(k.killer == Self ? *a : *b, av, 100, source);
        Steps(15);
        for (CharacterMotor* copy : Copies(av)) ASSERT_FALSE(copy->IsAlive());
        for (CharacterMotor* copy : Copies(bv)) EXPECT_EQ(copy->health->FragsCount, k.killer == Other ? k.frags : 0);
        for (CharacterMotor* copy : Copies(av)) EXPECT_EQ(copy->health->FragsCount, 0);
        for (CharacterMotor* copy : Copies(cv)) EXPECT_EQ(copy->health->FragsCount, 0);
        for (auto& m : members) {
            EXPECT_EQ(m->gc()->teamScores.TeamAScore, k.teamA);
            EXPECT_EQ(m->gc()->teamScores.TeamBScore, k.teamB);
        }
        if (k.killer == Nothing) {
            EXPECT_EQ(a->ours()->LastKiller(), nullptr);
            EXPECT_FALSE(Window(*a)->yourLastEnemyNameShown);
            // Long enough for the camera to have come on if there were a killer: the respawn test
            // below finds it on after the same 40 steps.
            Steps(40);
            EXPECT_FALSE(Cameras(*a)->killer()->enabled()) << "nothing to look at";
        }
    }
}

// Measures the delay in A's own game time, from the raise of the death event to the first step on
// which the camera is enabled.
TEST_F(HealthTest, TheKillerCameraComesOnAfterTheDelayOnTheVictimsMemberOnly) {
    ThreeMembers();
    double diedAt = -1;
    a->ours()->PlayerCrashed.Subscribe([&](CharacterMotor*) { diedAt = a->ctx.time().time; });
    Hit(*b, av, 100, bv);
    ASSERT_TRUE(PumpUntil([&] { return diedAt >= 0; }, 50));
    KillerCamera* killer = Cameras(*a)->killer();
    double onAt = -1;
    for (int i = 0; i < 60 && onAt < 0; ++i) {
        Step();
        if (killer->enabled()) onAt = a->ctx.time().time;
    }
    ASSERT_GE(onAt, 0);
    // The camera may not come on early, and it may be late by at most one step of 0.02 s, since
    // time moves in whole steps. The 1e-6 absorbs rounding.
    EXPECT_GE(onAt - diedAt, CharacterHealth::kKillerCameraDelay - 1e-6);
    EXPECT_LT(onAt - diedAt, CharacterHealth::kKillerCameraDelay + 0.02 + 1e-6);
    // The target must be A's local copy of the killer, as B's own object belongs to another
    // member's world.
    EXPECT_EQ(killer->target.get(), &a->copyOf(bv)->transform());
    EXPECT_FALSE(Cameras(*a)->fps()->enabled());
    for (Member* m : {b, c}) EXPECT_FALSE(Cameras(*m)->killer()->enabled());
}

// Waits until each member has a ghost, then follows A's ghost through its whole life by position
// and time.
TEST_F(HealthTest, TheGhostRisesOnEveryMemberAndIsGoneAfterThreeSeconds) {
    ThreeMembers();
    Hit(*b, av, 100, bv);
    // Refs instead of plain pointers, because a Ref reads as empty once its object is destroyed,
    // and that is how the test sees the ghost go.
    std::vector<engine::Ref<PlayerGhost>> ghosts(members.size());
    ASSERT_TRUE(PumpUntil([&] {
        for (size_t i = 0; i < members.size(); ++i) {
            auto found = members[i]->ctx.FindObjectsOfType<PlayerGhost>();
            // Recorded as a failure without leaving the wait, since a fatal assertion cannot be
            // used in a lambda that returns a value.
            if (found.size() > 1) ADD_FAILURE() << "one ghost per death";
            if (!found.empty()) ghosts[i] = found[0];
        }
        for (auto& g : ghosts)
            if (!g) return false;
        return true;
    }, 50));
    // The owner's ghost: born where the character stood, rising at its rate.
    PlayerGhost* ghost = ghosts[0].get();
    const double bornAt = a->ctx.time().time;
    const engine::Vector3 diedAt = a->ours()->transform().position();
    EXPECT_NEAR(ghost->transform().position().x, diedAt.x, 1e-4);
    EXPECT_NEAR(ghost->transform().position().z, diedAt.z, 1e-4);
    const float y0 = ghost->transform().position().y;
    EXPECT_NEAR(y0, diedAt.y, 0.03f);
    // 50 steps of 0.02 s make one second, so the ghost should have risen by its speed times 1.
    Steps(50);
    EXPECT_NEAR(ghost->transform().position().y - y0, PlayerGhost::kRiseSpeed * 1.0f, 0.03f);
    float highest = 0;
    // The height is stored before each step because the ghost cannot be asked once it is gone. The
    // limit of 4 seconds ends the loop if it stays.
    while (ghosts[0] && a->ctx.time().time - bornAt < 4) {
        highest = ghosts[0]->transform().position().y - diedAt.y;
        Step();
    }
    EXPECT_FALSE(ghosts[0]) << "gone after its lifetime";
    EXPECT_NEAR(a->ctx.time().time - bornAt, PlayerGhost::kLifetime, 0.05);
    EXPECT_NEAR(highest, PlayerGhost::kRiseSpeed * PlayerGhost::kLifetime, 0.05f);
    // A few more steps for the ghosts of the other members, which may have started slightly later
    // than A's.
    Steps(5);
    for (auto& g : ghosts) EXPECT_FALSE(g);
}

// A respawn has two stages: the collider and the move to a point come first, and the hit points
// return later. In between the character stands there with 0 hit points and cannot be hurt.
TEST_F(HealthTest, RespawnStandsAtARespawnPointAndHealsHalfASecondLater) {
    ThreeMembers();
    Hit(*b, av, 100, bv);
    Steps(40);
    ASSERT_TRUE(Cameras(*a)->killer()->enabled());
    // Moves the body away first, so that standing on a respawn point later can only be the work of
    // the respawn.
    a->ours()->transform().SetPosition({40, 0, 40});  // somewhere no respawn point is
    Steps(5);
    // The killer window's continue button.
    const double respawnedAt = a->ctx.time().time;
    a->In([&] {
        CarOrPlayerSwitcher::instance()->DisableKillerCamera();
        a->ours()->Respawn();
        return 0;
    });
    EXPECT_TRUE(ColliderOn(a->ours())) << "at once on the owner";
    EXPECT_EQ(a->ours()->health->lastDamagedMeViewId, 0);
    // The move is not immediate like the collider, so the position is read after a couple of
    // steps.
    Step();
    Step();
    const engine::Vector3 standsAt = a->ours()->transform().position();
    EXPECT_TRUE(AtARespawnPoint(*a, standsAt)) << standsAt.x << " " << standsAt.z;
    EXPECT_EQ(a->ours()->HP(), 0.0f) << "still down for half a second";
    // Nobody can hurt it meanwhile.
    Hit(*c, av, 10, cv);
    // Five steps are 0.1 s, well inside the half second, so the hit lands while the character is
    // still down.
    Steps(5);
    for (CharacterMotor* copy : Copies(av)) {
        EXPECT_TRUE(ColliderOn(copy));
        EXPECT_EQ(copy->HP(), 0.0f);
    }
    ASSERT_TRUE(PumpUntil([&] { return a->ours()->IsAlive(); }, 60));
    // One frame, then half a second.
    EXPECT_NEAR(a->ctx.time().time - respawnedAt, 0.02 + CharacterHealth::kRespawnHealDelay, 0.021);
    EXPECT_FLOAT_EQ(a->ours()->HP(), kMaxHP);
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) {
        EXPECT_FLOAT_EQ(copy->HP(), kMaxHP);
        EXPECT_TRUE(ColliderOn(copy));
    }
    EXPECT_TRUE(Cameras(*a)->fps()->enabled());
    EXPECT_EQ(PlayerSummary(a->ctx)->state, "Grounded");
    // Alive again: it can be hurt, and a new death is a new frag.
    Hit(*b, av, 100, bv);
    Steps(10);
    // One frag from the death at the start and one from this death. A respawn that failed to reset
    // the death step would leave the count at 1.
    for (CharacterMotor* copy : Copies(bv)) EXPECT_EQ(copy->health->FragsCount, 2);
}

// Leaving the pause works in two ways. A living character is on a respawn point at once, while a
// dead one goes through the full respawn with its delayed heal.
TEST_F(HealthTest, PauseParksAtTheHiddenPointAndLeavingItRespawnsTheDead) {
    ThreeMembers();
    const engine::Vector3 hidden = a->In([] { return ArenaScript::instance()->GetHiddedRespawnPoint()->position(); });
    a->In([&] { a->ours()->EnterPauseMode(); return 0; });
    EXPECT_EQ(a->ours()->transform().position(), hidden);
    EXPECT_EQ(PlayerSummary(a->ctx)->state, "Paused");
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) EXPECT_TRUE(copy->health->isInPauseMode);
    a->In([&] { a->ours()->OutFromPauseMode(); return 0; });
    // No step runs between the call and this check, unlike the dead character further down, which
    // needs two.
    EXPECT_TRUE(AtARespawnPoint(*a, a->ours()->transform().position()));
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) EXPECT_FALSE(copy->health->isInPauseMode);

    // Killed, the match ends (pause), then the player plays again: back at a respawn point with
    // full health half a second later, frags reset on every member.
    Hit(*a, bv, 100, av);
    Steps(10);
    ASSERT_EQ(a->ours()->health->FragsCount, 1);
    b->In([&] { b->ours()->EnterPauseMode(); return 0; });
    Steps(10);
    EXPECT_FALSE(b->ours()->IsAlive());
    b->In([&] { b->ours()->OutFromPauseMode(); return 0; });
    EXPECT_TRUE(ColliderOn(b->ours()));
    Steps(2);
    EXPECT_TRUE(AtARespawnPoint(*b, b->ours()->transform().position()));
    EXPECT_EQ(b->ours()->HP(), 0.0f);
    ASSERT_TRUE(PumpUntil([&] { return b->ours()->IsAlive(); }, 40));
    EXPECT_FLOAT_EQ(b->ours()->HP(), kMaxHP);

    // A holds one frag from killing B, so a reset that missed a member would show as a 1 on that
    // member's copy.
    a->In([&] { a->gc()->OnClickPlayAgain(); return 0; });
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) {
        EXPECT_EQ(copy->health->FragsCount, 0);
        EXPECT_FLOAT_EQ(copy->HP(), kMaxHP);
    }
}

// Each member has its own floor and its own copies, so a copy falling on B must not kill A. Only
// when the owner's own object falls does the death count, and then it has no killer even if
// someone hit A shortly before.
TEST_F(HealthTest, AFallBelowTheFloorIsADeathWithNoKillerThatOnlyTheOwnerDecides) {
    ThreeMembers();
    Hit(*b, av, 10, bv);  // B hit A a moment before
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) ASSERT_EQ(copy->health->lastDamagedMeViewId, bv);
    // B's floor catches B's copy of A: not B's to decide.
    b->copyOf(av)->transform().SetPosition({0, -38, 0});
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) {
        // 70 less the earlier hit of 10. Any further loss would mean that B's floor had decided
        // for A.
        EXPECT_FLOAT_EQ(copy->HP(), kMaxHP - 10);
        EXPECT_EQ(copy->health->DeathsCount, 0);
    }
    // A's own character goes below the floor.
    double diedAt = -1;
    a->ours()->PlayerCrashed.Subscribe([&](CharacterMotor*) { diedAt = a->ctx.time().time; });
    a->ours()->transform().SetPosition({0, -38, 0});
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) {
        EXPECT_FALSE(copy->IsAlive());
        EXPECT_EQ(copy->health->DeathsCount, 1);
        EXPECT_EQ(copy->health->lastKillerId, 0) << "no killer";
        EXPECT_EQ(copy->LastKiller(), nullptr);
    }
    for (CharacterMotor* copy : Copies(bv)) EXPECT_EQ(copy->health->FragsCount, 0) << "the last hit earns nothing from a fall";
    EXPECT_FALSE(Window(*a)->yourLastEnemyNameShown);
    Steps(40);
    EXPECT_FALSE(Cameras(*a)->killer()->enabled()) << "nobody to look at";
    // Back on the map by itself, on every member.
    ASSERT_TRUE(PumpUntil([&] {
        for (CharacterMotor* copy : Copies(av))
            if (!copy->IsAlive()) return false;
        return true;
    }, 400));
    // The expected time is the lock of the killer window, one frame of 0.02 s and the heal delay,
    // added up. Nobody presses a button here, so the respawn has to start by itself when the lock
    // ends.
    EXPECT_NEAR(a->ctx.time().time - diedAt,
                static_cast<float>(MyKillerWindow::kLockSeconds) + 0.02 + CharacterHealth::kRespawnHealDelay, 0.05);
    EXPECT_TRUE(AtARespawnPoint(*a, a->ours()->transform().position()));
    EXPECT_FLOAT_EQ(a->ours()->HP(), kMaxHP);
    EXPECT_TRUE(Cameras(*a)->fps()->enabled());
    Steps(10);
    for (CharacterMotor* copy : Copies(av)) {
        EXPECT_FLOAT_EQ(copy->HP(), kMaxHP);
        EXPECT_EQ(copy->health->DeathsCount, 1);
        EXPECT_NEAR(engine::Vector3::Distance(copy->transform().position(), a->ours()->transform().position()), 0, 0.05f)
            << "every copy follows to the respawn point";
    }
    EXPECT_EQ(PlayerSummary(a->ctx)->deaths, 1);
    EXPECT_NE(PlayerSummaryJson(*PlayerSummary(a->ctx)).find("\"deaths\":1"), std::string::npos);
}

// Blocks three points with other characters and lets A die and return twelve times, so that a
// choice which ignored who stands where would very likely be caught.
TEST_F(HealthTest, ARespawnNeverLandsOnAPointAnotherCharacterStandsOn) {
    ThreeMembers();
    Member& d = Join(GameMode::PvP);
    ASSERT_TRUE(PumpUntil([&] { return a->gc()->OtherPlayers.size() == 3; }));
    // B, C and D stand on three points of the map's six.
    std::vector<engine::Vector3> taken;
    const std::vector<engine::Vector3> points = a->In([] {
        std::vector<engine::Vector3> out;
        for (auto& p : ArenaScript::instance()->RespawnPoints) out.push_back(p->position());
        return out;
    });
    // The loop below uses points 1, 2 and 3, so there must be at least four, with point 0 left
    // free for A.
    ASSERT_GE(points.size(), 4u);
    for (Member* m : {b, c, &d}) {
        const engine::Vector3 p = points[taken.size() + 1];
        // Each character is moved by its own member, since the owner's position is the one the
        // other copies follow.
        m->ours()->transform().SetPosition(p);
        taken.push_back(p);
    }
    Steps(20);
    std::vector<engine::Vector3> landed;
    for (int life = 0; life < 12; ++life) {
        SCOPED_TRACE(life);
        Hit(*b, av, 100, bv);
        Steps(5);
        ASSERT_FALSE(a->ours()->IsAlive());
        a->In([&] { a->ours()->Respawn(); return 0; });
        Steps(2);
        const engine::Vector3 at = a->ours()->transform().position();
        EXPECT_TRUE(AtARespawnPoint(*a, at));
        for (const engine::Vector3& t : taken) EXPECT_FALSE(ArenaScript::StandsOn(at, t)) << at.x << " " << at.z;
        landed.push_back(at);
        // A must be alive before the next round, because a hit during the heal delay is ignored
        // and the death would not happen.
        ASSERT_TRUE(PumpUntil([&] { return a->ours()->IsAlive(); }, 60));
    }
    // Still random among the free ones.
    EXPECT_TRUE(std::any_of(landed.begin(), landed.end(), [&](engine::Vector3 p) { return !ArenaScript::StandsOn(p, landed[0]); }));
}

// The same call is made on the owner and on B's copy of the owner. B's own experience is read as
// well, since a mistake would credit the player on whose machine the copy lives.
TEST_F(HealthTest, ExperienceIsAddedOnlyByTheOwnersCopy) {
    ThreeMembers();
    const int before = a->In([] { return DataModel::PlayerExp(); });
    const int othersBefore = b->In([] { return DataModel::PlayerExp(); });
    a->In([&] { a->ours()->AddExp(15); return 0; });
    b->In([&] { b->copyOf(av)->AddExp(15); return 0; });
    EXPECT_EQ(a->In([] { return DataModel::PlayerExp(); }), before + 15);
    EXPECT_EQ(b->In([] { return DataModel::PlayerExp(); }), othersBefore) << "another's character earns us nothing";
}

// ---------------------------------------------------------------- a lone character

class LoneHealthTest : public chartest::SoloWorld {};

TEST_F(LoneHealthTest, TheGhostWearsGreyCopiesOfTheHatAndShoesButKeepsItsEyes) {
    ctx.CreateGameObject("Managers")->AddComponent<DataModel>(chartest::ShippedCatalog());
    CharacterMotor* me = Spawn({0, 0, 0});
    auto* wardrobe = me->GetComponent<PlayerClothingManager>();
    ASSERT_NE(wardrobe, nullptr);
    wardrobe->WearHat("hat_cap");
    wardrobe->WearShoes("shoes_boots");
    ASSERT_TRUE(wardrobe->Hat && wardrobe->ShoesLeft && wardrobe->ShoesRight);
    // Called directly on the character with source 0. There is no room here, so the death has
    // happened by the next line.
    me->ApplyDamage(100, 0);
    ASSERT_FALSE(me->IsAlive());
    Frames(2);
    auto ghosts = ctx.FindObjectsOfType<PlayerGhost>();
    ASSERT_EQ(ghosts.size(), 1u);
    PlayerGhost* ghost = ghosts[0];
    // The right shoe is expected with x scale -1, a mirror image, while the hat and the left shoe
    // keep 1.
    struct Worn { engine::Transform* pivot; float xScale; };
    for (Worn w : {Worn{ghost->hatPivot.get(), 1}, Worn{ghost->leftShoesPivot.get(), 1}, Worn{ghost->rightShoesPivot.get(), -1}}) {
        ASSERT_EQ(w.pivot->childCount(), 1);
        engine::Transform* copy = w.pivot->GetChild(0);
        EXPECT_TRUE(copy->gameObject().activeSelf());
        EXPECT_EQ(copy->localPosition(), engine::Vector3::zero());
        EXPECT_EQ(copy->localScale(), engine::Vector3(w.xScale, 1, 1));
    }
    int eyes = 0;
    // The true includes inactive objects, so a hidden part that kept its colours is found too.
    for (engine::MeshRenderer* r : ghost->gameObject().GetComponentsInChildren<engine::MeshRenderer>(true)) {
        if (r->gameObject().name() == kCrashedEyesName) {
            ++eyes;
            EXPECT_NE(r->sharedMaterial, ghost->grayMat);
        } else {
            EXPECT_EQ(r->sharedMaterial, ghost->grayMat) << r->gameObject().name();
        }
    }
    // Without this the eye check would pass on a ghost that has no eyes at all.
    EXPECT_GT(eyes, 0);
    EXPECT_FALSE(wardrobe->Hat->activeSelf()) << "the character's own hat stays hidden";
}

// The flags are set by hand, without a vehicle. On foot and on a motorbike a hit of 10 leaves 60,
// and in any other vehicle the rider keeps 70.
TEST_F(LoneHealthTest, ARiderTakesDamageOnlyOnAMotorbike) {
    struct Case { bool inCar, onMotorbike; float hp; };
    for (Case k : {Case{false, false, 60}, Case{true, false, kMaxHP}, Case{true, true, 60}}) {
        SCOPED_TRACE(std::to_string(k.inCar) + std::to_string(k.onMotorbike));
        CharacterMotor* me = Spawn({0, 0, 0});
        me->isInCar = k.inCar;
        me->health->seatedOnMotorbike = k.onMotorbike;
        // The receiver finds its target when it starts, so a hit before this frame would be
        // ignored and the rows that expect 60 would fail.
        Frames(1);
        me->GetComponent<DamageReciver2>()->Damage(10, 0);
        EXPECT_FLOAT_EQ(me->HP(), k.hp);
        ctx.Destroy(&me->gameObject());
        Frames(1);
    }
}

TEST_F(LoneHealthTest, HealingIsCappedAndNeverRaisesTheDead) {
    CharacterMotor* me = Spawn({0, 0, 0});
    Frames(1);
    DamageReciver2* receiver = me->GetComponent<DamageReciver2>();
    receiver->Damage(30, 0);
    // 40 are left after the damage, so the heal of 100 would give 140 without the cap.
    receiver->Heal(100);
    EXPECT_FLOAT_EQ(me->HP(), kMaxHP);
    receiver->Heal(-50);
    receiver->Heal(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(me->HP(), kMaxHP) << "a negative or broken heal is no heal";
    int deaths = 0;
    me->PlayerCrashed.Subscribe([&](CharacterMotor*) { ++deaths; });
    receiver->Damage(100, 0);
    ASSERT_FALSE(me->IsAlive());
    // Writing 0 to a character that already has 0 must not run the death step again.
    receiver->Heal(0);
    EXPECT_EQ(deaths, 1) << "a zero heal is no second death";
    EXPECT_FALSE(me->characterController->enabled());
    receiver->Heal(20);
    EXPECT_FLOAT_EQ(me->HP(), 20);
    // The hit points do rise to 20, but the collider stays off, so code must not take positive hit
    // points after a heal as proof of a finished respawn.
    EXPECT_FALSE(me->characterController->enabled()) << "healing is not a respawn";
}

// A receiver passes hits on to a component that implements the target interface on its object. The
// crate has one and the rock has none.
TEST_F(LoneHealthTest, AReceiverWithoutATargetIgnoresEverything) {
    struct Target : engine::Component, IDestroyable {
        float damage = 0, heal = 0;
        int from = -1;
        void ApplyDamage(float v, int f) override { damage += v; from = f; }
        void ApplyHeal(float v) override { heal += v; }
    };
    engine::GameObject* crate = ctx.CreateGameObject("crate");
    auto* target = crate->AddComponent<Target>();
    auto* receiver = crate->AddComponent<DamageReciver2>();
    receiver->Damage(5, 7);  // before it starts: no target yet
    Frames(1);
    receiver->Damage(5, 7);
    receiver->Heal(3);
    // 5 and not 10: the hit sent before the first frame was dropped, not kept for later.
    EXPECT_EQ(target->damage, 5);
    EXPECT_EQ(target->from, 7);
    EXPECT_EQ(target->heal, 3);
    engine::GameObject* rock = ctx.CreateGameObject("rock");
    auto* lone = rock->AddComponent<DamageReciver2>();
    Frames(1);
    EXPECT_EQ(lone->myTarget(), nullptr);
    // There is no value to check here. The calls must simply return without touching the null
    // target.
    lone->Damage(5, 7);
    lone->Heal(3);
}

TEST_F(LoneHealthTest, AHealthPickupHealsOnlyWhenMoreThanFiveAreMissing) {
    struct Case { float hp; float after; };
    // At 65 exactly 5 are missing, which is not enough to heal. At 64 the heal of 20 is capped at
    // 70, and at 40 it gives the full 60. The pickup is used up in all four rows.
    const Case cases[] = {{kMaxHP, kMaxHP}, {65, 65}, {64, kMaxHP}, {40, 60}};
    for (Case k : cases) {
        SCOPED_TRACE(k.hp);
        CharacterMotor* me = Spawn({0, 0, 0});
        engine::GameObject* pickup = ctx.CreateGameObject("LifeHeartPickup");
        pickup->SetTag(kLifeTag);
        pickup->transform().SetPosition({0, 0.5f, 3});
        pickup->AddComponent<engine::SphereCollider>(0.5f)->SetTrigger(true);
        // The tag and the trigger sit on the parent and the behaviour on its child, so taking the
        // pickup has to remove the parent for the ref to become empty.
        ctx.CreateGameObject("model", &pickup->transform())->AddComponent<LifeHeart>();
        engine::Ref<engine::GameObject> ref = pickup;
        Frames(2);
        // Set after the first frames and before the character starts walking, so the value is in
        // place when it reaches the pickup 3 units ahead.
        me->playerInfo.hitPoints = k.hp;
        me->moveNormalDir = {0, 1};
        ASSERT_GT(FramesUntil([&] { return !ref; }, 120), 0) << "walking into it takes it";
        EXPECT_FLOAT_EQ(me->HP(), k.after);
        ctx.Destroy(&me->gameObject());
        Frames(1);
    }
}

// The size set on the model before it starts is the final one. It begins near zero and grows
// evenly, so after 1 of 2 seconds it is half of 1.5, which is 0.75.
TEST_F(LoneHealthTest, TheHealthPickupGrowsToItsSizeOverTwoSeconds) {
    engine::GameObject* model = ctx.CreateGameObject("model");
    model->transform().SetLocalScale({1.5f, 1.5f, 1.5f});
    model->AddComponent<LifeHeart>();
    Frames(1);
    EXPECT_NEAR(model->transform().localScale().x, 0, 0.03f);
    Frames(60);  // 1 s
    EXPECT_NEAR(model->transform().localScale().x, 0.75f, 0.03f);
    EXPECT_EQ(model->transform().localScale().y, model->transform().localScale().x);
    // Brings the total to about 2.5 seconds, past the end of the growth, so this also shows that
    // the size stops at 1.5.
    Frames(90);
    EXPECT_NEAR(model->transform().localScale().x, 1.5f, 0.03f);
}

TEST_F(LoneHealthTest, AnAmmoGeneratorSwitchesItselfOff) {
    engine::GameObject* go = ctx.CreateGameObject("AmmoGenerator");
    go->AddComponent<AmmoGenerator>()->CreateBonusFromDelegate(1);
    // Checked without running a frame, so the object has to be off by the time the call returns.
    EXPECT_FALSE(go->activeSelf());
}

}  // namespace
