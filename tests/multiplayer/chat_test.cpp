// The match chat, the message log and the master's kick, on members of one in-process room.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui/UI.h"
#include "game/character/CharacterHealth.h"
#include "game/multiplayer/ChatController.h"
#include "game/multiplayer/GameMessageLogger.h"
#include "game/persistence/StorageController.h"
#include "game/services/ProfanityFilter.h"
#include "game/ui/KickOutWindow.h"
#include "game/ui/ReconnectPanel.h"
#include "tests/game/RoomFixture.h"

namespace {

using game::ChatController;
using gametest::Member;

// Keeps the empty places too, so the size says nothing about how many lines are visible; Shown is
// for that.
std::vector<std::string> Lines(Member& m) {
    return m.In([] { return ChatController::GetChatStrings(); });
}

// The lines that are not empty, oldest first.
std::vector<std::string> Shown(Member& m) {
    std::vector<std::string> out;
    for (auto& l : Lines(m))
        if (!l.empty()) out.push_back(l);
    return out;
}

ChatController* ChatOf(game::CharacterMotor* m) { return m ? m->GetComponent<ChatController>() : nullptr; }

// The filter belongs to the member's context, so one member's filter does not serve another;
// JoinAs calls this for each member it adds.
void BanWords(Member& m) {
    auto filter = std::make_shared<game::ProfanityFilter>();
    filter->AddWord("darn");
    game::SetProfanityFilter(m.ctx, filter);
}

// ---------------------------------------------------------------- the line formats

TEST(ChatFormat, EachLineIsBuiltAsTheGameShowsIt) {
    engine::Context ctx({.virtualDt = 0.02});
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    auto filter = std::make_shared<game::ProfanityFilter>();
    filter->AddWord("darn");
    game::SetProfanityFilter(ctx, filter);
    // The lines are built while this array is initialised, so the filter has to be set above it.
    // Just the bracket characters are dropped, not the text between them: "da<r>n it" becomes
    // "darn it" and then "**** it". The tags left in the expected texts are the ones the line
    // builders add themselves.
    struct Case {
        const char* what;
        std::string line, expected;
    } cases[] = {
        {"joined", ChatController::JoinedLine("Bob"), "Bob joined game"},
        {"joined, markup in the name", ChatController::JoinedLine("<color=#FF0000>Eve</color>"),
         "color=#FF0000Eve/color joined game"},
        {"joined, a bad word in the name", ChatController::JoinedLine("darn Bob"), "**** Bob joined game"},
        {"message", ChatController::MessageLine("1A2B3C", "Bob", "hi all"), "<b><color=#1A2B3C>Bob</color></b> : hi all"},
        {"message, a word between angle brackets", ChatController::MessageLine("FFFFFF", "Bob", "<hello>"),
         "<b><color=#FFFFFF>Bob</color></b> : hello"},
        {"message, brackets go before words are masked", ChatController::MessageLine("FFFFFF", "<b>Bob</b>", "da<r>n it"),
         "<b><color=#FFFFFF>bBob/b</color></b> : **** it"},
        {"kill", ChatController::KillLine("0000FF", "Ann", "FF0000", "Bob"),
         "<b><color=#0000FF>Ann</color></b> killed <b><color=#FF0000>Bob</color></b>"},
        {"left", ChatController::LeftLine("FFFFFF", "Bob"), "<b><color=#FFFFFF>Bob</color></b> has left game!"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.expected) << c.what;
}

// ---------------------------------------------------------------- the chat in a room

class ChatRoomTest : public gametest::RoomTest {
protected:
    // Brings a member all the way to a playable state: lobby, room, own character. The name and
    // the word filter are set before the room is entered, because joined lines are written on
    // arrival. The list already holds the new member when its size is asked, so size 1 means the
    // first one, which creates "match"; later ones join it by that name.
    Member& JoinAs(const std::string& name, game::GameMode mode = game::GameMode::Sandbox) {
        members.push_back(std::make_unique<Member>(clock, network, true));
        Member& m = *members.back();
        m.In([&] {
            game::StorageController::SetPlayerName(name);
            return 0;
        });
        BanWords(m);
        EXPECT_TRUE(PumpUntil([&] { return m.net->client().InLobby(); }));
        m.In([&] {
            game::MultiplayerController::SetGameType(mode);
            m.mc->selectedMapID = game::MapID::Empty;
            if (members.size() == 1) m.mc->CreateRoom("match", 10);
            else m.mc->JoinRandomRoomWithThisName("match");
            return 0;
        });
        EXPECT_TRUE(PumpUntil([&] { return m.ours() != nullptr && m.gc()->isJoinedRoom; })) << name;
        return m;
    }
    // Sends a line the way the local player's chat does when the keyboard is done.
    void Say(Member& from, game::CharacterMotor* on, const std::string& text) {
        // The sender and the character are separate arguments, so a test can also speak through a
        // copy that the sender does not own. The target is All, so the sender's own screen is
        // covered by the same call.
        from.In([&] { return on->view()->RPC(game::kAddMessageR, net::RpcTarget::All, text); });
    }
};

TEST_F(ChatRoomTest, EveryMemberShowsOneJoinedLinePerCharacterWithTheNicknameFiltered) {
    Member& a = JoinAs("Ann");
    Member& b = JoinAs("darn <b>Bob</b>");
    ASSERT_TRUE(AllSeeEachOther());
    Steps(20);
    EXPECT_EQ(Shown(a), (std::vector<std::string>{"Ann joined game", "**** bBob/b joined game"}));
    // The newcomer creates its own character first, then the copies of the others.
    const auto seenByB = Shown(b);
    // Two lines in total and both texts found means one of each, without fixing their order.
    ASSERT_EQ(seenByB.size(), 2u);
    EXPECT_NE(std::find(seenByB.begin(), seenByB.end(), "**** bBob/b joined game"), seenByB.end());
    EXPECT_NE(std::find(seenByB.begin(), seenByB.end(), "Ann joined game"), seenByB.end());
}

TEST_F(ChatRoomTest, ALineReachesEveryMemberCutToTheMaximumAndOnlyFromTheCharactersOwner) {
    Member& a = JoinAs("Ann");
    Member& b = JoinAs("Bob");
    ASSERT_TRUE(AllSeeEachOther());
    Steps(20);
    // View ids are shared by the members, so this number leads to Ann's character on Bob's side as
    // well.
    const int aView = a.viewOf(a.ours());
    const size_t before = Shown(a).size();

    Say(a, a.ours(), "hello there");
    Steps(10);
    EXPECT_EQ(Shown(a).back(), "<b><color=#FFFFFF>Ann</color></b> : hello there");
    EXPECT_EQ(Shown(b).back(), "<b><color=#FFFFFF>Ann</color></b> : hello there");

    // Bob speaks on Ann's character: nobody shows it, Bob included.
    Say(b, b.copyOf(aView), "I am Ann");
    // The refused line needs time to arrive, or the check below would pass merely because nothing
    // had come yet.
    Steps(10);
    for (Member* m : {&a, &b}) {
        const auto shown = Shown(*m);
        EXPECT_EQ(shown.back(), "<b><color=#FFFFFF>Ann</color></b> : hello there") << "an impostor's line was shown";
    }

    // A peer that skips the keyboard's limit still has its line cut to 45 characters.
    const std::string longText(100, 'x');
    Say(a, a.ours(), longText);
    Steps(10);
    EXPECT_EQ(Shown(b).back(), "<b><color=#FFFFFF>Ann</color></b> : " + std::string(ChatController::MAX_MESSAGE_LENGTH, 'x'));

    // An empty message adds nothing.
    const size_t count = Shown(b).size();
    // Bob's list holds two joined lines, the greeting and the cut line, so one of the five places
    // is still free and an added line would raise the count. With a full list the size could not
    // tell.
    Say(a, a.ours(), "");
    Steps(10);
    EXPECT_EQ(Shown(b).size(), count);
    EXPECT_GT(count, before);
}

TEST_F(ChatRoomTest, ASixthLinePushesOutTheOldestAndEveryLineGoesAfterThirtySeconds) {
    Member& a = JoinAs("Ann");
    Steps(5);
    for (int i = 1; i <= 6; ++i) Say(a, a.ours(), "line " + std::to_string(i));
    Steps(2);
    const auto lines = Lines(a);
    ASSERT_EQ(lines.size(), 5u) << "always five places";
    EXPECT_EQ(lines.front(), "<b><color=#FFFFFF>Ann</color></b> : line 2") << "the joined line and line 1 went";
    EXPECT_EQ(lines.back(), "<b><color=#FFFFFF>Ann</color></b> : line 6");
    // With the two steps above, the lines are about 29.5 s old here and about 30.5 s after the
    // next wait, so the two checks lie on either side of the 30 s limit.
    Steps(static_cast<int>(29.5 / 0.02));
    EXPECT_EQ(Shown(a).size(), 5u) << "still there before 30 s";
    Steps(static_cast<int>(1.0 / 0.02));
    EXPECT_TRUE(Shown(a).empty()) << "gone 30 s after they came";
}

TEST_F(ChatRoomTest, TheKeyboardKeepsTheTypedLineShortEnoughForTheNameAndDoneSendsIt) {
    Member& a = JoinAs("Bob");
    Member& b = JoinAs("Cy");
    ASSERT_TRUE(AllSeeEachOther());
    ChatController* chat = ChatOf(a.ours());
    ASSERT_NE(chat, nullptr);
    // The typing limit is worked out from this name, so it is checked before the length is.
    EXPECT_EQ(chat->playerName, "Bob");
    a.In([&] {
        chat->OpenKeyboard();
        return 0;
    });
    ASSERT_TRUE(chat->keyboardOpen());
    auto* keyboard = a.In([&] { return engine::ui::TouchScreenKeyboard::current(a.ctx); });
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->text.empty());
    // 60 characters are well over the limit. The text is put straight into the keyboard, and the
    // chat cuts it when it is stepped.
    keyboard->text = std::string(60, 'y');
    Steps(2);
    EXPECT_EQ(chat->typedText(), std::string(41, 'y')) << "44 minus the name's 3 characters";
    // The chat notices the finished keyboard while stepping, so the ten steps cover both the
    // sending and the trip to Bob.
    keyboard->Finish(false);
    Steps(10);
    EXPECT_FALSE(chat->keyboardOpen());
    EXPECT_EQ(Shown(b).back(), "<b><color=#FFFFFF>Bob</color></b> : " + std::string(41, 'y'));
}

TEST_F(ChatRoomTest, AKillByACharacterWritesTheKillLineAndOtherDeathsWriteNone) {
    Member& a = JoinAs("Ann");
    Member& b = JoinAs("Bob");
    ASSERT_TRUE(AllSeeEachOther());
    Steps(5);
    const int aView = a.viewOf(a.ours());
    // A view that does exist, but on the game controller's object, so the lookup succeeds and the
    // missing character must be what stops the line.
    const int controllerView = a.In([&] { return a.gc()->GetComponent<engine::NetworkView>()->viewID(); });
    ChatController* victim = ChatOf(b.ours());
    ASSERT_NE(victim, nullptr);
    struct Case {
        const char* what;
        int killer;
        bool line;
    } cases[] = {
        {"a character", aView, true},
        {"no source", 0, false},
        {"a view that is gone", 99999, false},
        {"a view that is no character", controllerView, false},
    };
    for (const Case& c : cases) {
        // The whole list is compared, as its size stays at five whether a line is added or not. No
        // step runs between the two readings, so ageing cannot change it either.
        const auto before = Lines(b);
        b.In([&] {
            victim->WriteFragMsgR(c.killer);
            return 0;
        });
        EXPECT_EQ(Lines(b) != before, c.line) << c.what;
        if (c.line) {
            EXPECT_EQ(Shown(b).back(), "<b><color=#FFFFFF>Ann</color></b> killed <b><color=#FFFFFF>Bob</color></b>") << c.what;
        }
    }
}

TEST_F(ChatRoomTest, ADeathByAShotOfAnotherCharacterShowsTheKillLineOnEveryMember) {
    Member& a = JoinAs("Ann", game::GameMode::PvP);
    Member& b = JoinAs("Bob", game::GameMode::PvP);
    ASSERT_TRUE(AllSeeEachOther());
    Steps(20);
    const int aView = a.viewOf(a.ours());
    game::CharacterMotor* bobOnA = a.copyOf(b.viewOf(b.ours()));
    ASSERT_NE(bobOnA, nullptr);
    // Ann's member hits Bob's copy; the call reaches Bob's owner, who dies, and every copy dies.
    a.In([&] {
        // The second argument names Ann's character as the source, which is how the victim's side
        // knows whom to put in the kill line.
        bobOnA->health->ApplyDamage(1000, aView);
        return 0;
    });
    Steps(30);
    // Free-for-all paints every name in the enemy red.
    const std::string kill = "<b><color=#FF0000>Ann</color></b> killed <b><color=#FF0000>Bob</color></b>";
    for (Member* m : {&a, &b}) {
        const auto shown = Shown(*m);
        // Counting the matches catches a line written twice, which a look at the last line would
        // miss.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), kill), 1) << "once on each member: " << ::testing::PrintToString(shown);
    }
}

TEST_F(ChatRoomTest, APlayerWhoLeavesWritesNoLineOnTheOthersAndTheirLinesAgeAtTheOneRate) {
    Member& a = JoinAs("Ann");
    Member& b = JoinAs("Bob");
    ASSERT_TRUE(AllSeeEachOther());
    Say(a, a.ours(), "before");
    Steps(2);
    b.In([&] { return b.net->client().LeaveRoom(false); });
    // Waits until Ann's side has dropped Bob, so the steps after it cover the time in which a
    // farewell line could appear.
    ASSERT_TRUE(PumpUntil([&] { return a.gc()->OtherPlayers.empty(); }, 300));
    Steps(20);
    for (const auto& line : Shown(a)) EXPECT_EQ(line.find("has left game!"), std::string::npos) << line;
    // Bob's character passed through Ann's hands on its way out: its chat is not hers, so her
    // lines still live their 30 s, not half of them.
    const float left = a.In([] { return ChatController::ChatMessages().back().time; });
    // The time left counts down from the period: 22 steps of 0.02 s take 0.44 s off 30 s and leave
    // 29.56 s. The tolerance of 1 s takes in the steps spent waiting for Bob to go.
    EXPECT_NEAR(left, ChatController::DEL_FIRST_LINE_PERIOD - 0.02f * (2 + 20), 1.0f);
}

// ---------------------------------------------------------------- getting back after a drop

TEST_F(ChatRoomTest, ADroppedLinkComesBackIntoTheRoomAsTheSameMemberWithItsCharacter) {
    Member& a = JoinAs("Ann");
    Member& b = JoinAs("Bob");
    ASSERT_TRUE(AllSeeEachOther());
    Steps(20);
    // Both numbers are noted before the drop, since the point of the test is that the returning
    // member gets the same ones back.
    const int actor = b.net->client().LocalActor();
    const int character = b.viewOf(b.ours());
    b.In([&] {
        b.net->client().DropLink();
        return 0;
    });
    // No step has run since the drop, so the reconnecting state and the panel must be set within
    // the drop itself.
    EXPECT_TRUE(b.mc->reconnecting());
    auto* panel = b.In([&] { return b.ctx.FindObjectOfType<game::ReconnectPanel>(); });
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->shown) << "the player sees it is being mended";
    EXPECT_EQ(b.ctx.activeSceneName(), "Empty") << "the map stays while it tries";
    EXPECT_EQ(b.ctx.pendingSceneName(), "") << "no trip to the menu";
    const bool back = PumpUntil([&] { return b.net->client().InRoom() && b.ours() && b.gc()->isJoinedRoom; });
    // The captured log is printed before the assertion below ends the test; otherwise the reason
    // for a failed return would be lost.
    if (!back)
        for (const auto& l : b.ctx.log().TakeCaptured()) std::cerr << l << "\n";
    ASSERT_TRUE(back);
    EXPECT_FALSE(b.mc->reconnecting());
    EXPECT_EQ(b.mc->reconnects(), 1);
    // Looked up afresh, so the check does not depend on the earlier pointer outliving the return
    // to the room.
    const auto* after = b.In([&] { return b.ctx.FindObjectOfType<game::ReconnectPanel>(); });
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(after->shown);
    EXPECT_EQ(b.net->client().LocalActor(), actor) << "the same member";
    EXPECT_EQ(b.viewOf(b.ours()), character) << "playing on with the character the room kept";
    // One more second gives a wrongly created second character time to turn up before the count.
    Steps(50);
    EXPECT_EQ(b.In([&] { return b.ctx.FindObjectsOfType<game::CharacterMotor>().size(); }), 2u) << "no second character";
    EXPECT_NE(a.copyOf(character), nullptr);
    EXPECT_EQ(a.net->client().OwnerOf(character), actor);
    for (const auto& line : Shown(b)) EXPECT_EQ(line.find("has left game!"), std::string::npos) << "it never left: " << line;
    EXPECT_EQ(a.net->client().Actors().size(), 2u);
}

