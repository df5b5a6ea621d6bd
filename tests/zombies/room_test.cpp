// Zombie survival in rooms on the virtual clock: the master's spawns and waves, the spawn cap,
// owner-only hit points, attacks by reach, and a master change in a room of three.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "game/bots/BotController.h"
#include "game/bots/BotManager.h"
#include "game/catalog/CatalogLoader.h"
#include "game/ui/GameWindow.h"
#include "game/ui/MatchScreens.h"
#include "game/zombies/ZombieBot.h"
#include "game/zombies/ZombieManager.h"
#include "game/zombies/ZombieTemplates.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using namespace game::zombies;
using gametest::Member;
using Zombie = game::zombies::BotController;

namespace {

// The helpers take the Member they work on, because members keep their own manager, roster and
// zombie objects; state read from one says nothing about what another has received. Joining twice
// or more in a test puts the members in the same room, and the tests treat the first to join as
// the master.
class ZombieRoomTest : public gametest::RoomTest {
protected:
    Member& JoinSurvival() { return Join(GameMode::ZombieSurvival, MapID::ZArena1); }

    static ZombieManager* Manager(Member& m) { return m.ctx.FindObjectOfType<ZombieManager>(); }
    // Skips roster references that have gone empty and objects already waiting to be destroyed. A
    // dead zombie whose body still lies there is included, so callers that care must check dead()
    // themselves.
    static std::vector<Zombie*> ZombiesOn(Member& m) {
        std::vector<Zombie*> out;
        for (const auto& r : GetZombieRoster(m.ctx).zombies)
            if (Zombie* z = r.get(); z && !z->gameObject().destroyPending()) out.push_back(z);
        return out;
    }
    // View ids are the same across members while the object pointers differ, so these sets are
    // what tests compare to see whether two members hold the same zombies.
    static std::set<int> ViewsOn(Member& m) {
        std::set<int> ids;
        for (Zombie* z : ZombiesOn(m)) ids.insert(z->ViewId());
        return ids;
    }
    // Instantiating through m's network view makes the zombie m's own, whether or not m is the
    // master. Returns null when nothing was made or the object carries no InvZombie.
    static Zombie* Spawn(Member& m, const char* kind, engine::Vector3 at) {
        return m.In([&]() -> Zombie* {
            engine::GameObject* go = m.net->Instantiate(kind, at, engine::Quaternion::identity());
            return go ? go->GetComponent<InvZombie>() : nullptr;
        });
    }
    // Seconds of the virtual clock.
    void Run(double seconds) { Steps(static_cast<int>(std::lround(seconds / 0.02))); }
};

TEST_F(ZombieRoomTest, TheMasterWritesTheStartSpawnsEverySixSecondsAndAdvancesTheWave) {
    Member& a = JoinSurvival();
    ZombieManager* zm = Manager(a);
    ASSERT_NE(zm, nullptr) << "a survival map has its manager";
    ASSERT_TRUE(PumpUntil([&] { return zm->zstarttime.has_value(); }));
    double room = 0;
    // The start must be in the room's properties, not just in the master's manager, since later
    // joiners and the next master take it from there.
    ASSERT_TRUE(a.net->client().RoomProperty(kZStartTimeKey)->AsNumber(room));
    EXPECT_DOUBLE_EQ(room, *zm->zstarttime);
    std::vector<int> shown;
    auto token = a.In([&] { return ZombieManager::WaveChanged().Subscribe([&](int w) { shown.push_back(w); }); });
    // Counted as a difference, so zombies made before this point do not upset the expected three.
    const int before = GetZombieRoster(a.ctx).spawned;
    Run(13.5);  // spawns at 1, 7 and 13 s
    EXPECT_EQ(GetZombieRoster(a.ctx).spawned - before, 3);
    for (Zombie* z : ZombiesOn(a)) {
        EXPECT_NE(std::find(kZombieKinds.begin(), kZombieKinds.end(), z->kind), kZombieKinds.end());
        EXPECT_TRUE(z->isMine());
    }
    EXPECT_EQ(zm->currentWave, 0);
    ASSERT_TRUE(PumpUntil([&] { return zm->currentWave == 1; }, 1600));
    // The wave turns on the first frame past 40 s of server time since the written start. The
    // upper bound leaves five steps of 0.02 s for it to be noticed.
    const double at = a.net->ServerTime() - *zm->zstarttime;
    EXPECT_GT(at, 40.0);
    EXPECT_LT(at, 40.1);
    // Exactly one event with index 1: nothing is announced for wave 0, and the change is not
    // repeated on later frames.
    EXPECT_EQ(shown, std::vector<int>{1});
    GameWindow* window = a.In([] { return GameWindow::instance(); });
    ASSERT_TRUE(window && window->fragsWidget);
    EXPECT_EQ(window->fragsWidget->waveText, "2") << "the HUD shows the wave counted from 1";
    // The callback writes to the local vector by reference, so it must be gone before the test
    // returns.
    a.In([&] { ZombieManager::WaveChanged().Unsubscribe(token); return 0; });
}

TEST_F(ZombieRoomTest, SpawnSkipsAboveTwentyZombiesCountingSandboxOnes) {
    Member& a = JoinSurvival();
    ZombieManager* zm = Manager(a);
    ASSERT_NE(zm, nullptr);
    std::vector<Zombie*> made;
    // Set out in a row 3 units apart, from x = 200 to x = 260, so that they do not start inside
    // one another.
    for (int i = 0; i < 21; ++i) made.push_back(Spawn(a, kZombieWalker, {200.0f + 3 * i, 50, 200}));
    ZombieRoster& roster = GetZombieRoster(a.ctx);
    // At least 21, not exactly, because the manager may have spawned some of its own by now.
    ASSERT_GE(roster.InvZombieCount(), 21);
    // Take the manager's own spawns out of the count so that exactly 21 remain.
    for (Zombie* z : ZombiesOn(a))
        if (std::find(made.begin(), made.end(), z) == made.end()) z->gameObject().SetActive(false);
    ASSERT_EQ(roster.InvZombieCount(), 21);
    int spawned = roster.spawned;
    // Called directly rather than waiting for the spawn timer, so one call is one attempt. The
    // roster's spawned counter shows whether it made a zombie.
    a.In([&] { zm->CreateZombie(); return 0; });
    EXPECT_EQ(roster.spawned, spawned) << "21 alive: none more";
    // Deactivating takes a zombie out of the count at once, with no step needed. The limit blocks
    // at 21 and lets 20 through, so the room can reach 21 but a spawn never starts from there.
    made.back()->gameObject().SetActive(false);
    ASSERT_EQ(roster.InvZombieCount(), 20);
    a.In([&] { zm->CreateZombie(); return 0; });
    EXPECT_EQ(roster.spawned, spawned + 1) << "20 alive: one more";
}

TEST_F(ZombieRoomTest, TwoDamagesTogetherKillOnceAndBadDamageIsIgnored) {
    Member& a = JoinSurvival();
    Zombie* z = Spawn(a, kZombieWalker, {150, 50, 150});
    ASSERT_NE(z, nullptr);
    const float full = z->hp;
    // The comparison is exact: a negative amount must not heal, and a NaN must not get into hp,
    // where later comparisons with it would be false.
    for (float bad : {NAN, INFINITY, -INFINITY, -5.0f, 0.0f}) {
        a.In([&] { z->ApplyDamage(bad, 0); return 0; });
        EXPECT_EQ(z->hp, full) << bad;
    }
    ZombieRoster& roster = GetZombieRoster(a.ctx);
    const int killed = roster.killed;
    int deaths = 0;
    auto token = roster.Died.Subscribe([&](Zombie* who) { deaths += who == z; });
    // The hits land in one call with no step between them. The first leaves 40% of full, the
    // second kills, and the third strikes a zombie already dead, which must not raise Died or the
    // killed count again.
    a.In([&] {
        z->ApplyDamage(full * 0.6f, 0);
        z->ApplyDamage(full * 0.6f, 0);
        z->ApplyDamage(full, 0);
        return 0;
    });
    EXPECT_TRUE(z->dead());
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(roster.killed, killed + 1);
    roster.Died.Unsubscribe(token);
    // The id is taken now because z must not be touched once the body is destroyed; from here the
    // zombie is looked up by view.
    const int view = z->ViewId();
    // 2.3 s and then 0.4 s more put the two checks on either side of the 2.5 s removal.
    Run(2.3);
    EXPECT_NE(a.net->FindView(view), nullptr) << "the body stays a while";
    Run(0.4);
    EXPECT_EQ(a.net->FindView(view), nullptr) << "and is gone after 2.5 s";
}

TEST_F(ZombieRoomTest, HitPointsComeOnlyFromTheZombiesOwner) {
    Member& a = JoinSurvival();
    Member& b = JoinSurvival();
    Zombie* z = Spawn(a, kZombieBrute, {150, 50, 150});
    ASSERT_NE(z, nullptr);
    const int view = z->ViewId();
    ASSERT_TRUE(PumpUntil([&] { return b.net->FindView(view) != nullptr; }));
    // This is b's own object for the same view, separate from z, which belongs to a.
    Zombie* copy = b.net->FindView(view)->GetComponent<Zombie>();
    // b claims the zombie is dead: neither copy believes it.
    b.In([&] { copy->view()->RPC(kZombieUpdateHP, net::RpcTarget::All, 0.0f); return 0; });
    Steps(10);
    EXPECT_FALSE(z->dead());
    EXPECT_FALSE(copy->dead());
    // b's damage goes to the owner, which decides for both.
    b.In([&] { copy->ApplyDamage(10000, 0); return 0; });
    // Waiting on b's copy covers the round trip: the damage travels to a, a decides, and the
    // result comes back. By then z must be dead too.
    ASSERT_TRUE(PumpUntil([&] { return copy->dead(); }, 50));
    EXPECT_TRUE(z->dead());
}

TEST_F(ZombieRoomTest, AttackStartsInsideReachAndStrikesAtReach) {
    Member& a = JoinSurvival();
    CharacterMotor* ours = a.ours();
    ASSERT_NE(ours, nullptr);
    Zombie* z = Spawn(a, kZombieWalker, {0, 40, 0});
    ASSERT_NE(z, nullptr);
    const float reach = z->attackDist;
    struct Case { float distance; bool starts; bool strikes; };
    // Starting an attack needs a distance strictly below reach, while a strike still lands at
    // exactly reach. The middle row, at reach itself, tells the two rules apart.
    const Case cases[] = {{reach - 0.01f, true, true}, {reach, false, true}, {reach + 0.01f, false, false}};
    for (const Case& c : cases) {
        // The whole case runs without a step, so neither body moves between placing and checking.
        // Ending the former attack and refilling hit points keeps one case from leaking into the
        // next.
        a.In([&] {
            if (z->isAttacking) z->StopAttack();
            z->transform().SetPosition({0, 40, 0});
            ours->transform().SetPosition({c.distance, 40, 0});
            ours->playerInfo.hitPoints = static_cast<float>(ours->playerInfo.max_hp);
            z->targetPlayer = ours;
            z->CheckAttack();
            EXPECT_EQ(z->isAttacking, c.starts) << c.distance;
            const float hp = ours->HP();
            // Called even when no attack began, so that the strike's own distance check is tested
            // apart from the start check.
            z->DamageTarget();
            EXPECT_EQ(ours->HP() < hp, c.strikes) << c.distance;
            return 0;
        });
    }
    // Once attacking, stepping back to reach stops it.
    a.In([&] {
        ours->transform().SetPosition({reach - 0.5f, 40, 0});
        z->CheckAttack();
        EXPECT_TRUE(z->isAttacking);
        ours->transform().SetPosition({reach, 40, 0});
        z->CheckAttack();
        EXPECT_FALSE(z->isAttacking);
        return 0;
    });
}

TEST_F(ZombieRoomTest, AfterTheMasterLeavesTheNextOneCarriesOnWithoutDuplicates) {
    Member& a = JoinSurvival();
    Member& b = JoinSurvival();
    Member& c = JoinSurvival();
    ASSERT_TRUE(AllSeeEachOther());
    // A sandbox-style zombie of c's own: it stays c's through the change.
    Zombie* own = Spawn(c, kZombieCrawler, {120, 50, 120});
    ASSERT_NE(own, nullptr);
    const int ownView = own->ViewId();
    ASSERT_TRUE(PumpUntil([&] { return GetZombieRoster(a.ctx).spawned >= 3; }));
    // Gives the latest spawn time to reach b and c before their sets are compared.
    Steps(20);
    ASSERT_EQ(ViewsOn(b), ViewsOn(c));
    ZombieManager* zb = Manager(b);
    ZombieManager* zc = Manager(c);
    ASSERT_TRUE(zb && zc);
    // A member who is not the master holds the start time but must not spawn, or the room would
    // get zombies twice.
    EXPECT_FALSE(zb->spawning());
    EXPECT_EQ(zb->zstarttime, Manager(a)->zstarttime);

    a.In([&] { a.net->client().LeaveRoom(true); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return b.net->client().IsMasterClient(); }));
    // Drops the departed member from the fixture. From here on a must not be used; the references
    // to b and c are still needed.
    members.erase(members.begin());
    Steps(5);
    EXPECT_TRUE(zb->spawning());
    EXPECT_FALSE(zc->spawning());
    const size_t before = ViewsOn(b).size();
    // Thirteen seconds hold at least two spawns six seconds apart, wherever in the cycle the
    // change of master fell.
    Run(13);
    const std::set<int> onB = ViewsOn(b);
    EXPECT_EQ(onB, ViewsOn(c)) << "both see the same zombies";
    EXPECT_GE(onB.size(), before + 2) << "b spawns now";
    // Two kinds of ownership are told apart: the zombie c made stays c's, and the living ones that
    // a owned or b has since spawned are b's. Dead ones are passed over.
    for (Zombie* z : ZombiesOn(b)) {
        if (z->ViewId() == ownView) {
            EXPECT_FALSE(z->isMine());
            EXPECT_FALSE(z->hunting()) << "c's zombie is hunted for by c";
        } else if (!z->dead()) {
            EXPECT_TRUE(z->isMine()) << "the leaver's zombies are b's now";
            EXPECT_TRUE(z->hunting());
        }
    }
    Zombie* ownOnC = c.net->FindView(ownView)->GetComponent<Zombie>();
    EXPECT_TRUE(ownOnC->isMine());
    EXPECT_TRUE(ownOnC->hunting()) << "c's zombie keeps hunting on c";
    // The waves go on from the start a wrote.
    ASSERT_TRUE(PumpUntil([&] { return zc->currentWave == 1; }, 2100));
    EXPECT_EQ(zb->currentWave, 1);
    EXPECT_GT(b.net->ServerTime() - *zb->zstarttime, 40.0);
}

