// Bots in a room: the master creates them as characters every member sees, they are never the
// local player, a person joining takes a place from one, the next master takes them over when
// the master leaves, their frags count, and they act only through a player's inputs.
#include <algorithm>
#include <set>

#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "game/bots/BotController.h"
#include "game/bots/BotManager.h"
#include "game/catalog/CatalogLoader.h"
#include "game/character/CharacterHealth.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using gametest::Member;
using gametest::RoomTest;

namespace {

class BotRoomTest : public RoomTest {
protected:
    BotRoomTest() { catalog = game::LoadCatalogDir(gametest::kRoomData + "/catalog").content; }

    // The first member creates a room of `places` whose master fills it with bots.
    Member& Create(int places, GameMode mode = GameMode::PvP) {
        Member& m = Add();
        StandStill(m);
        m.In([&] {
            MultiplayerController::SetGameType(mode);
            m.mc->selectedMapID = MapID::Empty;
            m.mc->roomBots = kMaxBots;
            m.mc->CreateRoom("match", places);
            return 0;
        });
        EXPECT_TRUE(PumpUntil([&] { return m.ours() != nullptr && m.gc()->isJoinedRoom; }));
        return m;
    }
    // The roster is under test here, not the brain: the bots a member drives stand still and
    // never shoot, so frags and deaths are only those the test deals.
    static void StandStill(Member& m) {
        GetBotSettings(m.ctx).scriptedBrain = [](const BotSenses&) { return BotCommand{}; };
    }
    Member& Join() {
        Member& m = RoomTest::Join();
        StandStill(m);
        return m;
    }

