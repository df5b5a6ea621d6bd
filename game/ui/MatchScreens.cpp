/*
 * Fills the windows a match puts over the game, from the team choice and the killer view to the
 * result tables, the pause menu and the end of a survival. Results are collected from
 * GameController as records, sorted and priced into rows, drawn, and then passed through Present,
 * which opens the panel and pays the player. The killer, score and survival windows react to
 * events instead, keep their state in plain fields and copy it to widgets that may be absent. When
 * GameWindow's autoPlay is set, sequences make the choices a player would otherwise tap.
 */
#include "game/ui/MatchScreens.h"

#include "game/zombies/ZombieManager.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/catalog/StatisticsManager.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/core/GameContext.h"
#include "game/core/MatchState.h"
#include "game/localization/Localization.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/persistence/Prefs.h"
#include "game/persistence/StorageController.h"
#include "game/shop/LocalStore.h"
#include "game/ui/GameWindow.h"

namespace game {

namespace ui = engine::ui;

namespace {

// A character without a health component counts as 0 frags, so the tables need no check of their
// own.
int FragsOf(const CharacterMotor& m) { return m.health ? m.health->FragsCount : 0; }

// A label that was never set or is already gone is skipped, so callers can write to labels without
// testing them.
void SetText(const engine::Ref<ui::Text>& t, const std::string& s) {
    if (ui::Text* p = t.get()) p->text = s;
}

void ClearChildren(engine::Context& ctx, const engine::Ref<engine::GameObject>& list) {
    engine::GameObject* go = list.get();
    if (!go) return;
    // Last first, as they were made.
    const auto& kids = go->transform().children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) ctx.Destroy(&(*it)->gameObject());
}

// One row of a result or team list: place, name, frags, reward.
void AddRow(engine::GameObject* list, const ResultRow* row, const std::string& name, int frags, bool showReward) {
    // DrawRows and FillRows pass a null list for a player without a team, and such a player gets
    // no row.
    if (!list) return;
    ui::Theme& theme = ui::Theme::Of(list->context());
    // The team choice passes no ResultRow, so its rows have no highlight, place or reward.
    const bool mine = row && row->isMine;
    ui::Image* bg = ui::CreatePanel(&list->transform(), "Row", mine ? theme.accent : engine::Color(1, 1, 1, 0.85f), {520, 44}, false);
    auto* le = bg->gameObject().AddComponent<ui::LayoutElement>();
    // The preferred size repeats the panel's 520 by 44 for the layout; change both together.
    le->preferredHeight = 44;
    le->preferredWidth = 520;
    engine::Transform* t = &bg->transform();
    auto put = [&](const std::string& s, float x, float w, ui::TextAnchor a) {
        ui::Text* txt = ui::CreateText(t, s, 24, theme.text, a, mine, {w, 40});
        ui::RectOf(txt->gameObject())->Place({0, 0.5f}, {x, 0}, {w, 40});
    };
    // Place 0 means a player outside both teams, and the column stays empty.
    if (row && row->place > 0) put(std::to_string(row->place), 8, 40, ui::TextAnchor::MiddleCenter);
    // Player names are free text, so rich text marks in them are escaped and show as typed instead
    // of styling the row.
    put(ui::EscapeRichText(name), 56, 280, ui::TextAnchor::MiddleLeft);
    put(std::to_string(frags), 340, 80, ui::TextAnchor::MiddleCenter);
    if (showReward && row) put(std::to_string(row->reward), 430, 80, ui::TextAnchor::MiddleCenter);
}

}  // namespace

// ---------------------------------------------------------------- rewards and tables

int FreeForAllReward(int frags) { return frags <= 1 ? 1 : frags; }

// Without frags a player still earns 2, and the winning team adds 3: 0 frags on the losing side
// pay 2, 5 frags pay 6, and 5 frags on the winning side pay 9.
int TeamFightReward(int frags, bool onWinnerTeam) { return (frags <= 0 ? 2 : frags + 1) + (onWinnerTeam ? 3 : 0); }

