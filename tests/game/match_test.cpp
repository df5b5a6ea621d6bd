// The match controller's period clock on a virtual clock, and whole matches of several members
// over an in-process room server.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/store/ContextStore.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/content/MapScene.h"
#include "game/content/Templates.h"
#include "game/arena/ArenaScript.h"
#include "game/catalog/DataModel.h"
#include "game/match/GameController.h"
#include "game/core/Match.h"
#include "game/core/MatchState.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/localization/Localization.h"
#include "game/ui/GameWindow.h"
#include "game/ui/MainMenu.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"
#include "tests/game/GameTestUtil.h"
#include "tests/game/RoomFixture.h"

using namespace game;

namespace {

// ---------------------------------------------------------------- the period clock alone

class PeriodClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log().SetStderr(false);
        scope = std::make_unique<engine::Context::Scope>(ctx);
        engine::GameObject* go = ctx.CreateGameObject("GameController");
        gc = go->AddComponent<GameController>();
        go->SetActive(false);  // no match start sequence: the test drives the clock
        gc->isJoinedRoom = true;
        // The tests below count from this start in periods of 200 seconds, so the boundaries fall
        // at 1200, 1400, 1600 and so on.
        gc->gameStartTime = 1000.0;
        me = ctx.CreateGameObject("OUR_PLAYER")->AddComponent<CharacterMotor>();
        gc->OurPlayer = me;
        finished = 0;
        token = GameController::MatchFinidhed().Subscribe([this] { ++finished; });
    }
    void Mode(GameMode m) { GetMatchState(ctx).gameType = m; }

    // The context is declared first so that it is destroyed last: members go in reverse order, and
    // the scope refers to the context.
    engine::Context ctx{{.virtualDt = 0.02}};
    std::unique_ptr<engine::Context::Scope> scope;
    GameController* gc = nullptr;
    CharacterMotor* me = nullptr;
    int finished = 0;
    engine::EventToken token;
};

TEST_F(PeriodClockTest, IndexAndTimeLeftWithinAPeriod) {
    Mode(GameMode::PvP);
    // 350 seconds have passed since the start at 1000. That is one whole period of 200 and 150
    // seconds of the next, hence index 1 and 50 seconds left until 1400.
    gc->CheckMatchEndTime(1350.0);
    EXPECT_EQ(gc->matchIndex, 1);
    EXPECT_DOUBLE_EQ(gc->TimeUntilTheEndOfLevel, 50.0);
    EXPECT_EQ(finished, 0) << "a member joining mid-period waits for the next boundary";
}

// The characters reach the match through core's IMatch and their events, and only while it lives:
// a destroyed controller reads as none and hears nothing more.
TEST_F(PeriodClockTest, TheCharactersReachTheMatchOnlyWhileItLives) {
    IMatch* match = CurrentMatch(ctx);
    ASSERT_EQ(match, static_cast<IMatch*>(gc));
    EXPECT_EQ(match->LocalCharacterObject(), &me->gameObject());
    gc->cameraMode = CameraMode::TPS;
    EXPECT_FALSE(match->InFirstPerson());
    gc->cameraMode = CameraMode::FPS;
    EXPECT_TRUE(match->InFirstPerson());

    CharacterMotor* other = ctx.CreateGameObject("OTHER")->AddComponent<CharacterMotor>();
    other->transform().SetPosition({5, 0, 0});
    CharacterEvents& events = GetCharacterEvents(ctx);
    // The event is raised by hand in place of a real connection. The controller must add the
    // character to OtherPlayers from the event alone.
    events.OtherPlayerConnected.Raise(other);
    ASSERT_EQ(gc->OtherPlayers.size(), 1u);
    const std::vector<engine::Vector3> free = match->CharacterPositionsExcept(&me->gameObject());
    ASSERT_EQ(free.size(), 1u) << "the asking character is left out";
    EXPECT_FLOAT_EQ(free[0].x, 5);

    events.FragMade.Raise(me, TeamID::TeamB);
    EXPECT_EQ(gc->teamScores.TeamBScore, 1);
    events.Leaving.Raise(other);
    EXPECT_TRUE(gc->OtherPlayers.empty());

    ctx.Destroy(&gc->gameObject());
    // The step gives the destruction a frame to be carried out before the checks look for its
    // effects.
    ctx.Step();
    EXPECT_EQ(CurrentMatch(ctx), nullptr);
    EXPECT_EQ(events.FragMade.subscriberCount(), 0u) << "the controller stops listening when it goes";
    // The fixture's pointer refers to a destroyed component from here on, so it is cleared.
    gc = nullptr;
}

