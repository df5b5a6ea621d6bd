// The connection screen: the room list (update by name, filters, pages of 17, rows from a pool),
// choosing a room, joining any, quick create, the failure windows, and room entries a peer wrote
// badly. Members run on the in-process room server (RoomFixture).
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/ui/UI.h"
#include "game/core/MatchState.h"
#include "game/localization/Localization.h"
#include "game/multiplayer/LanHost.h"
#include "game/persistence/Prefs.h"
#include "game/persistence/StorageController.h"
#include "game/persistence/GameSettings.h"
#include "game/ui/GameConnectionScreen.h"
#include "game/ui/MainMenu.h"
#include "tests/game/RoomFixture.h"

namespace {

using namespace game;
using gametest::Member;

// Builds a room entry as the server would list it. With players and max both 0 it stands for a
// room that is gone. Passing nullopt for md or mp leaves that property out entirely, which differs
// from sending a bad value.
net::RoomInfo Entry(const std::string& name, int players = 1, int max = 10, bool open = true,
                    std::optional<int> md = static_cast<int>(GameMode::TeamFight), std::optional<int> mp = 0) {
    net::RoomInfo r;
    r.name = name;
    r.playerCount = static_cast<uint8_t>(players);
    r.maxPlayers = static_cast<uint8_t>(max);
    r.open = open;
    if (md) r.properties["md"] = net::Value(static_cast<uint8_t>(*md));
    if (mp) r.properties["mp"] = net::Value(static_cast<uint8_t>(*mp));
    return r;
}

// Drives the real menu on top of the room fixture. Calls into game code go through Member::In,
// because several members share the process and static lookups such as ScreenManager::instance()
// answer for whichever context is current.
class ConnectionScreenTest : public gametest::RoomTest {
protected:
    // A member in the menu, on the connection screen, in the lobby.
    GameConnectionScreen* OpenScreen(Member& m, uint16_t discoveryPort = 9) {
        m.In([&] {
            SetLocalizationDataRoot(m.ctx, gametest::kRoomData);
            // Pinned to English, since several tests compare visible texts such as "Deathmatch".
            LocalizatioManager::SetLanguageKey(LanguageKey::English);
            // Discovery stays on loopback, on a port nobody answers.
            GetLanSettings(m.ctx).probeHost = "127.0.0.1";
            GetLanSettings(m.ctx).probeBindHost = "127.0.0.1";
            GetLanSettings(m.ctx).bindHost = "127.0.0.1";
            GetLanSettings(m.ctx).discoveryPort = discoveryPort;
            m.mc->startupServerAddress = "server";  // as if started with --server
            // Replaces the empty MainMenu scene that the Member constructor registered. It has to
            // come before LoadScene, otherwise the blank one would load and there would be no
            // ScreenManager.
            m.ctx.RegisterScene("MainMenu", [](engine::Context& ctx) { BuildMainMenu(ctx); });
            m.ctx.LoadScene("MainMenu");
            return 0;
        });
        // Lets the scene load and its objects start before the screen manager is looked up.
        Steps(2);
        GameConnectionScreen* screen = m.In([&] {
            ScreenManager* sm = ScreenManager::instance();
            sm->ShowScreen(sm->gameConnectionScreen.get());
            return static_cast<GameConnectionScreen*>(sm->gameConnectionScreen.get());
        });
        EXPECT_NE(screen, nullptr);
        // Allows 200 steps of 0.02 s, so 4 s of game time, for reaching the lobby.
        EXPECT_TRUE(PumpUntil([&] { return !screen->loadingShown(); }, 200)) << "the lobby hides the busy panel";
        return screen;
    }
    // Lists the current page's rows from top to bottom. It reads shownRoom and not the roomName
    // label, whose text has been filtered.
    std::vector<std::string> RowNames(GameConnectionScreen* s) {
        std::vector<std::string> names;
        for (auto& r : s->avaiableRoomsRowItems) names.push_back(r->shownRoom);
        return names;
    }
    // Feeds the screen directly, without the server. Updates are merged into the rooms already
    // known, so an empty list changes no room and just makes the screen apply its filters again.
    void Update(Member& m, GameConnectionScreen* s, std::vector<net::RoomInfo> entries) {
        m.In([&] {
            s->OnRoomListUpdate(entries);
            return 0;
        });
    }
};

TEST_F(ConnectionScreenTest, UpdatesMatchRoomsByNameAndAGoneRoomLeaves) {
    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m);
    Update(m, s, {Entry("a"), Entry("b", 2)});
    EXPECT_EQ(RowNames(s), (std::vector<std::string>{"a", "b"}));
    // "b" changes in place, "c" is new, a removed entry never seen is not added.
    Update(m, s, {Entry("b", 5), Entry("c"), Entry("ghost", 0, 0)});
    // Has to hold before the next line reads row 1. The existing "b" keeps its place and the new
    // room goes to the end.
    ASSERT_EQ(RowNames(s), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s->avaiableRoomsRowItems[1]->currentPlayersCount->text, "5");
    // Zero players and zero places mark "a" as gone; "b" and "c" move up.
    Update(m, s, {Entry("a", 0, 0)});
    EXPECT_EQ(RowNames(s), (std::vector<std::string>{"b", "c"}));
}

