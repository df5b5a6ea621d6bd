/*
 * Gathers a map's spawn points when the map wakes and hands out random places to respawn. Awake
 * fills both lists from the children of two container transforms and registers the component in
 * the context's static store; the getters draw on the respawn list alone. Without the catalog,
 * Awake stops before registering or filling anything.
 */
#include "game/core/ArenaScript.h"

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "game/core/DataModel.h"
#include "game/core/Prefs.h"
#include "game/core/StartupScenes.h"

namespace game {

namespace {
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
    // Only the registered component empties the slot, so an old map destroyed after a newer one
    // registered leaves the newer in place.
    if (S().instance.get() == this) S().instance.Reset();
}

engine::Transform* ArenaScript::GetRandomRespawnPointTransform() {
    if (RespawnPoints.empty()) return nullptr;
    // The index relies on Range leaving out its upper bound: four points must give 0 to 3.
    return RespawnPoints[static_cast<size_t>(context().random().Range(0, static_cast<int>(RespawnPoints.size())))].get();
}

engine::Vector3 ArenaScript::GetRandomRespawnPoint() {
    engine::Transform* t = GetRandomRespawnPointTransform();
    // A map without respawn points yields the origin; only the transform getter tells that apart
    // from a point placed there.
    return t ? t->position() : engine::Vector3::zero();
}

}  // namespace game