// Each mode is taken over the boundary at 1400 with two calls before it and two from it on. Only
// the fighting modes raise the event and pause the player. Sandbox and FunPhysics still count the
// time down, while ZombieSurvival leaves the time at the 0 it was given.
TEST_F(PeriodClockTest, BoundaryEndsAFightingMatchOnceAndPausesThePlayer) {
    // `leftAtEnd` is the time left exactly on the boundary, where a new period of 200 seconds has
    // just begun.
    struct Case { GameMode mode; int ends; bool paused; double leftAtEnd; };
    const Case cases[] = {
        {GameMode::PvP, 1, true, 200.0},
        {GameMode::TeamFight, 1, true, 200.0},
        {GameMode::BattleRoyale, 1, true, 200.0},
        {GameMode::Sandbox, 0, false, 200.0},
        {GameMode::FunPhysics, 0, false, 200.0},
        {GameMode::ZombieSurvival, 0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(GameModeName(c.mode)));
        Mode(c.mode);
        // Both indices go back to -1, as for a member who has just joined. The first call at 1350
        // then only records period 1 and ends nothing. With the indices of the previous case kept,
        // the next case would start from period 2.
        gc->prevMatchIndex = gc->matchIndex = -1;
        gc->TimeUntilTheEndOfLevel = 0;
        me->health->isInPauseMode = false;
        finished = 0;
        gc->CheckMatchEndTime(1350.0);
        gc->CheckMatchEndTime(1399.99);
        EXPECT_EQ(finished, 0);
        gc->CheckMatchEndTime(1400.0);
        // 1400.02 is still in period 2, so this call must not end the match a second time.
        gc->CheckMatchEndTime(1400.02);
        EXPECT_EQ(finished, c.ends);
        EXPECT_EQ(me->health->isInPauseMode, c.paused);
        // The last call came 0.02 seconds after the boundary, so a running countdown shows 199.98.
        // A mode without a countdown stays at 0 and needs no correction.
        EXPECT_NEAR(gc->TimeUntilTheEndOfLevel, c.leftAtEnd - (c.leftAtEnd > 0 ? 0.02 : 0), 1e-3);
    }
}

TEST_F(PeriodClockTest, AJumpOfSeveralPeriodsEndsOneMatchAndResynchronises) {
    Mode(GameMode::PvP);
    gc->CheckMatchEndTime(1350.0);  // period 1
    // 1050 seconds divided by 200 gives period 5. The index moves from 1 to 5 in a single call,
    // and the three periods skipped between them raise no events of their own.
    gc->CheckMatchEndTime(2050.0);  // suspended: now in period 5
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(gc->prevMatchIndex, 5);
    // 1200 seconds is exactly the start of period 6, one past the period recorded after the jump.
    gc->CheckMatchEndTime(2200.0);  // the next boundary fires again
    EXPECT_EQ(finished, 2);
}

TEST_F(PeriodClockTest, NothingBeforeTheStartTimeIsKnown) {
    Mode(GameMode::PvP);
    // 5000 would be far past many boundaries, yet without a joined room the clock is not read at
    // all and the index keeps its starting -1.
    gc->isJoinedRoom = false;
    gc->CheckMatchEndTime(5000.0);
    EXPECT_EQ(gc->matchIndex, -1);
    EXPECT_EQ(finished, 0);
}

// ---------------------------------------------------------------- members over a room server

using gametest::Member;
class MatchTest : public gametest::RoomTest {};

