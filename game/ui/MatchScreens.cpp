#include "game/ui/MatchScreens.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/catalog/StatisticsManager.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/core/MatchState.h"
#include "game/localization/Localization.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/persistence/StorageController.h"
#include "game/shop/LocalStore.h"
#include "game/ui/GameWindow.h"

namespace game {

namespace ui = engine::ui;

namespace {

int FragsOf(const CharacterMotor& m) { return m.health ? m.health->FragsCount : 0; }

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
    if (!list) return;
    ui::Theme& theme = ui::Theme::Of(list->context());
    const bool mine = row && row->isMine;
    ui::Image* bg = ui::CreatePanel(&list->transform(), "Row", mine ? theme.accent : engine::Color(1, 1, 1, 0.85f), {520, 44}, false);
    auto* le = bg->gameObject().AddComponent<ui::LayoutElement>();
    le->preferredHeight = 44;
    le->preferredWidth = 520;
    engine::Transform* t = &bg->transform();
    auto put = [&](const std::string& s, float x, float w, ui::TextAnchor a) {
        ui::Text* txt = ui::CreateText(t, s, 24, theme.text, a, mine, {w, 40});
        ui::RectOf(txt->gameObject())->Place({0, 0.5f}, {x, 0}, {w, 40});
    };
    if (row && row->place > 0) put(std::to_string(row->place), 8, 40, ui::TextAnchor::MiddleCenter);
    put(ui::EscapeRichText(name), 56, 280, ui::TextAnchor::MiddleLeft);
    put(std::to_string(frags), 340, 80, ui::TextAnchor::MiddleCenter);
    if (showReward && row) put(std::to_string(row->reward), 430, 80, ui::TextAnchor::MiddleCenter);
}

}  // namespace

// ---------------------------------------------------------------- rewards and tables

int FreeForAllReward(int frags) { return frags <= 1 ? 1 : frags; }

int TeamFightReward(int frags, bool onWinnerTeam) { return (frags <= 0 ? 2 : frags + 1) + (onWinnerTeam ? 3 : 0); }

TeamID DecideWinner(int teamAScore, int teamBScore) {
    if (teamAScore <= 0 && teamBScore <= 0) return TeamID::None;
    return teamBScore < teamAScore ? TeamID::TeamA : TeamID::TeamB;
}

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

static void SortByFrags(std::vector<ResultRecord>& records) {
    std::stable_sort(records.begin(), records.end(), [](const ResultRecord& a, const ResultRecord& b) { return a.frags > b.frags; });
}

std::vector<ResultRow> FreeForAllRows(std::vector<ResultRecord> records) {
    SortByFrags(records);
    std::vector<ResultRow> rows;
    int place = 0;
    for (const ResultRecord& r : records)
        rows.push_back({++place, r.name, r.frags, FreeForAllReward(r.frags), r.isMine, r.team});
    return rows;
}

std::vector<ResultRow> TeamFightRows(std::vector<ResultRecord> records, TeamID winner) {
    SortByFrags(records);
    std::vector<ResultRow> rows;
    int a = 0, b = 0;
    for (const ResultRecord& r : records) {
        const int place = r.team == TeamID::TeamA ? ++a : r.team == TeamID::TeamB ? ++b : 0;
        const bool won = winner != TeamID::None && r.team == winner;
        rows.push_back({place, r.name, r.frags, TeamFightReward(r.frags, won), r.isMine, r.team});
    }
    return rows;
}

void PayReward(int reward) {
    StatisticsManager::AddExp(reward);
    const int balance = std::max(0, LocalStore::currencyBalance());
    LocalStore::SetCurrencyBalance(balance + reward);
}

void ResultTableBase::Present(bool pay) {
    const bool wasShown = shown;
    shown = true;
    if (engine::GameObject* p = panel.get()) p->SetActive(true);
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
    if (!wasShown && pay) {
        if (first && dynamic_cast<FinalTable*>(this)) StorageController::IncreaseWinsCount();
        PayReward(mine);
        paidReward = mine;
        ++payments;
    }
    const GameWindow* w = GameWindow::instance();
    if (w && w->autoPlay && !autoPlay_) autoPlay_ = StartSequence(AutoPlayAgain());
}

engine::Sequence ResultTableBase::AutoPlayAgain() {
    co_await engine::Seconds{GameWindow::kAutoPlayAgainSeconds};
    autoPlay_ = {};
    if (shown) OnPlayAgain();
}