    std::vector<CharacterMotor*> BotsOn(Member& m) {
        return m.In([&] {
            std::vector<CharacterMotor*> out;
            for (const auto& r : m.gc()->OtherPlayers)
                if (CharacterMotor* c = r.get(); c && c->isBot() && !c->gameObject().destroyPending()) out.push_back(c);
            return out;
        });
    }
    std::multiset<std::string> BotNamesOn(Member& m) {
        std::multiset<std::string> names;
        for (CharacterMotor* b : BotsOn(m)) names.insert(b->playerInfo.name);
        return names;
    }
    // Every member sees `n` bots, the same ones by name.
    bool EverybodySeesBots(size_t n, int steps = 600) {
        return PumpUntil([&] {
            for (auto& m : members)
                if (BotsOn(*m).size() != n || BotNamesOn(*m) != BotNamesOn(*members.front())) return false;
            return true;
        }, steps);
    }
};

TEST_F(BotRoomTest, TheMasterFillsEmptyPlacesWithBotsThatEveryMemberSeesAndAPersonTakesOnesPlace) {
    Member& a = Create(4);
    ASSERT_TRUE(EverybodySeesBots(3));
    Member& b = Join();
    ASSERT_TRUE(EverybodySeesBots(2)) << "a person joining takes a bot's place";
    Steps(50);
    EXPECT_EQ(BotsOn(a).size(), 2u) << "and the roster does not refill it";

    const std::multiset<std::string> names = BotNamesOn(a);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "names are distinct";
    for (const std::string& n : names)
        EXPECT_NE(std::find(kBotNames.begin(), kBotNames.end(), n), kBotNames.end()) << n;
    for (CharacterMotor* bot : BotsOn(a)) {
        EXPECT_TRUE(bot->isMine()) << "the master owns its bots";
        EXPECT_FALSE(bot->isLocalPlayer());
        EXPECT_NE(bot->GetComponent<BotController>(), nullptr) << "the owner's copy is driven";
        EXPECT_EQ(bot->myTeam, TeamID::None);
    }
    for (CharacterMotor* bot : BotsOn(b)) {
        EXPECT_FALSE(bot->isMine());
        EXPECT_EQ(bot->GetComponent<BotController>(), nullptr) << "copies only follow the owner's stream";
    }
    // The cameras and the summary stay on the persons.
    for (Member* m : {&a, &b}) {
        CharacterMotor* me = m->ours();
        ASSERT_NE(me, nullptr);
        EXPECT_TRUE(me->isLocalPlayer());
        EXPECT_FALSE(me->isBot());
        const std::vector<CharacterScore> scores = m->In([&] { return m->gc()->Scores(); });
        ASSERT_EQ(scores.size(), 4u) << "two persons and two bots";
        EXPECT_FALSE(scores.front().bot) << "the local player comes first";
        EXPECT_EQ(std::count_if(scores.begin(), scores.end(), [](const CharacterScore& s) { return s.bot; }), 2);
    }
}

TEST_F(BotRoomTest, WhenTheMasterLeavesTheNextMasterTakesTheBotsOverWithoutDuplicates) {
    Member& a = Create(5);
    Member& b = Join();
    Member& c = Join();
    ASSERT_TRUE(EverybodySeesBots(2));
    const std::multiset<std::string> before = BotNamesOn(b);
    // A frag of one bot must come along with it.
    const std::string killerName = BotsOn(a).front()->playerInfo.name;
    a.In([&] {
        CharacterMotor* killer = BotsOn(a).front();
        BotsOn(a).back()->ApplyDamage(1000, killer->ViewId());
        return 0;
    });
    Steps(20);

    // As the game leaves a match: an inactive member, whose objects pass to the next master at once.
    a.In([&] { a.net->client().LeaveRoom(true); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return b.net->client().IsMasterClient(); }));
    members.erase(members.begin());  // a is gone; b is the new master
    ASSERT_TRUE(PumpUntil([&] { return b.net->client().IsMasterClient(); }));
    Steps(300);
    EXPECT_TRUE(b.ctx.log().CapturedContains("took \"" + killerName + "\" over"));
    ASSERT_TRUE(EverybodySeesBots(3)) << "a's place too is a bot's now";
    std::multiset<std::string> after = BotNamesOn(b);
    for (const std::string& n : before) EXPECT_EQ(after.count(n), 1u) << n << " survived, once";
    for (CharacterMotor* bot : BotsOn(b)) {
        EXPECT_TRUE(bot->isMine());
        EXPECT_EQ(bot->view()->creatorActorNr(), b.net->client().LocalActor()) << "taken on as b's own";
        EXPECT_NE(bot->GetComponent<BotController>(), nullptr);
    }
    for (CharacterMotor* bot : BotsOn(c)) {
        EXPECT_FALSE(bot->isMine());
        if (bot->playerInfo.name == killerName) {
            EXPECT_EQ(bot->health->FragsCount, 1) << "its frag came along";
        }
    }
    Steps(100);
    EXPECT_EQ(BotsOn(c).size(), 3u) << "and nothing is dropped later";
}

TEST_F(BotRoomTest, KillsByAndOfBotsCountForTheKillersOwnMemberOnly) {
    Member& a = Create(4);
    Member& b = Join();
    ASSERT_TRUE(EverybodySeesBots(2));
    ASSERT_TRUE(PumpUntil([&] { return a.copyOf(b.viewOf(b.ours())) && b.copyOf(a.viewOf(a.ours())); }));
    auto frags = [](CharacterMotor* m) { return m->health->FragsCount; };
    const int bot1 = a.viewOf(BotsOn(a)[0]), bot2 = a.viewOf(BotsOn(a)[1]);
    const int pa = a.viewOf(a.ours()), pb = b.viewOf(b.ours());
    struct Case {
        const char* what;
        Member* by;   // the member whose copy reports the damage
        int killer, victim;
    } cases[] = {
        {"a bot kills a bot", &a, bot1, bot2},
        {"a person on another member kills a bot", &b, pb, bot1},
        {"a bot kills the master's own person", &a, bot2, pa},
        {"the master's person kills its own bot", &a, pa, bot2},
        {"a bot kills a person on another member", &a, bot1, pb},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int before = frags(a.copyOf(k.killer));
        k.by->In([&] { k.by->copyOf(k.victim)->ApplyDamage(1000, k.killer); return 0; });
        Steps(20);
        for (auto& m : members) EXPECT_EQ(frags(m->copyOf(k.killer)), before + 1) << "counted once, seen by all";
        // Back to life for the next case.
        ASSERT_TRUE(PumpUntil([&] { return a.copyOf(k.victim)->IsAlive() && b.copyOf(k.victim)->IsAlive(); }));
    }
    for (auto& m : members) {
        const auto scores = m->In([&] { return m->gc()->Scores(); });
        int total = 0;
        for (const CharacterScore& s : scores) total += s.frags;
        EXPECT_EQ(total, 5);
    }
}