TEST_F(ConnectionScreenTest, PagesOfSeventeenWithPagingThatStaysOrWraps) {
    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m);
    std::vector<net::RoomInfo> many;
    // 35 rooms make pages of 17, 17 and 1, which is where the 3 pages come from.
    for (int i = 0; i < 35; ++i) many.push_back(Entry("room" + std::to_string(i)));
    Update(m, s, many);
    EXPECT_EQ(s->avaiableRoomsRowItems.size(), 17u);
    EXPECT_EQ(s->maxRoomsCountLbl->text, "3");
    EXPECT_EQ(s->roomsPageIndexLbl->text, "1");
    // Rows come back from the pool: the next page reuses the same objects.
    std::vector<AvaibleRoomRowItem*> first;
    // Remembers the row objects of page 1, so that the single row on page 3 can be recognised as
    // one of them.
    for (auto& r : s->avaiableRoomsRowItems) first.push_back(r.get());
    auto page = [&](int sign) {
        m.In([&] {
            s->PagingNextBtn(sign);
            return 0;
        });
    };
    page(-1);
    // pageIndex counts from 0, while the label shown to the player counts from 1.
    EXPECT_EQ(s->pageIndex, 0) << "back from the first page stays";
    page(1);
    page(1);
    EXPECT_EQ(s->roomsPageIndexLbl->text, "3");
    // Pages 1 and 2 hold room0 to room33, which leaves one room for page 3.
    ASSERT_EQ(RowNames(s), std::vector<std::string>{"room34"});
    EXPECT_NE(std::find(first.begin(), first.end(), s->avaiableRoomsRowItems[0].get()), first.end()) << "a pooled row";
    page(1);
    EXPECT_EQ(s->roomsPageIndexLbl->text, "1") << "past the last page wraps to the first";
    EXPECT_EQ(s->avaiableRoomsRowItems.size(), 17u);
    // An empty list shows page 1 of 0.
    std::vector<net::RoomInfo> gone;
    // Removes the rooms the way a server update would, with one zero-sized entry for each name.
    for (auto& r : many) gone.push_back(Entry(r.name, 0, 0));
    Update(m, s, gone);
    EXPECT_TRUE(s->avaiableRoomsRowItems.empty());
    EXPECT_TRUE(s->emptyListLabel->activeSelf()) << "an empty list says so";
    EXPECT_EQ(s->roomsPageIndexLbl->text, "1");
    EXPECT_EQ(s->maxRoomsCountLbl->text, "0");
}