TEST_F(MatchTest, ThreeMembersAgreeOnOneStartTimeAndSeeEachOther) {
    Member& a = Join(GameMode::PvP, MapID::City);
    Member& b = Join(GameMode::PvP, MapID::City);
    Member& c = Join(GameMode::PvP, MapID::City);
    // The members join one after another, so the first and the last are waited for: the last must
    // learn of those already there, and the first of those who came later.
    ASSERT_TRUE(PumpUntil([&] { return c.gc()->OtherPlayers.size() == 2 && a.gc()->OtherPlayers.size() == 2; }));
    EXPECT_EQ(a.ctx.activeSceneName(), "City");
    EXPECT_EQ(c.ctx.activeSceneName(), "City");
    EXPECT_DOUBLE_EQ(a.gc()->gameStartTime, b.gc()->gameStartTime);
    EXPECT_DOUBLE_EQ(a.gc()->gameStartTime, c.gc()->gameStartTime);
    // The local character carries the seven values and the owner's name.
    auto* view = a.ours()->GetComponent<engine::NetworkView>();
    ASSERT_EQ(view->instantiationData().size(), 7u);
    EXPECT_EQ(view->instantiationData()[6].Type(), net::ValueType::Int32);
    // `rfind(text, 0) == 0` asks whether the name starts with the text. The team name None is part
    // of both prefixes, but the owner's own character and its copy at another member are named
    // differently.
    EXPECT_EQ(a.ours()->gameObject().name().rfind("-------OurPlayer-------None_", 0), 0u);
    // A character is followed from one member to another by its view number: `viewOf` gives the
    // number at the owner, and `copyOf` finds the character with that number in c.
    EXPECT_EQ(c.copyOf(a.viewOf(a.ours()))->gameObject().name().rfind("Player_None__", 0), 0u);
    EXPECT_EQ(a.ours()->transform().localScale(), engine::Vector3(0.5f, 0.5f, 0.5f));
}

TEST_F(MatchTest, FourMembersOnTheSameSeedSpawnOnFourDifferentPoints) {
    // Every member here draws the same random numbers: only the taken points keep them apart.
    for (int i = 0; i < 4; ++i) Join(GameMode::PvP, MapID::City);
    std::vector<engine::Vector3> spawns;
    for (auto& m : members) spawns.push_back(m->ours()->spawnPosition);
    // The points are read inside one member's context because `instance()` is given no context to
    // look in.
    const std::vector<engine::Ref<engine::Transform>> points =
        members[0]->In([] { return ArenaScript::instance()->RespawnPoints; });
    for (size_t i = 0; i < spawns.size(); ++i) {
        SCOPED_TRACE(i);
        bool onAPoint = false;
        // A spawn has to lie on one of the arena's points to within a millimetre of distance
        // units, so being apart from the others is not enough.
        for (const auto& p : points) onAPoint = onAPoint || engine::Vector3::Distance(p->position(), spawns[i]) < 1e-3f;
        EXPECT_TRUE(onAPoint);
        // Comparing only with earlier members visits each pair once: four members make six pairs.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(ArenaScript::StandsOn(spawns[i], spawns[j])) << "member " << i << " on member " << j << "'s point";
    }
}

