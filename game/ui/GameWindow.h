#pragma once
// The in-match window. Until the interface toolkit lands it keeps the state the match drives
// (which panel shows, whether the match has finished) so headless runs and tests can read it.
#include <string>

#include "engine/core/Component.h"
#include "game/core/GameController.h"

namespace game {

class GameWindow : public engine::Component, public IMatchWindow {
public:
    static GameWindow* instance();

    bool teamJoiningPanelShown = false;
    bool connectionPanelShown = true;
    bool waitingOtherPlayersPanelShown = true;
    bool mainControlsShown = true;
    bool matchFinishedShown = false;
    int fragsRefreshes = 0;

    void ShowTeamJoiningPanel() override { teamJoiningPanelShown = true; }
    void HideConnectionPanel() override { connectionPanelShown = false; }
    void OnMatchFinished() override { matchFinishedShown = true; mainControlsShown = false; }
    void ShowMainControlsAfterMatch() override { matchFinishedShown = false; mainControlsShown = true; }
    void RefreshFrags() override { ++fragsRefreshes; }
    void HideWaitingOtherPlayersPanel(float /*delay*/) { waitingOtherPlayersPanelShown = false; }

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace game