TEST_F(ChatRoomTest, WhenTheRoomCannotBeReachedAgainThePlayerGoesToTheMenuWithConnectionLost) {
    JoinAs("Ann");
    Member& b = JoinAs("Bob");
    ASSERT_TRUE(AllSeeEachOther());
    b.In([&] {
        b.net->client().DropLink();
        return 0;
    });
    // The server goes away after the drop, so the tries already under way have nothing to reach.
    KillServer();
    ASSERT_TRUE(b.mc->reconnecting());
    // 25 s with more than 3 and fewer than 20 tries means that they go on, but on average more
    // than a second apart.
    Steps(static_cast<int>(25 / 0.02));
    EXPECT_TRUE(b.mc->reconnecting()) << "still trying within the room's time";
    EXPECT_GT(b.mc->reconnectAttempts(), 3);
    EXPECT_LT(b.mc->reconnectAttempts(), 20) << "with pauses between the tries";
    // Another 500 steps are 10 s, so the member must give up somewhere between 25 s and 35 s after
    // the drop.
    ASSERT_TRUE(PumpUntil([&] { return b.ctx.activeSceneName() == "MainMenu"; }, 500));
    EXPECT_FALSE(b.mc->reconnecting());
    EXPECT_EQ(b.mc->lastFailure().problem, game::RoomServiceProblem::ConnectionLost);
}

