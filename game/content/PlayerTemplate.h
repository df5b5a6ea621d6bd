#pragma once
// The character template "PlayerPrefab": the whole rig from primitives (built at scale 1 with
// the feet at the origin; every copy scales itself to globalScaleKoeff at creation), the capsule
// mover, the network view observing the motor, the animator with its controller, the
// procedural pose that moves the parts, and the appearance with its pivots (it wears the skin,
// hat, shoes, eyes and smile when the character starts).
//
//   PlayerPrefab (tag "Player", layer "Player")
//   ├─ Arms (aim pitch) ─ FPSCameraPosition, grenagePivot,
//   │                     armsContainer ─ gunPivot, leftGlovePivot ─ hand, rightGlovePivot ─ hand,
//   │                                     playerWeaponPivot, grenade (off), ActiveGunsContainer,
//   │                                     InActiveGunsContainer
//   ├─ bodyContainer ─ skinBody, hatPivot, eyesPivot, smilePivot, jetpack ─ JetPackEngine ─ jetFlames
//   ├─ leftShoesPivot, rightShoesPivot
//   ├─ hudPivot
//   ├─ itemPivotContainer ─ InventoryConnectionLine
//   └─ shadowPlane
#include "game/weapons/Weapons.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/ProceduralPose.h"
#include "game/core/GameTypes.h"

namespace engine { class Context; class GameObject; }

namespace game {

// Sizes of the rig at scale 1.
struct PlayerRigSizes {
    static constexpr float capsuleHeight = 3.2f;
    static constexpr float capsuleRadius = 0.8f;
    static constexpr float armsHeight = 2.4f;
    static constexpr float bodyHeight = 1.95f;  // the chest, ~1 unit up once scaled
    static constexpr float bodyRadius = 1.1f;   // the top near 1.5: the head height cameras assume
    static constexpr float hudHeight = 3.7f;
    static constexpr float stepOffset = 0.3f;  // world units: the mover does not scale it
    static constexpr float slopeLimit = 45.0f;  // degrees
    static constexpr float skinWidth = 0.005f;  // world units
};

// What every character shares, loaded once per context.
struct CharacterAssets {
    std::shared_ptr<const engine::AnimatorController> controller;
    std::vector<engine::PoseDriver> pose;
    std::string dataRoot;
    std::vector<WeaponData> weapons;  // the arsenal each character carries
};

// Extra work on each new character (renderers for a windowed run, for instance).
struct PlayerTemplateHooks {
    std::vector<std::function<void(engine::Context&, engine::GameObject& root)>> afterBuild;
};

// Loads data/anim/character.json and character_pose.json from `dataRoot`. A missing or broken
// file is logged; the character then stands still (no controller) but everything else works.
// Also registers the wardrobe's look templates (WearableLooks.h, from `dataRoot`/looks) the
// appearance copies.
CharacterAssets& LoadCharacterAssets(engine::Context& ctx, const std::string& dataRoot);

engine::GameObject* BuildPlayer(engine::Context& ctx);

}  // namespace game