// None stands for a draw and comes only when neither side has a score above zero; 3 to 2 gives
// team A, 0 to 1 gives team B.
TeamID DecideWinner(int teamAScore, int teamBScore) {
    if (teamAScore <= 0 && teamBScore <= 0) return TeamID::None;
    return teamBScore < teamAScore ? TeamID::TeamA : TeamID::TeamB;
}

// Other players go in first and the local one last, an order that decides ties in SortByFrags.
// References to players who are gone are skipped, and without a GameController the list is empty.
std::vector<ResultRecord> CollectResults(engine::Context& ctx) {
    (void)ctx;
    std::vector<ResultRecord> out;
    const GameController* gc = GameController::instance();
    if (!gc) return out;
    for (const auto& other : gc->OtherPlayers)
        if (const CharacterMotor* m = other.get()) out.push_back({m->playerInfo.name, FragsOf(*m), false, m->myTeam});
    if (const CharacterMotor* me = gc->OurPlayer.get()) out.push_back({me->playerInfo.name, FragsOf(*me), true, me->myTeam});
    return out;
}

// The sort is stable, so equal frags keep the order of CollectResults. If another player and the
// local one both have 5, the other takes place 1 and the local player place 2, which also means no
// win is counted.
static void SortByFrags(std::vector<ResultRecord>& records) {
    std::stable_sort(records.begin(), records.end(), [](const ResultRecord& a, const ResultRecord& b) { return a.frags > b.frags; });
}

// The records come by value, so sorting leaves the caller's list as it was. Places run 1, 2, 3
// without shared ranks, even for equal frags.
std::vector<ResultRow> FreeForAllRows(std::vector<ResultRecord> records) {
    SortByFrags(records);
    std::vector<ResultRow> rows;
    int place = 0;
    for (const ResultRecord& r : records)
        rows.push_back({++place, r.name, r.frags, FreeForAllReward(r.frags), r.isMine, r.team});
    return rows;
}

// Each team has its own places: with 7 frags in A, 5 in B and 3 in A, the places are 1, 1 and 2. A
// player in neither team gets place 0.
std::vector<ResultRow> TeamFightRows(std::vector<ResultRecord> records, TeamID winner) {
    SortByFrags(records);
    std::vector<ResultRow> rows;
    int a = 0, b = 0;
    for (const ResultRecord& r : records) {
        const int place = r.team == TeamID::TeamA ? ++a : r.team == TeamID::TeamB ? ++b : 0;
        // The test against None matters in a draw: without it a player with no team would match a
        // winner of None and receive the winner's 3 extra.
        const bool won = winner != TeamID::None && r.team == winner;
        rows.push_back({place, r.name, r.frags, TeamFightReward(r.frags, won), r.isMine, r.team});
    }
    return rows;
}

// Adds the same amount to experience and coins, and returns the level reached, or 0 when it did
// not rise. If one reward crosses several levels, only the last is returned.
int PayReward(int reward) {
    const int levelBefore = DataModel::LevelForExp(DataModel::PlayerExp());
    StatisticsManager::AddExp(reward);
    // A negative balance counts as 0 before the reward is added, so -5 coins and a reward of 3
    // leave 3.
    const int balance = std::max(0, LocalStore::currencyBalance());
    LocalStore::SetCurrencyBalance(balance + reward);
    const int levelAfter = DataModel::LevelForExp(DataModel::PlayerExp());
    return levelAfter > levelBefore ? levelAfter : 0;
}

// Present overwrites this on every call, so it holds the rows of the table presented last.
LastResults& GetLastResults(engine::Context& ctx) { return ctx.Static<LastResults>(); }