TEST_F(BotRoomTest, AScriptedBotMovesAndShootsThroughThePlayersInputs) {
    Member& a = Create(2);
    ASSERT_TRUE(EverybodySeesBots(1));
    Steps(100);
    CharacterMotor* bot = BotsOn(a).front();
    BotController* ctl = bot->GetComponent<BotController>();
    ASSERT_NE(ctl, nullptr);
    const engine::Vector3 start = bot->transform().position();
    ctl->scriptedBrain = [start](const BotSenses& s) {
        BotCommand c;
        c.moveDirection = {1, 0, 0};  // world +x, whichever way it faces
        c.aimPoint = start + engine::Vector3{20, 1, 0};
        c.shoot = s.time > 0;
        return c;
    };
    Steps(100);
    const engine::Vector3 moved = bot->transform().position() - start;
    EXPECT_GT(moved.x, 3) << "walked along +x";
    EXPECT_LT(std::abs(moved.z), 1);
    EXPECT_GT(bot->shotsFired, 0) << "the trigger was pulled through StartShoot";
    EXPECT_GT(ctl->thinks, 100);
}

// Sight is not asked every frame, but a kept answer never lags far: a wall put between the bot
// and the person hides the person within a fifth of a second, and its removal shows them as soon.
TEST_F(BotRoomTest, ABotsSightOfAnEnemyFollowsAWallComingAndGoingWithinAFifthOfASecond) {
    Member& a = Create(2);
    ASSERT_TRUE(EverybodySeesBots(1));
    CharacterMotor* bot = BotsOn(a).front();
    CharacterMotor* person = a.ours();
    BotController* ctl = bot->GetComponent<BotController>();
    ASSERT_NE(ctl, nullptr);
    std::vector<bool> seen;  // the person's visibility, one entry a frame
    ctl->scriptedBrain = [&](const BotSenses& s) {
        for (const BotEnemy& e : s.enemies)
            if (e.viewId == person->ViewId()) seen.push_back(e.visible);
        return BotCommand{};
    };
    a.In([&] {
        bot->transform().SetPosition({0, 0.1f, -6});
        person->transform().SetPosition({0, 0.1f, 6});
        return 0;
    });
    Steps(20);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back()) << "in the open";
    // Frames from a change until the bot's senses agree with it.
    auto framesUntil = [&](bool visible) {
        const size_t from = seen.size();
        for (int i = 0; i < 50; ++i) {
            for (size_t k = from; k < seen.size(); ++k)
                if (seen[k] == visible) return static_cast<int>(k - from);
            Step();
        }
        return 1000;
    };
    engine::GameObject* wall = a.In([&] {
        engine::GameObject* w = a.ctx.CreateGameObject("Wall");
        w->transform().SetPosition({0, 2, 0});
        w->AddComponent<engine::BoxCollider>(engine::Vector3{8, 4, 0.5f});
        return w;
    });
    EXPECT_LE(framesUntil(false), 11) << "the wall hides the person";
    Steps(30);
    EXPECT_FALSE(seen.back()) << "and goes on hiding them";
    a.In([&] { a.ctx.Destroy(wall); return 0; });
    EXPECT_LE(framesUntil(true), 11) << "seen again once it is gone";
}

}  // namespace
