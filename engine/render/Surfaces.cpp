/*
 * Presets that fill in materials and an ember emitter from a few colours and sizes. Each call
 * builds a new material or component, so changing one result leaves the others alone.
 */
#include "engine/render/Surfaces.h"

#include "engine/core/GameObject.h"
#include "engine/render/Renderers.h"

namespace engine::surfaces {

std::shared_ptr<Material> Ground(Color a, Color b, float tiling, uint32_t seed) {
    auto m = Material::Create(Color::white());
    m->texture = Texture::Noise(128, a, b, seed);
    m->textureScale = {tiling, tiling};
    m->rim = 0;  // big flat grounds would glow at the horizon
    return m;
}

std::shared_ptr<Material> Water(Color c) {
    auto m = Material::Create(c, BlendMode::Transparent);
    m->emission = c * 0.15f;
    // Alpha is set outright, so the scaling above cannot leave its mark on it.
    m->emission.a = 1;
    m->rim = 0.6f;
    return m;
}

std::shared_ptr<Material> Lava(Color c) {
    auto m = Material::Unlit(c);
    m->emission = c * 0.9f;
    m->emission.a = 1;
    return m;
}

ParticleSystem* AddEmbers(GameObject& pool, float radius) {
    auto* fx = pool.AddComponent<ParticleSystem>();
    // Emission grows with the pool's radius, not its area: radius 3 gives 24 embers a second,
    // spawned within 2.1.
    fx->rateOverTime = 8 * radius;
    fx->shape = EmitterShape::Sphere;
    fx->radius = radius * 0.7f;
    fx->startSpeed = 1.5f;
    fx->startLifetime = 1.6f;
    fx->startSize = 0.35f;
    fx->endSizeScale = 0.2f;
    fx->startColor = {1, 0.7f, 0.2f, 1};
    // Ending at zero alpha lets embers fade out instead of popping.
    fx->endColor = {1, 0.2f, 0.0f, 0};
    fx->blend = BlendMode::Additive;
    fx->simulationSpace = SimulationSpace::World;
    return fx;
}

}  // namespace engine::surfaces