// Expects rows to be filled already. A table that is still up can be presented again to refresh
// it, but it pays only on the change from hidden to shown; HideTable makes the next show pay
// again.
void ResultTableBase::Present(bool pay) {
    const bool wasShown = shown;
    shown = true;
    LastResults& last = GetLastResults(context());
    last.teams = dynamic_cast<TeamFightFinalTable*>(this) != nullptr;
    last.rows = rows;
    if (engine::GameObject* p = panel.get()) p->SetActive(true);
    // With no row of our own the reward stays 0, and the labels read +0.
    int mine = 0;
    bool first = false;
    for (const ResultRow& r : rows)
        if (r.isMine) {
            mine = r.reward;
            first = r.place == 1;
        }
    const std::string total = "+" + std::to_string(mine) + " ";
    SetText(totalExpLabel, total + LocalizatioManager::GetStringByKey("exp"));
    SetText(totalCoinsLabel, total + LocalizatioManager::GetStringByKey("coins"));
    GameWindow* w = GameWindow::instance();
    if (!wasShown && pay) {
        // A win needs first place in a FinalTable; a first place in team rows is only a rank
        // within one team.
        if (first && dynamic_cast<FinalTable*>(this)) StorageController::IncreaseWinsCount();
        const int level = PayReward(mine);
        paidReward = mine;
        ++payments;
        if (level > 0 && w) w->ShowLevelUp(level);
    }
    // The handle check keeps a refresh from starting a second timer while one is already running.
    if (w && w->autoPlay && !autoPlay_) autoPlay_ = StartSequence(AutoPlayAgain());
}

engine::Sequence ResultTableBase::AutoPlayAgain() {
    co_await engine::Seconds{GameWindow::kAutoPlayAgainSeconds};
    // The handle is cleared before OnPlayAgain, because that may reach HideTable, which would
    // otherwise stop the very sequence that is calling it.
    autoPlay_ = {};
    if (shown) OnPlayAgain();
}

// Old rows are removed from both lists first, so a repeated show does not double them. Without
// teams everything goes to listA.
void ResultTableBase::DrawRows(bool teams) {
    ClearChildren(context(), listA);
    ClearChildren(context(), listB);
    for (const ResultRow& r : rows) {
        engine::GameObject* list = !teams ? listA.get() : r.team == TeamID::TeamA ? listA.get() : r.team == TeamID::TeamB ? listB.get() : nullptr;
        AddRow(list, &r, r.name, r.frags, true);
    }
}

// Also stops the pending automatic restart, so it cannot fire for a table the player has already
// left.
void ResultTableBase::HideTable() {
    shown = false;
    if (autoPlay_) StopSequence(autoPlay_);
    autoPlay_ = {};
    if (engine::GameObject* p = panel.get()) p->SetActive(false);
}

// With a controller, the restart is left to it and the table is not hidden here; without one,
// closing the table is all the button does.
void ResultTableBase::OnPlayAgain() {
    if (GameController* gc = GameController::instance()) gc->OnClickPlayAgain();
    else HideTable();
}

void ResultTableBase::OnLoadMenu() {
    if (GameController* gc = GameController::instance()) gc->GoToMainMenu();
}

void FinalTable::Show() {
    // Built again on every show; paid on the first only, as the table stays up until play again.
    rows = FreeForAllRows(CollectResults(context()));
    SetText(titleLabel, LocalizatioManager::GetStringByKey("raund_completed"));
    DrawRows(false);
    Present(true);
}

// Without a GameController both scores read as 0, so the table shows a draw. The winner has to be
// known before the rows are built, since it is part of each reward.
void TeamFightFinalTable::ShowTable() {
    const GameController* gc = GameController::instance();
    const int a = gc ? gc->teamScores.TeamAScore : 0;
    const int b = gc ? gc->teamScores.TeamBScore : 0;
    // A period without a frag is a draw, whoever won the one before.
    winnerTeam = DecideWinner(a, b);
    if (engine::GameObject* p = WinnerPanel.get()) p->SetActive(winnerTeam != TeamID::None);
    if (engine::GameObject* p = DrawPanel.get()) p->SetActive(winnerTeam == TeamID::None);
    rows = TeamFightRows(CollectResults(context()), winnerTeam);
    DrawRows(true);
    if (winnerTeam != TeamID::None) {
        const MultiplayerController* mc = MultiplayerController::instance();
        std::string name = mc ? mc->GetTeamCustomName(winnerTeam) : std::string();
        // A team without a custom name gets the localized word for team followed by its letter.
        if (name.empty()) name = LocalizatioManager::GetStringByKey("team") + (winnerTeam == TeamID::TeamA ? " A" : " B");
        SetText(WinnerTeamName, name + " " + LocalizatioManager::GetStringByKey("won"));
    } else {
        SetText(WinnerTeamName, LocalizatioManager::GetStringByKey("it_is_a_draw"));
    }
    Present(true);
}