TEST_F(ConnectionScreenTest, FiltersFullAndClosedRoomsInReleaseAndNonZombieRoomsInSurvival) {
    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m);
    const std::vector<net::RoomInfo> entries = {
        Entry("open"), Entry("full", 10, 10), Entry("closed", 1, 10, false),
        Entry("zombies", 1, 5, true, static_cast<int>(GameMode::ZombieSurvival)),
    };
    Update(m, s, entries);
    // "full" has 10 of 10 players and "closed" is not open, so both are hidden. The zombie room is
    // listed although the player's mode is not survival.
    EXPECT_EQ(RowNames(s), (std::vector<std::string>{"open", "zombies"}));
    StorageController* storage = m.In([] { return StorageController::instance(); });
    // The storage object may or may not exist at this point, so one is created when the lookup
    // finds none.
    if (!storage) storage = m.In([&] { return m.ctx.CreateGameObject("Storage")->AddComponent<StorageController>(); });
    storage->isDevelopmentBuild = true;
    // The hidden rooms were kept and not thrown away: an empty update is enough to bring them back
    // once the flag is set.
    Update(m, s, {});
    EXPECT_EQ(RowNames(s), (std::vector<std::string>{"open", "full", "closed", "zombies"})) << "a development build lists all";
    storage->isDevelopmentBuild = false;
    m.In([] {
        MultiplayerController::SetGameType(GameMode::ZombieSurvival);
        return 0;
    });
    // In survival the filter works on the mode as well, so "open", a team fight room, drops out
    // too.
    Update(m, s, {});
    EXPECT_EQ(RowNames(s), std::vector<std::string>{"zombies"});
}

// Room entries are written by the room's creator: a bad or missing mode or map shows empty, the
// name goes through the filter, and a room without one of our modes is not joined.
TEST_F(ConnectionScreenTest, BadlyWrittenEntriesAreShownWithoutModeOrMapAndCannotBeJoinedWithoutAMode) {
    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m);
    net::RoomInfo textMode = Entry("<b>text</b>", 1, 10, true, std::nullopt, std::nullopt);
    // A mode sent as text still counts when it reads as a whole number, so this row shows Team
    // fight. The text sent for the map is not a number and shows as no map.
    textMode.properties["md"] = net::Value(std::string("1"));
    textMode.properties["mp"] = net::Value(std::string("Airport?"));
    net::RoomInfo floatMode = Entry("float", 1, 10, true, std::nullopt, 2);
    // 3.5 is a number but not a whole one; it must not be cut down to mode 3.
    floatMode.properties["md"] = net::Value(3.5);
    struct Case {
        net::RoomInfo room;
        std::string mode, map;
        bool joinable;
    };
    // Mode and map are judged separately: mode 9 and map 200 are outside the known values and
    // blank just their own label, while the other label on the row stays filled.
    const Case cases[] = {
        {Entry("good", 1, 10, true, 1, 1), "Team fight", std::string(MapIDName(static_cast<MapID>(1))), true},
        {Entry("no mode", 1, 10, true, std::nullopt, 0), "", std::string(MapIDName(static_cast<MapID>(0))), false},
        {Entry("mode 9", 1, 10, true, 9, 0), "", std::string(MapIDName(static_cast<MapID>(0))), false},
        {Entry("map 200", 1, 10, true, 0, 200), "Deathmatch", "", true},
        {Entry("no map", 1, 10, true, 0, std::nullopt), "Deathmatch", "", true},
        {textMode, "Team fight", "", true},
        {floatMode, "", std::string(MapIDName(static_cast<MapID>(2))), false},
    };
    std::vector<net::RoomInfo> all;
    for (const Case& c : cases) all.push_back(c.room);
    Update(m, s, all);
    // Guards the indexing below. The seven rooms fit on one page of 17.
    ASSERT_EQ(s->avaiableRoomsRowItems.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].room.name);
        AvaibleRoomRowItem* row = s->avaiableRoomsRowItems[i].get();
        EXPECT_EQ(row->mode->text, cases[i].mode);
        EXPECT_EQ(row->mapTitle->text, cases[i].map);
        // The icon follows the map name: a room whose map could not be read shows no picture.
        EXPECT_EQ(row->mapIcon->gameObject().activeSelf(), !cases[i].map.empty());
    }
    // Just the angle brackets are removed; the letters and the slash between them stay, so "<b>"
    // turns into "b".
    EXPECT_EQ(s->avaiableRoomsRowItems[5]->roomName->text, "btext/b") << "no markup from a peer";
    // A tap on a room without a mode: no join, the failure window for a second.
    m.In([] {
        // Set to a known mode first, so the check after the tap can tell whether the refused room
        // changed it.
        MultiplayerController::SetGameType(GameMode::PvP);
        return 0;
    });
    m.In([&] {
        // Row 2 is "mode 9", a room whose mode is present but unknown.
        s->avaiableRoomsRowItems[2]->button->onClick.Raise();
        return 0;
    });
    EXPECT_FALSE(s->loadingShown());
    EXPECT_TRUE(s->FailedToJoinRoomWindow->activeSelf());
    EXPECT_EQ(m.In([] { return MultiplayerController::gameType(); }), GameMode::PvP) << "the mode stays";
    // 60 steps of 0.02 s are 1.2 s, just past the second the window stays up.
    Steps(60);
    EXPECT_FALSE(s->FailedToJoinRoomWindow->activeSelf()) << "hidden after a second";
}