TEST(RespawnPointTest, AFreePointWhenThereIsOneElseAnyPoint) {
    game_test::GameContext game;
    engine::Context& ctx = game.ctx();
    ctx.CreateGameObject("Managers")->AddComponent<DataModel>();
    engine::GameObject* container = ctx.CreateGameObject("RespawnPointsContainer");
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* p = ctx.CreateGameObject("Point", &container->transform());
        p->transform().SetPosition({10.0f * static_cast<float>(i), 0, 0});
    }
    engine::GameObject* arenaObject = ctx.CreateGameObject("Arena");
    // The arena stays inactive until its container is assigned, so that it does not start up
    // without one. Once it is switched on, the four children must appear in RespawnPoints.
    arenaObject->SetActive(false);
    auto* arena = arenaObject->AddComponent<ArenaScript>();
    arena->RespawnPointsContainer = &container->transform();
    arenaObject->SetActive(true);
    ASSERT_EQ(arena->RespawnPoints.size(), 4u);

    struct Case {
        const char* what;
        std::vector<engine::Vector3> occupied;
        std::vector<float> allowedX;  // the points a draw may give
    };
    // The points lie at x = 0, 10, 20 and 30. A character at 10.5 still takes the point at 10, but
    // one at 11.5 does not, and one standing 3 above the point at 0 leaves that free too. With no
    // point free, the draw falls back to all four.
    const Case cases[] = {
        {"nobody there", {}, {0, 10, 20, 30}},
        {"one standing on a point, a little off its centre", {{10.5f, 0.8f, -0.3f}}, {0, 20, 30}},
        {"three taken", {{0, 0, 0}, {20, 0, 0}, {30, 0.1f, 0}}, {10}},
        {"near but not on", {{11.5f, 0, 0}, {0, 3, 0}}, {0, 10, 20, 30}},
        {"all taken: any point", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {0, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> seen(4, 0);
        // The draws are random, so there must be enough of them for each allowed point to turn up.
        // With four equally likely points, missing one in 200 draws has a chance of 0.75 to the
        // power 200, which is practically nothing.
        for (int draw = 0; draw < 200; ++draw) {
            const engine::Vector3 p = arena->GetRandomRespawnPoint(c.occupied);
            // The x of a point divided by 10 is its index, so x = 30 counts for point 3. Rounding
            // keeps a small float error from shifting the index.
            seen[static_cast<size_t>(std::lround(p.x / 10))]++;
        }
        for (int i = 0; i < 4; ++i) {
            // Both directions are checked: an allowed point must have been drawn at least once,
            // and a taken one not even once.
            const bool allowed = std::find(c.allowedX.begin(), c.allowedX.end(), 10.0f * static_cast<float>(i)) != c.allowedX.end();
            if (allowed) EXPECT_GT(seen[static_cast<size_t>(i)], 0) << "point " << i << " never drawn";
            else EXPECT_EQ(seen[static_cast<size_t>(i)], 0) << "point " << i << " is taken";
        }
    }
}

TEST_F(MatchTest, MasterSendsTheScoresToEachNewcomerOnly) {
    Member& a = Join(GameMode::PvP, MapID::City);
    // The first member is alone in the room and so is its master. Its scores are written straight
    // into the field, which sends nothing, so a newcomer can only learn them through the joining.
    a.gc()->teamScores = {2, 3};
    Member& b = Join(GameMode::PvP, MapID::City);
    ASSERT_TRUE(PumpUntil([&] { return b.gc()->teamScores.TeamAScore == 2; }));
    EXPECT_EQ(b.gc()->teamScores.TeamBScore, 3);
    // The count is taken after b has received its own scores, so any later rise would have to come
    // from c's arrival.
    const int bRefreshes = b.In([] { return GameWindow::instance()->fragsRefreshes; });
    Member& c = Join(GameMode::PvP, MapID::City);
    ASSERT_TRUE(PumpUntil([&] { return c.gc()->teamScores.TeamBScore == 3; }));
    // The extra steps give a message wrongly sent to everyone the time to reach b before the count
    // is compared.
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(b.In([] { return GameWindow::instance()->fragsRefreshes; }), bRefreshes) << "only the newcomer hears it";
    // a already holds the scores and gets no message about them, so its window has not been
    // refreshed once.
    EXPECT_EQ(a.In([] { return GameWindow::instance()->fragsRefreshes; }), 0);
}

TEST_F(MatchTest, FragsFollowTheTeamRules) {
    struct Case { GameMode mode; TeamID killerTeam, victimTeam; int frags; int teamA, teamB; };
    const Case cases[] = {
        {GameMode::PvP, TeamID::None, TeamID::None, 1, 0, 0},
        {GameMode::TeamFight, TeamID::TeamA, TeamID::TeamA, 0, 0, 0},
        {GameMode::TeamFight, TeamID::TeamA, TeamID::TeamB, 1, 1, 0},
        {GameMode::TeamFight, TeamID::TeamB, TeamID::TeamA, 1, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(GameModeName(k.mode)) + " " + std::string(TeamIDName(k.killerTeam)) + " kills " +
                     std::string(TeamIDName(k.victimTeam)));
        // Dropping the members of the previous case gives each case new characters and
        // controllers, with frags and scores counted from zero.
        members.clear();
        Member& a = Join(GameMode::PvP, MapID::City);  // teams are set by hand below
        Member& b = Join(GameMode::PvP, MapID::City);
        ASSERT_TRUE(PumpUntil([&] { return a.gc()->OtherPlayers.size() == 1 && b.gc()->OtherPlayers.size() == 1; }));
        // The mode is kept per context, so both members have to be told; otherwise they would
        // judge the same frag by different rules.
        for (Member* m : {&a, &b}) GetMatchState(m->ctx).gameType = k.mode;
        const int killer = a.viewOf(a.ours());
        const int victim = b.viewOf(b.ours());
        // Teams written by hand are not sent over the network. Each team is therefore set twice,
        // on the character at its owner and on its copy at the other member.
        a.ours()->myTeam = k.killerTeam;
        b.copyOf(killer)->myTeam = k.killerTeam;
        b.ours()->myTeam = k.victimTeam;
        a.copyOf(victim)->myTeam = k.victimTeam;
        // b's character dies; a (not the victim's member) credits its own character.
        a.In([&] { a.copyOf(victim)->health->CreditKiller(killer); return 0; });
        for (int i = 0; i < 10; ++i) Step();
        // A kill inside one team counts for nothing. A kill of the other team adds one frag and
        // one point for the killer's team, while in PvP the frag counts but both team scores stay
        // at 0.
        EXPECT_EQ(a.ours()->health->FragsCount, k.frags);
        EXPECT_EQ(b.copyOf(killer)->health->FragsCount, k.frags) << "the count reaches the other copies";
        EXPECT_EQ(b.gc()->teamScores.TeamAScore, k.teamA);
        EXPECT_EQ(b.gc()->teamScores.TeamBScore, k.teamB);
    }
}

TEST_F(MatchTest, RoomPropertiesSizeClampAndTheSizeGuard) {
    Member& a = Add();
    a.In([&] {
        MultiplayerController::SetGameType(GameMode::TeamFight);
        a.mc->selectedMapID = MapID::Farm;
        // 25 is above the limit and is cut to 10, which must show both in the controller and in
        // the room itself.
        a.mc->CreateRoom("farm", 25);
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return a.net->client().InRoom() && a.ctx.activeSceneName() == "Farm"; }));
    EXPECT_EQ(a.mc->maxPlayersCount, 10);
    EXPECT_EQ(a.net->client().MaxPlayers(), 10);
    // The properties are checked by type as well as by value, because a reader that expects one
    // byte would not accept the same number in another type.
    for (const char* key : {"md", "mp", "sv"}) EXPECT_EQ(a.net->client().RoomProperty(key)->Type(), net::ValueType::UInt8) << key;
    EXPECT_EQ(*a.net->client().RoomProperty("md")->Get<uint8_t>(), 1);
    EXPECT_EQ(*a.net->client().RoomProperty("mp")->Get<uint8_t>(), 9);
    EXPECT_EQ(*a.net->client().RoomProperty("sv")->Get<uint8_t>(), 0);

    struct Case { uint8_t size; bool open; };
    for (Case c : {Case{20, true}, Case{21, false}}) {
        SCOPED_TRACE(static_cast<int>(c.size));
        // The room is opened again before each size, so that the result of one case does not carry
        // over into the next.
        net::PropertyUpdate u;
        u.open = true;
        a.net->client().SetRoomProperties(u);
        for (int i = 0; i < 10; ++i) Step();
        net::PropertyUpdate grow;
        // The size is changed directly at the client, past the clamp in CreateRoom. A size of 20
        // is still tolerated and leaves the room open, while 21 makes the member close it.
        grow.maxPlayers = c.size;
        a.net->client().SetRoomProperties(grow);
        for (int i = 0; i < 10; ++i) Step();
        EXPECT_EQ(a.net->client().RoomOpen(), c.open);
    }

    Member& solo = Add();
    // The clamp works at the lower end too: a request for 0 places becomes a room for 1.
    solo.In([&] { solo.mc->CreateRoom("tiny", 0); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return solo.net->client().InRoom(); }));
    EXPECT_EQ(solo.net->client().MaxPlayers(), 1);
    EXPECT_EQ(solo.mc->maxPlayersCount, 1);
}