// ---------------------------------------------------------------- team choice

TeamID TeamSelectionPanel::SmallerTeam(int teamA, int teamB, bool coinForA) {
    // The coin matters only at equal sizes: 2 against 3 gives team A whatever the coin says, while
    // 4 against 4 follows it.
    if (teamB > teamA) return TeamID::TeamA;
    if (teamA > teamB) return TeamID::TeamB;
    return coinForA ? TeamID::TeamA : TeamID::TeamB;
}

void TeamSelectionPanel::Show() { StartSequence(ShowSequence()); }

// Counts only the other players, which is what SmallerTeam needs: the sizes before the local
// player joins. Players who have no team yet are neither counted nor listed.
void TeamSelectionPanel::FillRows() {
    ClearChildren(context(), TeamAPlayersScrollContent);
    ClearChildren(context(), TeamBPlayersScrollContent);
    teamACount = teamBCount = 0;
    const GameController* gc = GameController::instance();
    if (!gc) return;
    for (const auto& other : gc->OtherPlayers) {
        const CharacterMotor* m = other.get();
        if (!m) continue;
        engine::GameObject* list = nullptr;
        if (m->myTeam == TeamID::TeamB) {
            ++teamBCount;
            list = TeamBPlayersScrollContent.get();
        } else if (m->myTeam == TeamID::TeamA) {
            ++teamACount;
            list = TeamAPlayersScrollContent.get();
        }
        AddRow(list, nullptr, m->playerInfo.name, FragsOf(*m), false);
    }
    SetText(TeamA_count, std::to_string(teamACount));
    SetText(TeamB_count, std::to_string(teamBCount));
}

engine::Sequence TeamSelectionPanel::ShowSequence() {
    co_await engine::Seconds{kShowDelay};
    // Has to be set before any Join below, since Join returns at once while the panel is not
    // shown.
    shown = true;
    if (engine::GameObject* p = panel.get()) p->SetActive(true);
    const TeamID preset = GetMatchState(context()).playerSelectedTeamID;
    // A team already chosen in the match state is joined straight away, without filling the lists
    // or waiting for a tap.
    if (preset != TeamID::None) {
        Join(preset);
        co_return;
    }
    const MultiplayerController* mc = MultiplayerController::instance();
    for (TeamID t : {TeamID::TeamA, TeamID::TeamB}) {
        std::string name = mc ? mc->GetTeamCustomName(t) : std::string();
        if (name.empty()) name = LocalizatioManager::GetStringByKey("team") + (t == TeamID::TeamA ? " A" : " B");
        SetText(t == TeamID::TeamA ? TeamA_name : TeamB_name, name);
    }
    FillRows();
    // With a player at the screen the choice is a tap; with nobody there, the smaller team.
    const GameWindow* w = GameWindow::instance();
    // A missing GameWindow is treated like autoPlay, so the sequence goes on and picks a team
    // itself.
    if (w && !w->autoPlay) co_return;
    const GameController* gc = GameController::instance();
    // With nobody else in the match the choice is team A, without tossing the coin.
    const bool alone = !gc || gc->OtherPlayers.empty();
    Join(alone ? TeamID::TeamA : SmallerTeam(teamACount, teamBCount, context().random().value() > 0.5f));
}