TEST_F(ZombieRoomTest, WaveChangesComeOnlyFromTheMasterAndStayInsideTheWaves) {
    Member& a = JoinSurvival();
    Member& b = JoinSurvival();
    ZombieManager* za = Manager(a);
    ZombieManager* zb = Manager(b);
    ASSERT_TRUE(za && zb);
    // Sends the wave message straight through the manager's view, past the schedule. The sender
    // gets it as well, so its own handler is tested too.
    auto send = [&](Member& from, int wave) {
        from.In([&] { Manager(from)->GetComponent<engine::NetworkView>()->RPC(kWaveChangedR, net::RpcTarget::All, wave); return 0; });
        Steps(10);
    };
    send(b, 5);
    EXPECT_EQ(za->currentWave, 0) << "b is not the master";
    EXPECT_EQ(zb->currentWave, 0);
    struct Case { int sent, shown; };
    // The index is clamped to the twelve waves: -3 becomes 0 and 99 becomes 11. Sending 4 after
    // that shows the master's word is taken even when it moves the wave back.
    for (const Case c : {Case{-3, 0}, Case{99, 11}, Case{4, 4}}) {
        send(a, c.sent);
        EXPECT_EQ(za->currentWave, c.shown) << c.sent;
        EXPECT_EQ(zb->currentWave, c.shown) << c.sent;
        EXPECT_EQ(zb->CurrentWave().spawnChances, (std::vector<float>{3, 3, 3, 1}));
    }
}