TEST_F(MatchTest, ARoomWithoutAValidMapIsLeftWithAMessage) {
    Member& a = Add();
    net::RoomOptions bad;
    bad.customProperties = {{"md", net::Value(uint8_t{0})}, {"mp", net::Value(uint8_t{200})}, {"sv", net::Value(uint8_t{0})}};
    // The room is made directly through the client, since the controller builds the properties
    // itself and would not write a map number that does not exist.
    a.net->client().CreateRoom("broken", bad);
    int failures = 0;
    a.mc->NetworkJoinRoomFailed.Subscribe([&] { ++failures; });
    // The failure is reported first and the room is left afterwards, so the two are waited for
    // separately.
    ASSERT_TRUE(PumpUntil([&] { return failures > 0; }));
    ASSERT_TRUE(PumpUntil([&] { return !a.net->client().InRoom(); }));
    EXPECT_EQ(a.ctx.activeSceneName(), "") << "no scene named after a number";
    EXPECT_TRUE(a.ctx.log().CapturedContains("has no valid map"));
}

TEST_F(MatchTest, LeavingTheMatchReturnsToTheMenuAndLeavesTheRoom) {
    Member& a = Join(GameMode::PvP, MapID::City);
    a.In([&] { a.gc()->GoToMainMenu(); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return a.ctx.activeSceneName() == "MainMenu"; }));
    // The menu may be up before the server has confirmed the leaving, hence a wait of its own.
    ASSERT_TRUE(PumpUntil([&] { return !a.net->client().InRoom(); }));
    EXPECT_EQ(GetMatchState(a.ctx).playerSelectedTeamID, TeamID::None);
}