// The shown flag lets one choice through per showing, so a second tap does nothing. With a
// MultiplayerController the join goes through it; otherwise the choice is stored locally.
void TeamSelectionPanel::Join(TeamID team) {
    if (!shown) return;
    shown = false;
    if (engine::GameObject* p = panel.get()) p->SetActive(false);
    if (GameWindow* w = GameWindow::instance()) w->HideTeamJoiningPanel();
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        mc->JoinToTeam(team);
    } else {
        // Stored before the controller is told, so whatever OnCompletlyConnected starts can
        // already read the team.
        GetMatchState(context()).playerSelectedTeamID = team;
        if (GameController* gc = GameController::instance()) gc->OnCompletlyConnected();
    }
}

// ---------------------------------------------------------------- death

void MyKillerWindow::Awake() {
    // The victim must be ours and also be the controller's OurPlayer; any other death leaves the
    // window closed.
    diedToken_ = GetCharacterEvents(context()).Died.Subscribe([this](CharacterMotor* victim, CharacterMotor*) {
        const GameController* gc = GameController::instance();
        if (victim && victim->isMine() && gc && gc->OurPlayer.get() == victim) OnLocalDeath(victim);
    });
    finishedToken_ = GameController::MatchFinidhed().Subscribe([this] { OnMatchFinished(); });
    // A survival that is over has its own window; nobody comes back from this one.
    survivalToken_ = GameController::SurvivalOver().Subscribe([this](int) { OnMatchFinished(); });
}

// The callbacks hold this window's pointer, so they must be removed before it goes, or a later
// event would call into a destroyed object.
void MyKillerWindow::OnDestroy() {
    GetCharacterEvents(context()).Died.Unsubscribe(diedToken_);
    GameController::MatchFinidhed().Unsubscribe(finishedToken_);
    GameController::SurvivalOver().Unsubscribe(survivalToken_);
}

// Copies the state fields to the widgets. Code that changes a field has to call this for it to be
// seen; an empty counterText hides the counter.
void MyKillerWindow::Refresh() {
    if (engine::GameObject* w = myWindow.get()) w->SetActive(shown);
    if (ui::Text* t = killerName.get()) {
        t->gameObject().SetActive(killerNameShown);
        t->text = killerNameText;
    }
    if (ui::Text* t = counter.get()) {
        t->gameObject().SetActive(!counterText.empty());
        t->text = counterText;
    }
    if (ui::Button* b = continueBtn.get()) b->interactable = continueInteractable;
}

void MyKillerWindow::OnLocalDeath(CharacterMotor* me) {
    // In survival a player comes back while anybody else still stands; once the whole room is
    // down the survival window takes over.
    const GameController* gc = GameController::instance();
    if (gc && gc->survivalOver) return;
    continueInteractable = false;
    if (GameWindow* w = GameWindow::instance()) w->ShowMainUI(false);
    shown = true;
    const CharacterMotor* killer = me->LastKiller();
    // A death with no known killer still opens the window, only without a name.
    killerNameShown = killer != nullptr;
    killerNameText = killer ? killer->playerInfo.name : std::string();
    // A countdown left from an earlier death is stopped, so two sequences never write the same
    // counter or unlock the button early. The new one calls Refresh as it begins, which is what
    // makes the window visible.
    if (countdown_) StopSequence(countdown_);
    countdown_ = StartSequence(Countdown());
}

engine::Sequence MyKillerWindow::Countdown() {
    int count = kLockSeconds;
    counterText = std::to_string(count);
    Refresh();
    // Written, then lowered: "4" stays two seconds, then "3", "2"; at 0 the button unlocks.
    while (count > 0) {
        co_await engine::Seconds{1.0f};
        counterText = std::to_string(count);
        --count;
        Refresh();
    }
    continueInteractable = true;
    counterText.clear();
    Refresh();
    // The countdown is over, so the handle is emptied and a later death or match end does not try
    // to stop it.
    countdown_ = {};
    const GameWindow* w = GameWindow::instance();
    if (w && w->autoPlay) OnContinueClick();
}

