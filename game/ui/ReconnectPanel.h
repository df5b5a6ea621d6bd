#pragma once
// "Reconnecting..." over the match while the room service tries to get back into the room after
// the link dropped, with the seconds the room still keeps the place.
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine::ui { class Text; }
namespace engine { class Transform; }

namespace game {

class ReconnectPanel : public engine::Component {
public:
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::ui::Text> label;
    bool shown = false;
    int shows = 0;

    void BuildPanel(engine::Transform* root);
    void Show(bool show);

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::EventToken startedToken_, finishedToken_;
    bool subscribed_ = false;
    int shownSeconds_ = -1;
};

}  // namespace game