// ---------------------------------------------------------------- the message log

TEST(GameMessageLoggerTest, ANoticeClearsThreeSecondsAfterTheLastOne) {
    engine::Context ctx({.virtualDt = 0.02});
    ctx.log().SetStderr(false);
    engine::Context::Scope scope(ctx);
    auto* log = ctx.CreateGameObject("Log")->AddComponent<game::GameMessageLogger>();
    EXPECT_EQ(game::GameMessageLogger::instance(), log);
    auto run = [&](double seconds) {
        // Adding 0.5 rounds to the nearest step count, so a quotient just under 55 for 1.1 s does
        // not lose a step.
        for (int i = 0; i < static_cast<int>(seconds / 0.02 + 0.5); ++i) ctx.StepBy(0.02);
    };
    log->LogMessage("first");
    run(2.0);
    EXPECT_EQ(log->logTest, "first");
    // The first notice would clear at 3 s and this one, written at 2 s, at 5 s. The checks at 4 s
    // and 5.1 s therefore tell the two clears apart.
    log->LogMessage("second");  // cancels the first one's clear
    run(2.0);
    EXPECT_EQ(log->logTest, "second") << "the first notice's clear must not take the second";
    run(1.1);
    EXPECT_EQ(log->logTest, "");
}

// ---------------------------------------------------------------- kicking