// Ignored until the countdown has unlocked the button, and once a survival is over, when there is
// no coming back.
void MyKillerWindow::OnContinueClick() {
    if (!shown || !continueInteractable) return;
    if (const GameController* over = GameController::instance(); over && over->survivalOver) return;
    if (GameWindow* w = GameWindow::instance()) w->ShowMainUI(true);
    shown = false;
    Refresh();
    const GameController* gc = GameController::instance();
    CharacterMotor* me = gc ? gc->OurPlayer.get() : nullptr;
    if (!me) return;
    // Listeners hear that the killer view ends before the character respawns; the white screen
    // follows last.
    GetCharacterEvents(context()).KillerViewEnds.Raise(me);
    me->Respawn();
    if (GameWindow* w = GameWindow::instance()) w->ShowRespawnWhiteScreen();
}

// Closes the window without a respawn. KillerViewEnds is raised only if the window was up, so it
// is not sent for a view that never began.
void MyKillerWindow::OnMatchFinished() {
    if (countdown_) StopSequence(countdown_);
    countdown_ = {};
    const GameController* gc = GameController::instance();
    if (shown && gc && gc->OurPlayer) GetCharacterEvents(context()).KillerViewEnds.Raise(gc->OurPlayer.get());
    shown = false;
    counterText.clear();
    Refresh();
}

// ---------------------------------------------------------------- small panels

bool RespawnFadePanel::shown() const {
    // Read from the image's object instead of a flag, so the panel counts as shown until the fade
    // out has finished.
    const ui::Image* img = fadeImg.get();
    return img && img->gameObject().activeSelf();
}

void RespawnFadePanel::Show() {
    ui::Image* img = fadeImg.get();
    if (!img) return;
    ++shows;
    auto& tweens = engine::TweenManager::Of(context());
    // A running fade stops here, so its later steps cannot dim or hide this one.
    tweens.Kill(img);
    img->gameObject().SetActive(true);
    // Starts from transparent again, since a fade cut short above may have left any alpha behind.
    img->color.a = 0;
    ui::TweenFade(tweens, img, kAlpha, kInSeconds);
    // The steps below run later, when the image may be gone, so they hold a reference and check it
    // each time.
    engine::Ref<ui::Image> ref = img;
    // Hidden when the fade out ends: hidden as it starts, it would never be seen.
    tweens.DelayedCall(kHoldUntil, [ref, &tweens] {
        if (ui::Image* i = ref.get())
            ui::TweenFade(tweens, i, 0, kOutSeconds).OnComplete([ref] {
                if (ui::Image* j = ref.get()) j->gameObject().SetActive(false);
            });
    }, img);
}

namespace {
struct PauseStatics {
    engine::Ref<PauseWindow> instance;
};
}  // namespace

PauseWindow* PauseWindow::instance() { return CurrentContext().Static<PauseStatics>().instance.get(); }

void PauseWindow::Awake() { context().Static<PauseStatics>().instance = this; }

void PauseWindow::OnDestroy() {
    auto& s = context().Static<PauseStatics>();
    // Cleared only if it still points here; a newer window may have registered itself in the
    // meantime, and its entry must stay.
    if (s.instance.get() == this) s.instance.Reset();
}

void PauseWindow::Start() {
    // Only a mode that keeps what was built can save, and only with the dialog to save through.
    saveButtonShown = GetMatchState(context()).gameType != GameMode::FunPhysics && saveGamePanel;
    // Decided once at the start, so a later change of mode or dialog does not alter the button.
    if (engine::GameObject* b = saveButton.get()) b->SetActive(saveButtonShown);
}

void PauseWindow::Show() {
    isOpened = true;
    if (engine::GameObject* p = panel.get()) p->SetActive(true);
}

// Closes the save dialog as well, so it cannot stay open over the running game or reappear at the
// next pause.
void PauseWindow::OnResume() {
    isOpened = false;
    ShowSaveGamePanel(false);
    if (engine::GameObject* p = panel.get()) p->SetActive(false);
}

