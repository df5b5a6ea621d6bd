#pragma once
// The wardrobe's looks from primitives: every hat, pair of shoes, eyes, smile and skin of the
// catalog is a template under the catalog's `template` name, so the appearance (and a shop
// preview) copies it by name. The looks themselves are data (data/looks, WearableLookData.h);
// this builds them. Each item is one merged mesh with vertex colours on a shared white material
// (plus a glowing part for a few), so all characters wearing the same item draw in one batch.
// Sizes are those of the character rig at scale 1 (PlayerRigSizes): a ball of radius 1.1
// squeezed to 0.88 front to back.
#include <memory>
#include <string>

#include "game/character/PlayerClothingManager.h"

namespace engine { class Context; class GameObject; class Material; class Texture; }

namespace game {

// The ball body of every `Ball` skin (the catalog names it as the skin's `meshSkin`).
inline constexpr const char* kBallBodyTemplate = "BallBody";
// The bitten face (kBittedSmileTemplate, kBittedEyesTemplate) is named by the clothing.

// Registers `BallBody` and every look of `dataRoot`/looks under its id (the catalog's names and
// the bitten face). A bad entry is logged and left out; the rest still load. Without a data
// folder only the ball body is there. Idempotent: the first call's looks stay.
void RegisterWearableLooks(engine::Context& ctx, const std::string& dataRoot);

// The picture a skin's `texture` names. The catalog's texture names have no image files: each is
// painted from the layers of its entry in data/looks (colours, stripes, spots). An unknown name
// gives a plain white picture, so the body keeps its material's own colour. Made once per context.
std::shared_ptr<engine::Texture> SkinTexture(engine::Context& ctx, const std::string& textureName);
// The ball body's material with that picture, shared by every body wearing it (one batch).
std::shared_ptr<engine::Material> SkinMaterial(engine::Context& ctx, const std::string& textureName);

// The jetpack's visible part (two tanks, a strap, nozzles) on `jetpack`, and a flame on its
// `jetFlames` child when there is one: the looks of these names in the data.
inline constexpr const char* kJetpackLook = "JetpackLook";
inline constexpr const char* kJetFlamesLook = "JetFlames";
void AddJetpackLook(engine::Context& ctx, engine::GameObject& jetpack);

struct LookDef;
struct LookLibrary;
// The look of that id as the data has it (null: none), for what needs its points (a weapon's muzzle).
const LookDef* FindLookDef(engine::Context& ctx, const std::string& id);
// Every look the context has read (empty before RegisterWearableLooks).
const LookLibrary& LoadedLooks(engine::Context& ctx);

// The default body the rig starts with (before any skin): the ball in the first skin's colour.
void AddDefaultBodyLook(engine::Context& ctx, engine::GameObject& skinBody);

}  // namespace game
