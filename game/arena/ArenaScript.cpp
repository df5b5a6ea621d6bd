/*
 * Collects a map's spawn points when the scene wakes and picks respawn places from them. Awake
 * publishes the script as the context's current instance and fills both lists from the children of
 * their containers; the pickers then read RespawnPoints and avoid places where a character stands.
 */
#include "game/arena/ArenaScript.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "game/catalog/DataModel.h"
#include "game/core/GameContext.h"
#include "game/core/GameTypes.h"

namespace game {

namespace {
// Kept per context, so two games in one process don't share an arena.
struct ArenaStatics {
    engine::Ref<ArenaScript> instance;
};
ArenaStatics& S() { return CurrentContext().Static<ArenaStatics>(); }
}  // namespace

ArenaScript* ArenaScript::instance() { return S().instance.get(); }

void ArenaScript::Awake() {
    // A map opened without the normal start-up has no catalog: begin at the start scene.
    if (!DataModel::instance()) {
        context().log().Warn("map {} opened without the catalog; going to {}", context().activeSceneName(),
                             kLoadingSceneName);
        if (context().HasScene(kLoadingSceneName)) context().LoadScene(kLoadingSceneName);
        // Leaves before publishing the instance or filling the lists, as this map is about to be
        // replaced.
        return;
    }
    S().instance = this;
    RespawnPoints.clear();
    if (engine::Transform* c = RespawnPointsContainer.get())
        for (engine::Transform* child : c->children()) RespawnPoints.emplace_back(child);
    ZombieSpawnPoints.clear();
    if (engine::Transform* c = ZombieRespawnPointsContainer.get())
        for (engine::Transform* child : c->children()) ZombieSpawnPoints.emplace_back(child);
}

void ArenaScript::OnDestroy() {
    // Clears the entry only if it is still this script; another map's script may have taken it
    // over already.
    if (S().instance.get() == this) S().instance.Reset();
}

// An upright cylinder around the point, edges excluded: offsets of 0.6 and 0.7 give 0.85, under 1,
// so the character stands on it; 0.8 and 0.7 give 1.13 and it doesn't.
bool ArenaScript::StandsOn(engine::Vector3 character, engine::Vector3 point) {
    const float dx = character.x - point.x, dz = character.z - point.z;
    return dx * dx + dz * dz < kStandsOnRadius * kStandsOnRadius && std::fabs(character.y - point.y) < kStandsOnHeight;
}

engine::Transform* ArenaScript::GetRandomRespawnPointTransform(const std::vector<engine::Vector3>& occupied) {
    std::vector<engine::Transform*> points, free;
    for (const auto& ref : RespawnPoints) {
        engine::Transform* point = ref.get();
        // A point may have been destroyed since Awake, so it counts neither as free nor as a
        // fallback.
        if (!point) continue;
        points.push_back(point);
        bool taken = false;
        for (const engine::Vector3& c : occupied) taken = taken || StandsOn(c, point->position());
        if (!taken) free.push_back(point);
    }
    const std::vector<engine::Transform*>& from = free.empty() ? points : free;
    if (from.empty()) return nullptr;
    // The upper bound is the list size, so this relies on Range leaving it out.
    return from[static_cast<size_t>(context().random().Range(0, static_cast<int>(from.size())))];
}

engine::Vector3 ArenaScript::GetRandomRespawnPoint(const std::vector<engine::Vector3>& occupied) {
    engine::Transform* t = GetRandomRespawnPointTransform(occupied);
    // The origin can also be a real point; callers that must tell the two apart should use the
    // Transform version and test for null.
    return t ? t->position() : engine::Vector3::zero();
}

}  // namespace game
