// The game window's heads-up display and the screens of a match's life: the clock, rewards and
// result order, the damage flash, name tags, the team choice, the killer window and the results
// over members of one in-process room.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/network/NetworkView.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/UI.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/catalog/DataModel.h"
#include "game/character/Health.h"
#include "game/core/MatchState.h"
#include "game/localization/Localization.h"
#include "game/match/GameController.h"
#include "game/persistence/StorageController.h"
#include "game/shop/LocalStore.h"
#include "game/controls/WeaponSelectionWidget.h"
#include "game/ui/GameWindow.h"
#include "game/weapons/Weapons.h"
#include "game/weapons/WeaponsPoolManager.h"
#include "game/cameras/PlayerCameras.h"
#include "game/character/CharacterSeat.h"
#include "game/content/HorseTemplates.h"
#include "game/content/VehicleTemplates.h"
#include "game/controls/CarInputController.h"
#include "game/controls/GameInputController.h"
#include "game/vehicles/CarController.h"
#include "game/vehicles/HorseController.h"
#include "tests/game/RoomFixture.h"
#include "tests/ui/UIFixture.h"

using namespace game;
using gametest::kRoomData;
using gametest::Member;
using gametest::RoomTest;

namespace {

// Checks what the player sees against the match state behind it. The plain functions for clock
// text, rewards and colours are called with tables of values. The window's timed effects run in a
// lone engine context, stepped 0.02 s at a time. The room tests join one or two members, cause a
// death, a period's end or a ride, step until the news has arrived and then read the widgets.
// Calls that depend on a member's own instance() run inside that member's In, so two windows can
// live in one process without being mixed up.
TEST(ClockText, MinutesAndSecondsWithHoursDropped) {
    struct Case { double seconds; const char* text; };
    // Seconds are cut, not rounded, so 59.99 still reads 00:59. Whole hours are dropped: 3725 s is
    // 1 h, 2 min and 5 s and reads 02:05, while 3599 is the last second before the text starts
    // again from zero.
    const Case cases[] = {{0, "00:00"}, {59.99, "00:59"}, {125.4, "02:05"}, {187, "03:07"}, {200, "03:20"},
                          {3725, "02:05"}, {3599, "59:59"}};
    for (const Case& c : cases) {
        std::string out = "old";
        ASSERT_TRUE(ClockText(c.seconds, out)) << c.seconds;
        EXPECT_EQ(out, c.text) << c.seconds;
    }
    std::string kept = "01:00";
    EXPECT_FALSE(ClockText(-0.5, kept));
    EXPECT_EQ(kept, "01:00") << "a negative value leaves the label as it was";
}

TEST(Results, RewardsAndTheWinner) {
    struct Reward { int frags; int ffa; int teamWon; int teamLost; };
    // No frags pay the same as one. The free-for-all reward is the frags with a floor of 1; the
    // team reward adds 1 to that, and 3 more for the winners. With 4 frags that makes 4, then 5
    // for the losers and 8 for the winners.
    for (Reward r : {Reward{0, 1, 5, 2}, Reward{1, 1, 5, 2}, Reward{4, 4, 8, 5}, Reward{7, 7, 11, 8}}) {
        EXPECT_EQ(FreeForAllReward(r.frags), r.ffa) << r.frags;
        EXPECT_EQ(TeamFightReward(r.frags, true), r.teamWon) << r.frags;
        EXPECT_EQ(TeamFightReward(r.frags, false), r.teamLost) << r.frags;
    }
    struct Score { int a, b; TeamID winner; };
    // Team A needs strictly more than team B to win, and a tie above zero goes to team B, as 5:5
    // shows. With neither score above zero nobody wins, which covers 0:0 and also -1:0.
    for (Score s : {Score{0, 0, TeamID::None}, Score{5, 5, TeamID::TeamB}, Score{6, 5, TeamID::TeamA},
                    Score{0, 1, TeamID::TeamB}, Score{-1, 0, TeamID::None}})
        EXPECT_EQ(DecideWinner(s.a, s.b), s.winner) << s.a << ":" << s.b;
}

TEST(Results, RowsAreSortedByFragsAndTeamsNumberTheirOwn) {
    std::vector<ResultRecord> records = {{"ann", 2, false, TeamID::TeamA}, {"bob", 5, false, TeamID::TeamB},
                                         {"cid", 0, false, TeamID::None}, {"me", 3, true, TeamID::TeamA}};
    std::vector<ResultRow> ffa = FreeForAllRows(records);
    ASSERT_EQ(ffa.size(), 4u);
    std::vector<std::string> order;
    for (const ResultRow& r : ffa) order.push_back(r.name + "#" + std::to_string(r.place) + "=" + std::to_string(r.reward));
    EXPECT_EQ(order, (std::vector<std::string>{"bob#1=5", "me#2=3", "ann#3=2", "cid#4=1"}));
    EXPECT_TRUE(ffa[1].isMine);

    // Team A is passed as the winner. The rows stay in one list sorted by frags while places count
    // within a team, so bob and me are both first. Me gets 3 + 1 + 3 = 7, bob on the losing side 5
    // + 1 = 6, and cid, with no frags and no team, 1 + 1 = 2.
    std::vector<ResultRow> teams = TeamFightRows(records, TeamID::TeamA);
    order.clear();
    for (const ResultRow& r : teams) order.push_back(r.name + "#" + std::to_string(r.place) + "=" + std::to_string(r.reward));
    EXPECT_EQ(order, (std::vector<std::string>{"bob#1=6", "me#1=7", "ann#2=6", "cid#0=2"}))
        << "each team counts from 1; the winners get 3 more; nobody's team has no place";
}

TEST(HUDInfo, BarColourByHealthLeft) {
    struct Case { float k; engine::Color c; };
    // The samples sit on both sides of the two limits, 0.25 and 0.5. A limit belongs to the colour
    // above it: exactly 0.25 is already orange and exactly 0.5 already green.
    const Case cases[] = {{0.2499f, {0.9f, 0, 0, 1}}, {0.25f, {0.9f, 0.6f, 0, 1}}, {0.4999f, {0.9f, 0.6f, 0, 1}},
                          {0.5f, {0.1f, 0.9f, 0, 1}}};
    for (const Case& c : cases) {
        const engine::Color got = HUDInfo::BarColor(c.k);
        // Red and green are enough to tell the three colours apart: the low and middle ones share
        // 0.9 red and differ in green, and the high one differs from both in red.
        EXPECT_FLOAT_EQ(got.r, c.c.r) << c.k;
        EXPECT_FLOAT_EQ(got.g, c.c.g) << c.k;
    }
}

TEST(Localization, EveryTextOfTheMatchScreensIsInBothTables) {
    engine::Context ctx;
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    const LocalizedStrings en = LoadLocalizedStrings(ctx, kRoomData + "/lang/english.json");
    const LocalizedStrings ru = LoadLocalizedStrings(ctx, kRoomData + "/lang/russian.json");
    for (const char* key : {"loading", "join_team_lbl", "join_btn", "team", "continue", "raund_completed", "player_name",
                            "frags", "reward", "exp", "coins", "won", "it_is_a_draw", "play", "menu", "pause", "resume",
                            "save_game", "new_level", "your_score", "best_score", "new_record", "wave", "game_over", "get_out"}) {
        for (const LocalizedStrings* table : {&en, &ru}) {
            auto it = table->find(key);
            // This has to stop the test on a missing key, because the next check reads through the
            // iterator and the end iterator must not be dereferenced.
            ASSERT_NE(it, table->end()) << key;
            EXPECT_FALSE(it->second.empty()) << key;
        }
    }
}

// The flash restarts when a hit comes while it fades: the old fade must not hide the new one.
TEST(DamageFlash, AHitDuringTheFadeRestartsIt) {
    engine::Context ctx({.virtualDt = 0.02});
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    GameWindow* window = ctx.CreateGameObject("GameWindow")->AddComponent<GameWindow>();
    window->BuildControls();
    ctx.Step();
    window->ShowDamageFX();
    // Turns seconds into whole steps of 0.02 s. The added 0.5 rounds to the nearest count, so a
    // quotient that lands just under 30 for 0.6 s is not cut to 29 steps.
    auto seconds = [&](double s) { for (int i = 0; i < static_cast<int>(s / 0.02 + 0.5); ++i) ctx.Step(); };
    seconds(0.5);
    EXPECT_TRUE(window->damageFXVisible());
    seconds(0.6);  // 1.1 s: fading out
    // This hit comes at 1.1 s, so its flash runs until 1.1 + 0.93 + 0.3 = 2.33 s. The checks at
    // 1.5 s and 2.5 s lie on either side of that, and the first of them is already past the old
    // flash's end.
    window->ShowDamageFX();
    seconds(0.4);  // 1.5 s: the first flash would have ended at 1.23 s
    EXPECT_TRUE(window->damageFXVisible()) << "the second flash is still rising";
    seconds(1.0);  // 2.5 s: 0.93 + 0.3 after the second hit, and some
    EXPECT_FALSE(window->damageFXVisible());
    EXPECT_EQ(window->damageFXRuns, 2);
}

// The respawn flash rises to 0.75 in 0.6 s, holds until 0.9 s, then fades out over 0.3 s (seen,
// not hidden as it begins); a second flash during one starts over.
TEST(RespawnFade, RisesHoldsFadesOutAndRestarts) {
    engine::Context ctx({.virtualDt = 0.02});
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    GameWindow* window = ctx.CreateGameObject("GameWindow")->AddComponent<GameWindow>();
    window->BuildControls();
    ctx.Step();
    RespawnFadePanel* fade = window->respawnFade.get();
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(fade->shown());
    double t = 0;
    // Steps up to a time counted from the first flash, not by a length: t is kept between calls.
    // The small tolerance stops the rounding gathered in t from adding one step too many.
    auto until = [&](double s) { for (; t < s - 1e-6; t += 0.02) ctx.Step(); };
    window->ShowRespawnWhiteScreen();
    // Alpha between lo and hi (the fades ease).
    struct Seen { double at; bool shown; float lo, hi; };
    // The samples fall halfway up the rise, inside the hold, halfway down the fade and after the
    // end. The lower limit of 0.02 at 1.05 s is what proves that the fade out is seen, since an
    // image hidden as the fade begins would fail it.
    for (Seen s : {Seen{0.3, true, 0.2f, 0.7f}, Seen{0.8, true, 0.74f, 0.76f}, Seen{1.05, true, 0.02f, 0.7f},
                   Seen{1.3, false, 0, 0}}) {
        until(s.at);
        EXPECT_EQ(fade->shown(), s.shown) << s.at;
        if (s.shown) {
            EXPECT_GE(fade->fadeImg->color.a, s.lo) << s.at;
            EXPECT_LE(fade->fadeImg->color.a, s.hi) << s.at;
        }
    }
    // The second flash starts at 1.3 s and by itself would be gone at 2.5 s. The third starts at
    // 2.0 s, so at 2.7 s it is 0.7 s old and in its hold, between 0.6 and 0.9 s. An alpha of 0.75
    // there means that nothing left from the second has hidden or dimmed it.
    window->ShowRespawnWhiteScreen();
    until(2.0);  // 0.7 s into the second
    window->ShowRespawnWhiteScreen();
    until(2.7);  // past the second's hold and end; the third is at its height
    EXPECT_TRUE(fade->shown());
    EXPECT_NEAR(fade->fadeImg->color.a, 0.75f, 0.01f);
    EXPECT_EQ(fade->shows, 3);
}

// Which score panel a mode shows, and where the pause card offers to save.
TEST(ScoreAndPause, PanelsFollowTheMode) {
    struct Case { GameMode mode; bool deathMatch, teams, survival, save; };
    // Sandbox shows none of the three score panels yet still offers to save, and FunPhysics has
    // neither, so saving cannot be worked out from whether a score is shown.
    for (Case c : {Case{GameMode::PvP, true, false, false, true}, Case{GameMode::TeamFight, false, true, false, true},
                   Case{GameMode::Sandbox, false, false, false, true}, Case{GameMode::ZombieSurvival, false, false, true, true},
                   Case{GameMode::FunPhysics, false, false, false, false}}) {
        engine::Context ctx({.virtualDt = 0.02});
        ctx.log().SetStderr(false);
        engine::Context::Scope scope(ctx);
        GetMatchState(ctx).gameType = c.mode;
        GameWindow* window = ctx.CreateGameObject("GameWindow")->AddComponent<GameWindow>();
        window->BuildControls();
        // An empty object is enough to serve as the save dialog. Without one the button is
        // withheld in a mode that would otherwise offer it, as the end of this test checks, and
        // the expected values in the save column could not be met.
        window->pauseWindow->saveGamePanel = ctx.CreateGameObject("SaveGamePanel");
        ctx.Step();
        const FragsWidget* f = window->fragsWidget.get();
        const int mode = static_cast<int>(c.mode);
        EXPECT_EQ(f->DeathMatchPanel->activeInHierarchy(), c.deathMatch) << mode;
        EXPECT_EQ(f->TeamFightPanel->activeInHierarchy(), c.teams) << mode;
        EXPECT_EQ(f->ZombieSurvPanel->activeInHierarchy(), c.survival) << mode;
        EXPECT_FALSE(f->otherPlayersButtonShown) << "no room, no master";
        EXPECT_EQ(window->pauseWindow->saveButtonShown, c.save) << mode;
        window->OnPause();
        EXPECT_TRUE(window->pauseWindow->isOpened);
        // The flag was read before the card opened; the button object itself is looked at now,
        // while the pause card is open.
        EXPECT_EQ(window->pauseWindow->saveButton->activeInHierarchy(), c.save) << mode;
        window->OnPauseExit();
        EXPECT_FALSE(window->pauseWindow->isOpened);
        if (c.survival) {
            window->fragsWidget->OnWaveChanged(2);
            EXPECT_EQ(f->curZWave->text, "3") << "the wave index counts from 0";
        }
    }
    // Without a save dialog the card offers no button that would do nothing.
    engine::Context ctx({.virtualDt = 0.02});
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    GetMatchState(ctx).gameType = GameMode::Sandbox;
    GameWindow* window = ctx.CreateGameObject("GameWindow")->AddComponent<GameWindow>();
    window->BuildControls();
    ctx.Step();
    EXPECT_FALSE(window->pauseWindow->saveButtonShown);
}

class HudMatchTest : public RoomTest {
protected:
    static GameWindow* Window(Member& m) { return m.In([] { return GameWindow::instance(); }); }
    // Applies the damage to the shooter's own copy of the target, so the death has to travel to
    // the other members: callers wait with PumpUntil before they read the result. The target and
    // fromWhom are view ids, which name the same character on each member; 0 for fromWhom means
    // that no player did it.
    void Kill(Member& shooter, int target, int fromWhom) {
        shooter.In([&] {
            shooter.copyOf(target)->GetComponent<DamageReciver2>()->Damage(1000, fromWhom);
            return 0;
        });
    }
    // Ends the current period without playing it out, by handing the controller a time 0.01 s past
    // its end. With prevMatchIndex at 0 that is the start plus one levelDuration plus 0.01. The
    // engine's clock does not move, so timers in the window go on from where they were.
    void EndPeriod(Member& m) {
        m.In([&] {
            GameController* gc = GameController::instance();
            gc->CheckMatchEndTime(gc->gameStartTime + gc->gameConfigData().levelDuration * (gc->prevMatchIndex + 1) + 0.01);
            return 0;
        });
    }
    static int Coins(Member& m) { return m.In([] { return LocalStore::currencyBalance(); }); }
};

// connect -> play -> death -> respawn -> results -> play again, on the victim's member.
TEST_F(HudMatchTest, TheWindowFollowsAFreeForAllMatchThroughItsLife) {
    Member& a = Join(GameMode::PvP, MapID::City);
    Member& b = Join(GameMode::PvP, MapID::City);
    ASSERT_TRUE(PumpUntil([&] { return a.gc()->OtherPlayers.size() == 1 && b.gc()->OtherPlayers.size() == 1; }));
    b.In([&] { b.ours()->playerInfo.name = "Bob"; return 0; });
    // The name is set on b's own character and again on a's copy of it, because a's window is the
    // one that has to show it.
    a.In([&] { a.copyOf(b.viewOf(b.ours()))->playerInfo.name = "Bob"; return 0; });
    GameWindow* w = Window(a);
    EXPECT_FALSE(w->connectionPanelShown);
    EXPECT_TRUE(w->mainControlsShown);
    EXPECT_FALSE(w->teamJoiningPanelShown) << "no team panel outside the team fight";

    const int av = a.viewOf(a.ours()), bv = b.viewOf(b.ours());
    Kill(b, av, bv);
    ASSERT_TRUE(PumpUntil([&] { return !a.ours()->IsAlive(); }, 20));
    MyKillerWindow* killer = w->killerWindow.get();
    EXPECT_TRUE(killer->shown);
    EXPECT_TRUE(killer->killerNameShown);
    EXPECT_EQ(killer->killerNameText, "Bob");
    EXPECT_EQ(w->yourLastEnemyName, "Bob");
    EXPECT_FALSE(w->mainControlsShown);
    EXPECT_FALSE(killer->continueInteractable);
    struct Seen { int steps; const char* counter; };
    // The counter is not simply the seconds left: it still reads 4 at 1.5 s, and 2 at 3.9 s, just
    // before the lock opens. The step counts add up to those times, 25 + 50 steps being 1.5 s.
    const Seen seen[] = {{25, "4"}, {50, "4"}, {50, "3"}, {50, "2"}, {20, "2"}};  // at 0.5, 1.5, 2.5, 3.5 and 3.9 s
    for (Seen s : seen) {
        Steps(s.steps);
        EXPECT_EQ(killer->counterText, s.counter);
        EXPECT_FALSE(killer->continueInteractable) << "locked for 4 s";
        // The handler is called directly, past the button and its interactable state, so the
        // window itself must refuse a click that comes too early.
        killer->OnContinueClick();
        EXPECT_TRUE(killer->shown) << "a tap while locked does nothing";
        EXPECT_FALSE(a.ours()->IsAlive());
    }
    // Nobody at the screen: it continues once it unlocks.
    ASSERT_TRUE(PumpUntil([&] { return a.ours()->IsAlive(); }, 60));
    EXPECT_FALSE(killer->shown);
    EXPECT_TRUE(w->mainControlsShown);
    EXPECT_FLOAT_EQ(a.ours()->HP(), 70);
    // Both counts must have settled before the period ends, because the result rows are sorted by
    // them: Bob's single frag is what puts him in first place.
    ASSERT_TRUE(PumpUntil([&] { return a.ours()->health->FragsCount == 0 && b.ours()->health->FragsCount == 1; }));

    const int coinsBefore = Coins(a);
    EndPeriod(a);
    FinalTable* table = w->finalTable.get();
    EXPECT_TRUE(w->matchFinishedShown);
    EXPECT_TRUE(table->shown);
    ASSERT_EQ(table->rows.size(), 2u);
    EXPECT_EQ(table->rows[0].name, "Bob");
    EXPECT_EQ(table->rows[0].place, 1);
    EXPECT_TRUE(table->rows[1].isMine);
    EXPECT_EQ(table->rows[1].reward, 1);
    // A balance below zero counts as zero when the reward is added, hence the max. The reward is 1
    // although the player has no frags, the floor of the free-for-all reward.
    EXPECT_EQ(Coins(a), std::max(0, coinsBefore) + 1);
    // A second end while the table is up (the player idles on it): not paid again.
    a.In([&] { w->OnMatchFinished(); return 0; });
    EXPECT_EQ(table->payments, 1);
    EXPECT_EQ(Coins(a), std::max(0, coinsBefore) + 1);

    // After a while with nobody to tap, it plays again: controls back, table gone.
    Steps(static_cast<int>(GameWindow::kAutoPlayAgainSeconds / 0.02) + 10);
    EXPECT_FALSE(table->shown);
    EXPECT_FALSE(w->matchFinishedShown);
    EXPECT_TRUE(w->mainControlsShown);
    EXPECT_FALSE(a.ours()->health->isInPauseMode);
}

TEST_F(HudMatchTest, AFallShowsTheKillerWindowWithoutAName) {
    Member& a = Join(GameMode::PvP, MapID::City);
    // The character is hurt on its own member with 0 as the source, so there is no view id from
    // which a killer's name could be found.
    Kill(a, a.viewOf(a.ours()), 0);
    ASSERT_TRUE(PumpUntil([&] { return !a.ours()->IsAlive(); }, 20));
    MyKillerWindow* killer = Window(a)->killerWindow.get();
    EXPECT_TRUE(killer->shown);
    EXPECT_FALSE(killer->killerNameShown);
}

TEST_F(HudMatchTest, TeamChoiceCreatesEachPlayerOnTheSmallerTeam) {
    Member& a = Join(GameMode::TeamFight, MapID::City);
    EXPECT_EQ(a.ours()->myTeam, TeamID::TeamA) << "alone in the room";
    Member& b = Join(GameMode::TeamFight, MapID::City);
    EXPECT_EQ(b.ours()->myTeam, TeamID::TeamB) << "team A already has one";
    ASSERT_TRUE(PumpUntil([&] { return a.gc()->OtherPlayers.size() == 1 && b.gc()->OtherPlayers.size() == 1; }));
    EXPECT_EQ(a.copyOf(b.viewOf(b.ours()))->myTeam, TeamID::TeamB);
    EXPECT_EQ(b.copyOf(a.viewOf(a.ours()))->myTeam, TeamID::TeamA);
    // The counts are those b chose by: team A had one player and team B none. They leave b out,
    // although b has been on team B since.
    EXPECT_EQ(Window(b)->teamSelectionPanel->teamACount, 1);
    EXPECT_EQ(Window(b)->teamSelectionPanel->teamBCount, 0);
    EXPECT_TRUE(Window(b)->mainControlsShown);
    struct Pick { int a, b; bool coin; TeamID team; };
    // The coin matters just for equal teams. At 2:3 and 3:2 it is set against the expected answer
    // to show that it is ignored; at 3:3 true gives team A and false gives team B.
    for (Pick p : {Pick{2, 3, false, TeamID::TeamA}, Pick{3, 2, true, TeamID::TeamB}, Pick{3, 3, true, TeamID::TeamA},
                   Pick{3, 3, false, TeamID::TeamB}})
        EXPECT_EQ(TeamSelectionPanel::SmallerTeam(p.a, p.b, p.coin), p.team) << p.a << ":" << p.b;

    // The team table: the winner's bonus, then a 0:0 period is a draw, not the old winner.
    TeamFightFinalTable* table = Window(a)->teamFightFinalTable.get();
    const int coinsBefore = std::max(0, Coins(a));
    // The scores are written straight into a's controller, so no fight is needed. At 2:1 team A
    // wins, and a player there without frags earns 1 + 1 + 3 = 5.
    a.In([&] { a.gc()->teamScores = {2, 1}; table->ShowTable(); return 0; });
    EXPECT_EQ(table->winnerTeam, TeamID::TeamA);
    EXPECT_EQ(table->paidReward, 5) << "no frag, on the winning team";
    EXPECT_EQ(Coins(a), coinsBefore + 5);
    // The table is hidden first so that it opens afresh. With no winner the bonus falls away and 2
    // is paid, which brings the two payments to 7 in all.
    a.In([&] { table->HideTable(); a.gc()->teamScores = {0, 0}; table->ShowTable(); return 0; });
    EXPECT_EQ(table->winnerTeam, TeamID::None);
    EXPECT_EQ(table->paidReward, 2);
    EXPECT_EQ(Coins(a), coinsBefore + 7);
}

TEST_F(HudMatchTest, NameTagsShowOnlyWhileSeenAndParkWhenDead) {
    Member& a = Join(GameMode::PvP, MapID::City);
    a.In([&] { Window(a)->BuildControls(); return 0; });  // the tags go on the window's canvas
    Member& b = Join(GameMode::PvP, MapID::City);
    ASSERT_TRUE(PumpUntil([&] { return a.gc()->OtherPlayers.size() == 1 && b.gc()->OtherPlayers.size() == 1; }));
    Steps(5);
    const int bv = b.viewOf(b.ours());
    CharacterMotor* bHere = a.copyOf(bv);
    PlayerUIHUD* tag = a.In([&] { return HUDManager::instance()->TagOf(bv); });
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(a.In([] { return HUDManager::instance()->huds.size(); }), 1u) << "one tag per other character";
    EXPECT_FALSE(tag->shown) << "not seen yet";
    // Writing the current time here has the same effect on the tag as b having just been in a's
    // sights. The tag goes by the age of this time, so it shows on the next step and is gone 0.2 s
    // later unless the time is renewed.
    bHere->lastAtGunPointTime = static_cast<float>(a.ctx.time().time);
    Step();
    EXPECT_TRUE(tag->shown);
    // Centred over the head's point and standing on it (it was once drawn off to the right).
    const engine::Rect local = a.In([&] {
        // The layout is brought up to date first, so that the rectangle read next belongs to the
        // tag as it is now.
        engine::ui::Canvas::ForceUpdateCanvases(a.ctx);
        return engine::ui::RectOf(tag->gameObject())->rect();
    });
    EXPECT_NEAR(local.center().x, 0, 0.5f);
    EXPECT_NEAR(local.yMin(), 0, 0.5f);
    Steps(10);  // 0.2 s later, not seen again
    EXPECT_FALSE(tag->shown);
    // The tag is already hidden here, so the checks after the death look at where it was put and
    // at its bar: moved to the off-screen position, with a width of zero.
    Kill(a, bv, a.viewOf(a.ours()));
    ASSERT_TRUE(PumpUntil([&] { return !bHere->IsAlive(); }, 20));
    Step();
    EXPECT_FLOAT_EQ(tag->position.x, PlayerUIHUD::kOffScreen);
    EXPECT_FLOAT_EQ(tag->hpWidth, 0);
}

// Paid experience that reaches a level's threshold shows the new level, once; it goes after a while.
TEST_F(HudMatchTest, ARewardThatCrossesALevelShowsTheNewLevel) {
    Member& a = Join(GameMode::PvP, MapID::City);
    Steps(5);  // the period clock has run once
    GameWindow* w = Window(a);
    // Adding the difference brings the total to exactly 29, whatever was there before. The reward
    // of 1 then makes it 30, which is where level 2 begins.
    a.In([] { DataModel::AddExp(29 - DataModel::PlayerExp()); return 0; });  // level 1, one short of 2
    EndPeriod(a);
    ASSERT_EQ(w->finalTable->paidReward, 1);
    EXPECT_TRUE(w->levelUpShown);
    EXPECT_EQ(w->levelUpLevel, 2);
    EXPECT_EQ(w->levelUps, 1);
    Steps(static_cast<int>(GameWindow::kLevelUpSeconds / 0.02) + 5);
    EXPECT_FALSE(w->levelUpShown);
    // The next period pays 1 again: 31 is still level 2, nothing to show.
    a.In([&] { a.gc()->OnClickPlayAgain(); return 0; });
    EndPeriod(a);
    EXPECT_EQ(w->finalTable->payments, 2);
    EXPECT_FALSE(w->levelUpShown);
    EXPECT_EQ(w->levelUps, 1);
}

// Zombie survival alone: the death ends the game in the survival window. The score is the whole
// seconds since the survival began, the best is kept, a quarter of the score is paid; play again
// starts a fresh survival (its clock from zero) with the character back on its feet.
TEST_F(HudMatchTest, ASurvivalAloneEndsAtTheDeathAndPlaysAgainFromTheStart) {
    Member& a = Join(GameMode::ZombieSurvival, MapID::City);
    GameWindow* w = Window(a);
    // With autoPlay on, the window would start again by itself and the long wait below would fail.
    w->autoPlay = false;  // somebody at the screen
    SurvivalEndWindow* end = w->survivalEndWindow.get();
    const int av = a.viewOf(a.ours());
    const int coinsBefore = std::max(0, Coins(a));
    struct Life { int seconds; bool record; };
    int best = 0, paid = 0;
    // The second life is shorter on purpose: it must neither count as a record nor lower the
    // stored best.
    for (Life life : {Life{10, true}, Life{3, false}}) {
        // Read anew for each life, since playing again gives the survival a new start time.
        // Keeping the first one would make the second score look far too small.
        const double start = a.gc()->gameStartTime;
        Steps(life.seconds * 50);
        Kill(a, av, 0);
        ASSERT_TRUE(PumpUntil([&] { return end->shown; }, 20));
        EXPECT_FALSE(a.ours()->IsAlive());
        EXPECT_TRUE(a.gc()->survivalOver);
        EXPECT_FALSE(w->killerWindow->shown) << "the survival window instead";
        EXPECT_FALSE(w->mainControlsShown);
        // Server time is read some steps after the death, when the window is already up, and the
        // score is cut to whole seconds. The comparison therefore allows a difference of 1.
        const double held = a.In([&] { return engine::GetNetwork(a.ctx)->ServerTime(); }) - start;
        EXPECT_NEAR(end->score, held, 1);
        EXPECT_GE(end->score, life.seconds);
        EXPECT_EQ(end->newRecord, life.record);
        best = std::max(best, end->score);
        EXPECT_EQ(a.In([] { return StorageController::survivalScore(); }), best);
        // This is whole-number division: a score of 10 pays 2, and a score of 3 pays nothing.
        EXPECT_EQ(end->reward, end->score / 4);
        paid += end->reward;
        // 300 steps are 6 s, longer than the 4 s after which the killer window lets a player come
        // back. A respawn through that path would show up here.
        Steps(300);  // nobody taps: it waits, the character stays down
        EXPECT_TRUE(end->shown);
        EXPECT_FALSE(a.ours()->IsAlive());
        a.In([&] { end->OnPlayAgain(); return 0; });
        EXPECT_FALSE(end->shown);
        EXPECT_FALSE(a.gc()->survivalOver);
        EXPECT_TRUE(w->mainControlsShown);
        ASSERT_TRUE(PumpUntil([&] { return a.ours()->IsAlive(); }, 60));
    }
    EXPECT_EQ(Coins(a), coinsBefore + paid);
    // Nobody at the screen (a run by itself): it plays again alone after a while.
    w->autoPlay = true;
    Steps(5);
    Kill(a, av, 0);
    ASSERT_TRUE(PumpUntil([&] { return end->shown; }, 20));
    ASSERT_TRUE(PumpUntil([&] { return a.ours()->IsAlive(); }, 400));
    EXPECT_FALSE(end->shown);
}

// Two players in a survival room: one down is no end (the killer window, and back on his feet
// while the other stands); both down at once ends it on both members with the same score; play
// again on either brings both back.
TEST_F(HudMatchTest, ASurvivalRoomEndsOnlyWhenEverybodyIsDownAtOnce) {
    Member& a = Join(GameMode::ZombieSurvival, MapID::City);
    Member& b = Join(GameMode::ZombieSurvival, MapID::City);
    ASSERT_TRUE(PumpUntil([&] { return a.gc()->OtherPlayers.size() == 1 && b.gc()->OtherPlayers.size() == 1; }));
    GameWindow* wa = Window(a);
    GameWindow* wb = Window(b);
    const int av = a.viewOf(a.ours()), bv = b.viewOf(b.ours());
    // These 100 steps are 2 s of survival, which is why the shared score can later be expected to
    // be at least 2.
    Steps(100);

    Kill(b, av, 0);
    ASSERT_TRUE(PumpUntil([&] { return !a.ours()->IsAlive() && !b.copyOf(av)->IsAlive(); }, 20));
    // One more second gives a mistaken end of the game time to appear on either member.
    Steps(50);
    EXPECT_FALSE(wa->survivalEndWindow->shown);
    EXPECT_FALSE(wb->survivalEndWindow->shown);
    EXPECT_TRUE(wa->killerWindow->shown) << "a player down while another stands waits to come back";
    ASSERT_TRUE(PumpUntil([&] { return a.ours()->IsAlive(); }, 400)) << "the window's continue brings him back";
    EXPECT_FALSE(a.gc()->survivalOver);

    // Both down together: over on both, the same score.
    wa->autoPlay = wb->autoPlay = false;  // both at their screens
    // Both hits are dealt before the next step, each from the other player's member. If the second
    // waited for the first death to arrive, the first player might be back on his feet by then and
    // the two would not be down together.
    Kill(a, bv, 0);
    Kill(b, av, 0);
    ASSERT_TRUE(PumpUntil([&] { return wa->survivalEndWindow->shown && wb->survivalEndWindow->shown; }, 40));
    EXPECT_EQ(wa->survivalEndWindow->score, wb->survivalEndWindow->score);
    EXPECT_GE(wa->survivalEndWindow->score, 2);
    EXPECT_FALSE(wa->killerWindow->shown);
    EXPECT_FALSE(wb->killerWindow->shown);
    Steps(400);  // past the killer window's unlock: nobody comes back by himself
    EXPECT_FALSE(a.ours()->IsAlive());
    EXPECT_FALSE(b.ours()->IsAlive());

    // Play again on the member that is not the master: the master starts it for the room.
    Member& other = a.In([&] { return engine::GetNetwork(a.ctx)->client().IsMasterClient(); }) ? b : a;
    other.In([&] { Window(other)->survivalEndWindow->OnPlayAgain(); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return a.ours()->IsAlive() && b.ours()->IsAlive(); }, 60));
    EXPECT_FALSE(wa->survivalEndWindow->shown);
    EXPECT_FALSE(wb->survivalEndWindow->shown);
    EXPECT_FALSE(a.gc()->survivalOver);
    EXPECT_FALSE(b.gc()->survivalOver);
    // Exact equality is meant: both members must hold the very same start time. Two clocks read
    // separately would differ slightly, and the scores could then come out unequal.
    EXPECT_DOUBLE_EQ(a.gc()->gameStartTime, b.gc()->gameStartTime);
}

}  // namespace