void PauseWindow::OnLoadMenu() {
    // Goes through OnResume so that isOpened and both panels are reset before the scene is left.
    OnResume();
    if (GameController* gc = GameController::instance()) gc->GoToMainMenu();
}

void PauseWindow::ShowSaveGamePanel(bool show) {
    if (engine::GameObject* p = saveGamePanel.get()) p->SetActive(show);
}

// ApplyMode sets the first state; after that the two events keep the button and the wave number
// current.
void FragsWidget::Start() {
    masterToken_ = MultiplayerController::MasterClientChanged().Subscribe([this] { RefreshOtherPlayersButton(); });
    waveToken_ = zombies::ZombieManager::WaveChanged().Subscribe([this](int wave) { OnWaveChanged(wave); });
    ApplyMode();
}

void FragsWidget::OnDestroy() {
    MultiplayerController::MasterClientChanged().Unsubscribe(masterToken_);
    zombies::ZombieManager::WaveChanged().Unsubscribe(waveToken_);
}

// Picks the one panel that fits the mode, or none for the sandbox. A mode not named here leaves
// the panels as they are, though the button and the counts are still refreshed.
void FragsWidget::ApplyMode() {
    const GameMode mode = GetMatchState(context()).gameType;
    auto show = [](const engine::Ref<engine::GameObject>& go, bool on) {
        if (engine::GameObject* g = go.get()) g->SetActive(on);
    };
    switch (mode) {
        case GameMode::PvP:
        case GameMode::BattleRoyale:
            show(DeathMatchPanel, true);
            show(TeamFightPanel, false);
            show(ZombieSurvPanel, false);
            break;
        case GameMode::TeamFight: {
            show(DeathMatchPanel, false);
            show(TeamFightPanel, true);
            show(ZombieSurvPanel, false);
            const MultiplayerController* mc = MultiplayerController::instance();
            for (TeamID t : {TeamID::TeamA, TeamID::TeamB}) {
                std::string name = mc ? mc->GetTeamCustomName(t) : std::string();
                if (name.empty()) name = LocalizatioManager::GetStringByKey("team") + (t == TeamID::TeamA ? " A" : " B");
                SetText(t == TeamID::TeamA ? teamA_name : teamB_name, ui::EscapeRichText(name));
            }
            break;
        }
        case GameMode::Sandbox:
            show(DeathMatchPanel, false);
            show(TeamFightPanel, false);
            show(ZombieSurvPanel, false);
            break;
        case GameMode::ZombieSurvival:
            show(DeathMatchPanel, false);
            show(TeamFightPanel, false);
            show(ZombieSurvPanel, true);
            // Uses the text kept by OnWaveChanged, so a wave reported earlier is not lost.
            SetText(curZWave, waveText);
            break;
        default: break;
    }
    RefreshOtherPlayersButton();
    UpdateFragsCount();
}

// Shown only to the master client of a sandbox. The role can pass to another player during a
// match, hence the call from MasterClientChanged as well as from ApplyMode.
void FragsWidget::RefreshOtherPlayersButton() {
    auto* net = engine::GetNetwork(context());
    otherPlayersButtonShown = GetMatchState(context()).gameType == GameMode::Sandbox && net && net->client().IsMasterClient();
    if (engine::GameObject* b = otherPlayersButton.get()) b->SetActive(otherPlayersButtonShown);
}

// Reads the current scores each time it is called and keeps no count of its own, so it has to be
// called after a score changes.
void FragsWidget::UpdateFragsCount() {
    const GameController* gc = GameController::instance();
    if (!gc) return;
    const GameMode mode = GetMatchState(context()).gameType;
    if (mode == GameMode::TeamFight) {
        teamAText = std::to_string(gc->teamScores.TeamAScore);
        teamBText = std::to_string(gc->teamScores.TeamBScore);
        SetText(TeamA_fragsCount, teamAText);
        SetText(TeamB_fragsCount, teamBText);
    } else if (mode == GameMode::PvP || mode == GameMode::BattleRoyale) {
        const CharacterMotor* me = gc->OurPlayer.get();
        // Before our character exists the old text stays in place.
        if (!me || !me->health) return;
        fragsText = std::to_string(me->health->FragsCount);
        SetText(fragsCount, fragsText);
    }
}