TEST_F(ConnectionScreenTest, ATapOnARowJoinsThatRoomInItsMode) {
    Member& a = Add();
    a.In([&] {
        MultiplayerController::SetGameType(GameMode::PvP);
        a.mc->selectedMapID = MapID::Empty;
        a.mc->CreateRoom("alpha", 10);
        return 0;
    });
    // The room must exist on the server before b opens its list.
    ASSERT_TRUE(PumpUntil([&] { return a.net->client().InRoom(); }));
    Member& b = Add();
    GameConnectionScreen* s = OpenScreen(b);
    // This row comes through the server's own room list; nothing is fed in by hand here.
    ASSERT_TRUE(PumpUntil([&] { return RowNames(s) == std::vector<std::string>{"alpha"}; }, 200));
    EXPECT_EQ(s->avaiableRoomsRowItems[0]->mode->text, "Deathmatch") << "the mode's name in the player's language";
    EXPECT_EQ(s->avaiableRoomsRowItems[0]->currentPlayersCount->text, "1");
    b.In([&] {
        s->avaiableRoomsRowItems[0]->button->onClick.Raise();
        return 0;
    });
    EXPECT_TRUE(s->loadingShown());
    ASSERT_TRUE(PumpUntil([&] { return b.net->client().InRoom(); }));
    EXPECT_EQ(b.net->client().RoomName(), "alpha");
    // Joining takes over the mode of the room, so the player's own setting changes from team fight
    // to PvP.
    EXPECT_EQ(b.In([] { return MultiplayerController::gameType(); }), GameMode::PvP) << "the menu's team fight gave way";
}

TEST_F(ConnectionScreenTest, JoinAnyGameJoinsTheOneRoomOrCreatesOne) {
    Member& a = Add();
    a.mc->maxPlayersCount = 1;  // as a single game leaves it
    GameConnectionScreen* sa = OpenScreen(a);
    a.In([&] {
        a.mc->selectedMapID = MapID::Empty;
        // No room exists yet, so the same button that joins has to fall back to creating one.
        sa->OnJoinRandomBtn();
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return a.net->client().InRoom(); })) << "no room: one is made";
    EXPECT_EQ(a.net->client().MaxPlayers(), MultiplayerController::MAX_PLAYER_COUNT) << "room for others, not one place";
    Member& b = Add();
    GameConnectionScreen* sb = OpenScreen(b);
    b.In([&] {
        sb->OnJoinRandomBtn();
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return b.net->client().InRoom(); }));
    // The same name on both members shows that b joined a's room and did not make a second one.
    EXPECT_EQ(b.net->client().RoomName(), a.net->client().RoomName());
}