namespace {

// The weapon button at the top right follows the weapon in the local character's hand: the rounds
// left in the magazine and the reserve, after each shot, a reload and a switch; a swung weapon
// never runs out.
TEST_F(HudMatchTest, TheWeaponButtonShowsTheRoundsOfTheWeaponInHand) {
    Member& a = Join(GameMode::PvP, MapID::City);
    a.In([&] { return a.ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
    auto* set = a.In([&] { return a.ours()->GetComponent<PlayerWeaponManager>(); });
    // Puts a weapon in the hand by its id. The gun joins ActiveGuns if it is not there yet, so
    // repeated calls add no duplicates. The return value is whatever is really in hand after three
    // steps, which may not be the weapon asked for, so callers check its ID.
    auto arm = [&](const char* id) {
        a.In([&] {
            BaseWeaponScript* w = set->GetGunById(id);
            if (w && std::find(set->ActiveGuns.begin(), set->ActiveGuns.end(), engine::Ref<BaseWeaponScript>(w)) ==
                         set->ActiveGuns.end())
                set->ActiveGuns.push_back(w);
            set->SelectWeaponById(id);
            return 0;
        });
        Steps(3);
        return set->CurrentWeapon.get();
    };
    GameWindow* window = Window(a);
    a.In([&] { window->BuildControls(); return 0; });
    Steps(1);
    WeaponSelectionWidget* button = window->weaponWidget.get();
    ASSERT_NE(button, nullptr);

    BaseWeaponScript* pistol = arm("pistol");
    ASSERT_TRUE(pistol && pistol->ID() == "pistol");
    EXPECT_EQ(button->ammoText(), "12");
    EXPECT_EQ(button->reserveText(), "/ 48");
    for (int i = 0; i < 3; ++i) a.In([&] { pistol->PushBullet(); return 0; });
    Steps(1);
    EXPECT_EQ(button->ammoText(), "9") << "each shot takes a round off";
    // The reload is finished by hand instead of waiting for it. Just the three missing rounds
    // leave the reserve: 9 + 3 = 12 in the magazine and 48 - 3 = 45 behind it.
    a.In([&] { pistol->Reload(); pistol->OnReloadFinished(); return 0; });
    Steps(1);
    EXPECT_EQ(button->ammoText(), "12");
    EXPECT_EQ(button->reserveText(), "/ 45");

    BaseWeaponScript* katana = arm("katana");
    ASSERT_TRUE(katana && katana->ID() == "katana");
    EXPECT_EQ(button->ammoText(), "∞");
    EXPECT_EQ(button->reserveText(), "");
}

}  // namespace

namespace {

// The driving panel on members of one room, tapped with fingers on a 1280x720 screen.
class CarPanelTest : public HudMatchTest {
protected:
    // `m` plays on a touch screen (or not) with the window's controls built.
    void Screen(Member& m, bool touch) {
        m.In([&] {
            engine::ui::UISystem::Of(m.ctx).SetScreenSizeOverride({1280, 720});
            SetForceTouch(m.ctx, touch);
            // The fake input reads from this member's own queue, so fingers put down on one
            // member's screen do not reach the other's.
            inputs.push_back(std::make_unique<engine::InputSystem>(m.ctx, std::make_unique<uitest::FakeInput>(&queues[&m])));
            Window(m)->BuildControls();
            return 0;
        });
        Steps(2);
    }
    // Creates the vehicle over the network on m and returns its view id once each member of the
    // room can find that view; before then a lookup on the other member could come back null. A
    // failed creation is reported as id 0 but does not stop the test here.
    int SpawnCar(Member& m, const std::string& name = VehicleTemplateName("sedan")) {
        const int id = m.In([&] {
            engine::GameObject* go = m.net->Instantiate(name, {0, 0.8f, -10}, engine::Quaternion::identity());
            return go ? go->GetComponent<engine::NetworkView>()->viewID() : 0;
        });
        EXPECT_NE(id, 0);
        EXPECT_TRUE(PumpUntil([&] {
            for (auto& o : members)
                if (!o->net->FindView(id)) return false;
            return true;
        }));
        Steps(2);
        return id;
    }
    // Looks the vehicle up on one member, since each member holds its own copy under the same id.
    // The result is null while the view is unknown there.
    template <class V> static V* vehicle(Member& m, int id) {
        engine::NetworkView* v = m.net->FindView(id);
        return v ? v->GetComponent<V>() : nullptr;
    }
    static CarController* car(Member& m, int id) {
        engine::NetworkView* v = m.net->FindView(id);
        return v ? v->GetComponent<CarController>() : nullptr;
    }
    // Near the car: the get-in button shows, as the entry zone would show it.
    void NearCar(Member& m, int id) {
        m.In([&] {
            m.ours()->Seat()->SetTriggeredCar(vehicle<Vehicle>(m, id));
            Window(m)->ShowGetInCarBtn(true);
            return 0;
        });
    }
    // A control that was never built counts as not shown, so a false result does not prove that
    // the control exists. The checks that expect true cover that.
    static bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }
    template <class T> static bool Shown(const engine::Ref<T>& c) { return c && c->gameObject().activeInHierarchy(); }

    // The layout is refreshed before the rectangle is read, so the point fits the panel's present
    // arrangement and not the one before the last change.
    engine::Vector2 CentreOf(Member& m, engine::ui::Button* b) {
        return m.In([&] {
            engine::ui::Canvas::ForceUpdateCanvases(m.ctx);
            return engine::ui::RectOf(b->gameObject())->screenRect().center();
        });
    }
    // Puts the event in the queue and nothing more: it takes effect when the caller steps. The
    // finger number ties a TouchUp to its TouchDown, which is why the release can go without a
    // position.
    void Touch(Member& m, engine::InputEvent::Type type, int64_t finger, engine::Vector2 at = {}) {
        engine::InputEvent e;
        e.type = type;
        e.touchId = finger;
        e.position = at;
        queues[&m].push_back(e);
    }
    // Press and release are put into separate steps so that the button sees a finger go down and
    // then come up. The two steps at the end let the click's effect reach the panel.
    void Tap(Member& m, engine::ui::Button* b) {
        Touch(m, engine::InputEvent::Type::TouchDown, 0, CentreOf(m, b));
        Steps(1);
        Touch(m, engine::InputEvent::Type::TouchUp, 0);
        Steps(2);
    }
    // The on-foot set: joystick, buttons, aim mark; and none of the driving panel.
    void ExpectOnFoot(GameWindow* w, const char* when) {
        EXPECT_FALSE(w->vehicleModeShown) << when;
        EXPECT_TRUE(Shown(w->PlayerControlsPanel)) << when;
        EXPECT_TRUE(Shown(w->joystickArea)) << when;
        EXPECT_TRUE(Shown(w->shootButton)) << when;
        EXPECT_TRUE(Shown(w->jumpButton)) << when;
        EXPECT_TRUE(Shown(w->AimSprite)) << when;
        EXPECT_TRUE(Shown(w->cameraModeBtn)) << when;
        for (auto b : {w->accelButton, w->brakeButton, w->leftButton, w->rightButton, w->leaveCarButton})
            EXPECT_FALSE(Shown(b)) << when;
        EXPECT_FALSE(w->carHPWidget->shown()) << when;
        EXPECT_FALSE(Shown(w->carHPWidget->panel)) << when;
    }

    // Each fake input keeps a pointer to its queue here. A std::map leaves its values in place
    // when others are added, so a second member's queue does not invalidate the first one's
    // pointer.
    std::map<Member*, std::vector<engine::InputEvent>> queues;
    // Declared after the queues and so destroyed before them, which means that no input outlives
    // the queue it points to.
    std::vector<std::unique_ptr<engine::InputSystem>> inputs;
};

TEST_F(CarPanelTest, TheDriverGetsTheCarPanelAndTheOnFootSetComesBackOnFoot) {
    Member& a = Join(GameMode::Sandbox, MapID::Empty);
    a.In([&] { return a.ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
    Screen(a, true);
    const int id = SpawnCar(a);
    GameWindow* w = Window(a);
    ExpectOnFoot(w, "before getting in");

    NearCar(a, id);
    ASSERT_TRUE(Shown(w->getInButton));
    Tap(a, w->getInButton.get());
    ASSERT_TRUE(a.ours()->isInCar) << "the get-in button seats the character";
    EXPECT_TRUE(a.In([&] { return a.ours()->IsMainDriver(); }));
    EXPECT_TRUE(w->vehicleModeShown);
    EXPECT_FALSE(Shown(w->PlayerControlsPanel));
    for (auto b : {w->shootButton, w->jumpButton, w->grenadeButton}) EXPECT_FALSE(Shown(b));
    EXPECT_FALSE(Shown(w->joystickArea));
    EXPECT_FALSE(Shown(w->AimSprite));
    EXPECT_FALSE(Shown(w->getInButton));
    for (auto b : {w->accelButton, w->brakeButton, w->leftButton, w->rightButton, w->leaveCarButton}) EXPECT_TRUE(Shown(b));
    EXPECT_TRUE(Shown(w->cameraModeBtn)) << "the driver may change the view";
    EXPECT_FALSE(Shown(w->carShootButton)) << "a car without a gun";
    EXPECT_TRUE(w->carHPWidget->shown());
    EXPECT_TRUE(Shown(w->carHPWidget->panel));

    // A finger held on accelerate drives the car forward; letting go stops the throttle.
    CarController* c = car(a, id);
    const engine::Vector3 start = c->transform().position();
    Touch(a, engine::InputEvent::Type::TouchDown, 0, CentreOf(a, w->accelButton.get()));
    // No TouchUp has been queued, so the finger stays on the button for these 100 steps, which are
    // 2 s of driving.
    Steps(100);
    EXPECT_FLOAT_EQ(c->accel, 1);
    EXPECT_FLOAT_EQ(c->ebrake, 0);
    // The product with the car's forward direction keeps the sign: rolling backwards would give a
    // negative number and fail, where a plain distance would pass.
    EXPECT_GT(engine::Vector3::Dot(c->transform().position() - start, c->transform().forward()), 2) << "forward";
    Touch(a, engine::InputEvent::Type::TouchUp, 0);
    Steps(2);
    EXPECT_FLOAT_EQ(c->accel, 0);
    // Letting go does more than cut the throttle: the hand brake goes from 0 to its idle value.
    EXPECT_FLOAT_EQ(c->ebrake, CarInputController::kIdleHandBrake);
    // Steering: left and right held in turn.
    struct Held { engine::ui::Button* button; float steer; };
    // The brake is in the list to show that it leaves the steering at 0. The steps after each
    // release keep one button's press from running into the next.
    for (Held h : {Held{w->leftButton.get(), -1}, Held{w->rightButton.get(), 1}, Held{w->brakeButton.get(), 0}}) {
        Touch(a, engine::InputEvent::Type::TouchDown, 1, CentreOf(a, h.button));
        Steps(2);
        EXPECT_FLOAT_EQ(c->steer, h.steer) << h.button->gameObject().name();
        Touch(a, engine::InputEvent::Type::TouchUp, 1);
        Steps(2);
    }

    Tap(a, w->leaveCarButton.get());
    ASSERT_FALSE(a.ours()->isInCar) << "the get-out button";
    ExpectOnFoot(w, "after getting out");
    EXPECT_FLOAT_EQ(c->accel, 0);

    // Off a touch screen the keys drive: the panel keeps only its get-out button.
    a.In([&] { SetForceTouch(a.ctx, false); return 0; });
    NearCar(a, id);
    // The buttons still answer a finger with the forced touch mode off. What changes is which of
    // them the panel shows.
    Tap(a, w->getInButton.get());
    ASSERT_TRUE(a.ours()->isInCar);
    EXPECT_TRUE(Shown(w->leaveCarButton));
    for (auto b : {w->accelButton, w->brakeButton, w->leftButton, w->rightButton}) EXPECT_FALSE(Shown(b));
    Tap(a, w->leaveCarButton.get());
    EXPECT_FALSE(a.ours()->isInCar);
}

// The pickup's gun: its driver gets the fire button, holding it fires, letting go stops; a
// horse rides on the same arrows.
TEST_F(CarPanelTest, TheFireButtonWorksTheGunAndTheArrowsRideAHorse) {
    Member& a = Join(GameMode::Sandbox, MapID::Empty);
    a.In([&] { return a.ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
    Screen(a, true);
    GameWindow* w = Window(a);
    const int pickup = SpawnCar(a, VehicleTemplateName("pickup_orange"));
    NearCar(a, pickup);
    Tap(a, w->getInButton.get());
    ASSERT_TRUE(a.ours()->isInCar);
    ASSERT_TRUE(Shown(w->carShootButton));
    auto* gun = dynamic_cast<SyncShootGun*>(car(a, pickup)->gunController.get());
    ASSERT_TRUE(gun);
    Touch(a, engine::InputEvent::Type::TouchDown, 0, CentreOf(a, w->carShootButton.get()));
    // Holding the button for 20 steps, or 0.4 s, must give more than one shot, so this tells
    // steady fire from a single shot per press.
    Steps(20);
    EXPECT_TRUE(gun->cycling());
    EXPECT_GT(gun->shootedBulletsCount, 1);
    Touch(a, engine::InputEvent::Type::TouchUp, 0);
    Steps(2);
    EXPECT_FALSE(gun->cycling());
    Tap(a, w->leaveCarButton.get());
    ASSERT_FALSE(a.ours()->isInCar);
    EXPECT_FALSE(Shown(w->carShootButton));

    const int horse = SpawnCar(a, kHorseTemplate);
    NearCar(a, horse);
    Tap(a, w->getInButton.get());
    ASSERT_TRUE(a.ours()->isInCar);
    for (auto b : {w->accelButton, w->brakeButton, w->leftButton, w->rightButton, w->leaveCarButton}) EXPECT_TRUE(Shown(b));
    EXPECT_FALSE(Shown(w->carShootButton)) << "the horse carries no gun";
    ASSERT_TRUE(Shown(w->horseJumpButton));
    Tap(a, w->horseJumpButton.get());
    EXPECT_TRUE(vehicle<HorseController>(a, horse)->airborne()) << "the jump button leaps";
    // 1.2 s for the leap to end before the arrows are tried.
    Steps(60);
    HorseController* h = vehicle<HorseController>(a, horse);
    struct Held { engine::ui::Button* button; float accel, steer; };
    // On the horse the brake button gives an accel of -1, and left and right change the steering
    // alone. Both values must be back at 0 after each release, so that every row starts from rest.
    for (Held held : {Held{w->accelButton.get(), 1, 0}, Held{w->brakeButton.get(), -1, 0}, Held{w->leftButton.get(), 0, -1},
                      Held{w->rightButton.get(), 0, 1}}) {
        SCOPED_TRACE(held.button->gameObject().name());
        Touch(a, engine::InputEvent::Type::TouchDown, 0, CentreOf(a, held.button));
        Steps(2);
        EXPECT_FLOAT_EQ(h->accel, held.accel);
        EXPECT_FLOAT_EQ(h->steer, held.steer);
        Touch(a, engine::InputEvent::Type::TouchUp, 0);
        Steps(2);
        EXPECT_FLOAT_EQ(h->accel, 0);
        EXPECT_FLOAT_EQ(h->steer, 0);
    }
    Tap(a, w->leaveCarButton.get());
    EXPECT_FALSE(a.ours()->isInCar);
    EXPECT_FALSE(Shown(w->horseJumpButton));
}

TEST_F(CarPanelTest, APassengerSeesOnlyTheGetOutButton) {
    Member& a = Join(GameMode::Sandbox, MapID::Empty);
    Member& b = Join(GameMode::Sandbox, MapID::Empty);
    ASSERT_TRUE(AllSeeEachOther());
    for (Member* m : {&a, &b}) {
        m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
        Screen(*m, true);
    }
    const int id = SpawnCar(a);
    // The order decides the seats: a gets in first and becomes the driver, so b, who follows, is a
    // passenger. The 20 steps after a's entry give b's copy of the car time to learn that the
    // driver's seat is taken.
    NearCar(a, id);
    Tap(a, Window(a)->getInButton.get());
    ASSERT_TRUE(a.ours()->isInCar);
    Steps(20);

    GameWindow* w = Window(b);
    NearCar(b, id);
    Tap(b, w->getInButton.get());
    ASSERT_TRUE(b.ours()->isInCar);
    EXPECT_FALSE(b.In([&] { return b.ours()->IsMainDriver(); }));
    EXPECT_TRUE(w->vehicleModeShown);
    EXPECT_TRUE(Shown(w->leaveCarButton));
    for (auto btn : {w->accelButton, w->brakeButton, w->leftButton, w->rightButton}) EXPECT_FALSE(Shown(btn));
    EXPECT_FALSE(Shown(w->PlayerControlsPanel));
    EXPECT_FALSE(Shown(w->AimSprite));
    EXPECT_FALSE(Shown(w->cameraModeBtn)) << "a passenger's view is the driver's";
    EXPECT_FALSE(w->carHPWidget->shown());
    // A tap where accelerate would be drives nothing.
    Touch(b, engine::InputEvent::Type::TouchDown, 0, CentreOf(b, w->accelButton.get()));
    Steps(5);
    EXPECT_FLOAT_EQ(b.In([&] { return CarInputController::instance()->accel; }), 0);
    Touch(b, engine::InputEvent::Type::TouchUp, 0);
    Steps(2);

    Tap(b, w->leaveCarButton.get());
    ASSERT_FALSE(b.ours()->isInCar);
    ExpectOnFoot(w, "the passenger got out");
    EXPECT_TRUE(a.ours()->isInCar) << "the driver drives on";
    EXPECT_TRUE(Window(a)->vehicleModeShown);
}

TEST_F(CarPanelTest, TheCarsHealthFollowsItsDamageUntilTheCrashPutsTheDriverOut) {
    Member& a = Join(GameMode::Sandbox, MapID::Empty);
    Member& b = Join(GameMode::Sandbox, MapID::Empty);
    ASSERT_TRUE(AllSeeEachOther());
    for (Member* m : {&a, &b}) m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
    Screen(a, true);
    const int id = SpawnCar(a);
    NearCar(a, id);
    GameWindow* w = Window(a);
    Tap(a, w->getInButton.get());
    ASSERT_TRUE(a.ours()->isInCar);
    CarHPWidget* hp = w->carHPWidget.get();
    const float maxHP = car(a, id)->maxHP;
    EXPECT_FLOAT_EQ(hp->shownHP, maxHP);
    // The bar keeps its width and is slid to the left instead of being shortened, so this width is
    // the measure for the offsets below. At 0.6 of the health the offset is 0.6 - 1 = -0.4 of the
    // width.
    const float width = engine::ui::RectOf(hp->armorCountImage->gameObject())->sizeDelta.x;
    ASSERT_GT(width, 0);

    // Hits from the other member: the owner lowers the hit points and every copy hears them.
    const int bv = b.viewOf(b.ours());
    struct Hit { float fraction; engine::Color colour; };
    // The colours are named through other values of the same band: 0.6 looks like full health
    // because it is at least 0.5, and 0.1 looks like zero because it is under 0.25.
    const Hit hits[] = {{0.6f, HUDInfo::BarColor(1)}, {0.4f, HUDInfo::BarColor(0.4f)}, {0.1f, HUDInfo::BarColor(0)}};
    for (Hit h : hits) {
        // The damage is worked out from the hit points left at this moment, so the rounding of one
        // hit does not add to the next. The first hit, for example, takes 0.4 of maxHP, rounded to
        // a whole number.
        const float damage = std::round(car(a, id)->hp() - h.fraction * maxHP);  // whole points arrive
        b.In([&] { car(b, id)->ApplyDamage(damage, bv); return 0; });
        ASSERT_TRUE(PumpUntil([&] { return std::abs(hp->shownHP - h.fraction * maxHP) < 0.5f; }, 50)) << h.fraction;
        EXPECT_NEAR(hp->barOffset, h.fraction * width - width, 0.5f);
        EXPECT_EQ(hp->armorCountImage->color, h.colour) << h.fraction;
        // The value the widget reports and the image's real position are compared separately, so a
        // correct number that never reached the image would be caught.
        EXPECT_NEAR(engine::ui::RectOf(hp->armorCountImage->gameObject())->anchoredPosition.x, hp->barOffset, 1e-3f);
    }

    // Wrecked: the driver is put out alive and the on-foot set is back.
    b.In([&] { car(b, id)->ApplyDamage(1000, bv); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return !a.ours()->isInCar; }, 100));
    EXPECT_TRUE(a.ours()->IsAlive());
    ExpectOnFoot(w, "after the crash");
}

}  // namespace