// A room joined by its name plays the mode it was created with: "md" wins over what this member
// had chosen, as it does on the connection screen; a room whose mode cannot be read is left.
TEST_F(MatchTest, JoiningByNameTakesTheRoomsModeOrRefusesTheRoom) {
    Member& host = Join(GameMode::PvP, MapID::City);
    // The guest asks for another mode and another map than the host's. It must end up in City with
    // PvP, so both its choices are overruled by the room.
    Member& guest = Join(GameMode::Sandbox, MapID::Airport);
    EXPECT_EQ(guest.ctx.activeSceneName(), "City");
    EXPECT_EQ(GetMatchState(guest.ctx).gameType, GameMode::PvP) << "the room's rules, not the ones asked for";
    EXPECT_EQ(GetMatchState(host.ctx).gameType, GameMode::PvP);

    struct Case { const char* room; std::optional<net::Value> md; };
    // Three ways for the mode to be unreadable: the property is missing, it is a byte that names
    // no mode, or it is text where a byte is expected.
    const Case unreadable[] = {{"no-mode", std::nullopt}, {"mode-9", net::Value(uint8_t{9})}, {"mode-text", net::Value("PvP")}};
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.room);
        Member& maker = Add();
        net::RoomOptions options;
        // Map and `sv` are filled in for every case, so that only the mode can be the reason for
        // the refusal.
        options.customProperties = {{"mp", net::Value(uint8_t{15})}, {"sv", net::Value(uint8_t{0})}};
        if (c.md) options.customProperties.emplace("md", *c.md);
        maker.net->client().CreateRoom(c.room, options);
        ASSERT_TRUE(PumpUntil([&] { return maker.net->client().InRoom(); }));
        Member& joiner = Add();
        int failures = 0;
        joiner.mc->NetworkJoinRoomFailed.Subscribe([&] { ++failures; });
        joiner.In([&] { joiner.mc->JoinRandomRoomWithThisName(c.room); return 0; });
        ASSERT_TRUE(PumpUntil([&] { return failures > 0; }));
        ASSERT_TRUE(PumpUntil([&] { return !joiner.net->client().InRoom(); }));
        // The refusal has to come before the map is loaded, not after a visit to it.
        EXPECT_NE(joiner.ctx.activeSceneName(), "Empty");
        EXPECT_EQ(joiner.mc->lastFailure().problem, RoomServiceProblem::JoinFailed);
    }
}

