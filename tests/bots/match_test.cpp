// Bots playing with their own brains in one process: a duel ends at every difficulty, team mates
// are never shot, teams stay even as bots join, and a seed repeats a match on the virtual clock.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <memory>
#include <vector>

#include "engine/core/Transform.h"
#include "game/bots/BotController.h"
#include "game/bots/BotManager.h"
#include "game/catalog/CatalogLoader.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterHealth.h"
#include "game/content/MapNav.h"
#include "game/weapons/Weapons.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using gametest::Member;

namespace {

// One room server and its creator, a person whose room the master fills with bots. Each world
// has its own clock and network, so two of them run side by side without touching each other.
struct BotWorld {
    BotWorld(GameMode mode, int bots, BotDifficulty difficulty, std::uint64_t seed, MapID map = MapID::Empty)
        : network(clock, 5) {
        listener = network.Listen("server");
        server = std::make_unique<net::Server>(*listener, clock);
        catalog = LoadCatalogDir(gametest::kRoomData + "/catalog").content;
        member = std::make_unique<Member>(clock, network, true, &catalog);
        Member& m = *member;
        EXPECT_TRUE(PumpUntil([&] { return m.net->client().InLobby(); }));
        GetBotSettings(m.ctx).seed = seed;
        if (map != MapID::Empty) RegisterMapNav(m.ctx);  // walked on its mesh, as in the game
        m.In([&] {
            MultiplayerController::SetGameType(mode);
            m.mc->selectedMapID = map;
            m.mc->roomBots = bots;
            m.mc->roomBotDifficulty = static_cast<int>(difficulty);
            m.mc->CreateRoom("match", bots + 1);
            return 0;
        });
        EXPECT_TRUE(PumpUntil([&] { return m.ours() && m.gc()->isJoinedRoom && Bots().size() == static_cast<size_t>(bots); }));
    }
    void Step() {
        clock.Advance(0.02);
        server->Service();
        member->ctx.StepBy(0.02);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    template <class P> bool PumpUntil(P pred, int steps = 1500) {
        for (int i = 0; i < steps && !pred(); ++i) Step();
        return pred();
    }
    std::vector<CharacterMotor*> Bots() {
        return member->In([&] {
            std::vector<CharacterMotor*> out;
            if (GameController* gc = GameController::instance())
                for (const auto& r : gc->OtherPlayers)
                    if (CharacterMotor* c = r.get(); c && c->isBot() && !c->gameObject().destroyPending()) out.push_back(c);
            return out;
        });
    }
    // The person leaves the fight: dead, it waits for a continue nobody presses.
    void PersonOut() {
        member->In([&] { member->ours()->ApplyDamage(10000, 0); return 0; });
        Steps(2);
    }
    int Deaths(CharacterMotor* m) { return m->health->DeathsCount; }

    net::ManualClock clock;
    net::MemoryNetwork network;
    std::unique_ptr<net::ServerTransport> listener;
    std::unique_ptr<net::Server> server;
    CatalogContent catalog;
    std::unique_ptr<Member> member;
};

TEST(BotMatchTest, TwoBotsFacingEachOtherFightUntilOneDiesAtEveryDifficulty) {
    for (BotDifficulty d : {BotDifficulty::Easy, BotDifficulty::Normal, BotDifficulty::Hard}) {
        SCOPED_TRACE(std::string(BotDifficultyName(d)));
        BotWorld w(GameMode::PvP, 2, d, 11);
        w.PersonOut();
        std::vector<CharacterMotor*> bots = w.Bots();
        ASSERT_EQ(bots.size(), 2u);
        const int fragsBefore = bots[0]->health->FragsCount + bots[1]->health->FragsCount;  // the person's death
        // 14 m apart on open ground, each facing the other.
        w.member->In([&] {
            bots[0]->transform().SetPosition({0, 0.1f, -7});
            bots[1]->transform().SetPosition({0, 0.1f, 7});
            bots[1]->transform().SetRotation(engine::Quaternion::Euler(0, 180, 0));
            return 0;
        });
        // A minute of game time at the most.
        const bool oneDied = w.PumpUntil([&] { return w.Deaths(bots[0]) + w.Deaths(bots[1]) > 0; }, 3000);
        ASSERT_TRUE(oneDied) << "nobody died in a minute";
        const int frags = bots[0]->health->FragsCount + bots[1]->health->FragsCount - fragsBefore;
        EXPECT_GE(frags, 1) << "a death is the other's frag";
        EXPECT_GT(bots[0]->shotsFired + bots[1]->shotsFired, 0);
    }
}

TEST(BotMatchTest, InTeamFightBotsJoinTheSmallerTeamAndNeverShootATeamMate) {
    BotWorld w(GameMode::TeamFight, 5, BotDifficulty::Hard, 3);
    CharacterMotor* person = w.member->ours();
    int a = person->myTeam == TeamID::TeamA, b = person->myTeam == TeamID::TeamB;
    for (CharacterMotor* bot : w.Bots()) (bot->myTeam == TeamID::TeamA ? a : b)++;
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);