TEST_F(ConnectionScreenTest, QuickCreateNamesTheRoomAndPresetsTheTeam) {
    struct Case {
        GameMode mode;
        bool pickTeamB;
        TeamID team;
    };
    const Case cases[] = {{GameMode::TeamFight, true, TeamID::TeamB}, {GameMode::PvP, false, TeamID::None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(GameModeName(c.mode));
        // A new member for each case, so neither the team pick nor the mode of the previous case
        // carries over.
        members.clear();
        Member& m = Add();
        GameConnectionScreen* s = OpenScreen(m);
        m.In([&] {
            m.mc->selectedMapID = MapID::Empty;
            s->OpenQuickCreate(c.mode);
            return 0;
        });
        // Each mode has its own panel; opening one must leave the other closed.
        engine::GameObject* panel = c.mode == GameMode::TeamFight ? s->NewTeamFightGamePanel.get() : s->NewDeathmatchGamePanel.get();
        engine::GameObject* other = c.mode == GameMode::TeamFight ? s->NewDeathmatchGamePanel.get() : s->NewTeamFightGamePanel.get();
        ASSERT_TRUE(panel->activeSelf());
        EXPECT_FALSE(other->activeSelf());
        auto pressTeamB = [&] {
            m.In([&] {
                // teamMarkB is just the tick mark, so the press goes to the Button on its parent.
                s->teamMarkB->transform().parent()->gameObject().GetComponent<engine::ui::Button>()->onClick.Raise();
                return 0;
            });
        };
        if (c.pickTeamB) {
            // A pick, then Cancel: the panel opens again without a team.
            pressTeamB();
            EXPECT_TRUE(s->teamMarkB->activeSelf());
            EXPECT_EQ(GetMatchState(m.ctx).playerSelectedTeamID, TeamID::TeamB);
            // Cancel has to clear both the mark and the team in the match state, otherwise the
            // next game would start with a team the player did not choose this time.
            m.In([&] {
                s->CancelNewGameCreation();
                s->OpenQuickCreate(c.mode);
                return 0;
            });
            EXPECT_FALSE(s->teamMarkB->activeSelf());
            EXPECT_EQ(GetMatchState(m.ctx).playerSelectedTeamID, TeamID::None);
            // Picked again, because the cancelled pick is gone and the case expects TeamB at the
            // end.
            pressTeamB();
        }
        m.In([&] {
            auto* input = c.mode == GameMode::TeamFight ? s->newTFGameNameInput.get() : s->newDeathMatchGameNameInput.get();
            input->SetText(std::string("quick ") + std::string(GameModeName(c.mode)));
            s->CreateNewGame();
            return 0;
        });
        EXPECT_FALSE(panel->activeSelf());
        ASSERT_TRUE(PumpUntil([&] { return m.net->client().InRoom(); }));
        EXPECT_EQ(m.net->client().RoomName(), std::string("quick ") + std::string(GameModeName(c.mode)));
        // Read back from the room itself, so it shows what other players will be told about the
        // mode.
        EXPECT_EQ(RoomPropertyNumber(m.net->client().RoomProperty("md")), static_cast<int>(c.mode));
        // The chosen team must survive the creation of the room. The deathmatch case picked none
        // and stays at None.
        EXPECT_EQ(GetMatchState(m.ctx).playerSelectedTeamID, c.team);
    }
}

TEST_F(ConnectionScreenTest, ZombieRoomsHaveAtMostFivePlaces) {
    struct Case {
        GameMode mode;
        int asked;
        int places;
    };
    // The limit cuts down and does not raise: 10 becomes 5 and 3 stays 3. PvP keeps the 10 it
    // asked for.
    const Case cases[] = {{GameMode::ZombieSurvival, 10, 5}, {GameMode::ZombieSurvival, 3, 3}, {GameMode::PvP, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(GameModeName(c.mode)) + " " + std::to_string(c.asked));
        members.clear();
        Member& m = Add();
        m.In([&] {
            MultiplayerController::SetGameType(c.mode);
            m.mc->selectedMapID = MapID::Empty;
            m.mc->CreateRoom("", c.asked);
            return 0;
        });
        ASSERT_TRUE(PumpUntil([&] { return m.net->client().InRoom(); }));
        EXPECT_EQ(m.net->client().MaxPlayers(), c.places);
        // The controller's own count is lowered along with the room's, so the two agree.
        EXPECT_EQ(m.mc->maxPlayersCount, c.places);
    }
}

TEST_F(ConnectionScreenTest, AFailedJoinShowsItsWindowForASecondAndTheListStays) {
    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m);
    // This room exists in the screen's list alone. The server has no room of that name, so the
    // join is sent and then fails.
    Update(m, s, {Entry("gone")});
    m.In([&] {
        s->avaiableRoomsRowItems[0]->button->onClick.Raise();
        return 0;
    });
    // The answer has to come back from the server, unlike a room without a mode, which is refused
    // on the spot.
    ASSERT_TRUE(PumpUntil([&] { return s->FailedToJoinRoomWindow->activeSelf(); }, 200));
    EXPECT_FALSE(s->loadingShown());
    EXPECT_EQ(s->failedToJoinText->text, "Could not join the game");
    auto* window = m.In([&] { return m.ctx.FindObjectOfType<MenuMessageWindow>(); });
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->showing()) << "told once, by the screen's own window";
    Steps(60);
    EXPECT_FALSE(s->FailedToJoinRoomWindow->activeSelf());
    EXPECT_TRUE(s->gameObject().activeSelf()) << "the screen stays";
}