// The room server goes away under a running match: killed (the links just drop) or stopped
// (it says so). The player is taken back to the menu, which says what happened.
TEST_F(MatchTest, LosingTheServerReturnsToTheMenuWithAMessage) {
    struct Case { bool clean; RoomServiceProblem problem; const char* english; };
    for (Case c : {Case{false, RoomServiceProblem::ConnectionLost, "Connection to the server lost"},
                   Case{true, RoomServiceProblem::ServerShutDown, "The server has shut down"}}) {
        SCOPED_TRACE(c.english);
        members.clear();
        // The fixture supplies the server for the first case. The end of each case takes it away,
        // so the next one has to listen again and build a new server before anyone can join.
        if (!server) {
            listener = network.Listen("server");
            server = std::make_unique<net::Server>(*listener, clock);
        }
        Member& a = Join(GameMode::PvP, MapID::City);
        a.In([&] {
            SetLocalizationDataRoot(a.ctx, gametest::kRoomData);
            LocalizatioManager::SetLanguageKey(LanguageKey::English);
            // The real menu is registered as the scene here, because the message window looked up
            // below is part of it. The language is fixed so that the text can be compared word for
            // word.
            a.ctx.RegisterScene("MainMenu", [](engine::Context& ctx) { BuildMainMenu(ctx); });
            return 0;
        });
        int failed = 0;
        a.mc->ConnectionFailed.Subscribe([&] { ++failed; });
        if (c.clean) server->Shutdown();
        else KillServer();
        // A lost link first tries to get back into the room for as long as the room would keep
        // the place; a server that says goodbye sends the player to the menu at once.
        const int steps = c.clean ? 200 : static_cast<int>(MultiplayerController::kRejoinWindow / 0.02) + 200;
        ASSERT_TRUE(PumpUntil([&] { return a.ctx.activeSceneName() == "MainMenu"; }, steps)) << "stranded in the map";
        Steps(2);
        // The attempts to get back into the room must not each report a failure: the player is
        // told once.
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(a.mc->lastFailure().problem, c.problem);
        auto* window = a.In([&] { return a.ctx.FindObjectOfType<MenuMessageWindow>(); });
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->showing());
        EXPECT_EQ(window->message(), c.english);
        // The menu has already taken the failure in order to show it, so nothing is left to be
        // taken and a later menu would not repeat the message.
        EXPECT_FALSE(a.mc->TakeUnshownFailure()) << "shown once";
        // In the case without a goodbye the server was already killed above, so KillServer has to
        // cope with being called again.
        KillServer();
    }
}

