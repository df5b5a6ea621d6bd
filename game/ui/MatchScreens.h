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

namespace engine::ui { class Button; class Image; class Text; }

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

// Adds a reward to the stored coins and experience; the new level when the experience crossed
// into one, else 0.
int PayReward(int reward);

// The last result table shown in this run (it outlives the table, for the end-of-run line).
struct LastResults {
    bool teams = false;
    std::vector<ResultRow> rows;
};
LastResults& GetLastResults(engine::Context& ctx);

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
    engine::EventToken diedToken_, finishedToken_, survivalToken_;
};

// ---------------------------------------------------------------- small panels

// A short dark flash over the screen (a respawn).
class RespawnFadePanel : public engine::Component {
public:
    static constexpr float kAlpha = 0.75f, kInSeconds = 0.6f, kHoldUntil = 0.9f, kOutSeconds = 0.3f;
    engine::Ref<engine::ui::Image> fadeImg;
    int shows = 0;
    bool shown() const;
    void Show();
};

// The pause card: resume, the main menu, and the save dialog where the mode can save.
class PauseWindow : public engine::Component {
public:
    static PauseWindow* instance();
    bool isOpened = false;
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::GameObject> saveGamePanel;  // the saved-maps dialog, when the scene has one
    engine::Ref<engine::GameObject> saveButton;
    bool saveButtonShown = false;

    void Show();
    void OnResume();
    void OnLoadMenu();
    void ShowSaveGamePanel(bool show);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

// The heads-up score: own frags, the team scores with their names, or the survival wave; in the
// sandbox the master's button for the list of other players.
class FragsWidget : public engine::Component {
public:
    engine::Ref<engine::GameObject> DeathMatchPanel, TeamFightPanel, ZombieSurvPanel, otherPlayersButton;
    engine::Ref<engine::ui::Text> fragsCount, TeamA_fragsCount, TeamB_fragsCount, teamA_name, teamB_name, curZWave;
    engine::Ref<engine::ui::Image> teamA_icon, teamB_icon;
    // What it shows (read without panels).
    std::string fragsText, teamAText, teamBText, waveText = "1";
    bool otherPlayersButtonShown = false;
    engine::Event<> OtherPlayersListRequested;

    // Shows the panel of the mode; also run when the panels are given after the start.
    void ApplyMode();
    void UpdateFragsCount();
    void OnWaveChanged(int waveIndex);

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void RefreshOtherPlayersButton();
    engine::EventToken masterToken_, waveToken_;
};

// The end of a survival game: opens on every member when the whole room (players and bots) is
// down at once. The score is the whole seconds the room held out; the best is kept and a quarter
// of the score paid in coins at once; play again asks for a fresh survival (waves from the first,
// no zombies, everybody back at a respawn point), which closes it.
class SurvivalEndWindow : public engine::Component {
public:
    bool shown = false;
    int score = 0, best = 0, reward = 0;
    bool newRecord = false;
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::ui::Text> currentScore, bestScore, rewardLabel;

    static int RewardFor(int score) { return score / 4; }
    void OnSurvivalOver(int held);
    void OnRestarted();
    void OnPlayAgain();
    void OnMenuBtn();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Sequence AutoPlayAgain();
    engine::SequenceHandle autoPlay_;
    engine::EventToken overToken_, restartToken_;
};

}  // namespace game
