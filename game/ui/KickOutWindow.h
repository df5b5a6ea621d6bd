#pragma once
// The list of the other players in a match. On the master client a tap on a row sends the kick
// call, and that player's own member leaves the room (the kick is carried out by the kicked
// member; only a call from the room's current master counts). The window's object carries a
// network view with the same id on every member, so it is built by the map scene, not by the
// controls; the controls give it its panels.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/network/Rpc.h"

namespace engine::ui { class Button; class Text; }
namespace engine { class Transform; }

namespace game {

// The master asks the owner of a character to leave the room.
inline constexpr engine::RpcName kKickPlayer{"KickPlayer"};  // int viewId

class KickOutListRow : public engine::Component {
public:
    engine::Ref<engine::ui::Text> indexText, playerNameText;
    engine::Ref<engine::ui::Button> button;
    int viewId = 0;
};

class KickOutWindow : public engine::Component, public engine::RpcReceiver {
public:
    static constexpr float kRebuildPeriod = 2;
    static constexpr float kLeaveDelay = 1.14f;

    KickOutWindow();

    engine::Ref<engine::Transform> rowsContainer;
    engine::Ref<engine::GameObject> window;         // the panel
    engine::Ref<engine::GameObject> kickedMeAlert;  // "you were kicked", before the leave

    bool shown() const { return shown_; }
    bool kickedMe() const { return kickedMe_; }
    int kicksSent() const { return kicksSent_; }
    // The rows as the last rebuild made them.
    const std::vector<engine::Ref<KickOutListRow>>& rows() const { return rows_; }

    // Builds the card, its list and the alert under `root` (a canvas).
    void BuildPanels(engine::Transform* root);
    void Show(bool show);
    void Rebuild();
    // A tap on the row of the character with this view: the master kicks, anybody else does nothing.
    void OnRowTapped(int viewId);

    // Calls
    void KickPlayer(int viewId, const engine::RpcInfo& info);

protected:
    void OnDestroy() override;

private:
    KickOutListRow* MakeRow(int index, const std::string& name, int viewId);
    std::vector<engine::Ref<KickOutListRow>> rows_;
    bool shown_ = false;
    bool kickedMe_ = false;
    int kicksSent_ = 0;
};

}  // namespace game
