#include "apps/tumbletown/PlaceholderScenes.h"

#include "engine/core/Context.h"

namespace tumbletown {

namespace {
// Holds the start scene for one frame, then goes on to the menu.
class LoadingFlow : public engine::Component {
protected:
    void Start() override { context().LoadScene("MainMenu"); }
};
class MenuMarker : public engine::Component {};
}  // namespace

void RegisterPlaceholderScenes(engine::Context& ctx) {
    ctx.RegisterScene("LoadingScene", [](engine::Context& c) {
        c.CreateGameObject("Loading")->AddComponent<LoadingFlow>();
    });
    ctx.RegisterScene("MainMenu", [](engine::Context& c) {
        c.CreateGameObject("Menu")->AddComponent<MenuMarker>();
    });
}

}  // namespace tumbletown