// Waves are counted from 0 and shown from 1, so index 0 reads as 1.
void FragsWidget::OnWaveChanged(int waveIndex) {
    waveText = std::to_string(waveIndex + 1);
    SetText(curZWave, waveText);
}

void SurvivalEndWindow::Awake() {
    overToken_ = GameController::SurvivalOver().Subscribe([this](int held) { OnSurvivalOver(held); });
    restartToken_ = GameController::SurvivalRestarted().Subscribe([this](double) { OnRestarted(); });
}

// The events outlive this window, so both callbacks are removed with it.
void SurvivalEndWindow::OnDestroy() {
    GameController::SurvivalOver().Unsubscribe(overToken_);
    GameController::SurvivalRestarted().Unsubscribe(restartToken_);
}

void SurvivalEndWindow::OnSurvivalOver(int held) {
    // A repeated event while the window is up is ignored, so the reward is paid once per survival.
    if (shown) return;
    shown = true;
    score = std::max(0, held);
    // The old best is read before the new score is stored; afterwards the comparison would be with
    // itself. Matching the record is not a new one: 7 against a best of 7 still shows the best
    // score.
    best = StorageController::survivalScore();
    newRecord = score > best;
    StorageController::SetSurvivalScore(score);
    reward = RewardFor(score);
    if (reward > 0) {
        const int level = PayReward(reward);
        if (GameWindow* w = GameWindow::instance(); w && level > 0) w->ShowLevelUp(level);
    }
    // On disk now: a game closed on this window keeps the record and the coins.
    prefs::Save();
    auto L = [](std::string_view key) { return LocalizatioManager::GetStringByKey(key); };
    SetText(currentScore, L("your_score") + ": " + std::to_string(score));
    SetText(bestScore, newRecord ? L("new_record") : L("best_score") + ": " + std::to_string(best));
    SetText(rewardLabel, L("reward") + ": " + std::to_string(reward));
    GameWindow* w = GameWindow::instance();
    if (w) w->ShowMainUI(false);
    if (engine::GameObject* p = panel.get()) p->SetActive(true);
    // Nobody at the screen (a run by itself): it plays again alone, as the result tables do.
    if (w && w->autoPlay && !autoPlay_) autoPlay_ = StartSequence(AutoPlayAgain());
}

engine::Sequence SurvivalEndWindow::AutoPlayAgain() {
    co_await engine::Seconds{GameWindow::kAutoPlayAgainSeconds};
    // Cleared first, because OnPlayAgain can lead to OnRestarted, which stops whatever sequence
    // the handle still names.
    autoPlay_ = {};
    if (shown) OnPlayAgain();
}

void SurvivalEndWindow::OnPlayAgain() {
    if (!shown) return;
    // The master starts the fresh survival for the whole room; the window closes when it does.
    if (GameController* gc = GameController::instance()) gc->AskSurvivalRestart();
}

// Runs for every restart, including one this player did not ask for. The timer is stopped before
// the shown check, so no late request follows a survival that has already begun again.
void SurvivalEndWindow::OnRestarted() {
    if (autoPlay_) StopSequence(autoPlay_);
    autoPlay_ = {};
    if (!shown) return;
    shown = false;
    if (engine::GameObject* p = panel.get()) p->SetActive(false);
    if (GameWindow* w = GameWindow::instance()) w->ShowMainUI(true);
}

void SurvivalEndWindow::OnMenuBtn() {
    if (GameController* gc = GameController::instance()) gc->GoToMainMenu();
}

}  // namespace game