TEST_F(ConnectionScreenTest, CancelAndALostConnectionGoBackToTheMainMenu) {
    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m);
    ScreenManager* sm = m.In([] { return ScreenManager::instance(); });
    m.In([&] {
        s->OnCancelConnectingBtn();
        return 0;
    });
    // No step runs between the button and this check, so leaving the screen and disconnecting must
    // both happen within the call.
    EXPECT_EQ(sm->currentScreen.get(), sm->mainMenuScreen.get());
    EXPECT_FALSE(m.net->client().IsConnected());
    auto* window = m.In([&] { return m.ctx.FindObjectOfType<MenuMessageWindow>(); });
    EXPECT_FALSE(window->showing()) << "our own cancel is no failure";

    m.In([&] {
        // Showing the screen again must start a new connection after the cancel.
        sm->ShowScreen(s);
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return m.net->client().InLobby(); }, 300));
    // Makes sure the later change to the main menu is caused by the dead server and not by an
    // earlier failure.
    ASSERT_EQ(sm->currentScreen.get(), s);
    KillServer();
    // The client gets no goodbye, so the wait is generous: up to 3000 steps, or 60 s of game time.
    ASSERT_TRUE(PumpUntil([&] { return sm->currentScreen.get() == sm->mainMenuScreen.get(); }, 3000));
    EXPECT_FALSE(s->loadingShown());
    EXPECT_TRUE(window->showing()) << "the main menu says why";
}

// The main menu's saved maps switch the room service to this device (offline); the connection
// screen reached after them is online again instead of failing to connect. Reached from the
// connection screen, the saved maps leave it online (the room is made on the server).
TEST_F(ConnectionScreenTest, AfterTheSavedMapsTheScreenIsOnlineAgain) {
    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m);
    ScreenManager* sm = m.In([] { return ScreenManager::instance(); });
    ASSERT_TRUE(PumpUntil([&] { return m.net->client().InLobby(); }, 300));
    m.In([&] {
        // First way into the saved maps, from the connection screen while in the lobby; the
        // connection must be kept.
        s->OnLoadSavedGameBtn();
        return 0;
    });
    EXPECT_FALSE(m.net->client().OfflineMode()) << "from the connection screen a saved map is played online";
    m.In([&] {
        // Goes back twice, from the saved maps to the connection screen and from there to the main
        // menu. The same screen is then opened by the menu's button, the way that switches to
        // offline.
        sm->currentScreen->OnBackButtonClick();
        s->OnBackButtonClick();
        m.ctx.Find("SavedMapsButton")->GetComponent<engine::ui::Button>()->onClick.Raise();
        return 0;
    });
    ASSERT_EQ(sm->currentScreen.get(), sm->loadSavedGameScreen.get());
    ASSERT_TRUE(m.net->client().OfflineMode()) << "from the main menu on this device";
    m.In([&] {
        sm->currentScreen->OnBackButtonClick();
        return 0;
    });
    m.In([&] {
        // The client is still in offline mode from the saved maps here, and showing the screen has
        // to end that before it can connect.
        sm->ShowScreen(s);
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return m.net->client().InLobby(); }, 300));
    EXPECT_EQ(sm->currentScreen.get(), s) << "no failed connection sends the player away";
    EXPECT_FALSE(s->loadingShown());
}

