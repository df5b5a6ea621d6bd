#pragma once
// The grey ghost that rises from a dead character: a local object (each member makes its own)
// wearing copies of the dead character's hat and shoes, gone after 3 s.
#include <memory>

#include "engine/core/Component.h"

namespace engine { class Context; class GameObject; class Material; class Transform; }

namespace game {

inline constexpr const char* kPlayerGhostTemplate = "PlayerGhost";
// Objects with this name keep their own material on the ghost.
inline constexpr const char* kCrashedEyesName = "CrashedEyes";

// What the ghost copies from a character's appearance: its worn items, each may be absent.
class IWornItems {
public:
    virtual ~IWornItems() = default;
    virtual engine::GameObject* WornHat() const = 0;
    virtual engine::GameObject* WornLeftShoe() const = 0;
    virtual engine::GameObject* WornRightShoe() const = 0;
};

class PlayerGhost : public engine::Component {
public:
    static constexpr float kLifetime = 3;
    static constexpr float kRiseSpeed = 0.99f;  // units per second

    engine::Ref<engine::Transform> hatPivot;
    engine::Ref<engine::Transform> leftShoesPivot;
    engine::Ref<engine::Transform> rightShoesPivot;
    std::shared_ptr<engine::Material> grayMat;
    // The dead character's appearance (a component implementing IWornItems), set by the
    // character when it makes the ghost; read once the ghost starts.
    engine::Ref<engine::Component> clothingManager;

protected:
    void Start() override;
    void Update() override;

private:
    void Wear(engine::GameObject* item, engine::Transform* pivot, bool mirrored);
};

// The ghost template at world size: a grey ball where the character's body is, crossed-out
// eyes named "CrashedEyes", and the hat and shoe pivots (at the character's scale, so the
// copies of its items keep their size).
engine::GameObject* BuildPlayerGhost(engine::Context& ctx);

}  // namespace game