void ResultTableBase::DrawRows(bool teams) {
    ClearChildren(context(), listA);
    ClearChildren(context(), listB);
    for (const ResultRow& r : rows) {
        engine::GameObject* list = !teams ? listA.get() : r.team == TeamID::TeamA ? listA.get() : r.team == TeamID::TeamB ? listB.get() : nullptr;
        AddRow(list, &r, r.name, r.frags, true);
    }
}

void ResultTableBase::HideTable() {
    shown = false;
    if (autoPlay_) StopSequence(autoPlay_);
    autoPlay_ = {};
    if (engine::GameObject* p = panel.get()) p->SetActive(false);
}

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
        if (name.empty()) name = LocalizatioManager::GetStringByKey("team") + (winnerTeam == TeamID::TeamA ? " A" : " B");
        SetText(WinnerTeamName, name + " " + LocalizatioManager::GetStringByKey("won"));
    } else {
        SetText(WinnerTeamName, LocalizatioManager::GetStringByKey("it_is_a_draw"));
    }
    Present(true);
}

// ---------------------------------------------------------------- team choice

TeamID TeamSelectionPanel::SmallerTeam(int teamA, int teamB, bool coinForA) {
    if (teamB > teamA) return TeamID::TeamA;
    if (teamA > teamB) return TeamID::TeamB;
    return coinForA ? TeamID::TeamA : TeamID::TeamB;
}

void TeamSelectionPanel::Show() { StartSequence(ShowSequence()); }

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
    shown = true;
    if (engine::GameObject* p = panel.get()) p->SetActive(true);
    const TeamID preset = GetMatchState(context()).playerSelectedTeamID;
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
    if (w && !w->autoPlay) co_return;
    const GameController* gc = GameController::instance();
    const bool alone = !gc || gc->OtherPlayers.empty();
    Join(alone ? TeamID::TeamA : SmallerTeam(teamACount, teamBCount, context().random().value() > 0.5f));
}

void TeamSelectionPanel::Join(TeamID team) {
    if (!shown) return;
    shown = false;
    if (engine::GameObject* p = panel.get()) p->SetActive(false);
    if (GameWindow* w = GameWindow::instance()) w->HideTeamJoiningPanel();
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        mc->JoinToTeam(team);
    } else {
        GetMatchState(context()).playerSelectedTeamID = team;
        if (GameController* gc = GameController::instance()) gc->OnCompletlyConnected();
    }
}

// ---------------------------------------------------------------- death

void MyKillerWindow::Awake() {
    diedToken_ = GetCharacterEvents(context()).Died.Subscribe([this](CharacterMotor* victim, CharacterMotor*) {
        const GameController* gc = GameController::instance();
        if (victim && victim->isMine() && gc && gc->OurPlayer.get() == victim) OnLocalDeath(victim);
    });
    finishedToken_ = GameController::MatchFinidhed().Subscribe([this] { OnMatchFinished(); });
}

void MyKillerWindow::OnDestroy() {
    GetCharacterEvents(context()).Died.Unsubscribe(diedToken_);
    GameController::MatchFinidhed().Unsubscribe(finishedToken_);
}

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
    continueInteractable = false;
    if (GameWindow* w = GameWindow::instance()) w->ShowMainUI(false);
    shown = true;
    const CharacterMotor* killer = me->LastKiller();
    killerNameShown = killer != nullptr;
    killerNameText = killer ? killer->playerInfo.name : std::string();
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
    countdown_ = {};
    const GameWindow* w = GameWindow::instance();
    if (w && w->autoPlay) OnContinueClick();
}

void MyKillerWindow::OnContinueClick() {
    if (!shown || !continueInteractable) return;
    if (GameWindow* w = GameWindow::instance()) w->ShowMainUI(true);
    shown = false;
    Refresh();
    const GameController* gc = GameController::instance();
    CharacterMotor* me = gc ? gc->OurPlayer.get() : nullptr;
    if (!me) return;
    GetCharacterEvents(context()).KillerViewEnds.Raise(me);
    me->Respawn();
}

void MyKillerWindow::OnMatchFinished() {
    if (countdown_) StopSequence(countdown_);
    countdown_ = {};
    const GameController* gc = GameController::instance();
    if (shown && gc && gc->OurPlayer) GetCharacterEvents(context()).KillerViewEnds.Raise(gc->OurPlayer.get());
    shown = false;
    counterText.clear();
    Refresh();
}

}  // namespace game