TEST_F(ZombieRoomTest, AMemberWithoutTheStartTimeReadsItWhenItTurnsUp) {
    Member& a = JoinSurvival();
    // The master's own write must be done first, or it could come after the removal below and put
    // the property back.
    ASSERT_TRUE(PumpUntil([&] { return Manager(a)->zstarttime.has_value(); }));
    // Setting the key to an empty Value removes it from the room, so the same lambda serves for
    // deleting and writing.
    auto write = [&](net::Value v) {
        a.In([&] {
            net::PropertyUpdate u;
            u.set = {{kZStartTimeKey, v}};
            a.net->client().SetRoomProperties(u);
            return 0;
        });
    };
    write(net::Value());  // gone from the room
    Steps(5);
    Member& b = JoinSurvival();
    Steps(20);
    ZombieManager* zb = Manager(b);
    ASSERT_NE(zb, nullptr);
    EXPECT_FALSE(zb->zstarttime.has_value());
    // A value that a did not write as its own start, so b can only have it from this update. b
    // joined without one and must keep looking after the join.
    write(net::Value(123.5));
    ASSERT_TRUE(PumpUntil([&] { return zb->zstarttime.has_value(); }, 50));
    EXPECT_DOUBLE_EQ(*zb->zstarttime, 123.5);
}