// The stored server changed while the player was elsewhere: the next visit leaves the old
// server's lobby for the new one.
TEST_F(ConnectionScreenTest, AChangedServerSettingIsUsedOnTheNextVisit) {
    auto otherListener = network.Listen("other:7350");
    // Runs on the same in-memory network and clock as the fixture's server, under a different
    // address.
    net::Server other(*otherListener, clock);
    auto pump = [&](auto pred) {
        for (int i = 0; i < 600 && !pred(); ++i) {
            // Step() services just the fixture's server, so this one needs its own call in each
            // round or nobody connected to it would get an answer.
            other.Service();
            Step();
        }
        return pred();
    };
    Member& maker = Add();
    maker.In([&] {
        // Add() has already connected this member to the first server, so it must disconnect
        // before the new address can take effect.
        maker.net->client().Disconnect();
        maker.mc->serverAddress = "other:7350";
        maker.mc->ConnectToNetwork();
        return 0;
    });
    ASSERT_TRUE(pump([&] { return maker.net->client().InLobby(); }));
    maker.In([&] {
        maker.mc->selectedMapID = MapID::Empty;
        maker.mc->CreateRoom("on other", 10);
        return 0;
    });
    ASSERT_TRUE(pump([&] { return maker.net->client().InRoom(); }));

    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m);
    EXPECT_TRUE(RowNames(s).empty()) << "nothing on the first server";
    ScreenManager* sm = m.In([] { return ScreenManager::instance(); });
    m.In([&] {
        s->OnBackButtonClick();
        // Written while the main menu is showing, so it is the following ShowScreen that has to
        // notice the difference and switch servers.
        prefs::SetString(keys::RoomServerAddress, "other:7350");
        sm->ShowScreen(s);
        return 0;
    });
    // "on other" exists on the second server alone, so seeing it shows that the lobby really
    // changed.
    ASSERT_TRUE(pump([&] { return RowNames(s) == std::vector<std::string>{"on other"}; }));
    EXPECT_EQ(sm->currentScreen.get(), s) << "changing servers is no failure";
}

// Servers that answer on the network are listed under the configured one, and leave the list
// a few seconds after they stop answering.
TEST_F(ConnectionScreenTest, ServersThatAnswerAreListedUntilTheyGoQuiet) {
    std::string error;
    // Port 0 lets the system choose a free port, which OpenScreen then gets as the discovery port.
    auto responder = net::DiscoveryResponder::Open("127.0.0.1", 0, error);
    ASSERT_TRUE(responder) << error;
    net::DiscoveryAnswer about;
    about.gamePort = 40999;
    about.name = "<i>Kim</i>";
    Member& m = Add();
    GameConnectionScreen* s = OpenScreen(m, responder->Port());
    auto listed = [&] {
        std::vector<std::string> a;
        for (auto& srv : s->servers) a.push_back(srv.address + "|" + srv.name);
        return a;
    };
    double t = 0;
    ASSERT_TRUE(PumpUntil([&] {
        // The responder answers just when polled, so it is polled before each step, with a time
        // that advances by the same 0.02 s as the clock.
        responder->Poll(about, t += 0.02);
        // Two entries are the configured server plus the one that answered.
        return s->servers.size() == 2;
    }, 500));
    // The configured server comes first and has no name. The other address joins the host that
    // answered with the game port from the answer, 40999, not the discovery port, and its name
    // loses the angle brackets.
    EXPECT_EQ(listed(), (std::vector<std::string>{"server|", "127.0.0.1:40999|iKim/i"}));
    responder.reset();
    Steps(400);  // 8 s without an answer
    // The configured server stays listed even though it sends no discovery answers; just the one
    // that was found expires.
    EXPECT_EQ(listed(), std::vector<std::string>{"server|"});
}

}  // namespace
