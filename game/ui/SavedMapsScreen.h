#pragma once
// The saved maps of the main menu: one row per title, a tap plays it (a new game on its map,
// which the match rebuilds from the saved objects), the row's cross deletes it.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/core/GameTypes.h"
#include "game/ui/ScreenManager.h"

namespace engine { class Transform; }
namespace engine::ui { class Button; class Text; }

namespace game {

class LoadSavedGameScreen : public BaseScreen {
public:
    // A row: the row's own button plays, its text shows the title, `deleteButton` deletes.
    struct Row {
        engine::Ref<engine::GameObject> object;
        engine::Ref<engine::ui::Button> playButton, deleteButton;
        engine::Ref<engine::ui::Text> label;
        std::string title;
    };
    std::function<Row(engine::Transform* parent, const std::string& title)> RowTemplate;
    engine::Ref<engine::Transform> container;
    engine::Ref<engine::ui::Text> messageLabel;  // why the last play did not start
    engine::Ref<engine::GameObject> emptyLabel;  // shown while there is no saved map
    std::vector<Row> rows;

    void OnShow() override;
    void CreateList();
    void GameModeSelected(GameMode mode);
    // False when the map cannot be played (its text is missing or broken, its map unknown).
    bool Play(const std::string& title);
    void Delete(const std::string& title);
    void OnNetworkCreateRoomFailed();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Say(const std::string& text);
    engine::EventToken createFailed_;
    bool subscribed_ = false;
};

// Adds the screen to the menu's screen manager, with a button on the main screen that opens it.
LoadSavedGameScreen* AddLoadSavedGameScreen(engine::Transform* root, ScreenManager& sm);

}  // namespace game