TEST_F(ZombieRoomTest, ATargetThatLeavesIsDroppedNotUsed) {
    Member& a = JoinSurvival();
    Member& b = JoinSurvival();
    ASSERT_TRUE(AllSeeEachOther());
    const int bView = b.viewOf(b.ours());
    CharacterMotor* bOnA = a.copyOf(bView);
    ASSERT_NE(bOnA, nullptr);
    // Spawned on the very spot where a sees b's character, so the distance is within reach at
    // once.
    Zombie* z = Spawn(a, kZombieRunner, bOnA->transform().position());
    ASSERT_NE(z, nullptr);
    a.In([&] { z->targetPlayer = bOnA; z->CheckAttack(); return 0; });
    EXPECT_TRUE(z->isAttacking);
    b.In([&] { b.net->client().LeaveRoom(true); return 0; });
    // Once this holds, a's copy is gone and bOnA must not be used again.
    ASSERT_TRUE(PumpUntil([&] { return a.copyOf(bView) == nullptr; }));
    // Both calls have to cope with a target that vanished in mid-attack. The zombie's reference
    // then reads as null instead of pointing at the destroyed character.
    a.In([&] {
        z->CheckAttack();
        z->DamageTarget();
        return 0;
    });
    EXPECT_EQ(z->targetPlayer.get(), nullptr);
}

