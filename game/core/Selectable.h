#pragma once
// What a player can pick up and let go in the sandbox. Kept here so the match controller can find
// the sandbox objects a map places (a saved map replaces them) without knowing their classes.
namespace game {

class ISelectable {
public:
    virtual ~ISelectable() = default;
    virtual void Select() = 0;
    virtual void Select(int senderViewId) = 0;
    virtual void Deselect() = 0;
    virtual void Deselect(int senderViewId) = 0;
};

}  // namespace game