class KickTest : public ChatRoomTest {
protected:
    // Gives null when the member has no kick window, which the tests assert against. The panels
    // are built just when there is no rows container yet, so asking twice does not build them
    // twice.
    game::KickOutWindow* KickWindowOf(Member& m) {
        return m.In([&] {
            auto* k = m.ctx.FindObjectOfType<game::KickOutWindow>(true);
            if (k && !k->rowsContainer) k->BuildPanels(&engine::ui::CreateCanvas(m.ctx, "Canvas")->transform());
            return k;
        });
    }
};

TEST_F(KickTest, TheMastersTapSendsTheOtherToTheMenuForGood) {
    Member& a = JoinAs("Ann", game::GameMode::PvP);
    Member& b = JoinAs("Bob", game::GameMode::PvP);
    ASSERT_TRUE(AllSeeEachOther());
    ASSERT_TRUE(a.net->client().IsMasterClient());
    game::KickOutWindow* ka = KickWindowOf(a);
    game::KickOutWindow* kb = KickWindowOf(b);
    ASSERT_TRUE(ka && kb);

    // The non-master's list shows the master, but its tap sends nothing.
    b.In([&] {
        kb->Show(true);
        return 0;
    });
    // One row for two players: the list leaves out the member who looks at it.
    ASSERT_EQ(kb->rows().size(), 1u);
    EXPECT_EQ(kb->rows()[0]->playerNameText->text, "Ann");
    EXPECT_EQ(kb->rows()[0]->indexText->text, "1");
    b.In([&] {
        kb->rows()[0]->button->onClick.Raise();
        return 0;
    });
    // A real kick shows on the other side within 10 steps further down, so 120 quiet steps are
    // ample proof that none was sent.
    Steps(120);
    EXPECT_EQ(kb->kicksSent(), 0);
    EXPECT_FALSE(ka->kickedMe());
    EXPECT_EQ(a.net->client().Actors().size(), 2u);

    // The master's list: Bob, and the list is rebuilt while shown.
    a.In([&] {
        ka->Show(true);
        return 0;
    });
    ASSERT_EQ(ka->rows().size(), 1u);
    EXPECT_EQ(ka->rows()[0]->playerNameText->text, "Bob");
    a.In([&] {
        ka->rows()[0]->button->onClick.Raise();
        return 0;
    });
    // The count goes up in the tap itself, before any step has carried the call to Bob.
    EXPECT_EQ(ka->kicksSent(), 1);
    // Ten steps are 0.2 s: long enough for the call to arrive, short enough that Bob is still in
    // the room reading the alert. The wait below then gives him up to 4 s to reach the menu.
    Steps(10);
    EXPECT_TRUE(kb->kickedMe());
    EXPECT_TRUE(kb->kickedMeAlert->activeSelf()) << "the kicked member sees why first";
    EXPECT_TRUE(b.net->client().InRoom()) << "it leaves after a moment, not at once";
    ASSERT_TRUE(PumpUntil([&] { return b.ctx.activeSceneName() == "MainMenu"; }, 200));
    EXPECT_EQ(b.mc->lastFailure().problem, game::RoomServiceProblem::Kicked);
    // Ann's list must shrink as well, which shows that the server let the member go and not just
    // that Bob changed scene.
    ASSERT_TRUE(PumpUntil([&] { return a.net->client().Actors().size() == 1; }, 200));
    EXPECT_FALSE(b.net->client().CanRejoin()) << "a kicked member keeps no place to come back to";

    // Asking for that room again is refused here.
    b.In([&] {
        b.mc->JoinRandomRoomWithThisName("match");
        return 0;
    });
    // Time for a join to go through if it had been let out; the failure must still read Kicked
    // afterwards.
    Steps(30);
    EXPECT_FALSE(b.net->client().InRoom());
    EXPECT_EQ(b.mc->lastFailure().problem, game::RoomServiceProblem::Kicked);
}

TEST_F(KickTest, AKickCallFromAMemberThatIsNotTheMasterIsIgnored) {
    Member& a = JoinAs("Ann", game::GameMode::PvP);
    Member& b = JoinAs("Bob", game::GameMode::PvP);
    ASSERT_TRUE(AllSeeEachOther());
    game::KickOutWindow* ka = KickWindowOf(a);
    game::KickOutWindow* kb = KickWindowOf(b);
    ASSERT_TRUE(ka && kb);
    // The call names the master's own character, so if the sender were not checked, Ann would be
    // the one sent out.
    const int aView = a.viewOf(a.ours());
    // A forged call straight onto the kick window's view.
    b.In([&] { return kb->GetComponent<engine::NetworkView>()->RPC(game::kKickPlayer, net::RpcTarget::All, aView); });
    Steps(120);
    EXPECT_FALSE(ka->kickedMe());
    EXPECT_TRUE(a.net->client().InRoom());
    EXPECT_EQ(a.ctx.activeSceneName(), "Empty");
}

}  // namespace