    // Every hit a character takes, with who dealt it (the weapons hurt team mates too).
    std::vector<std::pair<CharacterMotor*, int>> hits;
    auto token = w.member->In([&] {
        return GetCharacterEvents(w.member->ctx).Damaged.Subscribe(
            [&](CharacterMotor* victim, int from) {
                hits.emplace_back(victim, from);
            });
    });
    std::vector<CharacterMotor*> bots = w.Bots();
    // Two lines facing each other, team mates side by side 2.5 m apart.
    w.member->In([&] {
        int placed[2] = {0, 0};
        for (CharacterMotor* bot : bots) {
            const int side = bot->myTeam == TeamID::TeamA ? 0 : 1;
            const float x = 2.5f * static_cast<float>(placed[side]++) - 2.5f;
            bot->transform().SetPosition({x, 0.1f, side == 0 ? -9.0f : 9.0f});
        }
        return 0;
    });
    w.Steps(3000);
    w.member->In([&] { GetCharacterEvents(w.member->ctx).Damaged.Unsubscribe(token); return 0; });
    int fromBots = 0;
    for (auto [victim, from] : hits) {
        CharacterMotor* shooter = w.member->copyOf(from);
        if (!shooter || shooter == victim || !shooter->isBot()) continue;
        ++fromBots;
        EXPECT_NE(shooter->myTeam, victim->myTeam) << shooter->playerInfo.name << " hit " << victim->playerInfo.name;
    }
    EXPECT_GT(fromBots, 0) << "the teams fought";
}

TEST(BotMatchTest, AtAPeriodsEndBotsPauseWithThePersonAndComeBackForTheNext) {
    BotWorld w(GameMode::PvP, 3, BotDifficulty::Normal, 9, MapID::City);  // respawn points to come back to
    // Periods run on the clock through the results, so the next one ends a period after the last:
    // 12 s leaves the bots some 7 s of play after their 5 s away, enough to watch them for 3.
    w.member->In([&] { GameController::gameConfigData().levelDuration = 12; return 0; });
    auto paused = [](CharacterMotor* m) { return m->health->isInPauseMode; };
    std::vector<CharacterMotor*> bots = w.Bots();
    ASSERT_TRUE(w.PumpUntil([&] { return paused(w.member->ours()); }, 900)) << "the period ended";
    for (CharacterMotor* bot : bots) EXPECT_TRUE(paused(bot)) << bot->playerInfo.name;
    // Parked: nobody walks or shoots while the results are up.
    std::vector<engine::Vector3> parked;
    for (CharacterMotor* bot : bots) parked.push_back(bot->transform().position());
    w.Steps(100);
    for (size_t i = 0; i < bots.size(); ++i)
        EXPECT_LT(engine::Vector3::Distance(parked[i], bots[i]->transform().position()), 0.5f) << bots[i]->playerInfo.name;

    ASSERT_TRUE(w.PumpUntil([&] { return std::none_of(bots.begin(), bots.end(), paused); }, 400))
        << "back for the next period";
    // Back on the map, and walking it: metres walked while alive, not the net displacement (a bot
    // in a fight strafes to and fro about one spot).
    auto walked = [&](CharacterMotor* bot) {
        for (const CharacterScore& c : w.member->In([&] { return w.member->gc()->Scores(); }))
            if (c.name == bot->playerInfo.name) return c.moved;
        return -1.0f;
    };
    std::vector<float> walkedBefore;
    for (CharacterMotor* bot : bots) walkedBefore.push_back(walked(bot));
    w.Steps(150);
    for (size_t i = 0; i < bots.size(); ++i) {
        CharacterMotor* bot = bots[i];
        EXPECT_TRUE(bot->IsAlive() || bot->health->isRespawning()) << bot->playerInfo.name;
        const engine::Vector3 p = bot->transform().position();
        EXPECT_GT(engine::Vector3::Distance(p, parked[i]), 10) << bot->playerInfo.name << " left the hidden point";
        EXPECT_GT(p.y, -2) << bot->playerInfo.name << " stands on the map";
        EXPECT_GT(walked(bot) - walkedBefore[i], 6) << bot->playerInfo.name << " walks on in 3 s";
    }
}

TEST(BotMatchTest, TheSameSeedPlaysTheSameMatchTwice) {
    struct Shot {
        std::vector<std::tuple<std::string, int, int>> scores;
        std::vector<engine::Vector3> positions;
    };
    auto play = [](std::uint64_t seed) {
        BotWorld w(GameMode::PvP, 4, BotDifficulty::Normal, seed);
        w.Steps(1500);
        Shot s;
        for (const CharacterScore& c : w.member->In([&] { return w.member->gc()->Scores(); }))
            s.scores.emplace_back(c.name, c.frags, c.deaths);
        for (CharacterMotor* bot : w.Bots()) s.positions.push_back(bot->transform().position());
        return s;
    };
    const Shot first = play(5), second = play(5), other = play(6);
    EXPECT_EQ(first.scores, second.scores);
    ASSERT_EQ(first.positions.size(), second.positions.size());
    bool otherDiffers = false;
    for (size_t i = 0; i < first.positions.size(); ++i) {
        EXPECT_LT(engine::Vector3::Distance(first.positions[i], second.positions[i]), 1e-4f) << "bot " << i;
        if (i < other.positions.size() && engine::Vector3::Distance(first.positions[i], other.positions[i]) > 0.5f)
            otherDiffers = true;
    }
    EXPECT_TRUE(otherDiffers) << "another seed plays another match";
}

}  // namespace
