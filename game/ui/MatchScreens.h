#pragma once
// The screens around a match's life that the game window owns: the team choice before the
// character exists, the killer window after a death, and the result tables at a period's end.
// Each keeps its state as plain fields (headless runs and tests read them); BuildControls on the
// window gives them their panels.
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Sequence.h"
#include "game/core/GameTypes.h"

namespace engine::ui { class Button; class Text; }

namespace game {

class CharacterMotor;
class GameWindow;
struct TeamsScores;

// ---------------------------------------------------------------- rewards and tables

// Coins and experience are always paid as the same number.
int FreeForAllReward(int frags);
int TeamFightReward(int frags, bool onWinnerTeam);
// The team with the higher score; a tie above 0 goes to team B; no score at all is a draw (None).
TeamID DecideWinner(int teamAScore, int teamBScore);

struct ResultRecord {
    std::string name;
    int frags = 0;
    bool isMine = false;
    TeamID team = TeamID::None;
};

struct ResultRow {
    int place = 0;  // from 1 in its list; 0: a player of no team in a team table
    std::string name;
    int frags = 0;
    int reward = 0;
    bool isMine = false;
    TeamID team = TeamID::None;
};

// The other players' records, then the local one (when it exists).
std::vector<ResultRecord> CollectResults(engine::Context& ctx);
// Highest frags first (ties keep their order); places count from 1.
std::vector<ResultRow> FreeForAllRows(std::vector<ResultRecord> records);
// Highest frags first; each team numbers its own rows; unteamed players get place 0.
std::vector<ResultRow> TeamFightRows(std::vector<ResultRecord> records, TeamID winner);

// Adds a reward to the stored coins and experience.
void PayReward(int reward);

// Shared by both tables: the list, the totals, the play-again and menu buttons.
class ResultTableBase : public engine::Component {
public:
    bool shown = false;
    std::vector<ResultRow> rows;  // the last rows shown
    int paidReward = 0;           // what the last show paid the local player
    int payments = 0;             // how many shows paid

    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::GameObject> listA, listB;  // the rows' parents (one list for free-for-all)
    engine::Ref<engine::ui::Text> totalExpLabel, totalCoinsLabel, titleLabel;

    void OnPlayAgain();
    void OnLoadMenu();
    void HideTable();

protected:
    // Shows the table; pays only when it was hidden (a player idling on it is not paid again).
    void Present(bool pay);
    void DrawRows(bool teams);
    engine::SequenceHandle autoPlay_;
    engine::Sequence AutoPlayAgain();
};

class FinalTable : public ResultTableBase {
public:
    void Show();
};

class TeamFightFinalTable : public ResultTableBase {
public:
    TeamID winnerTeam = TeamID::None;
    engine::Ref<engine::GameObject> WinnerPanel, DrawPanel;
    engine::Ref<engine::ui::Text> WinnerTeamName;
    void ShowTable();
};

// ---------------------------------------------------------------- team choice

class TeamSelectionPanel : public engine::Component {
public:
    static constexpr float kShowDelay = 0.52f;

    bool shown = false;
    int teamACount = 0, teamBCount = 0;
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::GameObject> TeamAPlayersScrollContent, TeamBPlayersScrollContent;
    engine::Ref<engine::ui::Text> TeamA_name, TeamB_name, TeamA_count, TeamB_count;

    void Show();
    void JoinToTeam_A() { Join(TeamID::TeamA); }
    void JoinToTeam_B() { Join(TeamID::TeamB); }
    // The smaller team; a tie goes by the coin (true: team A).
    static TeamID SmallerTeam(int teamA, int teamB, bool coinForA);

private:
    engine::Sequence ShowSequence();
    void Join(TeamID team);
    void FillRows();
};

// ---------------------------------------------------------------- death

class MyKillerWindow : public engine::Component {
public:
    // The continue button unlocks this long after the death.
    static constexpr int kLockSeconds = 4;

    bool shown = false;
    bool continueInteractable = false;
    bool killerNameShown = false;
    std::string killerNameText;
    std::string counterText;  // empty once hidden

    engine::Ref<engine::GameObject> myWindow;
    engine::Ref<engine::ui::Text> killerName, counter;
    engine::Ref<engine::ui::Button> continueBtn;

    void OnContinueClick();
    void OnMatchFinished();
    void OnLocalDeath(CharacterMotor* me);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Sequence Countdown();
    void Refresh();
    engine::SequenceHandle countdown_;
    engine::EventToken diedToken_, finishedToken_;
};

}  // namespace game
