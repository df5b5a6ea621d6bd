#pragma once
// How the lower folders reach the running match, its window and its cameras without knowing
// them: the match controller implements IMatch, the game window IMatchWindow, and each registers
// itself with its context while it lives (held weakly, so a destroyed one reads as none). The
// cameras announce which of them took over here, for the character's clothing to follow.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Vector3.h"

namespace engine {
class Component;
class Context;
class GameObject;
}  // namespace engine

namespace game {

// What the characters ask of the running match.
class IMatch {
public:
    virtual ~IMatch() = default;
    // The local player looks through the first-person camera.
    virtual bool InFirstPerson() const = 0;
    // The local player's character object, or null before it exists.
    virtual engine::GameObject* LocalCharacterObject() const = 0;
    // Where every character this member knows stands, but the one on `except`: the places a
    // respawn must avoid.
    virtual std::vector<engine::Vector3> CharacterPositionsExcept(const engine::GameObject* except) const = 0;
};

// Whom the match controller talks to in the match UI.
class IMatchWindow {
public:
    virtual ~IMatchWindow() = default;
    virtual void ShowTeamJoiningPanel() = 0;
    virtual void HideConnectionPanel() = 0;
    virtual void OnMatchFinished() = 0;
    virtual void ShowMainControlsAfterMatch() = 0;
    virtual void RefreshFrags() = 0;
    // The chat's lines, oldest first (a window without a chat panel ignores them).
    virtual void SetChatText(const std::vector<std::string>& lines) { (void)lines; }
};

// `owner` is the component that implements the interface; passing another one clears only if
// it is the registered one.
void SetCurrentMatch(engine::Context& ctx, engine::Component* owner);
void ClearCurrentMatch(engine::Context& ctx, const engine::Component* owner);
IMatch* CurrentMatch(engine::Context& ctx);

void SetCurrentMatchWindow(engine::Context& ctx, engine::Component* owner);
void ClearCurrentMatchWindow(engine::Context& ctx, const engine::Component* owner);
IMatchWindow* CurrentMatchWindow(engine::Context& ctx);

// Raised by the first- and third-person cameras when they are switched on.
struct CameraSwitches {
    engine::Event<> fpsEnabled;
    engine::Event<> tpsEnabled;
};
CameraSwitches& GetCameraSwitches(engine::Context& ctx);

}  // namespace game