TEST_F(ZombieRoomTest, BotsSenseZombiesAsEnemiesAndTheCharactersAsMates) {
    catalog = LoadCatalogDir(gametest::kRoomData + "/catalog").content;
    Member& a = Add();
    // An empty command keeps the bot from acting by itself, so what Sense returns by hand is all
    // that is examined.
    GetBotSettings(a.ctx).scriptedBrain = [](const BotSenses&) { return BotCommand{}; };
    // The room is created by hand rather than through JoinSurvival, because roomBots has to be set
    // before CreateRoom.
    a.In([&] {
        MultiplayerController::SetGameType(GameMode::ZombieSurvival);
        a.mc->selectedMapID = MapID::ZArena1;
        a.mc->roomBots = 1;
        a.mc->CreateRoom("match", 2);
        return 0;
    });
    // Qualified because both game and game::zombies have a BotController, and with both namespaces
    // in use the bare name would be ambiguous.
    game::BotController* bot = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        if (!a.gc()) return false;
        for (const auto& r : a.gc()->OtherPlayers)
            if (CharacterMotor* c = r.get(); c && c->isBot()) bot = c->GetComponent<game::BotController>();
        return bot != nullptr;
    }));
    Zombie* z = Spawn(a, kZombieBrute, bot->transform().position() + engine::Vector3{4, 0, 0});
    ASSERT_NE(z, nullptr);
    const BotSenses s = a.In([&] { return bot->Sense(0.02f); });
    ASSERT_EQ(s.enemies.size(), 1u) << "the zombie, not the person";
    EXPECT_EQ(s.enemies[0].viewId, z->ViewId());
    // The aim point has to lie above the zombie's own position, so a bot does not shoot at its
    // base.
    EXPECT_GT(s.enemies[0].aimPoint.y, z->transform().position().y);
    EXPECT_EQ(s.mates.size(), 1u) << "the person stands with the bot";
    a.In([&] { z->ApplyDamage(10000, 0); return 0; });
    // No step runs between the kill and this call, so the body is still there; it is the dead
    // state that removes it from the enemies.
    EXPECT_TRUE(a.In([&] { return bot->Sense(0.02f); }).enemies.empty()) << "a dead zombie is no enemy";
}

TEST_F(ZombieRoomTest, WithoutAWalkableMeshAWalkerWalksAtFourAndStopsToAttack) {
    Member& a = Join(GameMode::Sandbox, MapID::Empty);
    CharacterMotor* ours = a.ours();
    ASSERT_NE(ours, nullptr);
    Steps(20);
    const engine::Vector3 feet = ours->transform().position();
    Zombie* z = Spawn(a, kZombieWalker, feet + engine::Vector3{12, 0, 0});
    ASSERT_NE(z, nullptr);
    // Height is left out, since the two objects may stand at different heights above the same
    // ground.
    auto apart = [&] {
        engine::Vector3 d = z->transform().position() - ours->transform().position();
        d.y = 0;
        return d.magnitude();
    };
    Steps(5);  // its first target choice, and the ground under it
    const float from = apart();
    Run(1);
    // The character stands still, so the loss of distance in one second is the zombie's walking
    // speed.
    EXPECT_NEAR(from - apart(), 4.0f, 0.2f) << "4 units a second on level ground";
    ASSERT_TRUE(PumpUntil([&] { return z->isAttacking; }, 300));
    const engine::Vector3 at = z->transform().position();
    Steps(10);
    engine::Vector3 moved = z->transform().position() - at;
    moved.y = 0;
    // Ten steps are 0.2 s, in which a zombie still walking at 4 units a second would cover 0.8
    // units, far above this limit.
    EXPECT_LT(moved.magnitude(), 0.05f) << "it stands while it attacks";
}

}  // namespace
