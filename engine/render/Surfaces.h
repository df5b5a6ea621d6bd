#pragma once
// Ready-made looks for map surfaces, so every map's ground, water and lava read the same way at a
// glance. The map builder picks colours from map data; these set up the rest.
#include <memory>

#include "engine/core/Color.h"
#include "engine/render/Material.h"

namespace engine {

class GameObject;
class ParticleSystem;

namespace surfaces {

// Soft two-colour noise, repeated `tiling` times across the mesh (grass, sand, snow, dirt).
std::shared_ptr<Material> Ground(Color a, Color b, float tiling, uint32_t seed = 1);
// See-through, slightly glowing so it stays blue in shade, with a strong rim at grazing angles.
std::shared_ptr<Material> Water(Color c = {0.20f, 0.55f, 0.95f, 0.65f});
// Unlit and glowing: lava never falls into shadow.
std::shared_ptr<Material> Lava(Color c = {1.0f, 0.38f, 0.06f, 1});
// Rising embers over a lava pool of the given radius (adds a particle system to the object).
ParticleSystem* AddEmbers(GameObject& pool, float radius);

}  // namespace surfaces
}  // namespace engine