// In the menu already: a server that is not there is told at once, over whatever screen is up.
TEST(MenuMessageTest, AConnectionThatFailsInTheMenuIsToldAtOnce) {
    net::ManualClock clock;
    net::MemoryNetwork network(clock);
    Member m(clock, network, /*connect=*/false);
    m.In([&] {
        SetLocalizationDataRoot(m.ctx, gametest::kRoomData);
        LocalizatioManager::SetLanguageKey(LanguageKey::Russian);
        m.ctx.RegisterScene("MainMenu", [](engine::Context& ctx) { BuildMainMenu(ctx); });
        m.ctx.LoadScene("MainMenu");
        return 0;
    });
    // Loading the scene takes effect over the following frames, so a few are run before the window
    // is looked up.
    for (int i = 0; i < 3; ++i) m.ctx.StepBy(0.02);
    auto* window = m.In([&] { return m.ctx.FindObjectOfType<MenuMessageWindow>(); });
    ASSERT_NE(window, nullptr);
    // A menu opened without a failure shows no message, which makes sure that the one seen later
    // comes from the failed connection.
    EXPECT_FALSE(window->showing());
    m.In([&] {
        m.mc->serverAddress = "nowhere";
        // No frame is run between this call and the checks. The in-process network refuses an
        // unknown address during the call itself, and the open menu must react within it too.
        m.mc->ConnectToNetwork();
        return 0;
    });
    EXPECT_EQ(m.mc->lastFailure().problem, RoomServiceProblem::CouldNotConnect);
    // The detail keeps the transport's own wording, while the window shows a translated sentence
    // without it.
    EXPECT_NE(m.mc->lastFailure().detail.find("no server listens at nowhere"), std::string::npos);
    EXPECT_TRUE(window->showing());
    EXPECT_EQ(window->message(), "Не удалось подключиться к серверу");
    m.In([&] { window->Close(); return 0; });
    EXPECT_FALSE(window->showing());
}

TEST(OfflineMatchTest, ASingleGameRunsOnARoomOfOne) {
    net::ManualClock clock;
    net::MemoryNetwork network(clock);
    Member m(clock, network, /*connect=*/false);
    m.In([&] {
        // Offline mode is switched on before the room is created, so that CreateRoom needs no
        // server; none is listening on this network.
        m.mc->SetOfflineMode(true);
        MultiplayerController::SetGameType(GameMode::Sandbox);
        m.mc->selectedMapID = MapID::Empty;
        m.mc->CreateRoom("", 1);
        return 0;
    });
    // There is no room fixture here to drive the time, so the loop moves the shared clock and the
    // frames together. The check for a character comes first because the controller may not exist
    // yet while the scene is loading.
    for (int i = 0; i < 200 && !(m.ours() && m.gc()->isJoinedRoom); ++i) {
        clock.Advance(0.02);
        m.ctx.StepBy(0.02);
    }
    ASSERT_NE(m.ours(), nullptr);
    EXPECT_EQ(m.ctx.activeSceneName(), "Empty");
    EXPECT_TRUE(m.gc()->isJoinedRoom);
    // The clock starts at 0, so a start time of at least 1 shows that the match waited for the
    // clock to move on before it took the value.
    EXPECT_GE(m.gc()->gameStartTime, 1.0);
}

}  // namespace

namespace {

TEST(OfflineMatchTest, AClockStuckAtZeroForThreeHundredFramesStillGivesAStartTime) {
    net::ManualClock clock;  // never advanced: the shared clock stays at 0
    net::MemoryNetwork network(clock);
    Member m(clock, network, /*connect=*/false);
    m.In([&] {
        m.mc->SetOfflineMode(true);
        MultiplayerController::SetGameType(GameMode::PvP);
        m.mc->selectedMapID = MapID::Empty;
        m.mc->CreateRoom("", 1);
        return 0;
    });
    for (int i = 0; i < 3 && !m.gc(); ++i) m.ctx.StepBy(0.02);
    ASSERT_NE(m.gc(), nullptr);
    // The wait is started again by hand so that its frames are counted from a known point and not
    // from somewhere in the loading.
    m.In([&] { m.gc()->BeginStartTime(); return 0; });
    // 295 frames stay just below the limit of 300, and the 10 further ones below take the count to
    // 305. The margin on both sides keeps the test from depending on the exact frame.
    for (int i = 0; i < 295; ++i) m.ctx.StepBy(0.02);
    EXPECT_FALSE(m.gc()->isJoinedRoom) << "still waiting for a clock";
    for (int i = 0; i < 10; ++i) m.ctx.StepBy(0.02);
    EXPECT_TRUE(m.gc()->isJoinedRoom) << "after 300 frames it goes on with the clock's value";
    // Joining with a start time of 0 is the accepted way out here: the match goes on with a stuck
    // clock instead of waiting for ever.
    EXPECT_DOUBLE_EQ(m.gc()->gameStartTime, 0.0);
}

}  // namespace
